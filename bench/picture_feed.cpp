#include "picture_feed.h"

#include <deque>
#include <vector>

#include "bridge_status.h"
#include "ingest_setup.h"
#include "packet_writer.h"
#include "page_buffer.h"
#include "picture_slots.h"
#include "wire/packet_format.h"
#include "wire/slot_format.h"

namespace bench {

namespace {

// Sends the sound that goes with one picture; a quiet tone is enough.
class SoundSender {
 public:
  bool send(int fd, uint32_t frames) {
    if (frames == 0) return true;
    if (samples_.size() < frames * kSoundChannels) samples_.resize(frames * kSoundChannels, 1000);
    return writePacket(fd, wire::kPlayAudio, samples_.data(), frames * kSoundChannels * sizeof(int16_t));
  }

 private:
  std::vector<int16_t> samples_;
};

class PipeFeed final : public PictureFeed {
 public:
  PipeFeed(int fd, size_t frameBytes) : fd_(fd), picture_(frameBytes) {
    for (size_t i = 0; i < frameBytes; ++i) picture_.data()[i] = static_cast<uint8_t>(i * 13);
  }

  uint8_t* next() override { return gone_ ? nullptr : picture_.data(); }

  bool send(uint32_t soundFrames) override {
    if (!writePacket(fd_, wire::kPlayVideo, picture_.data(), picture_.size()) || !sound_.send(fd_, soundFrames)) {
      gone_ = true;
      failure_ = "the reader has gone";
    }
    return !gone_;
  }

  const std::string& failure() const override { return failure_; }

 private:
  const int fd_;
  PageBuffer picture_;
  SoundSender sound_;
  bool gone_ = false;
  std::string failure_;
};

class SlotFeed final : public PictureFeed {
 public:
  SlotFeed(int fd, PictureSlots& slots, BridgeStatus& status)
      : fd_(fd), slots_(slots), status_(status), inFlight_(slots.count(), false) {
    for (uint32_t i = 0; i < slots.count(); ++i) free_.push_back(i);
  }

  uint8_t* next() override {
    if (!failure_.empty()) return nullptr;
    while (free_.empty()) {
      const std::vector<uint32_t> freed = status_.takeFreed(std::chrono::seconds(3));
      if (freed.empty()) {
        failure_ = "no picture slot came free within 3 s";
        return nullptr;
      }
      for (uint32_t i : freed) {
        if (i < inFlight_.size() && inFlight_[i]) {
          inFlight_[i] = false;
          free_.push_back(i);
        }
      }
    }
    current_ = free_.front();
    free_.pop_front();
    return slots_.slot(current_);
  }

  bool send(uint32_t soundFrames) override {
    inFlight_[current_] = true;
    const auto index = wire::encodePlaySlot(current_);
    if (!writePacket(fd_, wire::kPlaySlot, index.data(), index.size()) || !sound_.send(fd_, soundFrames)) {
      failure_ = "the bridge has gone";
      return false;
    }
    return true;
  }

  const std::string& failure() const override { return failure_; }

 private:
  const int fd_;
  PictureSlots& slots_;
  BridgeStatus& status_;
  std::vector<bool> inFlight_;
  std::deque<uint32_t> free_;  // oldest freed first
  uint32_t current_ = 0;
  SoundSender sound_;
  std::string failure_;
};

}  // namespace

std::unique_ptr<PictureFeed> pipeFeed(int fd, size_t frameBytes) {
  return std::make_unique<PipeFeed>(fd, frameBytes);
}

std::unique_ptr<PictureFeed> slotFeed(int fd, PictureSlots& slots, BridgeStatus& status) {
  return std::make_unique<SlotFeed>(fd, slots, status);
}

}  // namespace bench
