// Fuzz target: the caster's anchor file (tvsender/placement.h): reading it, parsing its
// four numbers and turning them into the window frame.
//
// Input layout: byte 0 chooses the mode; the rest is the material.
//   byte 0 even  the rest is the file's text, written to a memory file and read back
//                through readAnchorFile, then parsed and compared with a plain model:
//                bytes checked against the UTF-8 byte-range table, split at commas,
//                pieces trimmed of white space by their encoded forms, strtod on each
//   byte 0 odd   bytes 1-32 are four doubles (any bits: infinities, NaNs, subnormals);
//                they are written as "%.17g" with separators, padding and empty pieces
//                drawn from the bytes after them, and must parse back to the same values
//
// For every parsed anchor, anchorFrame is nothing exactly when a frame value is not
// finite, and otherwise is the 36-point frame centred on the rectangle.
#include <sys/mman.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvsender/placement.h"
#include "fuzz/fuzz_support.h"

namespace {

// Well-formed UTF-8 by the byte-range table of RFC 3629 (no overlongs, no surrogates,
// nothing past U+10FFFF).
bool wellFormed(std::string_view s) {
  auto in = [](unsigned char b, unsigned lo, unsigned hi) { return b >= lo && b <= hi; };
  size_t i = 0;
  while (i < s.size()) {
    const auto b = [&](size_t k) { return static_cast<unsigned char>(s[i + k]); };
    const size_t left = s.size() - i;
    if (b(0) <= 0x7F) {
      i += 1;
    } else if (in(b(0), 0xC2, 0xDF)) {
      if (left < 2 || !in(b(1), 0x80, 0xBF)) return false;
      i += 2;
    } else if (in(b(0), 0xE0, 0xEF)) {
      if (left < 3) return false;
      const unsigned lo = b(0) == 0xE0 ? 0xA0 : 0x80, hi = b(0) == 0xED ? 0x9F : 0xBF;
      if (!in(b(1), lo, hi) || !in(b(2), 0x80, 0xBF)) return false;
      i += 3;
    } else if (in(b(0), 0xF0, 0xF4)) {
      if (left < 4) return false;
      const unsigned lo = b(0) == 0xF0 ? 0x90 : 0x80, hi = b(0) == 0xF4 ? 0x8F : 0xBF;
      if (!in(b(1), lo, hi) || !in(b(2), 0x80, 0xBF) || !in(b(3), 0x80, 0xBF)) return false;
      i += 4;
    } else {
      return false;
    }
  }
  return true;
}

// White space and line breaks as they are encoded: tab to carriage return, space, NEL,
// no-break space, the Unicode space separators, line and paragraph separators.
const std::vector<std::string>& blanks() {
  static const std::vector<std::string> list = [] {
    std::vector<std::string> v = {"\t", "\n", "\v", "\f", "\r", " ", "\xC2\x85", "\xC2\xA0",
                                  "\xE1\x9A\x80", "\xE2\x80\xA8", "\xE2\x80\xA9",
                                  "\xE2\x80\xAF", "\xE2\x81\x9F", "\xE3\x80\x80"};
    for (int c = 0x80; c <= 0x8A; ++c) v.push_back(std::string("\xE2\x80") + char(c));
    return v;
  }();
  return list;
}

std::string_view trimmed(std::string_view s) {
  for (bool again = true; again;) {
    again = false;
    for (const std::string& b : blanks()) {
      if (s.size() >= b.size() && s.substr(0, b.size()) == b) {
        s.remove_prefix(b.size());
        again = true;
      }
      if (s.size() >= b.size() && s.substr(s.size() - b.size()) == b) {
        s.remove_suffix(b.size());
        again = true;
      }
    }
  }
  return s;
}

std::optional<tvsender::Anchor> modelParse(std::string_view text) {
  if (!wellFormed(text)) return std::nullopt;
  if (text.substr(0, 3) == "\xEF\xBB\xBF") text.remove_prefix(3);  // byte-order mark
  std::vector<double> numbers;
  size_t from = 0;
  for (;;) {
    const size_t comma = text.find(',', from);
    const std::string piece(trimmed(text.substr(from, comma == std::string_view::npos
                                                          ? std::string_view::npos
                                                          : comma - from)));
    if (!piece.empty()) {
      char* end = nullptr;
      const double v = std::strtod(piece.c_str(), &end);  // the process runs in "C"
      if (end == piece.c_str() + piece.size()) numbers.push_back(v);
    }
    if (comma == std::string_view::npos) break;
    from = comma + 1;
  }
  if (numbers.size() != 4) return std::nullopt;
  return tvsender::Anchor{numbers[0], numbers[1], numbers[2], numbers[3]};
}

bool same(double a, double b) {
  return (std::isnan(a) && std::isnan(b)) || std::memcmp(&a, &b, sizeof a) == 0;
}

void checkFrame(const tvsender::Anchor& a) {
  const tvsender::platform::Rect screen{0, 0, 1440, 900};
  const auto frame = tvsender::anchorFrame(a, screen);
  const double x = a[0] + a[2] * 0.5 - 18;
  const double y = 900 - (a[1] + a[3]);
  const bool finite = std::isfinite(x) && std::isfinite(y) && std::isfinite(a[3]);
  CHECK(frame.has_value() == finite);
  if (!frame) return;
  CHECK(same(frame->x, x) && same(frame->y, y));
  CHECK(frame->width == 36 && same(frame->height, a[3]));
}

void checkText(const uint8_t* data, size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);

  // Read back through the file reader, as the caster reads the host's file.
  const int fd = memfd_create("anchor", MFD_CLOEXEC);
  CHECK(fd >= 0);
  CHECK(::write(fd, text.data(), text.size()) == static_cast<ssize_t>(text.size()));
  const auto read = tvsender::readAnchorFile("/proc/self/fd/" + std::to_string(fd));
  ::close(fd);
  CHECK(read.has_value() && *read == text);

  const auto got = tvsender::parseAnchorText(text);
  const auto want = modelParse(text);
  CHECK(got.has_value() == want.has_value());
  if (!got) return;
  for (int i = 0; i < 4; ++i) CHECK(same((*got)[i], (*want)[i]));
  checkFrame(*got);
}

void checkRoundTrip(const uint8_t* data, size_t size) {
  if (size < 32) return;
  tvsender::Anchor numbers;
  std::memcpy(numbers.data(), data, 32);
  const uint8_t* extra = data + 32;
  const size_t extraSize = size - 32;
  size_t next = 0;
  const auto draw = [&]() -> uint8_t { return next < extraSize ? extra[next++] : 0; };
  const auto padding = [&] {
    std::string pad;
    for (uint8_t n = draw() % 4; n > 0; --n) pad += blanks()[draw() % blanks().size()];
    return pad;
  };

  std::string text = (draw() & 1) ? "\xEF\xBB\xBF" : "";
  for (int i = 0; i < 4; ++i) {
    char number[64];
    std::snprintf(number, sizeof number, "%.17g", numbers[i]);
    text += padding() + number + padding();
    for (uint8_t commas = i < 3 ? 1 + draw() % 3 : draw() % 3; commas > 0; --commas) {
      text += "," + padding();
    }
  }
  const auto got = tvsender::parseAnchorText(text);
  CHECK(got.has_value());
  for (int i = 0; i < 4; ++i) CHECK(same((*got)[i], numbers[i]));
  checkFrame(*got);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 1) return 0;
  if (data[0] & 1) {
    checkRoundTrip(data + 1, size - 1);
  } else {
    checkText(data + 1, size - 1);
  }
  return 0;
}
