// Finding played sound in recorded sound, for tests of paths that carry sound unchanged
// but may start late or skip (a live cable skips ahead when its reader falls behind).
#pragma once

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <unordered_map>
#include <vector>

namespace testsupport {

// The longest stretch of `heard` (interleaved stereo 16-bit samples) that is, sample for
// sample, a stretch of `played`, in samples. `played` must not repeat itself (noise, not a
// tone), or the stretch found may be shorter than the true one.
inline size_t longestPlayedStretch(const std::vector<int16_t>& played,
                                   const std::vector<int16_t>& heard) {
  auto key = [](const int16_t* s) {
    uint64_t k = 0;
    for (int i = 0; i < 4; ++i) k = k << 16 | static_cast<uint16_t>(s[i]);
    return k;
  };
  std::unordered_map<uint64_t, size_t> where;  // two sample frames -> where they were played
  for (size_t i = 0; i + 4 <= played.size(); i += 2) where.emplace(key(&played[i]), i);
  size_t longest = 0;
  for (size_t at = 0; at + 4 <= heard.size();) {
    const auto found = where.find(key(&heard[at]));
    if (found == where.end()) {
      at += 2;
      continue;
    }
    const auto ends =
        std::mismatch(played.begin() + static_cast<std::ptrdiff_t>(found->second), played.end(),
                      heard.begin() + static_cast<std::ptrdiff_t>(at), heard.end());
    const size_t run = static_cast<size_t>(ends.second - heard.begin()) - at;
    longest = std::max(longest, run);
    at += run > 2 ? run : 2;
  }
  return longest;
}

}  // namespace testsupport
