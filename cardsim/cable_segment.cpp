#include "cardsim/cable_segment.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>

#include "cardsim/yuv_encode.h"

namespace cardsim {
namespace {

constexpr size_t kSlotBytes =
    static_cast<size_t>(kCableMaxWidth) * 2 * static_cast<size_t>(kCableMaxHeight);
// Enough pictures to reach back past the sound's cushion and slack at 60 frames a second.
constexpr uint32_t kSlots = 16;

// Sound the input keeps between itself and the output (100 ms), and how far behind it may
// fall before it skips ahead.
constexpr uint64_t kCushionFrames = 4800;
constexpr uint64_t kSlackFrames = 9600;
// Sound flows while the output played some this recently (it plays every 10 ms).
constexpr int64_t kSoundFlowsNs = 200'000'000;
// Sound is played at this many sample frames per second of the output card's clock; sound
// more than kSoundRestartNs away from where the last left off in card time starts anew.
constexpr int64_t kSoundRate = 48000;
constexpr int64_t kSoundRestartNs = 1'000'000;

// No picture for eight of the output's frames, and at least this long: no signal. Long
// enough that a playing process held up by a busy machine does not flicker the signal; a
// playout that stops says so at once instead.
constexpr int64_t kMinSilenceNs = 500'000'000;

int64_t silenceNs(int64_t frameDuration, int64_t timeScale) {
  if (frameDuration <= 0 || timeScale <= 0) return kMinSilenceNs;
  const int64_t eight = 8 * frameDuration * 1'000'000'000 / timeScale;
  return eight < kMinSilenceNs ? kMinSilenceNs : eight;
}

// Everything in the segment is atomic or written only while the other end cannot be
// reading it, and all zeros is the empty cable.
struct SlotHead {
  std::atomic<uint64_t> number;   // the picture's number in the cable's life; 0 none or being written
  std::atomic<uint64_t> run;      // the output's run it belongs to
  std::atomic<int64_t> cardNs;    // the output card's time when it was shown
  std::atomic<uint32_t> mode;
  std::atomic<int32_t> width;
  std::atomic<int32_t> height;
  std::atomic<uint32_t> tooLarge;
  std::atomic<int64_t> frameDuration;
  std::atomic<int64_t> timeScale;
};

// A slot in `reading` and `writing`: its index plus one, so that zero is none.
uint32_t marked(uint32_t slot) { return slot + 1; }

// A few values one end writes together and the other reads together: the writer makes
// `seq` odd while it writes; a reader that saw it odd, or changed, reads again.
template <size_t N>
struct Stamped {
  std::atomic<uint64_t> seq;
  std::atomic<int64_t> values[N];

  void write(const int64_t (&v)[N]) {
    const uint64_t s = seq.load();
    seq.store(s + 1);
    for (size_t i = 0; i < N; ++i) values[i].store(v[i]);
    seq.store(s + 2);
  }
  // False when nothing was ever written, or the writer kept writing meanwhile.
  bool read(int64_t (&v)[N]) const {
    for (int attempt = 0; attempt < 64; ++attempt) {
      const uint64_t before = seq.load();
      if (before == 0) return false;
      if (before % 2 != 0) continue;
      for (size_t i = 0; i < N; ++i) v[i] = values[i].load();
      if (seq.load() == before) return true;
    }
    return false;
  }
};

}  // namespace

struct CableSegment::Layout {
  std::atomic<uint32_t> latest;   // the slot of the newest picture
  std::atomic<uint32_t> reading;  // the slot the input end holds (marked)
  std::atomic<uint32_t> writing;  // the slot the output end writes (marked)
  std::atomic<uint32_t> playing;  // 1 from a shown picture until the output stops
  std::atomic<int64_t> shownNs;   // when the newest picture was shown (0: never)
  std::atomic<uint64_t> shown;    // pictures shown since the cable was made
  std::atomic<uint64_t> runs;     // runs of pictures since the cable was made
  std::atomic<uint64_t> soundWritten;  // stereo frames written since the cable was made
  std::atomic<uint64_t> soundRead;     // where the input end has read up to
  std::atomic<int64_t> soundNs;        // when sound was last played (0: never)
  Stamped<4> clock;       // the output card's ClockParams, in their order
  Stamped<2> soundStart;  // where the present sound began: position, output card time
  SlotHead slots[kSlots];
  alignas(64) int16_t sound[kCableSoundFrames * 2];
  alignas(4096) uint8_t pictures[kSlots][kSlotBytes];
};

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free &&
                  std::atomic<int32_t>::is_always_lock_free &&
                  std::atomic<uint64_t>::is_always_lock_free &&
                  std::atomic<int64_t>::is_always_lock_free,
              "the cable's atomics must work between processes");

std::string shmName(const std::string& name) { return "/cardsim-cable-" + name; }

}  // namespace

std::string cableSegmentPath(const std::string& name) { return "/dev/shm" + shmName(name); }

std::shared_ptr<CableSegment> CableSegment::open(const std::string& name, std::string* error) {
  const size_t size = sizeof(Layout);
  const int fd = ::shm_open(shmName(name).c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    *error = "cable " + name + ": " + std::strerror(errno);
    return nullptr;
  }
  struct stat st {};
  bool ok = ::fstat(fd, &st) == 0;
  // Both ends may get here at once; growing a new segment to the same size twice is harmless.
  if (ok && st.st_size == 0) ok = ::ftruncate(fd, static_cast<off_t>(size)) == 0;
  else if (ok && static_cast<size_t>(st.st_size) != size) {
    ::close(fd);
    *error = "cable " + name + ": " + cableSegmentPath(name) +
             " has another size (made by another version?); remove it";
    return nullptr;
  }
  if (!ok) {
    *error = "cable " + name + ": " + std::strerror(errno);
    ::close(fd);
    return nullptr;
  }
  void* base = ::mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_SHARED, fd, 0);
  const int mapErrno = errno;
  ::close(fd);
  if (base == MAP_FAILED) {
    *error = "cable " + name + ": " + std::strerror(mapErrno);
    return nullptr;
  }
  return std::shared_ptr<CableSegment>(new CableSegment(name, base, size));
}

CableSegment::CableSegment(std::string name, void* base, size_t size)
    : name_(std::move(name)), base_(base), size_(size), layout_(static_cast<Layout*>(base)) {}

CableSegment::~CableSegment() { ::munmap(base_, size_); }

void CableSegment::setSourceClock(const ClockParams& clock) {
  layout_->clock.write({clock.epochNs, clock.steadyPpt, clock.wanderPpt, clock.wanderPeriodNs});
}

bool CableSegment::sourceClock(ClockParams* clock) const {
  int64_t v[4];
  if (!layout_->clock.read(v)) return false;
  *clock = ClockParams{v[0], v[1], v[2], v[3]};
  return true;
}

void CableSegment::showFrame(const uint8_t* bgra, long rowBytes, const CableFormat& format,
                             int64_t nowNs) {
  showFrame(bgra, rowBytes, format, nowNs, nowNs);
}

void CableSegment::showFrame(const uint8_t* bgra, long rowBytes, const CableFormat& format,
                             int64_t nowNs, int64_t cardNs) {
  Layout& l = *layout_;
  const uint32_t newest = l.latest.load() % kSlots;
  // Claim the next slot the input end does not hold. Both ends announce their slot before
  // looking at the other's, so at least one of them sees a clash and moves on.
  uint32_t slot = (newest + 1) % kSlots;
  for (;;) {
    l.writing.store(marked(slot));
    if (l.reading.load() != marked(slot)) break;
    slot = (slot + 1) % kSlots;
    if (slot == newest) slot = (slot + 1) % kSlots;
  }

  // A picture after a stop or a silence starts a new run: what was shown before it is
  // not what plays now.
  const int64_t before = l.shownNs.load();
  const bool resumed = l.playing.load() != 0 && before != 0 &&
                       nowNs - before < silenceNs(format.frameDuration, format.timeScale);
  const uint64_t run = resumed ? l.runs.load() : l.runs.load() + 1;

  SlotHead& head = l.slots[slot];
  head.number.store(0);
  head.run.store(run);
  head.cardNs.store(cardNs);
  head.mode.store(format.mode);
  head.width.store(format.width);
  head.height.store(format.height);
  head.frameDuration.store(format.frameDuration);
  head.timeScale.store(format.timeScale);
  const bool tooLarge = format.width > kCableMaxWidth || format.height > kCableMaxHeight ||
                        format.width <= 0 || format.height <= 0 || !bgra;
  head.tooLarge.store(tooLarge);
  if (!tooLarge) {
    encodeBgraTo2vuy(bgra, rowBytes, format.width, format.height, l.pictures[slot],
                     yuvRowBytes(format.width));
  }
  const uint64_t number = l.shown.load() + 1;
  l.shown.store(number);
  l.runs.store(run);
  head.number.store(number);
  l.writing.store(0);
  l.latest.store(slot);
  l.shownNs.store(nowNs);
  l.playing.store(1);
}

void CableSegment::playSound(const int16_t* samples, uint32_t sampleFrames, uint32_t channels,
                             int64_t nowNs) {
  playSound(samples, sampleFrames, channels, nowNs, nowNs);
}

void CableSegment::playSound(const int16_t* samples, uint32_t sampleFrames, uint32_t channels,
                             int64_t nowNs, int64_t cardNs) {
  if (!samples || channels == 0) return;
  Layout& l = *layout_;
  const uint64_t written = l.soundWritten.load(std::memory_order_relaxed);
  const std::optional<int64_t> expected = soundCardNs(written);
  if (!expected || *expected - cardNs > kSoundRestartNs || cardNs - *expected > kSoundRestartNs) {
    l.soundStart.write({static_cast<int64_t>(written), cardNs});
  }
  // Never waited on (the reader keeps half the ring clear), but it orders this write after
  // the reader's last look at the same place a lap ago.
  (void)l.soundRead.load(std::memory_order_acquire);
  for (uint32_t f = 0; f < sampleFrames; ++f) {
    const int16_t* in = samples + static_cast<size_t>(f) * channels;
    int16_t* out = l.sound + ((written + f) % kCableSoundFrames) * 2;
    out[0] = in[0];
    out[1] = channels > 1 ? in[1] : in[0];
  }
  l.soundWritten.store(written + sampleFrames, std::memory_order_release);
  l.soundNs.store(nowNs, std::memory_order_relaxed);
}

void CableSegment::stopped() { layout_->playing.store(0); }

bool CableSegment::signal(int64_t nowNs, CableFormat* format) {
  Layout& l = *layout_;
  // The newest slot is never written until a newer one is published; read its head again
  // if that happened meanwhile.
  bool tooLarge = true;
  for (int attempt = 0; attempt < 4; ++attempt) {
    const uint32_t slot = l.latest.load() % kSlots;
    const SlotHead& head = l.slots[slot];
    const uint64_t number = head.number.load();
    format->mode = head.mode.load();
    format->width = head.width.load();
    format->height = head.height.load();
    format->frameDuration = head.frameDuration.load();
    format->timeScale = head.timeScale.load();
    tooLarge = head.tooLarge.load() != 0;
    if (head.number.load() == number && l.latest.load() % kSlots == slot) break;
  }
  if (l.playing.load() == 0 || tooLarge || format->timeScale <= 0 || format->frameDuration <= 0) {
    return false;
  }
  const int64_t shown = l.shownNs.load();
  return shown != 0 && nowNs - shown < silenceNs(format->frameDuration, format->timeScale);
}

std::optional<int64_t> CableSegment::soundCardNs(uint64_t pos) const {
  int64_t start[2];
  if (!layout_->soundStart.read(start) || pos < static_cast<uint64_t>(start[0])) {
    return std::nullopt;
  }
  const uint64_t since = pos - static_cast<uint64_t>(start[0]);
  return start[1] + static_cast<int64_t>(static_cast<__int128>(since) * 1'000'000'000 / kSoundRate);
}

bool CableSegment::copyPicture(const CableFormat& format, uint8_t* dst, size_t dstRowBytes,
                               std::optional<uint64_t> heardAt, std::optional<int64_t> shownAt) {
  Layout& l = *layout_;
  // The output card's time whose picture is wanted; none (older than everything) when the
  // sound asked about began before the present sound.
  std::optional<int64_t> wanted = shownAt;
  if (heardAt) wanted = soundCardNs(*heardAt);
  const bool newestWanted = !heardAt && !shownAt;
  // Choose, hold, and check that the slot still holds the picture chosen and is not being
  // written (the output end may have moved on meanwhile; then choose again).
  for (int attempt = 0; attempt < 8; ++attempt) {
    const uint32_t newest = l.latest.load() % kSlots;
    const uint64_t run = l.slots[newest].run.load();
    uint32_t chosen = newest;
    uint64_t number = l.slots[newest].number.load();
    if (!newestWanted && number != 0) {
      uint64_t paired = 0, oldest = 0;
      uint32_t pairedSlot = newest, oldestSlot = newest;
      for (uint32_t s = 0; s < kSlots; ++s) {
        const SlotHead& head = l.slots[s];
        const uint64_t n = head.number.load();
        if (n == 0 || head.run.load() != run) continue;
        if (wanted && head.cardNs.load() <= *wanted && n > paired) paired = n, pairedSlot = s;
        if (oldest == 0 || n < oldest) oldest = n, oldestSlot = s;
      }
      chosen = paired != 0 ? pairedSlot : oldestSlot;
      number = paired != 0 ? paired : oldest;
    }
    if (number == 0) return false;
    l.reading.store(marked(chosen));
    const SlotHead& head = l.slots[chosen];
    if (l.writing.load() == marked(chosen) || head.number.load() != number) continue;

    const int width = head.width.load();
    const int height = head.height.load();
    bool copied = false;
    if (!head.tooLarge.load() && width == format.width && height == format.height) {
      const size_t row = yuvRowBytes(width);
      const uint8_t* src = l.pictures[chosen];
      if (dstRowBytes == row) {
        std::memcpy(dst, src, row * static_cast<size_t>(height));
      } else {
        for (int y = 0; y < height; ++y) {
          std::memcpy(dst + static_cast<size_t>(y) * dstRowBytes,
                      src + static_cast<size_t>(y) * row, row < dstRowBytes ? row : dstRowBytes);
        }
      }
      copied = true;
    }
    l.reading.store(0);
    return copied;
  }
  l.reading.store(0);
  return false;
}

void CableSegment::takeSound(int16_t* dst, uint32_t sampleFrames, SoundReader* reader,
                             int64_t nowNs) {
  Layout& l = *layout_;
  const uint64_t written = l.soundWritten.load(std::memory_order_acquire);
  std::memset(dst, 0, static_cast<size_t>(sampleFrames) * 4);
  reader->heardAt.reset();
  if (l.playing.load() == 0 || reader->pos > written) {
    // Nothing plays: what the ring holds is old, and new sound starts from here.
    reader->pos = written;
    reader->priming = true;
    return;
  }
  uint64_t ahead = written - reader->pos;
  if (reader->priming) {
    if (ahead < kCushionFrames) {
      // Build the cushion first. While sound flows, hearing will start a cushion behind.
      const int64_t playedNs = l.soundNs.load(std::memory_order_relaxed);
      if (playedNs != 0 && nowNs - playedNs < kSoundFlowsNs) {
        reader->heardAt = written > kCushionFrames ? written - kCushionFrames : 0;
      }
      return;
    }
    reader->priming = false;
  }
  if (ahead > kCushionFrames + sampleFrames + kSlackFrames) {
    reader->pos = written - kCushionFrames;
    ahead = kCushionFrames;
  }
  const uint64_t take = ahead < sampleFrames ? ahead : sampleFrames;
  for (uint64_t f = 0; f < take; ++f) {
    const int16_t* in = l.sound + ((reader->pos + f) % kCableSoundFrames) * 2;
    dst[f * 2] = in[0];
    dst[f * 2 + 1] = in[1];
  }
  reader->heardAt = reader->pos;
  reader->pos += take;
  l.soundRead.store(reader->pos, std::memory_order_release);
  if (take < sampleFrames) reader->priming = true;  // ran dry: rebuild the cushion
}

std::shared_ptr<CableSegment> cableNamed(const std::string& name, std::string* error) {
  // Never destroyed: cables may be used from threads that outlive static destruction.
  static std::mutex* const mu = new std::mutex;
  static auto* const open = new std::map<std::string, std::weak_ptr<CableSegment>>;
  std::lock_guard<std::mutex> lock(*mu);
  auto& slot = (*open)[name];
  if (auto segment = slot.lock()) return segment;
  auto segment = CableSegment::open(name, error);
  slot = segment;
  return segment;
}

}  // namespace cardsim
