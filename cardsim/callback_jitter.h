// How late a simulated card's next callback comes: uniformly at random between none and the
// card's jitter, drawn anew for each callback. The card's clock is not moved by it: only
// the moment the card's thread acts is.
//
// Promises: next() is in [0, maxNs]; always 0 when maxNs is 0. One thread per object.
#pragma once

#include <cstdint>
#include <random>

namespace cardsim {

class CallbackJitter {
 public:
  explicit CallbackJitter(int64_t maxNs)
      : maxNs_(maxNs), random_(maxNs > 0 ? std::random_device{}() : 0) {}
  int64_t next() {
    if (maxNs_ <= 0) return 0;
    return std::uniform_int_distribution<int64_t>(0, maxNs_)(random_);
  }

 private:
  const int64_t maxNs_;
  std::mt19937_64 random_;
};

}  // namespace cardsim
