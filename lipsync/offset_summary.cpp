/*
 * Keeps the offsets in the order they were added, which `first` and the two halves depend on, and
 * computes the figures on request.
 */
#include "lipsync/offset_summary.h"

#include <algorithm>
#include <cmath>

namespace lipsync {

namespace {

// Takes a copy, so sorting leaves the caller's order alone; needs at least one value.
double medianOf(std::vector<double> values) {
  std::sort(values.begin(), values.end());
  const size_t n = values.size();
  return n % 2 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2;
}

}  // namespace

std::optional<OffsetFigures> OffsetSummary::figures() const {
  if (offsets_.empty()) return std::nullopt;
  OffsetFigures f;
  f.first = offsets_.front();
  f.median = medianOf(offsets_);
  // Compared by size but kept with its sign: 8, -12, 10 gives -12.
  f.worst = *std::max_element(offsets_.begin(), offsets_.end(),
                              [](double a, double b) { return std::abs(a) < std::abs(b); });
  const auto [lo, hi] = std::minmax_element(offsets_.begin(), offsets_.end());
  f.min = *lo;
  f.max = *hi;
  const size_t half = offsets_.size() / 2;
  // medianOf cannot take an empty half, so a lone offset stands for both.
  if (half == 0) {
    f.earlyMedian = f.lateMedian = offsets_.front();
  } else {
    f.earlyMedian = medianOf({offsets_.begin(), offsets_.begin() + static_cast<std::ptrdiff_t>(half)});
    f.lateMedian = medianOf({offsets_.end() - static_cast<std::ptrdiff_t>(half), offsets_.end()});
  }
  f.drift = f.lateMedian - f.earlyMedian;
  return f;
}

}  // namespace lipsync
