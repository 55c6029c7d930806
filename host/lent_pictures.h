// Pictures of `pack` in memory of its own, sent as PlayVideo packets whose pages are lent
// to the output pipe (PacketOutput::writeLent) instead of copied into it.
//
// Promises: a lent slot is read into again only once the pipe holds none of its bytes (the
// reasoning is beside the code). Pictures smaller than kLendMinBytes, and every picture
// when the output does not lend, are copied into the output and their slot is free again
// at once. Memory: `aheadPictures` slots for reading ahead plus, when lending, enough
// slots for the largest pipe the output can come to have; it is mapped once and pages
// never used never occupy memory.
#pragma once

#include <cstddef>
#include <cstdint>
#include <deque>
#include <memory>

#include "host/packet_output.h"
#include "host/picture_slots.h"

namespace host {

// Pictures at least this large are lent to the pipe; smaller ones cost less to copy than
// to lend a page of the pipe's to each.
inline constexpr uint64_t kLendMinBytes = uint64_t{64} << 10;

class LentPictures : public PictureSlots {
 public:
  // Throws std::bad_alloc when the memory cannot be mapped.
  static std::unique_ptr<LentPictures> make(uint64_t frameBytes, uint32_t aheadPictures,
                                            PacketOutput& out);
  ~LentPictures() override;
  LentPictures(const LentPictures&) = delete;
  LentPictures& operator=(const LentPictures&) = delete;

  RoomWait roomWait() const override;

  uint32_t lendSlots() const { return lendSlots_; }
  // Pictures sent by lending their pages.
  uint64_t lentPictures() const { return lentPictures_; }

 private:
  // The slots start `offset` bytes into the `bytes` mapped at `memory`.
  LentPictures(uint8_t* memory, uint64_t bytes, uint64_t offset, uint64_t frameBytes,
               uint32_t count, uint32_t lendSlots, PacketOutput& out);

  bool send(uint32_t index, std::string* error) override;
  void collect() override;

  // A lent picture not taken back yet: its slot, and the stream byte its last byte went
  // out as.
  struct Lent {
    uint32_t slot;
    uint64_t streamEnd;
  };

  uint8_t* const memory_;  // the mapping
  const uint64_t bytes_;
  const uint32_t lendSlots_;
  PacketOutput& out_;
  std::deque<Lent> lent_;  // oldest first
  uint64_t lentPictures_ = 0;
};

}  // namespace host
