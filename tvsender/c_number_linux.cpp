// This machine's side: glibc declares newlocale in <locale.h> and strtod_l in <stdlib.h>.
#include <locale.h>
#include <stdlib.h>

#include "tvsender/c_number.h"

namespace tvsender {

double strtodInCLocale(const char* text, char** end) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  return strtod_l(text, end, cLocale);
}

}  // namespace tvsender
