#include "host/clock_line.h"

#include <cstdlib>

#include "host/whole_number.h"

namespace host {

namespace {

bool isSpace(char c) { return c == ' ' || c == '\t' || c == '\r' || c == '\n'; }

void skipSpace(std::string_view& s) {
  while (!s.empty() && isSpace(s.front())) s.remove_prefix(1);
}

// A string at the front of `s`, quotes and escapes included, or nothing.
std::optional<std::string_view> stringAt(std::string_view s) {
  if (s.empty() || s.front() != '"') return std::nullopt;
  for (size_t i = 1; i < s.size(); ++i) {
    if (s[i] == '\\') {
      ++i;
    } else if (s[i] == '"') {
      return s.substr(0, i + 1);
    }
  }
  return std::nullopt;
}

// One value at the front of `s`: a string, an object or array taken whole (brackets
// counted, strings inside passed over), or a number or word up to what ends it. Only the
// values read below are checked closely; the others need only end where they should.
std::optional<std::string_view> valueAt(std::string_view s) {
  if (s.empty()) return std::nullopt;
  if (s.front() == '"') return stringAt(s);
  if (s.front() == '{' || s.front() == '[') {
    int depth = 0;
    for (size_t i = 0; i < s.size(); ++i) {
      const char c = s[i];
      if (c == '"') {
        const auto text = stringAt(s.substr(i));
        if (!text) return std::nullopt;
        i += text->size() - 1;
      } else if (c == '{' || c == '[') {
        ++depth;
      } else if (c == '}' || c == ']') {
        if (--depth == 0) return s.substr(0, i + 1);
      }
    }
    return std::nullopt;
  }
  size_t end = 0;
  while (end < s.size() && !isSpace(s[end]) && s[end] != ',' && s[end] != '}' && s[end] != ']') {
    ++end;
  }
  if (end == 0) return std::nullopt;
  return s.substr(0, end);
}

// Calls `member(key, value)` for each member of the one object that `text` is (keys
// without their quotes, taken as written). False when `text` is not one object.
template <typename Member>
bool forEachMember(std::string_view text, Member member) {
  skipSpace(text);
  if (text.empty() || text.front() != '{') return false;
  text.remove_prefix(1);
  skipSpace(text);
  if (!text.empty() && text.front() == '}') {
    text.remove_prefix(1);
  } else {
    for (;;) {
      const auto key = stringAt(text);
      if (!key) return false;
      text.remove_prefix(key->size());
      skipSpace(text);
      if (text.empty() || text.front() != ':') return false;
      text.remove_prefix(1);
      skipSpace(text);
      const auto value = valueAt(text);
      if (!value) return false;
      text.remove_prefix(value->size());
      member(key->substr(1, key->size() - 2), *value);
      skipSpace(text);
      if (text.empty()) return false;
      const char next = text.front();
      text.remove_prefix(1);
      if (next == '}') break;
      if (next != ',') return false;
      skipSpace(text);
    }
  }
  skipSpace(text);
  return text.empty();
}

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// A JSON number without an exponent, as parts per billion rounded to the nearest, within
// kMaxClockPpm either way.
std::optional<int64_t> ppbOf(std::string_view v) {
  const bool negative = !v.empty() && v.front() == '-';
  if (negative) v.remove_prefix(1);
  if (v.empty() || !isDigit(v.front())) return std::nullopt;
  if (v.front() == '0' && v.size() > 1 && isDigit(v[1])) return std::nullopt;  // no leading 0
  int64_t whole = 0;
  while (!v.empty() && isDigit(v.front())) {
    whole = whole * 10 + (v.front() - '0');
    if (whole > kMaxClockPpm) return std::nullopt;
    v.remove_prefix(1);
  }
  int64_t thousandths = 0;
  if (!v.empty() && v.front() == '.') {
    v.remove_prefix(1);
    if (v.empty()) return std::nullopt;
    int place = 0;
    for (const char c : v) {
      if (!isDigit(c)) return std::nullopt;
      if (place < 3) thousandths = thousandths * 10 + (c - '0');
      if (place == 3 && c >= '5') ++thousandths;  // the fourth decimal rounds
      ++place;
    }
    for (; place < 3; ++place) thousandths *= 10;
  } else if (!v.empty()) {
    return std::nullopt;
  }
  const int64_t ppb = whole * 1000 + thousandths;
  if (ppb > kMaxClockPpm * 1000) return std::nullopt;
  return negative ? -ppb : ppb;
}

std::optional<ClockReference> referenceOf(std::string_view v) {
  if (v == "\"locked\"") return ClockReference::Locked;
  if (v == "\"unlocked\"") return ClockReference::Unlocked;
  if (v == "\"none\"") return ClockReference::None;
  return std::nullopt;
}

}  // namespace

std::optional<ClockLine> parseClockLine(std::string_view line) {
  bool isClock = false;
  std::optional<int64_t> ppb;
  std::optional<ClockReference> reference;
  std::optional<uint64_t> silence, cut, unshown;
  const bool object = forEachMember(line, [&](std::string_view key, std::string_view value) {
    if (key == "state") isClock = value == "\"clock\"";
    if (key == "ppm") ppb = ppbOf(value);
    if (key == "reference") reference = referenceOf(value);
    if (key == "silence") silence = parseWhole(value, 0, UINT64_MAX);
    if (key == "cut") cut = parseWhole(value, 0, UINT64_MAX);
    if (key == "unshown") unshown = parseWhole(value, 0, UINT64_MAX);
  });
  if (!object || !isClock || !ppb || !reference || !silence || !cut || !unshown) {
    return std::nullopt;
  }
  return ClockLine{*ppb, *reference, *silence, *cut, *unshown};
}

std::string ppmText(int64_t ppb) {
  const bool negative = ppb < 0;
  // Tenths of a ppm, rounded to the nearest (half away from zero).
  const int64_t tenths = (std::llabs(ppb) + 50) / 100;
  return std::string(negative && tenths > 0 ? "-" : "+") + std::to_string(tenths / 10) + "." +
         std::to_string(tenths % 10);
}

}  // namespace host
