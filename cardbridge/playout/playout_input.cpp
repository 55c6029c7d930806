#include "cardbridge/playout/playout_input.h"

#include <optional>
#include <utility>

#include "base/mutex.h"
#include "cardbridge/packet_reader.h"
#include "cardbridge/playout/input_bound.h"
#include "cardbridge/playout/picture_pool.h"
#include "wire/packet_format.h"
#include "wire/slot_format.h"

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
  limits.soundCeiling = soundCeilingSamples(channels);
  limits.audioOn = audioOn;
  return limits;
}

namespace {

// Makes `picture` the latest one (with --sync: the newest one waiting for a frame); gives
// back the one it replaces (with --sync: the oldest waiting one, dropped unshown, if the
// queue was full).
Picture store(Shared& shared, Picture picture, int64_t (*now)()) EXCLUDES(shared.mu) {
  base::MutexLock lock(shared.mu);
  shared.hasFrame = true;
  if (shared.sync) {
    shared.frameTime = now();
    shared.sync->picture(shared.frameTime);
    const double arrived = shared.sync->clock().cardNsAt(shared.frameTime);
    if (shared.phase) shared.phase->arrived(arrived);
    std::optional<QueuedPicture> dropped =
        shared.queue.push(std::move(picture), shared.sync->pictures(), arrived);
    if (!dropped) return nullptr;
    shared.unshownPictures.fetch_add(1);
    return std::move(dropped->picture);
  }
  std::swap(shared.frame, picture);
  shared.frameTime = now();
  return picture;
}

}  // namespace

StreamEnd feedPlayout(int fd, const PlayoutLimits& limits, Shared& shared, int64_t (*now)(),
                      PictureSlots* slots, int stopFd) {
  if (limits.audioOn) {
    base::MutexLock lock(shared.mu);
    shared.samples.setCeiling(static_cast<size_t>(limits.soundCeiling));
  }
  PacketReader reader(fd, stopFd);
  bool queued = false;
  {
    base::MutexLock lock(shared.mu);
    queued = shared.sync.has_value();
  }
  // Pictures waiting for their frame are held as well as those the frames show.
  PicturePool pictures(shared.mu, queued ? kPictureQueueDepth : 0);
  PayloadBytes sound;  // each sound payload is read into the previous one's storage
  PayloadBytes slot;   // likewise a PlaySlot's slot number

  // A payload cut short ends the stream: the next header is then none. A payload not
  // asked for is read through by the next header.
  while (const std::optional<wire::InHeader> header = reader.readHeader()) {
    if (header->type == wire::kPlayVideo && limits.frameBytes &&
        header->length == *limits.frameBytes) {
      // Nothing held when memory was refused: the spare waits for the next picture.
      if (reader.readWhole(pictures.readInto()) == PayloadRead::Whole) {
        pictures.takeBack(store(shared, pictures.handOut(), now));
      }
    } else if (header->type == wire::kPlaySlot && slots && header->length == wire::kPlaySlotBytes) {
      if (reader.readWhole(slot) != PayloadRead::Whole) continue;
      const std::optional<uint32_t> number = wire::decodePlaySlot({slot.data(), slot.size()});
      if (!number) continue;
      if (Picture picture = slots->take(*number)) {
        pictures.takeBack(store(shared, std::move(picture), now));
      }
    } else if (header->type == wire::kPlayAudio && limits.audioOn) {
      const PayloadRead read = reader.readSound(sound, limits.soundCeiling);
      if (read != PayloadRead::Whole && read != PayloadRead::Tail) continue;
      base::MutexLock lock(shared.mu);
      const uint64_t first = shared.samples.appended();
      shared.samples.append(sound.data(), sound.size());
      if (shared.sync && shared.samples.appended() != first) shared.sync->sound(first, now());
    }
  }
  return reader.end();
}

}  // namespace cardbridge
