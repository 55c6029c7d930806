#include "cardbridge/playout/playout_input.h"

#include <utility>
#include <vector>

#include "wire/packet_format.h"
#include "cardbridge/packet_reader.h"

namespace cardbridge {

PlayoutLimits limitsFor(const Mode& mode, uint32_t channels, bool audioOn) {
  PlayoutLimits limits;
  // A frame larger than a packet can announce is never matched.
  constexpr int64_t kMaxSide = int64_t{1} << 31;
  if (mode.width >= 0 && mode.height >= 0 && mode.width < kMaxSide && mode.height < kMaxSide) {
    const uint64_t bytes =
        static_cast<uint64_t>(mode.width) * static_cast<uint64_t>(mode.height) * 4;
    if (bytes <= UINT32_MAX) limits.frameBytes = bytes;
  }
  limits.soundCeiling = static_cast<uint64_t>(channels) * 48000;
  limits.audioOn = audioOn;
  return limits;
}

namespace {

// How many replaced pictures are kept to be read into again: one to read into and one that a
// frame fill may still be copying, so a new buffer (tens of megabytes of fresh pages at
// 2160p) is almost never needed.
constexpr size_t kSparePictures = 2;

// A kept picture that no frame fill is copying from, or none. Taken under the lock, where
// fills let go of their references.
Picture freeSpare(std::vector<Picture>& spares, Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mu);
  for (Picture& spare : spares) {
    if (spare.use_count() == 1) {
      Picture free = std::move(spare);
      std::swap(spare, spares.back());
      spares.pop_back();
      return free;
    }
  }
  return nullptr;
}

// Lets go of spares beyond the few kept, but only those no fill is copying from.
void trimSpares(std::vector<Picture>& spares, Shared& shared) {
  while (spares.size() > kSparePictures) {
    Picture free = freeSpare(spares, shared);
    if (!free) return;
  }  // `free` is released here, outside the lock
}

}  // namespace

void feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared, int64_t (*now)()) {
  if (limits.audioOn) {
    std::lock_guard<std::mutex> lock(shared.mu);
    shared.samples.setCeiling(static_cast<size_t>(limits.soundCeiling));
  }
  PacketReader reader(fd);
  // Replaced pictures, read into again, and the sound payload's buffer likewise.
  std::vector<Picture> spares;
  Picture reading;  // the spare the current picture is read into
  std::vector<uint8_t> spareSound;
  const PayloadPolicy policy = [&](const wire::InHeader& header) {
    if (header.type == wire::kPlayVideo && limits.frameBytes && header.length == *limits.frameBytes) {
      reading = freeSpare(spares, shared);
      return PayloadPlan::whole(reading ? std::move(*reading) : std::vector<uint8_t>{});
    }
    if (header.type == wire::kPlayAudio && limits.audioOn) {
      return soundPlan(limits.soundCeiling, std::move(spareSound));
    }
    return PayloadPlan::drop();
  };

  while (std::optional<Packet> packet = reader.readPacket(policy)) {
    // Nothing held: ignored, or memory was refused for it.
    if (packet->held == Packet::Held::Nothing) continue;
    if (packet->type == wire::kPlayVideo) {
      if (!reading) reading = std::make_shared<std::vector<uint8_t>>();
      *reading = std::move(packet->payload);
      {
        std::lock_guard<std::mutex> lock(shared.mu);
        std::swap(shared.frame, reading);
        shared.hasFrame = true;
        shared.frameTime = now();
      }
      if (reading) spares.push_back(std::move(reading));
      reading = nullptr;
      trimSpares(spares, shared);
    } else if (packet->type == wire::kPlayAudio) {
      {
        std::lock_guard<std::mutex> lock(shared.mu);
        shared.samples.append(packet->payload.data(), packet->payload.size());
      }
      spareSound = std::move(packet->payload);
    }
  }
}

}  // namespace cardbridge
