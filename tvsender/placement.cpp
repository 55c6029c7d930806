#include "tvsender/placement.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <vector>

#include "tvsender/c_number.h"

namespace tvsender {
namespace {

// Far beyond four numbers with any amount of padding; a bigger file is not an anchor.
constexpr off_t kMaxAnchorBytes = 64 * 1024;
constexpr double kWindowWidth = 36;

// Decodes one UTF-8 sequence at text[i]; returns its length, or 0 when it is malformed
// (truncated, overlong, a surrogate or beyond U+10FFFF).
size_t decodeUtf8(std::string_view text, size_t i, char32_t* out) {
  auto byte = [&](size_t k) { return static_cast<unsigned char>(text[k]); };
  unsigned char b0 = byte(i);
  size_t length;
  char32_t cp;
  if (b0 < 0x80) {
    *out = b0;
    return 1;
  } else if ((b0 & 0xE0) == 0xC0) {
    length = 2;
    cp = b0 & 0x1F;
  } else if ((b0 & 0xF0) == 0xE0) {
    length = 3;
    cp = b0 & 0x0F;
  } else if ((b0 & 0xF8) == 0xF0) {
    length = 4;
    cp = b0 & 0x07;
  } else {
    return 0;
  }
  if (i + length > text.size()) return 0;
  for (size_t k = 1; k < length; ++k) {
    if ((byte(i + k) & 0xC0) != 0x80) return 0;
    cp = (cp << 6) | (byte(i + k) & 0x3F);
  }
  static constexpr char32_t kMinimum[] = {0, 0, 0x80, 0x800, 0x10000};
  if (cp < kMinimum[length] || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
  *out = cp;
  return length;
}

std::optional<std::vector<char32_t>> decodeAll(std::string_view text) {
  std::vector<char32_t> out;
  out.reserve(text.size());
  for (size_t i = 0; i < text.size();) {
    char32_t cp;
    size_t n = decodeUtf8(text, i, &cp);
    if (n == 0) return std::nullopt;
    out.push_back(cp);
    i += n;
  }
  return out;
}

// Unicode white space (general category Z) and the line-break controls.
bool isWhiteSpaceOrNewline(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || c == 0x20 || c == 0x85 || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

void appendUtf8(std::string* out, char32_t c) {
  if (c < 0x80) {
    out->push_back(static_cast<char>(c));
  } else if (c < 0x800) {
    out->push_back(static_cast<char>(0xC0 | (c >> 6)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else if (c < 0x10000) {
    out->push_back(static_cast<char>(0xE0 | (c >> 12)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  } else {
    out->push_back(static_cast<char>(0xF0 | (c >> 18)));
    out->push_back(static_cast<char>(0x80 | ((c >> 12) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    out->push_back(static_cast<char>(0x80 | (c & 0x3F)));
  }
}

}  // namespace

std::optional<std::string> readAnchorFile(const std::string& path) {
  int fd = open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NONBLOCK);
  if (fd < 0) return std::nullopt;
  struct stat info;
  std::optional<std::string> result;
  if (fstat(fd, &info) == 0 && S_ISREG(info.st_mode) && info.st_size <= kMaxAnchorBytes) {
    std::string text;
    char buffer[4096];
    bool ok = true;
    for (;;) {
      ssize_t n = read(fd, buffer, sizeof buffer);
      if (n < 0 && errno == EINTR) continue;
      if (n < 0) {
        ok = false;
        break;
      }
      if (n == 0) break;
      text.append(buffer, static_cast<size_t>(n));
      // The file may grow while we read it; stay bounded all the same.
      if (text.size() > static_cast<size_t>(kMaxAnchorBytes)) {
        ok = false;
        break;
      }
    }
    if (ok) result = std::move(text);
  }
  close(fd);
  return result;
}

std::optional<Anchor> parseAnchorText(std::string_view text) {
  std::optional<std::vector<char32_t>> decoded = decodeAll(text);
  if (!decoded) return std::nullopt;
  std::vector<char32_t>& cps = *decoded;
  // A byte-order mark is an encoding detail, not part of the text.
  size_t start = (!cps.empty() && cps.front() == 0xFEFF) ? 1 : 0;

  std::vector<double> numbers;
  size_t pieceBegin = start;
  for (size_t i = start; i <= cps.size(); ++i) {
    if (i < cps.size() && cps[i] != U',') continue;
    size_t b = pieceBegin, e = i;
    pieceBegin = i + 1;
    if (b == e) continue;  // empty piece: dropped
    while (b < e && isWhiteSpaceOrNewline(cps[b])) ++b;
    while (e > b && isWhiteSpaceOrNewline(cps[e - 1])) --e;
    std::string piece;
    for (size_t k = b; k < e; ++k) appendUtf8(&piece, cps[k]);
    if (std::optional<double> number = parseCNumber(piece)) numbers.push_back(*number);
  }
  if (numbers.size() != 4) return std::nullopt;
  return Anchor{numbers[0], numbers[1], numbers[2], numbers[3]};
}

std::optional<platform::Rect> anchorFrame(const Anchor& anchor, const std::vector<platform::Rect>& screens) {
  if (screens.empty()) return std::nullopt;
  const auto [left, top, width, height] = anchor;
  // Written so that a NaN fails too.
  if (!(width >= 0) || !(height > 0)) return std::nullopt;
  const platform::Rect& first = screens.front();
  double screenTop = first.y + first.height;
  // The band's top edge, taken directly: the bottom plus an enormous height would lose it.
  double bandTop = screenTop - top;
  platform::Rect frame{left + width * 0.5 - kWindowWidth / 2, screenTop - (top + height),
                       kWindowWidth, height};
  if (!std::isfinite(frame.x) || !std::isfinite(frame.y) || !std::isfinite(frame.height) ||
      !std::isfinite(bandTop))
    return std::nullopt;
  // AppKit says nothing of frames beyond the screens (a window far taller than any screen
  // has been seen to crash it): keep to the screen the band overlaps most.
  const platform::Rect* best = nullptr;
  double bestArea = 0;
  for (const platform::Rect& screen : screens) {
    double w = std::min(frame.x + frame.width, screen.x + screen.width) - std::max(frame.x, screen.x);
    double h = std::min(bandTop, screen.y + screen.height) - std::max(frame.y, screen.y);
    if (w > 0 && h > 0 && w * h > bestArea) {
      best = &screen;
      bestArea = w * h;
    }
  }
  if (!best) return std::nullopt;
  double bottom = std::max(frame.y, best->y);
  frame.y = bottom;
  frame.height = std::min(bandTop, best->y + best->height) - bottom;
  return frame;
}

}  // namespace tvsender
