/*
 * Reads packets one at a time, with a policy deciding from each header whether the payload is kept
 * and which buffer it goes into. Pictures are swapped into the shared state and sound is appended,
 * both under the lock and only after the read has finished. The buffers circulate: what a
 * hand-over leaves in the packet becomes the spare for the next payload of that kind.
 */
#include "cardbridge/playout_input.h"

#include <utility>
#include <vector>

#include "cardbridge/packet_format.h"
#include "cardbridge/packet_reader.h"

PlayoutLimits limitsFor(const Mode& mode, uint32_t channels, bool audioOn) {
  PlayoutLimits limits;
  // A frame larger than a packet can announce is never matched.
  constexpr int64_t kMaxSide = int64_t{1} << 31;
  if (mode.width >= 0 && mode.height >= 0 && mode.width < kMaxSide && mode.height < kMaxSide) {
    // Both sides are below 2^31, so the product cannot overflow 64 bits; 1920 x 1080 gives
    // 8294400.
    const uint64_t bytes =
        static_cast<uint64_t>(mode.width) * static_cast<uint64_t>(mode.height) * 4;
    if (bytes <= UINT32_MAX) limits.frameBytes = bytes;
  }
  limits.soundCeiling = static_cast<uint64_t>(channels) * 48000;
  limits.audioOn = audioOn;
  return limits;
}

void feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared, int64_t (*now)()) {
  if (limits.audioOn) {
    std::lock_guard<std::mutex> lock(shared.mu);
    // Must come before the first append: with the initial ceiling of 0, the queue would trim every
    // sound to nothing.
    shared.samples.setCeiling(static_cast<size_t>(limits.soundCeiling));
  }
  PacketReader reader(fd);
  // The buffers that last held a picture and a sound payload, read into again next time.
  std::vector<uint8_t> spareFrame;
  std::vector<uint8_t> spareSound;
  const PayloadPolicy policy = [&](const InHeader& header) {
    if (header.type == kPlayVideo && limits.frameBytes && header.length == *limits.frameBytes) {
      return PayloadPlan::whole(std::move(spareFrame));
    }
    if (header.type == kPlayAudio && limits.audioOn) {
      return soundPlan(limits.soundCeiling, std::move(spareSound));
    }
    return PayloadPlan::drop();
  };

  while (std::optional<Packet> packet = reader.readPacket(policy)) {
    // Nothing held: ignored, or memory was refused for it.
    if (packet->held == Packet::Held::Nothing) continue;
    if (packet->type == kPlayVideo) {
      {
        std::lock_guard<std::mutex> lock(shared.mu);
        // The swap leaves the previous picture's buffer in the packet, so no pixels are copied
        // while the lock is held.
        shared.frame.swap(packet->payload);
        shared.hasFrame = true;
        shared.frameTime = now();
      }
      spareFrame = std::move(packet->payload);
    } else if (packet->type == kPlayAudio) {
      {
        std::lock_guard<std::mutex> lock(shared.mu);
        shared.samples.append(packet->payload.data(), packet->payload.size());
      }
      spareSound = std::move(packet->payload);
    }
  }
}
