// One loopback cable: a POSIX shared memory segment, "/cardsim-cable-<name>", that carries
// the latest pictures and the played sound from one card's output to one card's input,
// in one process or between two.
//
// Layout: a header, a ring of sixteen picture slots of up to 4096 x 2160 '2vuy' pixels, and
// a ring of 65,536 stereo 16-bit sample frames. The output end writes each picture into the
// next slot that is neither the newest nor the one the input end holds, stamped with the
// output card's time at which it was shown, then publishes it as the newest; the input
// end holds one slot while it copies it. So neither end ever waits for the other and a
// picture is never read while it is written. The header also carries the output card's
// clock (so the input can follow it, in another process too) and where its sound stands on
// that clock. The input hears the sound a cushion behind the output, and takes with it the
// picture that was showing on the output card's clock when that sound played, as a cable
// that carries sound inside its pictures would: picture and sound stay together.
// A segment of zeros is a valid cable with nothing on it, so either end may create it, in
// any order, and a segment left over from an earlier run only shows "no signal" until
// something plays.
//
// Promises: one output end and one input end per cable (more writers would mix their
// pictures). Every operation returns quickly and holds no lock. The segment stays in
// /dev/shm after the processes end, as a cable stays plugged in; removing it is the user's
// business (cableSegmentPath names it).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "cardsim/card_clock.h"

namespace cardsim {

// The largest picture a cable carries (DCI 4K); larger ones arrive as no signal.
constexpr int kCableMaxWidth = 4096;
constexpr int kCableMaxHeight = 2160;
constexpr uint32_t kCableSoundFrames = 65536;  // stereo sample frames in the ring

// The format of the picture on a cable, as the output's display mode gives it.
struct CableFormat {
  uint32_t mode = 0;
  int width = 0;
  int height = 0;
  int64_t frameDuration = 0;
  int64_t timeScale = 0;
};

class CableSegment {
 public:
  // Maps the cable `name` (created when missing). None, with `error` set, when the
  // segment cannot be made or has the wrong size (another layout).
  static std::shared_ptr<CableSegment> open(const std::string& name, std::string* error);
  ~CableSegment();
  CableSegment(const CableSegment&) = delete;
  CableSegment& operator=(const CableSegment&) = delete;

  const std::string& name() const { return name_; }

  // --- The output end ---
  // The output card's clock, which its pictures and sound are stamped on.
  void setSourceClock(const ClockParams& clock);
  // A BGRA picture was shown at monotonic time `nowNs`, card time `cardNs` (the host's
  // time when not given); it goes on the cable as '2vuy'.
  void showFrame(const uint8_t* bgra, long rowBytes, const CableFormat& format, int64_t nowNs);
  void showFrame(const uint8_t* bgra, long rowBytes, const CableFormat& format, int64_t nowNs,
                 int64_t cardNs);
  // Sound played at monotonic time `nowNs`, beginning at card time `cardNs` (the host's
  // time when not given), at 48 kHz of the card's clock: `sampleFrames` frames of
  // `channels` interleaved 16-bit samples. The first two channels travel (one channel is
  // sent on both). Sound that does not follow on from the last in card time starts anew.
  void playSound(const int16_t* samples, uint32_t sampleFrames, uint32_t channels,
                 int64_t nowNs);
  void playSound(const int16_t* samples, uint32_t sampleFrames, uint32_t channels,
                 int64_t nowNs, int64_t cardNs);
  // The output stopped: the input loses its signal at once.
  void stopped();

  // --- The input end (one thread) ---
  // The output card's clock; false until an output end has said.
  bool sourceClock(ClockParams* clock) const;
  // Tells the format of the newest picture. False when there is no signal at monotonic time
  // `nowNs`: the output stopped, showed nothing for a while (eight of its frames, at least
  // half a second), or shows a picture too large for the cable.
  bool signal(int64_t nowNs, CableFormat* format);
  // Copies a picture into `dst` (rows `dstRowBytes` apart) if it has `format`'s size: the
  // one that was showing when the sound at position `heardAt` played; without `heardAt`,
  // the one showing at the output card's time `shownAt`; without either, the newest. Only
  // pictures of the output's present run (since it last started after stopping or a
  // silence) are taken; when the time asked for is older than all of them, the oldest.
  // False, leaving `dst` alone, when it has another size or there is none.
  bool copyPicture(const CableFormat& format, uint8_t* dst, size_t dstRowBytes,
                   std::optional<uint64_t> heardAt = std::nullopt,
                   std::optional<int64_t> shownAt = std::nullopt);
  // Where one input end is in the sound.
  struct SoundReader {
    uint64_t pos = 0;
    bool priming = true;  // waiting for a cushion of sound before it starts
    // After each takeSound: where the sound just heard starts (or where hearing will start
    // while the cushion builds), for copyPicture: a frame's picture is the one that showed
    // when its sound began, as a cable carries a frame's sound inside the frame. Empty when
    // no sound flows, so pictures are taken as they come.
    std::optional<uint64_t> heardAt;
  };
  // The next `sampleFrames` stereo frames of sound for `reader` at monotonic time `nowNs`,
  // into `dst`; silence while nothing plays or the cushion builds up. Keeps about 100 ms
  // behind the output and skips ahead when it falls further behind.
  void takeSound(int16_t* dst, uint32_t sampleFrames, SoundReader* reader, int64_t nowNs);

 private:
  struct Layout;
  CableSegment(std::string name, void* base, size_t size);
  // The output card's time at which sound position `pos` played; none when it is from
  // before the present sound (or there is none).
  std::optional<int64_t> soundCardNs(uint64_t pos) const;

  const std::string name_;
  void* const base_;
  const size_t size_;
  Layout* const layout_;
};

// The path of a cable's segment in the file system.
std::string cableSegmentPath(const std::string& name);

// The segment of cable `name`, shared by everything in this process that uses the same
// cable, or none with `error` set.
std::shared_ptr<CableSegment> cableNamed(const std::string& name, std::string* error);

}  // namespace cardsim
