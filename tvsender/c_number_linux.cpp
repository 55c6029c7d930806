// This machine's side: glibc declares newlocale in <locale.h> and strtod_l in <stdlib.h>.
#include <locale.h>
#include <stdlib.h>

#include "tvsender/c_number.h"

namespace tvsender {

std::optional<double> parseCNumber(const std::string& text) {
  static const locale_t cLocale = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(0));
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  double value = strtod_l(begin, &end, cLocale);
  // The whole rest must be consumed; an embedded NUL stops strtod early and fails here.
  if (end != begin + text.size()) return std::nullopt;
  return value;
}

}  // namespace tvsender
