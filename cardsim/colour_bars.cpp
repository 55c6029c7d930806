/*
 * Paints '2vuy' pictures two pixels at a time and generates the tone's samples. A buffer's shows
 * and boxX record what its bytes hold, which lets paintBlack return at once and paintColourBars
 * redraw only the box. Code that writes the bytes in another way must set shows to Unknown, or a
 * later paint will leave those bytes standing.
 */
#include "cardsim/colour_bars.h"

#include <cmath>
#include <cstring>

#include "cardsim/yuv_encode.h"

namespace cardsim {
namespace {

constexpr int kBars = 7;

// 75% white, yellow, cyan, green, magenta, red, blue.
const Yuv& barColour(int bar) {
  static const Yuv colours[kBars] = {
      rgbToYuv709(191, 191, 191), rgbToYuv709(191, 191, 0), rgbToYuv709(0, 191, 191),
      rgbToYuv709(0, 191, 0),     rgbToYuv709(191, 0, 191), rgbToYuv709(191, 0, 0),
      rgbToYuv709(0, 0, 191)};
  return colours[bar];
}

// Both pixels of a pair share one Cb and one Cr, so a pair takes four bytes and columns must start
// even.
inline void putPair(uint8_t* at, const Yuv& c) {
  at[0] = c.cb;
  at[1] = c.y;
  at[2] = c.cr;
  at[3] = c.y;
}

// The bars between pixel columns [from, to), both even, of row `row`.
void paintBars(const PictureBuffer& p, uint8_t* row, int64_t from, int64_t to) {
  for (int64_t x = from; x < to; x += 2) {
    // At width 1920, column 274 gives 1918 / 1920, bar 0, and column 276 gives 1932 / 1920, bar 1.
    putPair(row + static_cast<size_t>(x) * 2, barColour(static_cast<int>(x * kBars / p.width)));
  }
}

struct Box {
  int width, top, height, step;
};

// Width and step are rounded down to even numbers to stay on pixel pairs, with minimums for tiny
// pictures. 1920 x 1080 gives a box 240 wide and 270 high, its top at row 405, moving 20 columns a
// frame.
Box boxOf(const PictureBuffer& p) {
  Box box;
  box.width = p.width / 8 & ~1;
  if (box.width < 2) box.width = 2;
  box.height = p.height / 4 > 0 ? p.height / 4 : 1;
  box.top = (p.height - box.height) / 2;
  box.step = p.width / 96 & ~1;
  if (box.step < 2) box.step = 2;
  return box;
}

int boxXAt(const PictureBuffer& p, const Box& box, int64_t frameIndex) {
  // The box wraps before it would leave the picture: at width 1920 the span is 1681, so frame 84
  // stands at 1680 and frame 85 at 1700 % 1681 = 19, made even as 18.
  const int64_t span = p.width - box.width + 1;
  if (span <= 0) return 0;
  return static_cast<int>(frameIndex * box.step % span) & ~1;
}

// Draws the box's columns at `x` in its rows, as white or as the bars beneath it.
void paintBoxRows(PictureBuffer& p, const Box& box, int x, bool white) {
  static const Yuv kWhite = rgbToYuv709(255, 255, 255);
  // In 64 bits: an INT_MAX-wide picture's last pair ends one past INT_MAX.
  const int64_t to = int64_t{x} + box.width < p.width ? int64_t{x} + box.width
                                                      : (int64_t{p.width} + 1) & ~int64_t{1};
  for (int y = box.top; y < box.top + box.height; ++y) {
    uint8_t* row = p.bytes.data() + static_cast<size_t>(y) * p.rowBytes;
    if (white) {
      for (int64_t c = x; c < to; c += 2) putPair(row + static_cast<size_t>(c) * 2, kWhite);
    } else {
      paintBars(p, row, x, to);
    }
  }
}

}  // namespace

void PictureBuffer::resize(int w, int h) {
  if (w == width && h == height && !bytes.empty()) return;
  width = w > 0 ? w : 0;
  height = h > 0 ? h : 0;
  rowBytes = yuvRowBytes(width);
  bytes.assign(rowBytes * static_cast<size_t>(height), 0);
  shows = Shows::Unknown;
}

void paintBlack(PictureBuffer& p) {
  if (p.shows == PictureBuffer::Shows::Black) return;
  static const Yuv kBlack = rgbToYuv709(0, 0, 0);
  for (size_t at = 0; at + 4 <= p.bytes.size(); at += 4) putPair(p.bytes.data() + at, kBlack);
  p.shows = PictureBuffer::Shows::Black;
}

void paintColourBars(PictureBuffer& p, int64_t frameIndex) {
  if (p.width <= 0 || p.height <= 0) return;
  const Box box = boxOf(p);
  const int x = boxXAt(p, box, frameIndex);
  if (p.shows == PictureBuffer::Shows::ColourBars) {
    if (p.boxX == x) return;
    // The old box must be erased before the new one is drawn, because the two usually overlap and
    // the bars would otherwise cut into the new box.
    paintBoxRows(p, box, p.boxX, false);
  } else {
    // Every row of the bars is alike, so one is computed and the rest are copied.
    paintBars(p, p.bytes.data(), 0, p.width);
    for (int y = 1; y < p.height; ++y) {
      std::memcpy(p.bytes.data() + static_cast<size_t>(y) * p.rowBytes, p.bytes.data(), p.rowBytes);
    }
  }
  paintBoxRows(p, box, x, true);
  p.shows = PictureBuffer::Shows::ColourBars;
  p.boxX = x;
}

void fillTone(uint8_t* dst, uint32_t sampleFrames, uint32_t channels, uint32_t sampleType,
              uint64_t firstSample) {
  // One cycle of 1 kHz is 48 samples at 48 kHz; -20 dBFS is a tenth of full scale.
  static const int16_t* const cycle = [] {
    static int16_t table[48];
    for (int i = 0; i < 48; ++i) {
      table[i] = static_cast<int16_t>(std::lround(3277.0 * std::sin(2.0 * M_PI * i / 48.0)));
    }
    return table;
  }();
  const uint32_t bytesPerSample = sampleType == 32 ? 4 : 2;
  for (uint32_t f = 0; f < sampleFrames; ++f) {
    // The phase comes from the absolute sample number, so no state is kept between calls: sample
    // 50 reads entry 2.
    const int32_t v = cycle[(firstSample + f) % 48];
    for (uint32_t c = 0; c < channels; ++c) {
      if (bytesPerSample == 4) {
        // The 16-bit value goes in the upper half, which keeps the level the same in both formats:
        // 3277 becomes 0x0CCD0000, stored as 00 00 CD 0C.
        const uint32_t w = static_cast<uint32_t>(v) << 16;
        for (int b = 0; b < 4; ++b) *dst++ = static_cast<uint8_t>(w >> (8 * b));
      } else {
        const uint16_t w = static_cast<uint16_t>(v);
        *dst++ = static_cast<uint8_t>(w);
        *dst++ = static_cast<uint8_t>(w >> 8);
      }
    }
  }
}

}  // namespace cardsim
