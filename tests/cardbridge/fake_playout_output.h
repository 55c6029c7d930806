// An in-process stand-in for a card's output as the player sees it (OutIf), for component
// tests of Player: frames with either pixel-buffer revision or none, frames over the
// player's own buffers when `overBuffers` is set (else CreateVideoFrameWithBuffer answers
// E_NOTIMPL, as a driver without it would), a settable sound buffer level, and a log of
// what was scheduled.
//
// Frames are owned by the fake, not by their reference count: Release only counts, so a
// test can check that the player gave back its reference exactly once. A frame over the
// player's buffer holds a reference to it until the frame's count reaches 0, as a driver
// does, and reads the buffer's bytes when asked what it shows.
#pragma once

#include <cstring>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "cardbridge/adapters.h"
#include "decklink/method_defaults.h"

namespace cardbridge {

namespace playout_fakes {

enum class Buffers { Current, Older, Both, None };

class FakeOutputFrame : public UnimplementedMutableVideoFrame,
                  public IDeckLinkVideoBuffer,
                  public IDeckLinkVideoBuffer_v15_3_1 {
 public:
  FakeOutputFrame(int32_t width, int32_t height, int32_t rowBytes, Buffers buffers)
      : width(width), height(height), rowBytes(rowBytes), buffers(buffers),
        pixels(static_cast<size_t>(rowBytes) * static_cast<size_t>(height), 0xEE) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    const bool current = buffers == Buffers::Current || buffers == Buffers::Both;
    const bool older = buffers == Buffers::Older || buffers == Buffers::Both;
    asked.push_back(iid == IID_IDeckLinkVideoBuffer ? "current" : "15.3.1");
    if (iid == IID_IDeckLinkVideoBuffer && current) {
      *object = static_cast<IDeckLinkVideoBuffer*>(this);
    } else if (iid == IID_IDeckLinkVideoBuffer_v15_3_1 && older) {
      *object = static_cast<IDeckLinkVideoBuffer_v15_3_1*>(this);
    } else {
      return E_NOINTERFACE;
    }
    ++refs;
    return S_OK;
  }
  ~FakeOutputFrame() override {
    if (callerBuffer) callerBuffer->Release();  // the card's reference goes with the card
  }

  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    if (--refs == 0 && callerBuffer) std::exchange(callerBuffer, nullptr)->Release();
    return static_cast<ULONG>(refs);
  }

  // What the card would send: the caller's bytes read now, or the frame's own memory.
  std::vector<uint8_t> shown() const {
    if (!callerBuffer) return pixels;
    void* bytes = nullptr;
    uint64_t size = 0;
    if (callerBuffer->StartAccess(bmdBufferAccessRead) != S_OK) return {};
    callerBuffer->GetBytes(&bytes);
    callerBuffer->GetSize(&size);
    std::vector<uint8_t> copy(static_cast<const uint8_t*>(bytes),
                              static_cast<const uint8_t*>(bytes) + size);
    callerBuffer->EndAccess(bmdBufferAccessRead);
    return copy;
  }

  long GetWidth() override { return width; }
  long GetHeight() override { return height; }
  long GetRowBytes() override { return rowBytes; }
  BMDPixelFormat GetPixelFormat() override { return bmdFormat8BitBGRA; }
  BMDFrameFlags GetFlags() override { return 0; }
  HRESULT SetFlags(BMDFrameFlags) override { return S_OK; }

  HRESULT StartAccess(BMDBufferAccessFlags flags) override {
    accessLog += "start" + std::to_string(flags) + ";";
    return failStartAccess ? E_FAIL : S_OK;
  }
  HRESULT EndAccess(BMDBufferAccessFlags flags) override {
    accessLog += "end" + std::to_string(flags) + ";";
    return S_OK;
  }
  HRESULT GetBytes(void** buffer) override {
    *buffer = noBytes ? nullptr : pixels.data();
    return S_OK;
  }
  HRESULT GetSize(uint64_t* size) override {
    *size = pixels.size();
    return S_OK;
  }

  int32_t width, height, rowBytes;
  Buffers buffers;
  std::vector<uint8_t> pixels;  // 0xEE until written
  IDeckLinkVideoBuffer* callerBuffer = nullptr;  // frames over the player's buffer
  bool failStartAccess = false;
  bool noBytes = false;
  int refs = 1;
  std::vector<std::string> asked;  // buffer revisions asked for, in order
  std::string accessLog;
};

class FakePlayoutOutput : public OutIf {
 public:
  struct Scheduled {
    FakeOutputFrame* frame;
    BMDTimeValue displayTime, duration;
    BMDTimeScale timeScale;
  };

  HRESULT DoesSupport(BMDDisplayMode, bool*) override { return E_FAIL; }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_FAIL; }
  HRESULT EnableVideoOutput(BMDDisplayMode) override { return S_OK; }
  HRESULT DisableVideoOutput() override { return S_OK; }
  HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                           IDeckLinkMutableVideoFrame** frame) override {
    ++createCalls;
    if (failCreate) return E_FAIL;
    frames.push_back(std::make_unique<FakeOutputFrame>(width, height, rowBytes, buffers));
    frames.back()->failStartAccess = failStartAccess;
    frames.back()->noBytes = noBytes;
    *frame = frames.back().get();
    return S_OK;
  }
  HRESULT CreateVideoFrameWithBuffer(int32_t width, int32_t height, int32_t rowBytes,
                                     IDeckLinkVideoBuffer* current, IDeckLinkVideoBuffer_v15_3_1*,
                                     IDeckLinkMutableVideoFrame** frame) override {
    ++createOverCalls;
    if (!overBuffers) return E_NOTIMPL;
    if (failCreate) return E_FAIL;
    frames.push_back(std::make_unique<FakeOutputFrame>(width, height, rowBytes, Buffers::None));
    current->AddRef();
    frames.back()->callerBuffer = current;
    *frame = frames.back().get();
    return S_OK;
  }
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                             BMDTimeValue duration, BMDTimeScale timeScale) override {
    auto* fake = static_cast<FakeOutputFrame*>(static_cast<IDeckLinkMutableVideoFrame*>(frame));
    fake->AddRef();  // the card's own reference while the frame is scheduled
    scheduled.push_back({fake, displayTime, duration, timeScale});
    return S_OK;
  }
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) override { return S_OK; }
  HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback*) override { return S_OK; }
  HRESULT EnableAudioOutput(uint32_t) override { return S_OK; }
  HRESULT DisableAudioOutput() override { return S_OK; }
  HRESULT BeginAudioPreroll() override { return S_OK; }
  HRESULT EndAudioPreroll() override { return S_OK; }
  HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrames, uint32_t* written) override {
    audioCalls.push_back("schedule " + std::to_string(sampleFrames));
    const auto* samples = static_cast<const int16_t*>(buffer);
    sound.insert(sound.end(), samples, samples + static_cast<size_t>(sampleFrames) * channels);
    *written = sampleFrames;
    return S_OK;
  }
  HRESULT GetBufferedAudioSampleFrameCount(uint32_t* count) override {
    audioCalls.push_back("buffered");
    *count = buffered;
    return S_OK;
  }
  HRESULT StartScheduledPlayback(BMDTimeScale) override { return S_OK; }
  HRESULT StopScheduledPlayback() override { return S_OK; }
  bool legacy() const override { return false; }

  // Settings.
  Buffers buffers = Buffers::Current;
  bool overBuffers = false;
  bool failCreate = false;
  bool failStartAccess = false;
  bool noBytes = false;
  uint32_t buffered = 0;
  uint32_t channels = 2;  // how the fake reads scheduled sound

  // What happened.
  int createCalls = 0;
  int createOverCalls = 0;
  std::vector<std::unique_ptr<FakeOutputFrame>> frames;
  std::vector<Scheduled> scheduled;
  std::vector<std::string> audioCalls;
  std::vector<int16_t> sound;
};

}  // namespace playout_fakes

}  // namespace cardbridge
