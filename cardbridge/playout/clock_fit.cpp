/*
 * Keeps a ring of bucket readings and a least-squares line through them. observe puts a reading in
 * the newest bucket or opens a new one, and refit recomputes the line whenever the ring changes.
 * yAt, xAt and newestResidual read that line, while lower uses its slope to choose which reading a
 * bucket keeps.
 */
#include "cardbridge/playout/clock_fit.h"

namespace cardbridge {

ClockFit::ClockFit(double nominalSlope, int64_t bucket, size_t keep)
    : nominal_(nominalSlope), bucket_(bucket > 0 ? bucket : 1), ring_(keep < 2 ? 2 : keep),
      slope_(nominalSlope) {}

void ClockFit::reset() {
  head_ = count_ = 0;
  slope_ = nominal_;
  fitted_ = false;
}

bool ClockFit::lower(const Point& a, const Point& b) const {
  // Lateness shows as a y above the line: compare what is left after the slope.
  return static_cast<double>(a.y) - slope_ * static_cast<double>(a.x) <
         static_cast<double>(b.y) - slope_ * static_cast<double>(b.x);
}

void ClockFit::observe(int64_t x, int64_t y) {
  // Rounds down, since plain division would put x on both sides of zero into bucket 0: with
  // buckets of 10, x = -1 gives -(10 / 10) = -1 and x = -11 gives -2.
  const int64_t index = x >= 0 ? x / bucket_ : -((-x + bucket_ - 1) / bucket_);
  const Point p{x, y, index};
  if (count_ > 0) {
    Point& newest = ring_[(head_ + count_ - 1) % ring_.size()];
    if (index == newest.index) {
      if (lower(p, newest)) {
        newest = p;
        refit();
      }
      return;
    }
    if (index < newest.index) return;  // out of order: the caller's clock went back
  }
  // A full ring drops its oldest bucket, and the slot this frees is the one written next.
  if (count_ == ring_.size()) {
    head_ = (head_ + 1) % ring_.size();
    --count_;
  }
  ring_[(head_ + count_) % ring_.size()] = p;
  ++count_;
  refit();
}

void ClockFit::refit() {
  if (count_ == 0) return;
  // Relative to the oldest point, so the sums stay small and exact enough in double.
  const Point& first = ring_[head_];
  double sx = 0, sy = 0;
  for (size_t i = 0; i < count_; ++i) {
    const Point& p = ring_[(head_ + i) % ring_.size()];
    sx += static_cast<double>(p.x - first.x);
    sy += static_cast<double>(p.y - first.y);
  }
  const double n = static_cast<double>(count_);
  const double mx = sx / n, my = sy / n;
  double sxx = 0, sxy = 0;
  for (size_t i = 0; i < count_; ++i) {
    const Point& p = ring_[(head_ + i) % ring_.size()];
    const double dx = static_cast<double>(p.x - first.x) - mx;
    const double dy = static_cast<double>(p.y - first.y) - my;
    sxx += dx * dx;
    sxy += dx * dy;
  }
  // A lone bucket has sxx = 0, so the nominal slope avoids a division by zero.
  slope_ = count_ >= 2 && sxx > 0 ? sxy / sxx : nominal_;
  x0_ = static_cast<double>(first.x) + mx;
  y0_ = static_cast<double>(first.y) + my;
  fitted_ = true;
}

// Measured between the kept readings, not bucket edges: with buckets of 10, readings at 9 and 11
// span 2.
int64_t ClockFit::span() const {
  if (count_ < 2) return 0;
  return ring_[(head_ + count_ - 1) % ring_.size()].x - ring_[head_].x;
}

double ClockFit::slope() const { return slope_; }

double ClockFit::newestResidual() const {
  if (count_ == 0) return 0;
  const Point& p = ring_[(head_ + count_ - 1) % ring_.size()];
  return static_cast<double>(p.y) - yAt(p.x, static_cast<double>(p.y));
}

double ClockFit::yAt(int64_t x, double fallback) const {
  if (!fitted_) return fallback;
  return y0_ + slope_ * (static_cast<double>(x) - x0_);
}

double ClockFit::xAt(double y, double fallback) const {
  if (!fitted_ || slope_ == 0) return fallback;
  return x0_ + (y - y0_) / slope_;
}

}  // namespace cardbridge
