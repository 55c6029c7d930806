/*
 * Hands pictures to a reader by two feeds behind one interface, both following a strict cycle of
 * next(), fill, send(). The pipe feed hands out one buffer again and again and writes its whole
 * content to the pipe; the slot feed hands out shared memory, sends only the slot's index, and
 * waits for the bridge's free lines when its queue runs dry. In both, sound follows its picture on
 * the same descriptor, and a failure is lasting: next() gives nullptr from then on.
 */
#include "picture_feed.h"

#include <deque>
#include <vector>

#include "bridge_status.h"
#include "host/packet_output.h"
#include "host/slot_file.h"
#include "ingest_setup.h"
#include "page_buffer.h"
#include "wire/packet_format.h"
#include "wire/slot_format.h"

namespace bench {

namespace {

// Sends the sound that goes with one picture; a quiet tone is enough.
class SoundSender {
 public:
  bool send(host::PacketOutput& out, uint32_t frames) {
    if (frames == 0) return true;
    // Grows to the largest request so far and is then reused; the length sent comes from `frames`,
    // not from the vector's size.
    if (samples_.size() < frames * kSoundChannels) samples_.resize(frames * kSoundChannels, 1000);
    return out.writePacket(wire::kPlayAudio, samples_.data(), frames * kSoundChannels * sizeof(int16_t),
                           nullptr);
  }

 private:
  std::vector<int16_t> samples_;
};

class PipeFeed final : public PictureFeed {
 public:
  PipeFeed(int fd, size_t frameBytes) : out_(fd, false), picture_(frameBytes) {
    for (size_t i = 0; i < frameBytes; ++i) picture_.data()[i] = static_cast<uint8_t>(i * 13);
  }

  uint8_t* next() override { return gone_ ? nullptr : picture_.data(); }

  bool send(uint32_t soundFrames) override {
    // The || skips the sound when the picture could not be written.
    if (!out_.writePacket(wire::kPlayVideo, picture_.data(), picture_.size(), nullptr) ||
        !sound_.send(out_, soundFrames)) {
      gone_ = true;
      failure_ = "the reader has gone";
    }
    return !gone_;
  }

  const std::string& failure() const override { return failure_; }

 private:
  host::PacketOutput out_;
  PageBuffer picture_;
  SoundSender sound_;
  bool gone_ = false;
  std::string failure_;
};

class SlotFeed final : public PictureFeed {
 public:
  SlotFeed(int fd, host::SlotFile& slots, BridgeStatus& status)
      : out_(fd, false), slots_(slots), status_(status), inFlight_(slots.slots(), false) {
    for (uint32_t i = 0; i < slots.slots(); ++i) free_.push_back(i);
  }

  uint8_t* next() override {
    if (!failure_.empty()) return nullptr;
    while (free_.empty()) {
      const std::vector<uint32_t> freed = status_.takeFreed(std::chrono::seconds(3));
      // The limit is on each wait: a line that frees nothing usable starts another three seconds.
      if (freed.empty()) {
        failure_ = "no picture slot came free within 3 s";
        return nullptr;
      }
      for (uint32_t i : freed) {
        // Clearing the mark on the first free line makes a repeated one for the same slot count
        // for nothing, so a slot is not queued twice; an index past the end is dropped.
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
    if (!out_.writePacket(wire::kPlaySlot, index.data(), index.size(), nullptr) ||
        !sound_.send(out_, soundFrames)) {
      failure_ = "the bridge has gone";
      return false;
    }
    return true;
  }

  const std::string& failure() const override { return failure_; }

 private:
  host::PacketOutput out_;
  host::SlotFile& slots_;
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

std::unique_ptr<PictureFeed> slotFeed(int fd, host::SlotFile& slots, BridgeStatus& status) {
  return std::make_unique<SlotFeed>(fd, slots, status);
}

}  // namespace bench
