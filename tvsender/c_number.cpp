#include "tvsender/c_number.h"

namespace tvsender {

std::optional<double> parseCNumber(const std::string& text) {
  if (text.empty()) return std::nullopt;
  const char* begin = text.c_str();
  char* end = nullptr;
  const double value = strtodInCLocale(begin, &end);
  // The whole rest must be consumed; an embedded NUL stops strtod early and fails here.
  if (end != begin + text.size()) return std::nullopt;
  return value;
}

}  // namespace tvsender
