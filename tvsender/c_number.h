// Numbers read the way the C library's strtod reads them in the C locale, whatever locale
// the process runs in: the decimal point is always '.', and "inf", "nan" and hexadecimal
// forms are accepted as strtod accepts them.
//
// Promises: the whole text must be consumed (an embedded NUL or any trailing character
// refuses it); an empty text is refused. Pure, callable from any thread. The side files
// (c_number_linux.cpp, c_number_macos.cpp) hold only strtodInCLocale, since the systems
// differ only in where they declare their locale-taking strtod.
#pragma once

#include <optional>
#include <string>

namespace tvsender {

std::optional<double> parseCNumber(const std::string& text);

// strtod(text, end) in the C locale: the platform's side of parseCNumber.
double strtodInCLocale(const char* text, char** end);

}  // namespace tvsender
