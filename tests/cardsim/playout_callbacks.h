// A test's side of a simulated output's callbacks: what the card completed (with each
// frame's tag, the first byte of its pixels), reported, and asked for, from which thread,
// and a hook to schedule more from inside a completion as a player would.
//
// The object belongs to the test; AddRef and Release only count. Unregister it from the
// card (and stop playback) before it goes.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <set>
#include <thread>
#include <vector>

#include "decklink/decklink_api.h"

namespace cardsim_test {

// The first pixel byte of a frame made by the simulated output, or -1.
inline int tagOf(IDeckLinkVideoFrame* frame) {
  void* found = nullptr;
  if (frame->QueryInterface(IID_IDeckLinkVideoBuffer, &found) != S_OK || !found) return -1;
  auto* buffer = static_cast<IDeckLinkVideoBuffer*>(found);
  int tag = -1;
  void* bytes = nullptr;
  if (buffer->StartAccess(bmdBufferAccessRead) == S_OK) {
    if (buffer->GetBytes(&bytes) == S_OK && bytes) tag = *static_cast<uint8_t*>(bytes);
    buffer->EndAccess(bmdBufferAccessRead);
  }
  buffer->Release();
  return tag;
}

class PlayoutCallbacks : public IDeckLinkVideoOutputCallback, public IDeckLinkAudioOutputCallback {
 public:
  struct Completion {
    int tag;
    BMDOutputFrameCompletionResult result;
    std::thread::id thread;
  };

  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }

  HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* frame,
                                  BMDOutputFrameCompletionResult result) override {
    const Completion c{tagOf(frame), result, std::this_thread::get_id()};
    if (onCompleted) onCompleted(c);
    std::lock_guard<std::mutex> lock(mu);
    completions.push_back(c);
    cv.notify_all();
    return S_OK;
  }
  HRESULT ScheduledPlaybackHasStopped() override {
    std::lock_guard<std::mutex> lock(mu);
    ++stopped;
    stoppedAfter = completions.size();
    return S_OK;
  }
  HRESULT RenderAudioSamples(bool preroll) override {
    if (onRender) onRender();
    std::lock_guard<std::mutex> lock(mu);
    renders.push_back({preroll, std::this_thread::get_id()});
    cv.notify_all();
    return S_OK;
  }

  bool waitForCompletions(size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, timeout, [&] { return completions.size() >= n; });
  }
  bool waitForRenders(size_t n, std::chrono::milliseconds timeout = std::chrono::milliseconds(5000)) {
    std::unique_lock<std::mutex> lock(mu);
    return cv.wait_for(lock, timeout, [&] { return renders.size() >= n; });
  }
  std::vector<Completion> completed() {
    std::lock_guard<std::mutex> lock(mu);
    return completions;
  }

  std::atomic<ULONG> refs{1};
  std::function<void(const Completion&)> onCompleted;  // runs on the card's thread
  std::function<void()> onRender;

  std::mutex mu;
  std::condition_variable cv;
  std::vector<Completion> completions;
  int stopped = 0;
  size_t stoppedAfter = 0;  // completions seen when playback was reported stopped
  struct Render {
    bool preroll;
    std::thread::id thread;
  };
  std::vector<Render> renders;
};

}  // namespace cardsim_test
