// A straight line through timed readings whose noise is lateness only: the line that maps
// one clock onto another (the card's time onto the host's monotonic clock, or the count of
// the host's sound samples onto the host's clock), from readings that can only come late,
// never early (a clock read after a preemption, a callback delivered late, a packet that
// sat in a pipe).
//
// How: readings are grouped into buckets of `bucket` units of the `x` axis; each bucket
// keeps its earliest reading against the line, which is nearly free of lateness when the
// bucket holds many readings. The line is the least-squares fit through the newest `keep`
// buckets. So the fit follows a rate that wanders (it sees only the last keep x bucket),
// and one late reading, however late, moves nothing.
//
// Promises: fixed memory (`keep` buckets), no allocation after construction, no clock of
// its own: x and y are whatever the caller hands in (nanoseconds or counts). Before two
// buckets exist the slope is the nominal one handed to the constructor. Not locked.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace cardbridge {

class ClockFit {
 public:
  // `nominalSlope`: dy/dx before there is a fit. `bucket` > 0, `keep` >= 2.
  ClockFit(double nominalSlope, int64_t bucket, size_t keep);

  // A reading: at x the other clock said y, or later (y is a time that may be late).
  void observe(int64_t x, int64_t y);

  // Buckets in the fit, and the x they span from the oldest to the newest.
  size_t buckets() const { return count_; }
  int64_t span() const;
  // dy/dx of the fit (nominal before two buckets).
  double slope() const;
  // y at `x` on the fit; before any reading, none is known and `fallback` is given.
  double yAt(int64_t x, double fallback) const;
  // x at which the fit reaches `y` (the inverse).
  double xAt(double y, double fallback) const;
  // How far above the fit (later) the newest bucket's reading lies: a timeline that moved
  // for good (a host that skipped ahead) shows here, where one late reading does not.
  double newestResidual() const;
  // Forgets every reading.
  void reset();

 private:
  struct Point {
    int64_t x = 0;  // the bucket's reading: its x and y
    int64_t y = 0;
    int64_t index = 0;  // which bucket: x / bucket
  };
  void refit();
  // The bucket's reading that lies lowest against the line through the fit so far.
  bool lower(const Point& a, const Point& b) const;

  const double nominal_;
  const int64_t bucket_;
  std::vector<Point> ring_;
  size_t head_ = 0, count_ = 0;
  // The fit: y = y0 + slope * (x - x0), through the buckets' mean.
  double slope_;
  double x0_ = 0, y0_ = 0;
  bool fitted_ = false;
};

}  // namespace cardbridge
