// Pictures kept in picture-sized slots of one stretch of memory, read straight into: the
// common part of pack's own memory (LentPictures) and the bridge's shared-memory file
// (SharedPictures).
//
// Promises: each picture is read into one slot, never moved, and sent from it; pictures go
// out in the order they were read. A new picture takes the lowest free slot, so when the
// reader keeps up only the first few slots are ever touched and memory stays compact; a
// read that has room goes on into the free slots that follow, so small pictures are read
// many at a time. A slot is read into again only once the store has let it go (`release`).
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "host/picture_store.h"

namespace host {

class PictureSlots : public PictureStore {
 public:
  bool hasRoom() override;
  long readFrom(int fd, size_t most) override;
  bool pictureReady() const override { return !ready_.empty(); }
  uint64_t unsentBytes() const override;
  bool sendPicture(std::string* error) override;

  uint32_t slotCount() const { return count_; }
  // The highest slot ever read into, plus one.
  uint32_t slotsTouched() const { return touched_; }

 protected:
  // `memory` holds `count` slots of `frameBytes` each, and outlives the store.
  PictureSlots(uint8_t* memory, uint64_t frameBytes, uint32_t count);

  uint8_t* slot(uint32_t index) const { return memory_ + index * frameBytes_; }
  uint64_t frameBytes() const { return frameBytes_; }

  // Sends the whole picture in `index` as its packet; the slot stays in use until released.
  virtual bool send(uint32_t index, std::string* error) = 0;
  // Releases whatever slots have been let go of since the last call.
  virtual void collect() = 0;
  // The slot may be read into again. Only for a slot that was sent.
  void release(uint32_t index);

 private:
  bool used(uint32_t index) const { return used_[index / 64] >> (index % 64) & 1; }
  void setUsed(uint32_t index, bool value);
  std::optional<uint32_t> lowestFree() const;

  uint8_t* const memory_;
  const uint64_t frameBytes_;
  const uint32_t count_;
  std::vector<uint64_t> used_;  // one bit a slot: filling, ready, or sent and not released
  uint32_t inUse_ = 0;
  uint32_t touched_ = 0;
  std::optional<uint32_t> filling_;  // the slot of the picture being read
  uint64_t filled_ = 0;              // bytes of it read so far
  std::deque<uint32_t> ready_;       // whole pictures not sent yet, oldest first
};

}  // namespace host
