// A capture callback for the cardsim tests: it keeps what the simulated input delivers
// (from the driver's thread) so the test thread can wait for it and look at it, and lets a
// test act from inside a callback as a host would.
#pragma once

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "decklink/decklink_api.h"

namespace cardsim_test {

struct Arrival {
  std::thread::id thread;
  int64_t atNs = 0;
  bool video = false;
  long width = 0, height = 0, rowBytes = 0;
  BMDFrameFlags flags = 0;
  BMDPixelFormat pixelFormat = 0;
  bool current = false, older = false;  // the buffer revisions offered
  HRESULT bytesWithoutAccess = S_OK;
  HRESULT bytesWithAccess = E_FAIL;
  std::vector<uint8_t> pixels;  // the whole picture, when bytes came
  BMDTimeValue streamTime = -1, streamDuration = -1;  // in 1/100000 s
  BMDTimeValue arrivedNs = -1, arrivedDurationNs = -1;  // the input card's time, in ns
  bool sound = false;
  long soundFrames = 0;
  std::vector<uint8_t> soundBytes;
  BMDTimeValue packetTime = -1;  // in sample frames (1/48000 s)
};

struct FormatChange {
  uint32_t mode = 0;
  std::string name;
  long width = 0, height = 0;
  BMDVideoInputFormatChangedEvents events = 0;
  BMDDetectedVideoInputFormatFlags flags = 0;
};

class InputRecorder final : public IDeckLinkInputCallback {
 public:
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }  // owned by the test

  HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                  IDeckLinkDisplayMode* mode,
                                  BMDDetectedVideoInputFormatFlags flags) override;
  HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* frame,
                                 IDeckLinkAudioInputPacket* sound) override;

  // Waits until `n` frames have arrived; false on timeout.
  bool waitForFrames(size_t n, std::chrono::milliseconds timeout = std::chrono::seconds(10));
  std::vector<Arrival> frames() const;
  std::vector<FormatChange> changes() const;

  // Called on the driver's thread after a frame (with its index) or a change is noted.
  std::function<void(size_t index)> onFrame;
  std::function<void(const FormatChange&)> onChange;
  std::atomic<int> refs{1};
  std::atomic<bool> inside{false};  // a callback is running

 private:
  mutable std::mutex mu_;
  std::condition_variable cv_;
  std::vector<Arrival> frames_;
  std::vector<FormatChange> changes_;
};

int64_t steadyNs();

}  // namespace cardsim_test
