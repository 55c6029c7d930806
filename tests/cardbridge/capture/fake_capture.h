// In-process fakes for the capture path: input frames with their pixel buffers in either
// revision, sound packets, configuration interfaces, an input whose calls fail one by one,
// and a sink that keeps the packets Capture sends.
//
// Like fake_card.h, fakes are owned by the test: Release only counts. Buffers, inputs and
// configurations log their calls as text, in order.
#pragma once

#include <cstring>
#include <set>
#include <string>
#include <vector>

#include "cardbridge/capture/capture_callback.h"
#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "wire/packet_format.h"
#include "tests/cardbridge/fake_card.h"

namespace cardbridge {

namespace fakes {

template <int Revision>
class FakeVideoBuffer : public Counted<UnimplementedVideoBuffer<Revision>> {
 public:
  HRESULT StartAccess(BMDBufferAccessFlags flags) override {
    log.push_back("StartAccess(" + std::to_string(flags) + ")");
    return S_OK;
  }
  HRESULT EndAccess(BMDBufferAccessFlags flags) override {
    log.push_back("EndAccess(" + std::to_string(flags) + ")");
    return S_OK;
  }
  HRESULT GetBytes(void** buffer) override {
    log.push_back("GetBytes");
    *buffer = bytes;
    return bytes ? S_OK : E_FAIL;
  }
  std::vector<std::string> log;
  void* bytes = nullptr;
};

// A '2vuy' frame. Offers the current buffer, the older one, both or neither.
class FakeFrame : public Counted<UnimplementedVideoInputFrame> {
 public:
  FakeFrame(long width, long height, long rowBytes, BMDFrameFlags flags = 0)
      : width(width), height(height), rowBytes(rowBytes), flags(flags),
        pixels(rowBytes > 0 && height > 0 ? static_cast<size_t>(rowBytes * height) : 0) {
    current.bytes = pixels.empty() ? nullptr : pixels.data();
    older.bytes = current.bytes;
  }
  HRESULT QueryInterface(REFIID iid, void** object) override {
    queries.push_back(iid == IID_IDeckLinkVideoBuffer ? "current" : "15.3.1");
    if (iid == IID_IDeckLinkVideoBuffer && offerCurrent) {
      current.AddRef();
      *object = static_cast<IDeckLinkVideoBuffer*>(&current);
      return S_OK;
    }
    if (iid == IID_IDeckLinkVideoBuffer_v15_3_1 && offerOlder) {
      older.AddRef();
      *object = static_cast<IDeckLinkVideoBuffer_v15_3_1*>(&older);
      return S_OK;
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  long GetWidth() override { return width; }
  long GetHeight() override { return height; }
  long GetRowBytes() override { return rowBytes; }
  BMDPixelFormat GetPixelFormat() override { return bmdFormat8BitYUV; }
  BMDFrameFlags GetFlags() override { return flags; }
  HRESULT GetStreamTime(BMDTimeValue*, BMDTimeValue*, BMDTimeScale) override { return E_FAIL; }

  // Fills every byte with a pattern that varies along rows and columns.
  void fillPattern(uint8_t seed = 0) {
    for (size_t i = 0; i < pixels.size(); ++i) {
      pixels[i] = static_cast<uint8_t>(i * 7 + i / static_cast<size_t>(rowBytes) * 13 + seed);
    }
  }

  long width, height, rowBytes;
  BMDFrameFlags flags;
  std::vector<uint8_t> pixels;
  bool offerCurrent = true;
  bool offerOlder = false;
  FakeVideoBuffer<0> current;
  FakeVideoBuffer<1> older;
  std::vector<std::string> queries;
};

class FakeSound : public Counted<UnimplementedAudioInputPacket> {
 public:
  explicit FakeSound(long frames) : frames(frames), samples(frames > 0 ? frames * 2 : 0) {
    for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<int16_t>(i * 31);
  }
  long GetSampleFrameCount() override { return frames; }
  HRESULT GetBytes(void** buffer) override {
    *buffer = fails ? nullptr : samples.data();
    return fails ? E_FAIL : S_OK;
  }
  long frames;
  std::vector<int16_t> samples;
  bool fails = false;
};

template <int Revision>
class FakeConfiguration : public Counted<UnimplementedConfiguration<Revision>> {
 public:
  HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override {
    log.push_back("SetInt(" + code(id) + "," + std::to_string(value) + ")");
    return S_OK;
  }
  std::vector<std::string> log;
};

// An input whose calls succeed except those named in `failing`: by method name, or by the
// whole call as logged ("SetCallback(null)") for one form of a call.
template <int Revision>
class ScriptedInput : public FakeInput<Revision> {
 public:
  HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixel,
                           BMDVideoInputFlags flags) override {
    return answer(FakeInput<Revision>::EnableVideoInput(mode, pixel, flags));
  }
  HRESULT DisableVideoInput() override { return answer(FakeInput<Revision>::DisableVideoInput()); }
  HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type,
                           uint32_t channels) override {
    return answer(FakeInput<Revision>::EnableAudioInput(rate, type, channels));
  }
  HRESULT DisableAudioInput() override { return answer(FakeInput<Revision>::DisableAudioInput()); }
  HRESULT StartStreams() override { return answer(FakeInput<Revision>::StartStreams()); }
  HRESULT StopStreams() override { return answer(FakeInput<Revision>::StopStreams()); }
  HRESULT SetCallback(IDeckLinkInputCallback* cb) override {
    callback = cb;
    return answer(FakeInput<Revision>::SetCallback(cb));
  }

  std::set<std::string> failing;
  IDeckLinkInputCallback* callback = nullptr;

 private:
  HRESULT answer(HRESULT) {
    const std::string& call = this->calls.back();
    return failing.count(call.substr(0, call.find('('))) || failing.count(call) ? E_FAIL : S_OK;
  }
};

// What Capture sent, packet by packet, and a clock the test sets.
struct Sink {
  struct Sent {
    uint32_t type;
    std::string payload;
    uint32_t wordA, wordB;
    const void* data;
  };
  std::vector<Sent> sent;
  int64_t now = 0;

  CaptureIo io() {
    return CaptureIo{[this](uint32_t type, const void* data, uint32_t length, uint32_t a,
                            uint32_t b) {
                       sent.push_back({type,
                                       length ? std::string(static_cast<const char*>(data), length)
                                              : std::string(),
                                       a, b, data});
                     },
                     [this] { return now; }, nullptr};
  }
  std::vector<std::string> statuses() const {
    std::vector<std::string> texts;
    for (const Sent& s : sent) {
      if (s.type == wire::kStatus) texts.push_back(s.payload);
    }
    return texts;
  }
  size_t count(uint32_t type) const {
    size_t n = 0;
    for (const Sent& s : sent) n += s.type == type;
    return n;
  }
};

}  // namespace fakes

}  // namespace cardbridge
