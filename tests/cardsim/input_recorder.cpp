/*
 * Copies what the card passes to its input callbacks into plain records that stay readable after
 * the callback returns. Each callback fills a local record without the lock, appends it under the
 * mutex, wakes the waiters, then runs the test's hook. The hook runs unlocked, so it can call
 * frames() or changes(), which take the same non-recursive mutex. `inside` stays true until the
 * hook has returned.
 */
#include "tests/cardsim/input_recorder.h"

#include <cstring>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {

int64_t steadyNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

HRESULT InputRecorder::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                               IDeckLinkDisplayMode* mode,
                                               BMDDetectedVideoInputFormatFlags flags) {
  inside = true;
  FormatChange change;
  change.events = events;
  change.flags = flags;
  if (mode) {
    change.mode = mode->GetDisplayMode();
    PlatformString name = nullptr;
    if (mode->GetName(&name) == S_OK) change.name = takeText(name);
    change.width = mode->GetWidth();
    change.height = mode->GetHeight();
  }
  {
    std::lock_guard<std::mutex> lock(mu_);
    changes_.push_back(change);
  }
  cv_.notify_all();
  if (onChange) onChange(change);
  inside = false;
  return S_OK;
}

HRESULT InputRecorder::VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame,
                                              IDeckLinkAudioInputPacket* sound) {
  inside = true;
  Arrival a;
  a.thread = std::this_thread::get_id();
  // Stamped before the pixels are copied, so the copying time does not count as arrival delay.
  a.atNs = steadyNs();
  if (frame) {
    a.video = true;
    a.width = frame->GetWidth();
    a.height = frame->GetHeight();
    a.rowBytes = frame->GetRowBytes();
    a.flags = frame->GetFlags();
    a.pixelFormat = frame->GetPixelFormat();
    // Stream time is in units of 1/100000 s: a 25 fps frame lasts 4000 of them, and 40,000,000 in
    // the nanosecond call below.
    frame->GetStreamTime(&a.streamTime, &a.streamDuration, 100000);
    frame->GetHardwareReferenceTimestamp(1'000'000'000, &a.arrivedNs, &a.arrivedDurationNs);
    void* raw = nullptr;
    a.current = frame->QueryInterface(IID_IDeckLinkVideoBuffer, &raw) == S_OK;
    Ref<IDeckLinkVideoBuffer> current(static_cast<IDeckLinkVideoBuffer*>(raw));
    // Cleared so that a refused second query cannot leave the first pointer to be released twice.
    raw = nullptr;
    a.older = frame->QueryInterface(IID_IDeckLinkVideoBuffer_v15_3_1, &raw) == S_OK;
    Ref<IDeckLinkVideoBuffer_v15_3_1> older(static_cast<IDeckLinkVideoBuffer_v15_3_1*>(raw));
    auto read = [&](auto& buffer) {
      void* bytes = nullptr;
      // Asked before StartAccess only to record the status; the pixels come from the second call,
      // inside the access.
      a.bytesWithoutAccess = buffer->GetBytes(&bytes);
      buffer->StartAccess(bmdBufferAccessRead);
      a.bytesWithAccess = buffer->GetBytes(&bytes);
      if (a.bytesWithAccess == S_OK && bytes) {
        const auto* p = static_cast<const uint8_t*>(bytes);
        a.pixels.assign(p, p + a.rowBytes * a.height);
      }
      buffer->EndAccess(bmdBufferAccessRead);
    };
    if (current) {
      read(current);
    } else if (older) {
      read(older);
    }
  }
  if (sound) {
    a.sound = true;
    a.soundFrames = sound->GetSampleFrameCount();
    sound->GetPacketTime(&a.packetTime, 48000);
    void* bytes = nullptr;
    if (sound->GetBytes(&bytes) == S_OK && bytes) {
      const auto* p = static_cast<const uint8_t*>(bytes);
      a.soundBytes.assign(p, p + a.soundFrames * 4);  // the first two 16-bit channels' worth
    }
  }
  size_t index;
  {
    std::lock_guard<std::mutex> lock(mu_);
    frames_.push_back(std::move(a));
    // Taken under the same lock as the append, so it names this arrival; an index, unlike a
    // reference, survives the vector's growth.
    index = frames_.size() - 1;
  }
  cv_.notify_all();
  if (onFrame) onFrame(index);
  inside = false;
  return S_OK;
}

bool InputRecorder::waitForFrames(size_t n, std::chrono::milliseconds timeout) {
  std::unique_lock<std::mutex> lock(mu_);
  // Counts all stored arrivals, not just those since the call, and ones without video too; false
  // means fewer than n at the timeout.
  return cv_.wait_for(lock, timeout, [&] { return frames_.size() >= n; });
}

std::vector<Arrival> InputRecorder::frames() const {
  std::lock_guard<std::mutex> lock(mu_);
  return frames_;
}

std::vector<FormatChange> InputRecorder::changes() const {
  std::lock_guard<std::mutex> lock(mu_);
  return changes_;
}

}  // namespace cardsim_test
