#include "cardbridge/playout/player.h"

#include "base/autorelease_pool.h"
#include "cardbridge/playout/clock_line.h"
#include "cardbridge/playout/picture_buffer.h"
#include "decklink/newest_revision.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <new>
#include <optional>
#include <utility>
#include <vector>

namespace cardbridge {

namespace {

constexpr int kBytesPerPixel = 4;  // 8-bit BGRA

// Row bytes of the mode's frames, or 0 when the size does not fit the card's 32-bit counts.
int32_t rowBytesOf(const Mode& mode) {
  const int64_t row = mode.width * kBytesPerPixel;
  if (mode.width <= 0 || mode.height <= 0 || row > std::numeric_limits<int32_t>::max() ||
      mode.height > std::numeric_limits<int32_t>::max()) {
    return 0;
  }
  return static_cast<int32_t>(row);
}

}  // namespace

Player::Player(OutIf& output, const Mode& mode, uint32_t channels, Shared& shared, Clock now)
    : output_(output), mode_(mode), channels_(channels), audioOn_(channels != 0),
      shared_(shared), now_(now),
      black_(blackPicture(static_cast<size_t>(rowBytesOf(mode)) *
                          static_cast<size_t>(mode.height > 0 ? mode.height : 0))) {}

HRESULT Player::QueryInterface(REFIID, void**) {
  // The card reaches the player only through the pointers it was registered with.
  return E_NOINTERFACE;
}

ULONG Player::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG Player::Release() {
  const ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

bool Player::scheduleOne() {
  const int32_t rowBytes = rowBytesOf(mode_);
  if (rowBytes == 0) return false;
  IDeckLinkMutableVideoFrame* frame = frameOverPicture(rowBytes);
  if (!frame) {
    // The card's own memory, with the picture copied in.
    if (output_.CreateVideoFrame(static_cast<int32_t>(mode_.width),
                                 static_cast<int32_t>(mode_.height), rowBytes, &frame) != S_OK ||
        !frame) {
      return false;
    }
    withNewestRevision<IDeckLinkVideoBuffer, IDeckLinkVideoBuffer_v15_3_1>(
        frame, IID_IDeckLinkVideoBuffer, IID_IDeckLinkVideoBuffer_v15_3_1,
        [&](auto buffer) { fillFrame(buffer.get(), rowBytes); });
  }
  const HRESULT scheduled = output_.ScheduleVideoFrame(
      frame, nextFrame_ * mode_.frameDuration, mode_.frameDuration, mode_.timeScale);
  ++nextFrame_;
  // The card keeps its own reference for as long as the frame is scheduled.
  frame->Release();
  return scheduled == S_OK;
}

Picture Player::latestPicture(uint64_t size) {
  Picture previous;  // with --sync, the picture the next one waiting takes the place of
  Picture shown;
  {
    base::MutexLock lock(shared_.mu);
    const int64_t now = now_();
    if (shared_.sync) {
      // Each frame takes the next picture waiting that is due (picture_phase.h); none: the
      // last one again.
      const std::optional<double> by =
          shared_.phase ? shared_.phase->takesBy(shared_.sync->clock().cardNsAt(now)) : std::nullopt;
      if (std::optional<QueuedPicture> next = shared_.queue.popArrivedBy(by)) {
        previous = std::exchange(shared_.frame, std::move(next->picture));
        shared_.sync->frameWithPicture(nextFrame_, now, next->number);
      }
    }
    if (shared_.hasFrame && now - shared_.frameTime < kFreshnessNs && shared_.frame &&
        shared_.frame->size() == size) {
      shown = shared_.frame;
    }
  }
  // A slot's last hold may write its free line: never under the playout lock.
  letGo(previous, shared_.mu);
  return shown;
}

IDeckLinkMutableVideoFrame* Player::frameOverPicture(int32_t rowBytes) {
  if (!overPictures_ || !black_) return nullptr;
  Picture picture = latestPicture(black_->size());
  if (!picture) picture = black_;
  // The buffer holds the picture for as long as the card holds the frame.
  auto* buffer = new (std::nothrow) PictureBuffer(std::move(picture), shared_.mu);
  if (!buffer) return nullptr;
  IDeckLinkMutableVideoFrame* frame = nullptr;
  const HRESULT result = output_.CreateVideoFrameWithBuffer(
      static_cast<int32_t>(mode_.width), static_cast<int32_t>(mode_.height), rowBytes, buffer,
      buffer, &frame);
  buffer->Release();
  if (result == S_OK && frame) {
    madeOverPicture_ = true;
    return frame;
  }
  // A driver that has never made such a frame does not make them: copy from now on.
  if (!madeOverPicture_) overPictures_ = false;
  return nullptr;
}

template <class Buffer>
void Player::fillFrame(Buffer* buffer, int32_t rowBytes) {
  if (buffer->StartAccess(bmdBufferAccessWrite) == S_OK) {
    void* bytes = nullptr;
    if (buffer->GetBytes(&bytes) == S_OK && bytes) {
      const uint64_t size = static_cast<uint64_t>(rowBytes) * static_cast<uint64_t>(mode_.height);
      Picture picture = latestPicture(size);
      if (picture) {
        // Stored pictures never change, so the copy needs no lock.
        std::memcpy(bytes, picture->data(), picture->size());
        letGo(picture, shared_.mu);
      } else {
        std::memset(bytes, 0, static_cast<size_t>(size));  // black, and alpha 0
      }
    }
    buffer->EndAccess(bmdBufferAccessWrite);
  }
}

HRESULT Player::ScheduledFrameCompleted(IDeckLinkVideoFrame*,
                                        BMDOutputFrameCompletionResult result) {
  const base::AutoreleasePool pool;
  const int64_t now = now_();
  shared_.lastCompletionMs.store(now / 1000000);
  if (result == bmdOutputFrameDisplayedLate || result == bmdOutputFrameDropped) {
    shared_.dropped.fetch_add(1);
  }
  if (result != bmdOutputFrameFlushed && shared_.clockReported.load()) {
    // The card's clock from its completions, for a driver that will not tell its time.
    base::MutexLock lock(shared_.mu);
    if (shared_.sync) shared_.sync->frameCompleted(now);
  }
  if (!shared_.stop.load()) {
    // This completion's frame, then those that could not be made before: a creation that
    // failed is tried again at each completion until one is made, so a few failures never
    // lose a frame in flight for good. The first failure waits for the next completion.
    for (int owed = unmadeFrames_ + 1; owed > 0; --owed) {
      if (!scheduleOne()) {
        unmadeFrames_ = std::min(owed, kPrerollFrames);
        return S_OK;
      }
    }
    unmadeFrames_ = 0;
  }
  return S_OK;
}

HRESULT Player::ScheduledPlaybackHasStopped() { return S_OK; }

HRESULT Player::RenderAudioSamples(bool) {
  const base::AutoreleasePool pool;
  if (!audioOn_.load()) return S_OK;
  uint32_t buffered = 0;
  output_.GetBufferedAudioSampleFrameCount(&buffered);
  bool inStep = false;
  {
    // The playout sets the state's SoundSync up after enabling sound, when a driver may
    // already ask.
    base::MutexLock lock(shared_.mu);
    inStep = shared_.sync.has_value();
  }
  if (inStep) return renderInStep(buffered);
  if (buffered >= kSoundTarget) return S_OK;
  const uint32_t wanted = kSoundTarget - buffered;
  const size_t needed = static_cast<size_t>(wanted) * channels_;
  // Whatever the queue cannot supply stays silence.
  std::vector<int16_t> block(needed);
  {
    base::MutexLock lock(shared_.mu);
    shared_.samples.take(block.data(), needed);
  }
  uint32_t written = 0;
  output_.ScheduleAudioSamples(block.data(), wanted, &written);
  return S_OK;
}

HRESULT Player::renderInStep(uint32_t buffered) {
  // The card's timeline, read next to the host's clock: the host's clock is read after the
  // card's, so the pair can only be late.
  BMDTimeValue streamNs = 0;
  double speed = 0;
  const bool timed =
      output_.GetScheduledStreamTime(kNsPerSecond, &streamNs, &speed) == S_OK && speed > 0;
  const int64_t now = now_();
  std::optional<uint32_t> reference;
  if (now - referenceAskedNs_ >= kNsPerSecond) {
    referenceAskedNs_ = now;
    BMDReferenceStatus status = 0;
    if (output_.GetReferenceStatus(&status) == S_OK) reference = status;
    shared_.clockReference.store(static_cast<int>(referenceOf(reference)));
  }
  std::vector<int16_t> block;
  uint32_t frames = 0;
  {
    base::MutexLock lock(shared_.mu);
    if (shared_.sync) {
      SoundSync& sync = *shared_.sync;
      if (timed) sync.cardTime(streamNs, now);
      frames = sync.topUp(shared_.samples, buffered, now, block);
      shared_.clockSettled.store(sync.clock().settled());
      shared_.clockPpmTenths.store(std::llround(sync.clock().ppm() * 10));
      shared_.silenceFrames.store(sync.silenceFrames());
      shared_.cutFrames.store(sync.cutFrames());
    }
  }
  if (frames == 0) return S_OK;
  uint32_t written = 0;
  output_.ScheduleAudioSamples(block.data(), frames, &written);
  return S_OK;
}

}  // namespace cardbridge
