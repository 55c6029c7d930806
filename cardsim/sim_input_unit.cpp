#include "cardsim/sim_input_unit.h"

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <optional>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "cardsim/cable_ends.h"
#include "cardsim/cable_segment.h"
#include "cardsim/callback_jitter.h"
#include "cardsim/card_timing.h"
#include "cardsim/colour_bars.h"
#include "cardsim/fourcc_text.h"
#include "cardsim/machine.h"
#include "cardsim/output_clock.h"
#include "cardsim/scenario_capture.h"
#include "cardsim/sim_display_mode.h"
#include "cardsim/sim_input_frame.h"

namespace cardsim {
namespace {

constexpr BMDVideoInputFormatChangedEvents kDisplayModeChanged = 1;
constexpr BMDDetectedVideoInputFormatFlags kDetectedYCbCr422 = 1;
constexpr size_t kPictureBuffers = 3;  // pictures the unit keeps for reuse
constexpr InputAnswer kOk{S_OK, "ok"};
constexpr InputAnswer kFail{E_FAIL, "fail"};
constexpr InputAnswer kInvalid{E_INVALIDARG, "invalid"};
// Gives the host the same E_FAIL as kFail; only the word tells the two apart.
constexpr InputAnswer kRefused{E_FAIL, "refused"};

// Steady time, so setting the system clock cannot move a frame's due time. run() sleeps on the
// same clock, so the two must change together.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

bool cardTakesChannels(uint32_t channels) {
  return channels == 2 || channels == 8 || channels == 16 || channels == 32 || channels == 64;
}

struct SignalNow {
  bool present = false;
  ModeSpec mode;
  CableFormat cableFormat;
};

// What one tick of the clock delivers, decided under the lock and carried out without it.
struct Delivery {
  enum class Kind { Stall, FormatChange, Frame } kind = Kind::Frame;
  ModeSpec mode;  // FormatChange: the signal's mode; Frame: the mode the input is open in
  int64_t index = 0;
  bool signal = false;
  bool video = true;
  InputFrameLook look;
  std::shared_ptr<PictureBuffer> picture;
  bool fromCable = false;
  CableFormat cableFormat;
  bool audio = false;
  uint32_t channels = 2;
  uint32_t sampleType = 16;
  uint32_t soundFrames = 0;
  uint64_t toneSample = 0;
  int64_t streamSample = 0;        // sample frames delivered since the streams started
  std::optional<int64_t> shownAt;  // a cabled picture: the one showing then, on the source's clock
};

}  // namespace

struct InputUnit::Core {
  // Fixed at creation.
  std::weak_ptr<Machine> machine;
  int card = 0;
  CardSpec cardSpec;
  CaptureScenario capture;
  bool cabled = false;
  std::shared_ptr<CableSegment> cable;  // null when the cable could not be opened
  CardTiming timing;                    // the card's own clock

  std::mutex mu;
  std::condition_variable wake;  // the worker: settings or streams changed
  std::condition_variable idle;  // callers waiting for a callback to return

  // Settings, under `mu`.
  bool videoOn = false;
  ModeSpec mode;
  BMDVideoInputFlags flags = 0;
  bool audioOn = false;
  uint32_t channels = 2;
  uint32_t sampleType = 16;
  enum class Streams { Stopped, Running, Paused } streams = Streams::Stopped;
  IDeckLinkInputCallback* callback = nullptr;  // one reference held

  // The worker and its clock, under `mu`.
  std::thread worker;
  std::thread::id workerId;
  bool shutdown = false;
  bool inCallback = false;
  // The clock frames come on: the card's own, or the source card's while the input takes a
  // cabled signal, as a capture card locks to what it receives. The input's card time is
  // `clock`'s plus `clockOffset`, which keeps it running on without a jump when the
  // input locks or unlocks.
  CardClock clock;
  bool locked = false;
  int64_t clockOffset = 0;
  int64_t anchorCardNs = 0;  // frame k is due k periods after this, on the input's card time
  int64_t ticks = 0;         // periods delivered since the anchor
  int64_t streamFrame = 0;  // frames since the streams started
  int64_t frames = 0;       // frame calls since the card first ran (the scenario counts these)
  bool stalled = false;
  uint32_t reportedMode = 0;  // the signal format last reported as a change; 0 none
  int64_t soundRemainder = 0;
  int64_t streamSamples = 0;  // sample frames since the streams started
  uint64_t toneSample = 0;
  bool resetCableSound = false;

  // The worker's own.
  std::vector<std::shared_ptr<PictureBuffer>> pictures;
  CableSegment::SoundReader cableSound;
  std::vector<int16_t> stereo;

  void record(std::string_view event, const RecordFields& fields) {
    // Holding the machine only for the write avoids a cycle; once the machine is gone, events are
    // dropped.
    if (auto m = machine.lock()) m->record().write(card, event, fields);
  }

  // Waits for a callback in progress on the worker, unless the caller is the worker.
  void waitIdle(std::unique_lock<std::mutex>& lock) {
    // The worker would be waiting for its own callback to end, which could never happen.
    if (std::this_thread::get_id() == workerId) return;
    idle.wait(lock, [this] { return !inCallback; });
  }

  int64_t periodNs() const {
    return static_cast<int64_t>(static_cast<__int128>(mode.frameDuration) * 1'000'000'000 /
                                mode.timeScale);
  }
  int64_t inputNs(int64_t hostNs) const { return clock.cardNsAt(hostNs) + clockOffset; }
  int64_t hostNsAt(int64_t inputCardNs) const { return clock.hostNsAt(inputCardNs - clockOffset); }
  int64_t dueCardNs(int64_t tick) const {
    return anchorCardNs + slotStartNs(tick, mode.frameDuration, mode.timeScale);
  }
  void follow(int64_t now);

  SignalNow signalNow(int64_t now);
  Delivery plan(int64_t now);
  std::shared_ptr<PictureBuffer> pictureOfSize(int width, int height);
  void deliver(Delivery& d, IDeckLinkInputCallback* cb);
  std::vector<uint8_t> sound(const Delivery& d);
  void run();
};

void InputUnit::Core::follow(int64_t now) {
  ClockParams source;
  CableFormat format;
  const bool lock = cabled && cable && cable->sourceClock(&source) && cable->signal(now, &format);
  const CardClock wanted = lock ? CardClock(source) : timing.clock;
  locked = lock;
  if (wanted.params() == clock.params()) return;
  const int64_t was = inputNs(now);
  clock = wanted;
  clockOffset = was - clock.cardNsAt(now);
}

SignalNow InputUnit::Core::signalNow(int64_t now) {
  SignalNow s;
  if (!cabled) {
    const SignalSpan& span = capture.signalAt(frames);
    s.present = span.present;
    s.mode = span.mode;
    return s;
  }
  if (!cable || !cable->signal(now, &s.cableFormat)) return s;
  const CableFormat& f = s.cableFormat;
  s.present = true;
  const ModeSpec* known = findMode(cardSpec, f.mode);
  if (known && known->width == f.width && known->height == f.height) {
    s.mode = *known;
  } else {
    // A format this card has no name for: it still sees its size and rate.
    s.mode.code = f.mode;
    s.mode.name = fourccBytes(f.mode);
    s.mode.width = f.width;
    s.mode.height = f.height;
    s.mode.field = bmdProgressiveFrame;
  }
  s.mode.frameDuration = f.frameDuration;
  s.mode.timeScale = f.timeScale;
  return s;
}

Delivery InputUnit::Core::plan(int64_t now) {
  Delivery d;
  const SignalNow s = signalNow(now);
  const bool matches = s.present && s.mode.code == mode.code && s.mode.width == mode.width &&
                       s.mode.height == mode.height;
  if (s.present && !matches) {
    if ((flags & bmdVideoInputEnableFormatDetection) != 0 && reportedMode != s.mode.code) {
      reportedMode = s.mode.code;
      d.kind = Delivery::Kind::FormatChange;
      d.mode = s.mode;
      return d;
    }
  } else {
    reportedMode = 0;
  }
  // A stall silences frames; a format change already under way still reaches the host,
  // so a card can also go quiet while the host re-opens it.
  if (capture.stallAfter >= 0 && frames >= capture.stallAfter) {
    stalled = true;
    d.kind = Delivery::Kind::Stall;
    d.index = frames;
    return d;
  }

  d.kind = Delivery::Kind::Frame;
  d.mode = mode;
  d.index = frames++;
  d.signal = matches;
  d.video = capture.soundOnly.count(d.index) == 0;
  d.look.flags = matches ? 0 : bmdFrameHasNoInputSource;
  d.look.buffer = capture.noBuffer.count(d.index) ? Revisions::None : capture.buffer;
  d.look.bytes = capture.noBytes.count(d.index) == 0;
  d.look.streamFrame = streamFrame - 1;
  d.look.frameDuration = mode.frameDuration;
  d.look.timeScale = mode.timeScale;
  d.look.arrivedCardNs = dueCardNs(ticks);
  // A capture card delivers a frame once it has received it whole: the picture that began
  // a period before, on the source's clock.
  if (cabled && locked) d.shownAt = d.look.arrivedCardNs - clockOffset - periodNs();
  d.fromCable = cabled;
  d.cableFormat = s.cableFormat;
  d.audio = audioOn;
  d.channels = channels;
  d.sampleType = sampleType;
  if (audioOn) {
    soundRemainder += int64_t{48000} * mode.frameDuration;
    d.soundFrames = static_cast<uint32_t>(soundRemainder / mode.timeScale);
    soundRemainder %= mode.timeScale;
    d.toneSample = toneSample;
    toneSample += d.soundFrames;
    d.streamSample = streamSamples;
    streamSamples += d.soundFrames;
  }
  return d;
}

// Returns a buffer of the right size whose old content is still in it, so the caller must paint
// all of it. An exact match is preferred; otherwise a free buffer is resized. If the host holds
// all three, a fourth is made that is not kept and goes with its last holder.
std::shared_ptr<PictureBuffer> InputUnit::Core::pictureOfSize(int width, int height) {
  // A buffer only this unit holds can be painted over; the host may keep a frame a while.
  std::shared_ptr<PictureBuffer> spare;
  for (auto& p : pictures) {
    // One holder means only the vector. Any more means a frame out with the host still shows this
    // picture.
    if (p.use_count() != 1) continue;
    if (p->width == width && p->height == height) return p;
    spare = p;
  }
  if (!spare) {
    spare = std::make_shared<PictureBuffer>();
    if (pictures.size() < kPictureBuffers) pictures.push_back(spare);
  }
  spare->resize(width, height);
  return spare;
}

std::vector<uint8_t> InputUnit::Core::sound(const Delivery& d) {
  const uint32_t bytesPerSample = d.sampleType == 32 ? 4 : 2;
  // Zeroed, so whatever is not filled below is silence. 1601 frames of 2 channels at 16 bits make
  // 6404 bytes.
  std::vector<uint8_t> bytes(static_cast<size_t>(d.soundFrames) * d.channels * bytesPerSample, 0);
  if (d.fromCable) {
    if (resetCableSound) {
      cableSound = {};
      resetCableSound = false;
    }
    stereo.resize(static_cast<size_t>(d.soundFrames) * 2);
    // Done before the signal test, so the reader is also called for frames without a matching
    // signal; those go out silent.
    if (cable) cable->takeSound(stereo.data(), d.soundFrames, &cableSound, nowNs());
    if (!d.signal) return bytes;
    uint8_t* out = bytes.data();
    for (uint32_t f = 0; f < d.soundFrames; ++f) {
      for (uint32_t c = 0; c < d.channels; ++c) {
        // The cable carries 16-bit stereo, so channels from the third on are silent. For 32-bit
        // samples the value moves to the upper half: 0x1234 becomes 0x12340000, written low byte
        // first as 00 00 34 12.
        const int32_t v = c < 2 ? stereo[f * 2 + c] : 0;
        const uint32_t w = bytesPerSample == 4 ? static_cast<uint32_t>(v) << 16
                                               : static_cast<uint16_t>(v);
        for (uint32_t b = 0; b < bytesPerSample; ++b) *out++ = static_cast<uint8_t>(w >> (8 * b));
      }
    }
  } else if (d.signal) {
    fillTone(bytes.data(), d.soundFrames, d.channels, d.sampleType, d.toneSample);
  }
  return bytes;
}

void InputUnit::Core::deliver(Delivery& d, IDeckLinkInputCallback* cb) {
  if (d.kind == Delivery::Kind::Stall) {
    record("stalled", {{"frames", d.index}});
    return;
  }
  if (d.kind == Delivery::Kind::FormatChange) {
    record("formatChanged",
           {{"mode", fourccBytes(d.mode.code)}, {"width", d.mode.width}, {"height", d.mode.height}});
    if (cb) {
      SimDisplayMode* newMode = new SimDisplayMode(d.mode);
      cb->VideoInputFormatChanged(kDisplayModeChanged, newMode, kDetectedYCbCr422);
      newMode->Release();
    }
    return;
  }

  // Sound first: a picture from the cable is the one that showed while this sound played.
  std::vector<uint8_t> soundBytes;
  if (d.audio) soundBytes = sound(d);
  std::optional<uint64_t> heardAt;
  if (d.audio && d.fromCable) heardAt = cableSound.heardAt;

  SimVideoInputFrame* frame = nullptr;
  if (d.video) {
    d.picture = pictureOfSize(static_cast<int>(d.mode.width), static_cast<int>(d.mode.height));
    PictureBuffer& picture = *d.picture;
    if (!d.signal) {
      paintBlack(picture);
    } else if (d.fromCable) {
      if (cable && cable->copyPicture(d.cableFormat, picture.bytes.data(), picture.rowBytes,
                                      heardAt, d.shownAt)) {
        picture.shows = PictureBuffer::Shows::Unknown;
      } else {
        paintBlack(picture);
      }
    } else {
      paintColourBars(picture, d.index);
    }
    frame = new SimVideoInputFrame(d.picture, d.look);
  }
  SimAudioInputPacket* packet = nullptr;
  if (d.audio) {
    packet = new SimAudioInputPacket(std::move(soundBytes), static_cast<long>(d.soundFrames),
                                     d.streamSample);
  }

  record("inputFrame", {{"index", d.index},
                        {"mode", fourccBytes(d.mode.code)},
                        {"signal", d.signal},
                        {"video", d.video},
                        {"sampleFrames", d.audio ? d.soundFrames : 0}});
  if (cb) cb->VideoInputFrameArrived(frame, packet);
  if (frame) frame->Release();
  if (packet) packet->Release();
}

void InputUnit::Core::run() {
  CallbackJitter jitter(timing.jitterNs);
  int64_t lateness = jitter.next();  // how late the next frame's callback comes
  std::unique_lock<std::mutex> lock(mu);
  while (!shutdown) {
    if (streams != Streams::Running || !videoOn || stalled) {
      wake.wait(lock);
      continue;
    }
    const int64_t now = nowNs();
    follow(now);
    const int64_t due = hostNsAt(dueCardNs(ticks + 1)) + lateness;
    if (now < due) {
      wake.wait_until(lock, std::chrono::steady_clock::time_point(std::chrono::nanoseconds(due)));
      continue;
    }
    if (now - due > 2 * periodNs()) {
      anchorCardNs = inputNs(now);  // too late for the frames in between: they are lost
      ticks = 0;
    } else {
      ++ticks;
    }
    ++streamFrame;
    lateness = jitter.next();
    {
      Delivery d = plan(now);
      IDeckLinkInputCallback* cb = callback;
      if (cb) cb->AddRef();
      inCallback = true;
      lock.unlock();
      deliver(d, cb);
      if (cb) cb->Release();
    }
    lock.lock();
    inCallback = false;
    idle.notify_all();
  }
}

InputUnit::InputUnit(const std::shared_ptr<Machine>& machine, int card)
    : core_(std::make_shared<Core>()) {
  Core& c = *core_;
  c.machine = machine;
  c.card = card;
  c.cardSpec = machine->card(card);
  c.timing = machine->timing(card);
  c.clock = c.timing.clock;
  std::string error;
  if (!readCapture(c.cardSpec, &c.capture, &error)) {
    // The scenario was checked when it was read; this cannot happen, but stay usable.
    CardSpec plain = c.cardSpec;
    plain.capture = nullptr;
    readCapture(plain, &c.capture, &error);
  }
  InputCable in = inputCable(*machine, card);
  c.cabled = in.cabled;
  c.cable = std::move(in.segment);
}

InputUnit::~InputUnit() {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mu);
  c.shutdown = true;
  c.streams = Core::Streams::Stopped;
  IDeckLinkInputCallback* cb = std::exchange(c.callback, nullptr);
  std::thread worker = std::move(c.worker);
  // The worker needs the mutex to see `shutdown`, so joining with it held would deadlock.
  lock.unlock();
  c.wake.notify_all();
  if (worker.joinable()) {
    // The last reference can go from inside a callback; the worker then ends by itself
    // and keeps the core alive until it does.
    if (worker.get_id() == std::this_thread::get_id()) {
      worker.detach();
    } else {
      worker.join();
    }
  }
  if (cb) cb->Release();
}

InputAnswer InputUnit::enableVideo(BMDDisplayMode mode, BMDPixelFormat pixelFormat,
                                   BMDVideoInputFlags flags) {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("EnableVideoInput")) return kFail;
  const ModeSpec* spec = findMode(c.cardSpec, mode);
  if (!spec || pixelFormat != bmdFormat8BitYUV) return kInvalid;
  // Checked last, so bad arguments are reported as invalid even while running. Paused streams
  // accept a new mode, which lets a host re-open the input from a format change callback.
  if (c.streams == Core::Streams::Running) return kRefused;
  c.videoOn = true;
  c.mode = *spec;
  c.flags = flags;
  c.reportedMode = 0;
  return kOk;
}

InputAnswer InputUnit::disableVideo() {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("DisableVideoInput")) return kFail;
  if (c.streams == Core::Streams::Running) return kRefused;
  c.videoOn = false;
  return kOk;
}

InputAnswer InputUnit::enableAudio(BMDAudioSampleRate rate, BMDAudioSampleType type,
                                   uint32_t channels) {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("EnableAudioInput") || !c.capture.sound) return kFail;
  if (rate != bmdAudioSampleRate48kHz || (type != 16 && type != 32) || !cardTakesChannels(channels)) {
    return kInvalid;
  }
  if (c.streams == Core::Streams::Running) return kRefused;
  c.audioOn = true;
  c.channels = channels;
  c.sampleType = type;
  return kOk;
}

InputAnswer InputUnit::disableAudio() {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("DisableAudioInput")) return kFail;
  if (c.streams == Core::Streams::Running) return kRefused;
  c.audioOn = false;
  return kOk;
}

InputAnswer InputUnit::start() {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("StartStreams")) return kFail;
  if (!c.videoOn) return kRefused;
  if (c.streams == Core::Streams::Running) return kOk;
  if (!c.worker.joinable()) {
    try {
      c.worker = std::thread([core = core_] { core->run(); });
    } catch (const std::system_error&) {
      return InputAnswer{E_OUTOFMEMORY, "fail"};
    }
    c.workerId = c.worker.get_id();
  }
  if (c.streams == Core::Streams::Stopped) {
    c.streamFrame = 0;
    c.soundRemainder = 0;
    c.streamSamples = 0;
    c.resetCableSound = true;
  }
  c.streams = Core::Streams::Running;
  const int64_t now = nowNs();
  c.follow(now);
  c.anchorCardNs = c.inputNs(now);
  c.ticks = 0;
  c.wake.notify_all();
  return kOk;
}

bool InputUnit::stopHangs() const {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  return c.capture.stopHangs;
}

// Called from the callback it returns at once, and the worker sees the new state when that
// callback ends.
InputAnswer InputUnit::stop() {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mu);
  if (c.capture.fails("StopStreams")) return kFail;
  c.streams = Core::Streams::Stopped;
  c.wake.notify_all();
  c.waitIdle(lock);
  return kOk;
}

InputAnswer InputUnit::pause() {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mu);
  if (c.capture.fails("PauseStreams")) return kFail;
  // Stopped streams stay stopped, so the next start() still begins at frame 0.
  if (c.streams == Core::Streams::Running) c.streams = Core::Streams::Paused;
  c.wake.notify_all();
  c.waitIdle(lock);
  return kOk;
}

InputAnswer InputUnit::flush() {
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  // Frames go to the callback as they arrive; there is no queue to empty.
  return c.capture.fails("FlushStreams") ? kFail : kOk;
}

InputAnswer InputUnit::setCallback(IDeckLinkInputCallback* callback) {
  Core& c = *core_;
  std::unique_lock<std::mutex> lock(c.mu);
  if (c.capture.fails("SetCallback")) return kFail;
  // Added before the old one is released, so setting the same callback again cannot destroy it.
  if (callback) callback->AddRef();
  IDeckLinkInputCallback* old = std::exchange(c.callback, callback);
  // Does not wait for a callback in progress: the old one may still be running on the worker's
  // reference after this returns.
  lock.unlock();
  if (old) old->Release();  // outside the lock: it may be the host's last reference
  return kOk;
}

HRESULT InputUnit::hardwareClock(BMDTimeScale scale, BMDTimeValue* hardwareTime,
                                 BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) {
  if (!hardwareTime || !timeInFrame || !ticksPerFrame) return E_INVALIDARG;
  *hardwareTime = *timeInFrame = *ticksPerFrame = 0;
  Core& c = *core_;
  std::lock_guard<std::mutex> lock(c.mu);
  if (c.capture.fails("GetHardwareReferenceClock")) return E_FAIL;
  if (scale <= 0) return E_INVALIDARG;
  if (!c.videoOn) return E_FAIL;  // the clock counts frames of the enabled mode
  const int64_t now = c.inputNs(nowNs());
  // Frames are counted from where the input's frames are: the last start of the streams,
  // or the last time it fell behind and lost some.
  const int64_t since = now > c.anchorCardNs ? now - c.anchorCardNs : 0;
  const int64_t frame = slotOf(since, 1'000'000'000, c.mode.frameDuration, c.mode.timeScale);
  *hardwareTime = nsInScale(now, scale);
  const int64_t frameStart = slotStartNs(frame, c.mode.frameDuration, c.mode.timeScale);
  *timeInFrame = nsInScale(since - frameStart, scale);
  *ticksPerFrame = static_cast<BMDTimeValue>(static_cast<__int128>(c.mode.frameDuration) * scale /
                                             c.mode.timeScale);
  return S_OK;
}

std::shared_ptr<InputUnit> inputUnit(const std::shared_ptr<Machine>& machine, int card) {
  CardState& state = machine->state(card);
  // Held across the test and the creation, so two first callers get the same unit.
  std::lock_guard<std::mutex> lock(state.mu);
  if (!state.input) state.input = std::make_shared<InputUnit>(machine, card);
  return state.input;
}

}  // namespace cardsim
