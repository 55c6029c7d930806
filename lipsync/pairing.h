// Matching each flash with its click on the capture's clock (capture_timeline.h).
//
// A flash takes the nearest click within `window` sample frames either side that no
// earlier flash took. A flash with no such click, and a click no flash took, are reported
// alone. Markers arrive as the stream is read; a result is settled, and handed out, once
// nothing later in the stream can change it: for a flash, once the clock is `window`
// past it; for a click, once it is also `lag` past that (a flash is found up to `lag`
// after its time, when its first pictures were not passed on).
//
// Promises: pure and deterministic; every marker is handed out exactly once, in a pair or
// alone, by settle() or finish(); results come out in the order of their first marker
// within each call.
#pragma once

#include <optional>
#include <vector>

namespace lipsync {

struct Pairing {
  std::optional<double> picture;  // the flash, in sample frames
  std::optional<double> sound;    // the click, in sample frames
};

class Pairer {
 public:
  Pairer(double window, double lag) : window_(window), lag_(lag) {}

  void flash(double at) { flashes_.push_back(at); }
  void click(double at) { clicks_.push_back({at, false}); }

  // The results settled now that the clock reads `now`.
  std::vector<Pairing> settle(double now);
  // Everything still open, at the end of the stream.
  std::vector<Pairing> finish();

 private:
  struct Click {
    double at;
    bool taken;
  };
  std::vector<Pairing> settleUntil(double now, bool all);

  double window_;
  double lag_;
  std::vector<double> flashes_;  // not yet settled
  std::vector<Click> clicks_;    // not yet settled
};

}  // namespace lipsync
