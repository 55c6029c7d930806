// The figures of a run's lip-sync offsets (sound time less picture time, in ms): the
// first, the median, the worst (largest in size, with its sign), the smallest and the
// largest, and the medians of the earlier and the later half with their difference, the
// drift.
//
// Promises: pure; figures only once there is an offset. With one offset both halves are
// that offset; with an odd count the middle offset belongs to neither half.
#pragma once

#include <cstddef>
#include <optional>
#include <vector>

namespace lipsync {

struct OffsetFigures {
  double first = 0;
  double median = 0;
  double worst = 0;
  double min = 0;
  double max = 0;
  double earlyMedian = 0;
  double lateMedian = 0;
  double drift = 0;  // lateMedian - earlyMedian
};

class OffsetSummary {
 public:
  void add(double offsetMs) { offsets_.push_back(offsetMs); }
  size_t count() const { return offsets_.size(); }
  std::optional<OffsetFigures> figures() const;

 private:
  std::vector<double> offsets_;
};

}  // namespace lipsync
