// In-process fakes of the card API for unit tests: a card, its iterator, attributes,
// output and input (either revision), display modes and their iterator.
//
// Fakes are owned by the test, not by their reference count: Release only counts, so a
// test can assert that the code under test released each object exactly once. Output and
// input fakes record every call with its arguments as text, in order.
#pragma once

#include <set>
#include <optional>
#include <string>
#include <vector>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardbridge/text.h"

namespace cardbridge {

namespace fakes {

// Supplies the three reference methods for whichever interface a fake implements. Nothing is
// deleted when the count reaches 0, so fakes can live on the stack or as members, and their
// counters stay readable after the code under test has let go.
template <typename Base>
class Counted : public Base {
 public:
  // Offers no other interface and leaves the caller's pointer untouched; a fake that does offer
  // some overrides this.
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  ULONG AddRef() override { return static_cast<ULONG>(++refs); }
  ULONG Release() override {
    ++releases;
    return static_cast<ULONG>(--refs);
  }
  // The starting 1 stands for the reference a caller receives: the fakes here hand out pointers
  // without AddRef, so a single Release brings the count to 0.
  int refs = 1;
  int releases = 0;
};

// Turns a four-character code into quoted text for the call logs, so fourcc("Hp30") is logged as
// 'Hp30' with its quotes.
inline std::string code(uint32_t value) { return "'" + fourccText(value) + "'"; }

class FakeMode : public Counted<UnimplementedDisplayMode> {
 public:
  FakeMode(uint32_t id, std::optional<std::string> name, long width, long height,
           int64_t duration, int64_t scale, uint32_t field)
      : id(id), name(std::move(name)), width(width), height(height), duration(duration),
        scale(scale), field(field) {}
  // Has three outcomes: success without a string, failure, or success with the name. nullName is
  // tested first, so it wins even when a name is set.
  HRESULT GetName(PlatformString* out) override {
    if (nullName) {
      *out = nullptr;  // success without a string
      return S_OK;
    }
    // Leaves *out unwritten, so a caller that ignores the status would read its own initial value.
    if (!name) return E_FAIL;
    *out = newPlatformString(name->c_str());
    return S_OK;
  }
  BMDDisplayMode GetDisplayMode() override { return id; }
  long GetWidth() override { return width; }
  long GetHeight() override { return height; }
  // A frame lasts d / s seconds: 1001 and 30000 mean about 29.97 frames a second.
  HRESULT GetFrameRate(BMDTimeValue* d, BMDTimeScale* s) override {
    *d = duration;
    *s = scale;
    return S_OK;
  }
  BMDFieldDominance GetFieldDominance() override { return field; }

  uint32_t id;
  std::optional<std::string> name;  // none: GetName fails
  bool nullName = false;             // GetName succeeds without a string
  long width, height;
  int64_t duration, scale;
  uint32_t field;
};

// Hands out the modes in order, then answers S_FALSE. The position is not rewound, so a second
// walk over the same fake ends at once unless the test sets next back to 0.
class FakeModeIterator : public Counted<IDeckLinkDisplayModeIterator> {
 public:
  HRESULT Next(IDeckLinkDisplayMode** mode) override {
    if (next >= modes.size()) return S_FALSE;
    *mode = modes[next++];
    return S_OK;
  }
  std::vector<FakeMode*> modes;
  size_t next = 0;
};

// Records "Method(arg,arg,...)"; codes appear as 'xxxx'.
template <int Revision>
class FakeOutput : public Counted<UnimplementedOutput<Revision>> {
 public:
  // Whether the mode is supported comes back in *supported, apart from the status: a mode missing
  // from playable gives S_OK with false. Support needs all three: a listed mode, BGRA pixels and
  // no conversion.
  HRESULT DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                               BMDPixelFormat pixel, BMDVideoOutputConversionMode conversion,
                               BMDSupportedVideoModeFlags flags, BMDDisplayMode* actual,
                               bool* supported) override {
    // Logged before *actual is overwritten, so the text shows the value the caller passed in.
    log("DoesSupportVideoMode(" + std::to_string(connection) + "," + code(mode) + "," +
        code(pixel) + "," + code(conversion) + "," + std::to_string(flags) + ",actual=" +
        (actual ? std::to_string(*actual) : "null") + ")");
    // Like a real card: the mode it would substitute comes back even when not supported.
    if (actual) *actual = mode;
    *supported = playable.count(mode) != 0 && pixel == bmdFormat8BitBGRA &&
                 conversion == bmdNoVideoOutputConversion;
    return result;
  }
  // The iterator is written whatever the status, so a test can make the call fail and still check
  // that the iterator is released. This entry is logged without parentheses.
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override {
    *iterator = modeIterator;
    return log("GetDisplayModeIterator");
  }
  HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) override {
    return log("EnableVideoOutput(" + code(mode) + "," + std::to_string(flags) + ")");
  }
  HRESULT DisableVideoOutput() override { return log("DisableVideoOutput()"); }
  // The call is logged first because its status decides the frame: madeFrame on S_OK, null
  // otherwise. Successful calls share that one frame, so its release count adds up over all of
  // them.
  HRESULT CreateVideoFrame(int32_t w, int32_t h, int32_t rowBytes, BMDPixelFormat pixel,
                           BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) override {
    const HRESULT result =
        log("CreateVideoFrame(" + std::to_string(w) + "," + std::to_string(h) + "," +
            std::to_string(rowBytes) + "," + code(pixel) + "," + std::to_string(flags) + ")");
    *frame = result == S_OK ? &madeFrame : nullptr;
    return result;
  }
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue time,
                             BMDTimeValue duration, BMDTimeScale scale) override {
    return log(std::string("ScheduleVideoFrame(") + (frame ? "frame" : "null") + "," +
               std::to_string(time) + "," + std::to_string(duration) + "," +
               std::to_string(scale) + ")");
  }
  // The callback is only noted as present or null. It is not kept, so this fake never calls it.
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* cb) override {
    return log(std::string("SetScheduledFrameCompletionCallback(") + (cb ? "cb" : "null") + ")");
  }
  HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* cb) override {
    return log(std::string("SetAudioCallback(") + (cb ? "cb" : "null") + ")");
  }
  HRESULT EnableAudioOutput(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels,
                            BMDAudioOutputStreamType stream) override {
    return log("EnableAudioOutput(" + std::to_string(rate) + "," + std::to_string(type) + "," +
               std::to_string(channels) + "," + std::to_string(stream) + ")");
  }
  HRESULT DisableAudioOutput() override { return log("DisableAudioOutput()"); }
  HRESULT BeginAudioPreroll() override { return log("BeginAudioPreroll()"); }
  HRESULT EndAudioPreroll() override { return log("EndAudioPreroll()"); }
  // Reports all frames as written, even when the status is a failure. A call with 800 frames at
  // time 0 and scale 48000 is logged as ScheduleAudioSamples(buffer,800,0,48000,written).
  HRESULT ScheduleAudioSamples(void* buffer, uint32_t frames, BMDTimeValue streamTime,
                               BMDTimeScale scale, uint32_t* written) override {
    if (written) *written = frames;
    return log(std::string("ScheduleAudioSamples(") + (buffer ? "buffer" : "null") + "," +
               std::to_string(frames) + "," + std::to_string(streamTime) + "," +
               std::to_string(scale) + "," + (written ? "written" : "null") + ")");
  }
  // The count is written even when the call is set to fail.
  HRESULT GetBufferedAudioSampleFrameCount(uint32_t* count) override {
    *count = buffered;
    return log("GetBufferedAudioSampleFrameCount()");
  }
  // std::to_string prints a double with six decimals, so a speed of 1.0 must be expected as
  // 1.000000.
  HRESULT StartScheduledPlayback(BMDTimeValue start, BMDTimeScale scale, double speed) override {
    return log("StartScheduledPlayback(" + std::to_string(start) + "," + std::to_string(scale) +
               "," + std::to_string(speed) + ")");
  }
  HRESULT StopScheduledPlayback(BMDTimeValue at, BMDTimeValue* actual,
                                BMDTimeScale scale) override {
    return log("StopScheduledPlayback(" + std::to_string(at) + "," +
               (actual ? "actual" : "null") + "," + std::to_string(scale) + ")");
  }

  // Records the call and picks its status. The method name is the text before the first
  // parenthesis, or the whole text if there is none, and it is looked up in failing. Calls that
  // fail are recorded too.
  HRESULT log(std::string call) {
    // Must come before the push_back, which moves the text away.
    const bool fails = failing.count(call.substr(0, call.find('('))) != 0;
    calls.push_back(std::move(call));
    return fails ? E_FAIL : result;
  }
  std::vector<std::string> calls;
  HRESULT result = S_OK;               // what every call answers
  std::set<std::string> failing;       // methods that answer E_FAIL instead
  // The one frame every CreateVideoFrame hands out: it offers no pixel buffer.
  Counted<UnimplementedMutableVideoFrame> madeFrame;
  // Holds mode ids; empty by default, so no mode is supported until a test adds some.
  std::set<uint32_t> playable;        // modes playable as BGRA without conversion
  // While this is null, GetDisplayModeIterator succeeds without an iterator, unless a failure is
  // set.
  FakeModeIterator* modeIterator = nullptr;
  uint32_t buffered = 0;
};

// Logs like FakeOutput but has no set of failing methods: result is the status of every logged
// call, so a test makes them fail together or not at all.
template <int Revision>
class FakeInput : public Counted<UnimplementedInput<Revision>> {
 public:
  HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixel,
                           BMDVideoInputFlags flags) override {
    return log("EnableVideoInput(" + code(mode) + "," + code(pixel) + "," +
               std::to_string(flags) + ")");
  }
  HRESULT DisableVideoInput() override { return log("DisableVideoInput()"); }
  HRESULT EnableAudioInput(BMDAudioSampleRate rate, BMDAudioSampleType type,
                           uint32_t channels) override {
    return log("EnableAudioInput(" + std::to_string(rate) + "," + std::to_string(type) + "," +
               std::to_string(channels) + ")");
  }
  HRESULT DisableAudioInput() override { return log("DisableAudioInput()"); }
  HRESULT StartStreams() override { return log("StartStreams()"); }
  HRESULT StopStreams() override { return log("StopStreams()"); }
  HRESULT PauseStreams() override { return log("PauseStreams()"); }
  HRESULT FlushStreams() override { return log("FlushStreams()"); }
  HRESULT SetCallback(IDeckLinkInputCallback* cb) override {
    return log(std::string("SetCallback(") + (cb ? "cb" : "null") + ")");
  }

  HRESULT log(std::string call) {
    calls.push_back(std::move(call));
    return result;
  }
  std::vector<std::string> calls;
  HRESULT result = S_OK;
};

// Knows a single attribute. Any other id fails, as does every id once fails is set, and *value is
// then left as it was.
class FakeAttributes : public Counted<UnimplementedAttributes<0>> {
 public:
  HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override {
    if (fails || id != BMDDeckLinkVideoIOSupport) return E_FAIL;
    *value = vios;
    return S_OK;
  }
  int64_t vios = 3;
  bool fails = false;
};

// A card that answers each query from `offers`: the status and the object handed out.
class FakeCard : public Counted<UnimplementedCard> {
 public:
  // Status and object are independent, so a test can set up a query that succeeds with a null
  // object or one that fails yet hands an object out.
  struct Offer {
    HRESULT result;
    void* object;
  };
  // The first entry with a matching id wins, so a second offer under the same id is never reached.
  // The object's count is not raised here; its starting 1 serves as the caller's reference.
  HRESULT QueryInterface(REFIID iid, void** object) override {
    for (const auto& [id, offer] : offers) {
      if (id == iid) {
        *object = offer.object;
        return offer.result;
      }
    }
    *object = nullptr;
    return E_NOINTERFACE;
  }
  HRESULT GetDisplayName(PlatformString* out) override {
    if (!nameResult) return E_FAIL;
    *out = name ? newPlatformString(name->c_str())
                : nullptr;
    return S_OK;
  }
  // The object must already be cast to the interface that iid names, since void* drops the type
  // and no adjustment can follow.
  void offer(const IID& iid, void* object, HRESULT result = S_OK) {
    offers.emplace_back(iid, Offer{result, object});
  }

  // Kept in the order offered, so tests can find an entry by position and change or erase it.
  std::vector<std::pair<IID, Offer>> offers;
  bool nameResult = true;                 // false: GetDisplayName fails
  std::optional<std::string> name = "Card";  // none: succeeds without a string
};

class FakeIterator final : public Counted<IDeckLinkIterator> {
 public:
  HRESULT Next(IDeckLink** card) override {
    if (next >= cards.size()) return S_FALSE;
    *card = cards[next++];
    return S_OK;
  }
  std::vector<IDeckLink*> cards;  // a null entry yields S_OK without a card
  // Only moves forward, so one fake serves one walk.
  size_t next = 0;
};

}  // namespace fakes

}  // namespace cardbridge
