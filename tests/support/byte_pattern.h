// Test bytes that differ from place to place, so data taken from the wrong place, cut
// short or shifted shows in a comparison.
//
// Promises: the same length and seed always give the same bytes; different seeds give
// different streams.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace testsupport {

inline std::string bytePattern(size_t n, uint32_t seed = 1) {
  std::string s(n, '\0');
  uint32_t x = seed;
  for (auto& c : s) {
    x = x * 1664525u + 1013904223u;
    c = static_cast<char>(x >> 24);
  }
  return s;
}

}  // namespace testsupport
