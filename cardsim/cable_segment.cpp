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
constexpr int kSlots = 3;

// Sound the input keeps between itself and the output (100 ms), and how far behind it may
// fall before it skips ahead.
constexpr uint64_t kCushionFrames = 4800;
constexpr uint64_t kSlackFrames = 9600;

// No picture for eight of the output's frames, and at least this long: no signal. Long
// enough that a playing process held up by a busy machine does not flicker the signal; a
// playout that stops says so at once instead.
constexpr int64_t kMinSilenceNs = 500'000'000;

// Everything in the segment is either atomic or written only while the other end cannot
// be reading it, and all zeros is the empty cable.
struct SlotHead {
  uint32_t mode;
  int32_t width;
  int32_t height;
  uint32_t tooLarge;
  int64_t frameDuration;
  int64_t timeScale;
};

}  // namespace

struct CableSegment::Layout {
  std::atomic<uint32_t> latest;   // the slot of the newest picture
  std::atomic<uint32_t> reading;  // the slot the input end holds
  std::atomic<uint32_t> playing;  // 1 from a shown picture until the output stops
  std::atomic<uint32_t> unused;
  std::atomic<int64_t> shownNs;        // when the newest picture was shown (0: never)
  std::atomic<uint64_t> soundWritten;  // stereo frames written since the cable was made
  std::atomic<uint64_t> soundRead;     // where the input end has read up to
  SlotHead slots[kSlots];
  alignas(64) int16_t sound[kCableSoundFrames * 2];
  alignas(4096) uint8_t pictures[kSlots][kSlotBytes];
};

namespace {

static_assert(std::atomic<uint32_t>::is_always_lock_free &&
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

void CableSegment::showFrame(const uint8_t* bgra, long rowBytes, const CableFormat& format,
                             int64_t nowNs) {
  Layout& l = *layout_;
  const uint32_t newest = l.latest.load() % kSlots;
  const uint32_t held = l.reading.load() % kSlots;
  uint32_t slot = 0;
  while (slot == newest || slot == held) ++slot;

  SlotHead& head = l.slots[slot];
  head.mode = format.mode;
  head.width = format.width;
  head.height = format.height;
  head.frameDuration = format.frameDuration;
  head.timeScale = format.timeScale;
  head.tooLarge = format.width > kCableMaxWidth || format.height > kCableMaxHeight ||
                  format.width <= 0 || format.height <= 0 || !bgra;
  if (!head.tooLarge) {
    encodeBgraTo2vuy(bgra, rowBytes, format.width, format.height, l.pictures[slot],
                     yuvRowBytes(format.width));
  }
  l.latest.store(slot);
  l.shownNs.store(nowNs);
  l.playing.store(1);
}

void CableSegment::playSound(const int16_t* samples, uint32_t sampleFrames, uint32_t channels) {
  if (!samples || channels == 0) return;
  Layout& l = *layout_;
  const uint64_t written = l.soundWritten.load(std::memory_order_relaxed);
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
}

void CableSegment::stopped() { layout_->playing.store(0); }

bool CableSegment::signal(int64_t nowNs, CableFormat* format) {
  Layout& l = *layout_;
  // Hold the newest slot: once `reading` names it while it is still the newest, the output
  // end leaves it alone until the next claim.
  uint32_t slot;
  do {
    slot = l.latest.load() % kSlots;
    l.reading.store(slot);
  } while (l.latest.load() % kSlots != slot);
  held_ = slot;

  const SlotHead& head = l.slots[slot];
  format->mode = head.mode;
  format->width = head.width;
  format->height = head.height;
  format->frameDuration = head.frameDuration;
  format->timeScale = head.timeScale;
  if (l.playing.load() == 0 || head.tooLarge || head.timeScale <= 0 || head.frameDuration <= 0) {
    return false;
  }
  const int64_t shown = l.shownNs.load();
  int64_t silence = 8 * head.frameDuration * 1'000'000'000 / head.timeScale;
  if (silence < kMinSilenceNs) silence = kMinSilenceNs;
  return shown != 0 && nowNs - shown < silence;
}

bool CableSegment::copyPicture(const CableFormat& format, uint8_t* dst, size_t dstRowBytes) {
  const SlotHead& head = layout_->slots[held_];
  if (head.tooLarge || head.width != format.width || head.height != format.height) return false;
  const size_t row = yuvRowBytes(head.width);
  const uint8_t* src = layout_->pictures[held_];
  if (dstRowBytes == row) {
    std::memcpy(dst, src, row * static_cast<size_t>(head.height));
  } else {
    for (int y = 0; y < head.height; ++y) {
      std::memcpy(dst + static_cast<size_t>(y) * dstRowBytes, src + static_cast<size_t>(y) * row,
                  row < dstRowBytes ? row : dstRowBytes);
    }
  }
  return true;
}

void CableSegment::takeSound(int16_t* dst, uint32_t sampleFrames, SoundReader* reader) {
  Layout& l = *layout_;
  const uint64_t written = l.soundWritten.load(std::memory_order_acquire);
  std::memset(dst, 0, static_cast<size_t>(sampleFrames) * 4);
  if (l.playing.load() == 0 || reader->pos > written) {
    // Nothing plays: what the ring holds is old, and new sound starts from here.
    reader->pos = written;
    reader->priming = true;
    return;
  }
  uint64_t ahead = written - reader->pos;
  if (reader->priming) {
    if (ahead < kCushionFrames) return;  // build the cushion first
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
