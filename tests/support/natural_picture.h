// A natural-looking test picture (smooth gradients, a soft disc, fine noise) as 8-bit BGRA,
// and the peak signal-to-noise ratio between it and an RGBA picture that came back, for
// tests that send pictures through a lossy path and check what returns.
#pragma once

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

namespace testsupport {

inline std::vector<uint8_t> naturalPictureBgra(int width, int height) {
  std::vector<uint8_t> bgra(static_cast<size_t>(width) * height * 4);
  uint32_t noise = 12345;
  for (int y = 0; y < height; ++y) {
    for (int x = 0; x < width; ++x) {
      const double fx = static_cast<double>(x) / width, fy = static_cast<double>(y) / height;
      double r = 120 + 90 * std::sin(6.0 * fx + 2.0 * fy) * std::cos(3.0 * fy);
      double g = 40 + 170 * fy * (1 - 0.3 * fx);
      double b = 128 + 100 * std::cos(9.0 * fx * fy + 1.0);
      const double d = std::hypot(fx - 0.6, (fy - 0.4) * height / width) / 0.2;
      const double disc = std::clamp(1.5 - d, 0.0, 1.0);  // soft edge
      r += (230 - r) * disc;
      g += (200 - g) * disc;
      b += (90 - b) * disc;
      uint8_t* p = bgra.data() + (static_cast<size_t>(y) * width + x) * 4;
      const double v[3] = {b, g, r};
      for (int c = 0; c < 3; ++c) {
        noise = noise * 1664525u + 1013904223u;
        const double n = static_cast<double>(noise >> 29) - 3.5;  // -3.5 .. 3.5
        p[c] = static_cast<uint8_t>(std::clamp(std::lround(v[c] + n), 0L, 255L));
      }
      p[3] = 255;
    }
  }
  return bgra;
}

// PSNR in dB over red, green and blue of `rgba` against `bgra`, same size, rows packed.
inline double psnrRgbaAgainstBgra(const std::vector<uint8_t>& rgba, const std::vector<uint8_t>& bgra) {
  if (rgba.size() != bgra.size() || rgba.empty()) return 0;
  double squares = 0;
  for (size_t i = 0; i < rgba.size(); i += 4) {
    for (int c = 0; c < 3; ++c) {
      const double e = static_cast<double>(rgba[i + c]) - bgra[i + 2 - c];
      squares += e * e;
    }
  }
  const double mse = squares / (static_cast<double>(rgba.size()) / 4 * 3);
  return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace testsupport
