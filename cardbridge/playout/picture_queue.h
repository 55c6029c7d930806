// The pictures waiting for a card frame under --sync, oldest first: each frame filled takes
// the next one, so a host that keeps the card's pace has every picture shown once and in
// order, whatever its timer's jitter, instead of only the newest of those that came within
// one frame.
//
// Promises: holds at most kPictureQueueDepth pictures, in fixed storage (no allocation); a
// push onto a full queue hands back the oldest, which is never shown (the caller counts it
// and lets it go outside the playout lock if it is a slot). Each picture carries its number
// in the host's order (the one SoundSync counts, so its sound follows it). Not locked: it
// lives in Shared, under the playout lock.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <utility>

#include "cardbridge/playout/picture.h"

namespace cardbridge {

// Deep enough for two pictures that a host's jitter of up to half a frame puts into one
// frame's time (the next frame takes the second), and no deeper: a picture waits at most
// one frame more than the newest-only rule would have it wait.
inline constexpr size_t kPictureQueueDepth = 2;

struct QueuedPicture {
  Picture picture;
  uint64_t number = 0;
  double arrivedCardNs = 0;  // when it was stored, on the card's clock
};

class PictureQueue {
 public:
  // Appends `picture`; the oldest waiting one when the queue was full, else none.
  std::optional<QueuedPicture> push(Picture picture, uint64_t number, double arrivedCardNs) {
    std::optional<QueuedPicture> dropped;
    if (count_ == kPictureQueueDepth) dropped = pop();
    items_[(head_ + count_) % kPictureQueueDepth] = {std::move(picture), number, arrivedCardNs};
    ++count_;
    return dropped;
  }
  // The oldest waiting picture, taken out; none when the queue is empty.
  std::optional<QueuedPicture> pop() {
    if (count_ == 0) return std::nullopt;
    QueuedPicture front = std::move(items_[head_]);
    items_[head_] = {};
    head_ = (head_ + 1) % kPictureQueueDepth;
    --count_;
    return front;
  }
  // The oldest waiting picture if it arrived by `byCardNs` (none: whenever it came).
  std::optional<QueuedPicture> popArrivedBy(std::optional<double> byCardNs) {
    if (count_ == 0 || (byCardNs && items_[head_].arrivedCardNs > *byCardNs)) return std::nullopt;
    return pop();
  }
  size_t size() const { return count_; }
  bool empty() const { return count_ == 0; }

 private:
  std::array<QueuedPicture, kPictureQueueDepth> items_{};
  size_t head_ = 0, count_ = 0;
};

}  // namespace cardbridge
