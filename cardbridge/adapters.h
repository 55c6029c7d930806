// OutIf and InIf: the program's own view of a card's output and input, whichever of the
// two interface revisions the driver offers.
//
// Promises: each operation forwards to the like-named driver method with the arguments
// this program always uses (8-bit BGRA for playout, 8-bit YUV for capture, 16-bit sound
// at 48 kHz both ways) and returns the driver's status unchanged; adapters interpret
// nothing and hold no lock, and serialising calls on one card is left to the driver. An
// adapter owns exactly one reference to its interface and releases it once when
// destroyed; adapters are never copied.
#pragma once

#include <memory>
#include <type_traits>

#include "decklink/decklink_api.h"

namespace cardbridge {

class OutIf {
 public:
  virtual ~OutIf() = default;
  // True only when the card plays `mode` as 8-bit BGRA without output conversion.
  virtual HRESULT DoesSupport(BMDDisplayMode mode, bool* supported) = 0;
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT EnableVideoOutput(BMDDisplayMode mode) = 0;
  virtual HRESULT DisableVideoOutput() = 0;
  virtual HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                   IDeckLinkMutableVideoFrame** frame) = 0;
  // A frame over the caller's pixel buffer instead of the card's own memory. The caller
  // offers its buffer in both revisions (one object may answer as both); the adapter hands
  // the driver the one its own revision takes. E_NOTIMPL from a driver that makes no such
  // frames.
  virtual HRESULT CreateVideoFrameWithBuffer(int32_t width, int32_t height, int32_t rowBytes,
                                             IDeckLinkVideoBuffer* current,
                                             IDeckLinkVideoBuffer_v15_3_1* older,
                                             IDeckLinkMutableVideoFrame** frame) = 0;
  virtual HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                     BMDTimeValue duration, BMDTimeScale timeScale) = 0;
  virtual HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;
  virtual HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) = 0;
  virtual HRESULT EnableAudioOutput(uint32_t channels) = 0;
  virtual HRESULT DisableAudioOutput() = 0;
  virtual HRESULT BeginAudioPreroll() = 0;
  virtual HRESULT EndAudioPreroll() = 0;
  virtual HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrames, uint32_t* written) = 0;
  virtual HRESULT GetBufferedAudioSampleFrameCount(uint32_t* count) = 0;
  // Starts at time 0, at normal speed, on a timeline of `timeScale` units per second.
  virtual HRESULT StartScheduledPlayback(BMDTimeScale timeScale) = 0;
  // Stops at once.
  virtual HRESULT StopScheduledPlayback() = 0;
  // The card's clock: where scheduled playback is now on its timeline, in `timeScale` units
  // (it advances with the card's clock, not the host's), and the state of the reference
  // input (BMDReferenceStatus bits). An adapter that cannot ask answers E_NOTIMPL, as a
  // driver without them would.
  virtual HRESULT GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) {
    return E_NOTIMPL;
  }
  virtual HRESULT GetReferenceStatus(BMDReferenceStatus*) { return E_NOTIMPL; }
  // True when the card's driver offers only the older (15.3.1) revision.
  virtual bool legacy() const = 0;
};

class InIf {
 public:
  virtual ~InIf() = default;
  virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDVideoInputFlags flags) = 0;
  virtual HRESULT DisableVideoInput() = 0;
  virtual HRESULT EnableAudioInput(uint32_t channels) = 0;
  virtual HRESULT DisableAudioInput() = 0;
  virtual HRESULT StartStreams() = 0;
  virtual HRESULT StopStreams() = 0;
  virtual HRESULT PauseStreams() = 0;
  virtual HRESULT FlushStreams() = 0;
  virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
};

// T is IDeckLinkOutput or IDeckLinkOutput_v15_3_1.
template <typename T>
class OutImpl final : public OutIf {
 public:
  OutImpl(T* iface, bool isLegacy) : iface_(iface), isLegacy_(isLegacy) {}
  ~OutImpl() override {
    if (iface_) iface_->Release();
  }
  OutImpl(const OutImpl&) = delete;
  OutImpl& operator=(const OutImpl&) = delete;

  HRESULT DoesSupport(BMDDisplayMode mode, bool* supported) override {
    BMDDisplayMode actualMode = 0;  // the mode the card would substitute; not ours to use
    return iface_->DoesSupportVideoMode(bmdVideoConnectionUnspecified, mode, bmdFormat8BitBGRA,
                                       bmdNoVideoOutputConversion, 0, &actualMode, supported);
  }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override {
    return iface_->GetDisplayModeIterator(iterator);
  }
  HRESULT EnableVideoOutput(BMDDisplayMode mode) override {
    return iface_->EnableVideoOutput(mode, bmdVideoOutputFlagDefault);
  }
  HRESULT DisableVideoOutput() override { return iface_->DisableVideoOutput(); }
  HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                           IDeckLinkMutableVideoFrame** frame) override {
    return iface_->CreateVideoFrame(width, height, rowBytes, bmdFormat8BitBGRA,
                                   bmdFrameFlagDefault, frame);
  }
  HRESULT CreateVideoFrameWithBuffer(int32_t width, int32_t height, int32_t rowBytes,
                                     IDeckLinkVideoBuffer* current,
                                     IDeckLinkVideoBuffer_v15_3_1* older,
                                     IDeckLinkMutableVideoFrame** frame) override {
    typename T::VideoBuffer* buffer = nullptr;
    if constexpr (std::is_same_v<typename T::VideoBuffer, IDeckLinkVideoBuffer>) {
      buffer = current;
    } else {
      buffer = older;
    }
    return iface_->CreateVideoFrameWithBuffer(width, height, rowBytes, bmdFormat8BitBGRA,
                                             bmdFrameFlagDefault, buffer, frame);
  }
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                             BMDTimeValue duration, BMDTimeScale timeScale) override {
    return iface_->ScheduleVideoFrame(frame, displayTime, duration, timeScale);
  }
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override {
    return iface_->SetScheduledFrameCompletionCallback(callback);
  }
  HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override {
    return iface_->SetAudioCallback(callback);
  }
  HRESULT EnableAudioOutput(uint32_t channels) override {
    return iface_->EnableAudioOutput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger,
                                    channels, bmdAudioOutputStreamContinuous);
  }
  HRESULT DisableAudioOutput() override { return iface_->DisableAudioOutput(); }
  HRESULT BeginAudioPreroll() override { return iface_->BeginAudioPreroll(); }
  HRESULT EndAudioPreroll() override { return iface_->EndAudioPreroll(); }
  HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrames, uint32_t* written) override {
    return iface_->ScheduleAudioSamples(buffer, sampleFrames, 0, 0, written);
  }
  HRESULT GetBufferedAudioSampleFrameCount(uint32_t* count) override {
    return iface_->GetBufferedAudioSampleFrameCount(count);
  }
  HRESULT StartScheduledPlayback(BMDTimeScale timeScale) override {
    return iface_->StartScheduledPlayback(0, timeScale, 1.0);
  }
  HRESULT StopScheduledPlayback() override { return iface_->StopScheduledPlayback(0, nullptr, 0); }
  HRESULT GetScheduledStreamTime(BMDTimeScale timeScale, BMDTimeValue* streamTime,
                                 double* speed) override {
    return iface_->GetScheduledStreamTime(timeScale, streamTime, speed);
  }
  HRESULT GetReferenceStatus(BMDReferenceStatus* status) override {
    return iface_->GetReferenceStatus(status);
  }
  bool legacy() const override { return isLegacy_; }

 private:
  T* iface_;
  bool isLegacy_;
};

// T is IDeckLinkInput or IDeckLinkInput_v15_3_1.
template <typename T>
class InImpl final : public InIf {
 public:
  explicit InImpl(T* iface) : iface_(iface) {}
  ~InImpl() override {
    if (iface_) iface_->Release();
  }
  InImpl(const InImpl&) = delete;
  InImpl& operator=(const InImpl&) = delete;

  HRESULT EnableVideoInput(BMDDisplayMode mode, BMDVideoInputFlags flags) override {
    return iface_->EnableVideoInput(mode, bmdFormat8BitYUV, flags);
  }
  HRESULT DisableVideoInput() override { return iface_->DisableVideoInput(); }
  HRESULT EnableAudioInput(uint32_t channels) override {
    return iface_->EnableAudioInput(bmdAudioSampleRate48kHz, bmdAudioSampleType16bitInteger,
                                   channels);
  }
  HRESULT DisableAudioInput() override { return iface_->DisableAudioInput(); }
  HRESULT StartStreams() override { return iface_->StartStreams(); }
  HRESULT StopStreams() override { return iface_->StopStreams(); }
  HRESULT PauseStreams() override { return iface_->PauseStreams(); }
  HRESULT FlushStreams() override { return iface_->FlushStreams(); }
  HRESULT SetCallback(IDeckLinkInputCallback* callback) override {
    return iface_->SetCallback(callback);
  }

 private:
  T* iface_;
};

// The card's output: the current revision when offered, else the 15.3.1 one, else none.
// A query that succeeds without giving an interface counts as not offered.
std::unique_ptr<OutIf> makeOutput(IDeckLink* deckLink);
// The same for the card's input.
std::unique_ptr<InIf> makeInput(IDeckLink* deckLink);

}  // namespace cardbridge
