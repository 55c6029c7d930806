// A picture for tests that notes, as it goes, whether someone held the playout lock at that
// moment (asked from another thread, since the holder may be the thread it goes on). It
// answers readIntoAgain as told, so it stands for a heap picture or a slot.
#pragma once

#include <cstddef>
#include <cstdint>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "cardbridge/playout/picture.h"

namespace cardbridge {

class NotingPicture final : public PictureBytes {
 public:
  // `*lockedAtEnd` becomes 1 when the lock was held as the picture went, 0 when not.
  NotingPicture(base::Mutex& lock, bool readIntoAgain, int* lockedAtEnd, size_t size = 48)
      : lock_(lock), readIntoAgain_(readIntoAgain), lockedAtEnd_(lockedAtEnd), bytes_(size, 0x55) {}
  ~NotingPicture() override {
    std::thread([this] {
      const bool free = lock_.try_lock();
      if (free) lock_.unlock();
      *lockedAtEnd_ = free ? 0 : 1;
    }).join();
  }
  const uint8_t* data() const override { return bytes_.data(); }
  size_t size() const override { return bytes_.size(); }
  bool readIntoAgain() const override { return readIntoAgain_; }

 private:
  base::Mutex& lock_;
  bool readIntoAgain_;
  int* lockedAtEnd_;
  std::vector<uint8_t> bytes_;
};

}  // namespace cardbridge
