// When a waiting picture is due for a frame (--sync): a host that keeps the card's pace
// sends one picture a frame at a steady phase against the card's frames, give or take its
// timer's jitter. Taking whatever has arrived when a frame is filled would put two pictures
// into one frame and none into the next whenever the phase lies near a fill, so the picture
// latency would jump by a frame. Instead each frame takes the pictures that arrived before
// the moment half a period after the host's usual arrival: with jitter under half a period,
// exactly one picture a frame, at a latency that stays put.
//
// How: each arrival's phase on the card's clock (its card time modulo the period) goes into
// a running circular mean over about kPhasePictures pictures, from the first picture on (so
// the latency the start of the sound is set to is the one that stays). While the arrivals
// keep a steady phase (the mean's length is at least kSteady), a fill at card time t takes
// the pictures that arrived by the latest "usual arrival + half a period" not after t; a
// host without a steady phase (bursts, stalls) has every arrived picture eligible, as it
// comes.
//
// Promises: pure arithmetic on the card times handed in; fixed memory. Not locked: it lives
// in Shared, under the playout lock.
#pragma once

#include <cmath>
#include <optional>

namespace cardbridge {

class PicturePhase {
 public:
  static constexpr double kPhasePictures = 32;
  static constexpr double kSteady = 0.7;

  explicit PicturePhase(double periodNs) : period_(periodNs > 0 ? periodNs : 1) {}

  // A picture arrived at card time `cardNs`.
  void arrived(double cardNs) {
    const double angle = 2 * M_PI * std::fmod(cardNs, period_) / period_;
    const double keep = 1 - 1 / kPhasePictures;
    re_ = keep * re_ + std::cos(angle);
    im_ = keep * im_ + std::sin(angle);
    weight_ = keep * weight_ + 1;
  }

  // The latest card time by which a picture must have arrived to be taken by a frame filled
  // at card time `fillNs`; none while the host keeps no steady phase (every picture is).
  std::optional<double> takesBy(double fillNs) const {
    if (weight_ == 0 || std::hypot(re_, im_) < kSteady * weight_) return std::nullopt;
    double usual = std::atan2(im_, re_) / (2 * M_PI) * period_;  // within one period
    if (usual < 0) usual += period_;
    const double cut = usual + period_ / 2;  // the moment between two usual arrivals
    return fillNs - std::fmod(std::fmod(fillNs - cut, period_) + period_, period_);
  }

 private:
  double period_;
  double re_ = 0, im_ = 0;  // the weighted sum of the arrivals' phases, as unit vectors
  double weight_ = 0;       // the sum of the weights
};

}  // namespace cardbridge
