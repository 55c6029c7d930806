#include "host/picture_slots.h"

#include <unistd.h>

#include <algorithm>
#include <bit>
#include <cerrno>

namespace host {

PictureSlots::PictureSlots(uint8_t* memory, uint64_t frameBytes, uint32_t count)
    : memory_(memory), frameBytes_(frameBytes), count_(count), used_((count + 63) / 64, 0) {}

void PictureSlots::setUsed(uint32_t index, bool value) {
  const uint64_t bit = uint64_t{1} << (index % 64);
  if (value) {
    used_[index / 64] |= bit;
    ++inUse_;
    touched_ = std::max(touched_, index + 1);
  } else {
    used_[index / 64] &= ~bit;
    --inUse_;
  }
}

std::optional<uint32_t> PictureSlots::lowestFree() const {
  for (size_t word = 0; word < used_.size(); ++word) {
    if (used_[word] == ~uint64_t{0}) continue;
    const uint32_t index =
        static_cast<uint32_t>(word * 64) + static_cast<uint32_t>(std::countr_one(used_[word]));
    if (index < count_) return index;
  }
  return std::nullopt;
}

void PictureSlots::release(uint32_t index) {
  if (index < count_ && used(index)) setUsed(index, false);
}

bool PictureSlots::hasRoom() {
  collect();
  return filling_.has_value() || inUse_ < count_;
}

uint64_t PictureSlots::unsentBytes() const {
  return ready_.size() * frameBytes_ + (filling_ ? filled_ : 0);
}

long PictureSlots::readFrom(int fd, size_t most) {
  if (!filling_) {
    filling_ = lowestFree();
    if (!filling_) {
      errno = ENOBUFS;  // not called without room
      return -1;
    }
    filled_ = 0;
    setUsed(*filling_, true);
  }
  // The rest of this picture. Pictures smaller than a read go on into the free slots that
  // follow, as long as they are the ones the next pictures would take anyway (the lowest
  // free); a larger picture is read up to its last byte and no further, so the next one
  // can take whichever slot is free by then.
  const uint32_t first = *filling_;
  uint64_t room = frameBytes_ - filled_;
  if (frameBytes_ < most && lowestFree() == first + 1) {
    for (uint32_t next = first + 1; room < most && next < count_ && !used(next); ++next) {
      room += frameBytes_;
    }
  }
  const size_t n = static_cast<size_t>(std::min<uint64_t>(room, most));
  ssize_t got;
  do {
    got = ::read(fd, slot(first) + filled_, n);
  } while (got < 0 && errno == EINTR);
  if (got <= 0) return static_cast<long>(got);

  uint64_t left = static_cast<uint64_t>(got);
  for (;;) {
    const uint64_t part = std::min(left, frameBytes_ - filled_);
    filled_ += part;
    left -= part;
    if (filled_ < frameBytes_) break;
    ready_.push_back(*filling_);
    filling_.reset();
    if (left == 0) break;
    // The read went on into the next slot, which was free: it holds the next picture.
    const uint32_t next = ready_.back() + 1;
    filling_ = next;
    filled_ = 0;
    setUsed(next, true);
  }
  return static_cast<long>(got);
}

bool PictureSlots::sendPicture(std::string* error) {
  const uint32_t index = ready_.front();
  if (!send(index, error)) return false;
  ready_.pop_front();
  return true;
}

}  // namespace host
