// The macOS side: newlocale and strtod_l come from <xlocale.h>, which declares strtod_l
// only when <stdlib.h> was included before it.
#include <stdlib.h>
#include <xlocale.h>

#include "tvsender/c_number.h"

namespace tvsender {

double strtodInCLocale(const char* text, char** end) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, end, cLocale);
}

}  // namespace tvsender
