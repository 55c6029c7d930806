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

// Replaced pictures kept, free or still shown by a card frame: as many as the card can show
// besides the latest (four frames scheduled and one on the screen), and one more for a
// picture that arrives just before the card lets go of an old one. Pictures come free
// again at the card's pace, so keeping them all, free ones included, means a picture is
// almost never read into fresh memory (tens of megabytes of new pages at 2160p); only
// free ones beyond this are let go, when a driver holds more frames than that.
constexpr size_t kKeptPictures = 6;

constexpr uint32_t kSlotPayloadBytes = 4;  // PlaySlot: the slot number, little-endian

using Spare = std::shared_ptr<HeapPicture>;

// A kept picture that no card frame shows any more, or none. Taken under the lock, where
// frames let go of their references.
Spare freeSpare(std::vector<Spare>& spares, Shared& shared) {
  std::lock_guard<std::mutex> lock(shared.mu);
  for (Spare& spare : spares) {
    if (spare.use_count() == 1) {
      Spare free = std::move(spare);
      std::swap(spare, spares.back());
      spares.pop_back();
      return free;
    }
  }
  return nullptr;
}

// Lets go of free pictures while more than kKeptPictures are kept.
void trimSpares(std::vector<Spare>& spares, Shared& shared) {
  std::vector<Spare> gone;
  {
    std::lock_guard<std::mutex> lock(shared.mu);
    for (size_t i = 0; i < spares.size() && spares.size() > kKeptPictures;) {
      if (spares[i].use_count() == 1) {
        gone.push_back(std::move(spares[i]));
        std::swap(spares[i], spares.back());
        spares.pop_back();
      } else {
        ++i;
      }
    }
  }
}  // `gone` is released here, outside the lock

// Makes `picture` the latest one; gives back the one it replaces.
Picture store(Shared& shared, Picture picture, int64_t (*now)()) {
  std::lock_guard<std::mutex> lock(shared.mu);
  std::swap(shared.frame, picture);
  shared.hasFrame = true;
  shared.frameTime = now();
  if (shared.sync) shared.sync->picture(shared.frameTime);
  return picture;
}

}  // namespace

void feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared, int64_t (*now)(),
                 PictureSlots* slots) {
  if (limits.audioOn) {
    std::lock_guard<std::mutex> lock(shared.mu);
    shared.samples.setCeiling(static_cast<size_t>(limits.soundCeiling));
  }
  PacketReader reader(fd);
  // Replaced pictures, read into again, and the sound payload's buffer likewise.
  std::vector<Spare> spares;
  Spare reading;  // the spare the current picture is read into
  PayloadBytes spareSound;
  const PayloadPolicy policy = [&](const wire::InHeader& header) {
    if (header.type == wire::kPlayVideo && limits.frameBytes && header.length == *limits.frameBytes) {
      reading = freeSpare(spares, shared);
      return PayloadPlan::whole(reading ? std::move(reading->bytes) : PayloadBytes{});
    }
    if (header.type == wire::kPlaySlot && slots && header.length == kSlotPayloadBytes) {
      return PayloadPlan::whole();
    }
    if (header.type == wire::kPlayAudio && limits.audioOn) {
      return soundPlan(limits.soundCeiling, std::move(spareSound));
    }
    return PayloadPlan::drop();
  };

  // A replaced picture of ours is kept to be read into again once it is free; a slot is let
  // go here, outside the lock.
  const auto keepReplaced = [&](Picture replaced) {
    if (auto heap = std::dynamic_pointer_cast<const HeapPicture>(replaced)) {
      spares.push_back(std::const_pointer_cast<HeapPicture>(std::move(heap)));
    }
  };

  while (std::optional<Packet> packet = reader.readPacket(policy)) {
    // Nothing held: ignored, or memory was refused for it.
    if (packet->held == Packet::Held::Nothing) continue;
    if (packet->type == wire::kPlayVideo) {
      if (!reading) reading = std::make_shared<HeapPicture>();
      reading->bytes = std::move(packet->payload);
      keepReplaced(store(shared, std::move(reading), now));
      reading = nullptr;
      trimSpares(spares, shared);
    } else if (packet->type == wire::kPlaySlot) {
      const uint8_t* b = packet->payload.data();
      const uint32_t slot = static_cast<uint32_t>(b[0]) | static_cast<uint32_t>(b[1]) << 8 |
                            static_cast<uint32_t>(b[2]) << 16 | static_cast<uint32_t>(b[3]) << 24;
      if (Picture picture = slots->take(slot)) keepReplaced(store(shared, std::move(picture), now));
      trimSpares(spares, shared);
    } else if (packet->type == wire::kPlayAudio) {
      {
        std::lock_guard<std::mutex> lock(shared.mu);
        const uint64_t first = shared.samples.appended();
        shared.samples.append(packet->payload.data(), packet->payload.size());
        if (shared.sync && shared.samples.appended() != first) shared.sync->sound(first, now());
      }
      spareSound = std::move(packet->payload);
    }
  }
}

}  // namespace cardbridge
