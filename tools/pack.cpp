/*
 * Merges a video and a sound descriptor into one packet stream. Packer::run reads a picture, lets
 * the pacer hold it until it is due, writes it, then sends the sound the schedule assigns to it.
 * The first failure stores its message in result_ and ends the run; the counts of what went out
 * before stay in the result.
 */
#include "tools/pack.h"

#include <cstring>
#include <vector>

#include "cardbridge/packet_format.h"
#include "tools/fd_io.h"

namespace {

void putHeader(uint8_t* at, uint32_t type, uint32_t length) {
  const auto header = encodeInHeader(InHeader{kPacketMagic, type, length, 0});
  std::memcpy(at, header.data(), header.size());
}

class Packer {
 public:
  Packer(const PackOptions& options, int videoFd, int audioFd, int outFd, Pacer& pacer)
      : options_(options), videoFd_(videoFd), audioFd_(audioFd), outFd_(outFd), pacer_(pacer),
        schedule_(options.rate) {}

  PackResult run() {
    // Widened first so that the whole product is 64-bit. A 1920x1080 picture takes 1920 * 1080 * 4
    // = 8294400 bytes.
    const uint64_t frameBytes = uint64_t{options_.width} * options_.height * 4;
    // Header and picture in one buffer, so each packet is one write.
    std::vector<uint8_t> picture(kInHeaderBytes + frameBytes);
    // The picture size never changes, so this header is written once and the loop refills only the
    // payload behind it.
    putHeader(picture.data(), kPlayVideo, static_cast<uint32_t>(frameBytes));
    if (audioFd_ >= 0) {
      sound_.resize(kInHeaderBytes + kMaxSoundFramesPerPacket * options_.channels * 2);
    }

    for (;;) {
      std::string error;
      const size_t got = readUpTo(videoFd_, picture.data() + kInHeaderBytes, frameBytes, &error);
      // Checked before the count, since a read that fails at once also returns 0 and would pass
      // for the regular end.
      if (!error.empty()) return fail("cannot read the video: " + error);
      if (got == 0) break;
      if (got < frameBytes) {
        // Counted from 1 for people; the whole pictures before it have gone out.
        return fail("the video ends inside picture " + std::to_string(result_.pictures + 1) +
                    ": " + std::to_string(got) + " of its " + std::to_string(frameBytes) +
                    " bytes (" + std::to_string(options_.width) + "x" +
                    std::to_string(options_.height) + " BGRA) arrived; it was not sent");
      }
      pacer_.waitUntil(pictureDueNs(options_.rate, result_.pictures));
      if (!write(picture.data(), picture.size())) return result_;
      ++result_.pictures;
      if (!sendSound(schedule_.next())) return result_;
    }
    return result_;
  }

 private:
  // The sound of one picture, in packets of at most one second.
  bool sendSound(uint64_t frames) {
    const uint64_t frameBytes = uint64_t{options_.channels} * 2;
    while (audioFd_ >= 0 && frames > 0) {
      const uint64_t step = frames < kMaxSoundFramesPerPacket ? frames : kMaxSoundFramesPerPacket;
      const size_t want = static_cast<size_t>(step * frameBytes);
      std::string error;
      const size_t got = readUpTo(audioFd_, sound_.data() + kInHeaderBytes, want, &error);
      if (!error.empty()) {
        fail("cannot read the sound: " + error);
        return false;
      }
      if (got > 0) {
        // Written after the read because the length must be what arrived, which can be less than
        // was wanted.
        putHeader(sound_.data(), kPlayAudio, static_cast<uint32_t>(got));
        if (!write(sound_.data(), kInHeaderBytes + got)) return false;
        result_.soundBytes += got;
      }
      // Setting -1 also ends this loop and makes later calls return true at once. The descriptor
      // is not closed here.
      if (got < want) audioFd_ = -1;  // the sound has ended; the pictures go on
      frames -= step;
    }
    return true;
  }

  bool write(const uint8_t* data, size_t n) {
    std::string error;
    if (writeAll(outFd_, data, n, &error)) return true;
    fail("cannot write the packets: " + error);
    return false;
  }

  // run() returns this copy directly; sendSound() and write() drop it and return false, upon which
  // run() returns the same stored result_.
  PackResult fail(std::string message) {
    result_.ok = false;
    result_.message = std::move(message);
    return result_;
  }

  // Held by reference, like the pacer: both must outlive the Packer, which packStream ensures by
  // finishing the run within its own call.
  const PackOptions& options_;
  int videoFd_;
  int audioFd_;
  int outFd_;
  Pacer& pacer_;
  SoundSchedule schedule_;
  std::vector<uint8_t> sound_;
  PackResult result_;
};

}  // namespace

PackResult packStream(const PackOptions& options, int videoFd, int audioFd, int outFd,
                      Pacer& pacer) {
  return Packer(options, videoFd, audioFd, outFd, pacer).run();
}
