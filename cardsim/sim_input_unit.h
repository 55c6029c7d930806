// The capture hardware of one simulated card, shared by every input interface taken from
// it: what the input is set to, the clock that delivers frames, and the thread that calls
// the host's callback.
//
// Promises:
// - Once the streams run, frames are delivered from the unit's own thread, one call at a
//   time, at the rate of the display mode the input is open in, with or without a signal,
//   on the card's clock (card_timing.h), or on the source card's clock while a cabled
//   signal comes in (a capture card locks to its signal). Each comes up to the card's
//   jitter late; the clock is not moved by it.
//   A frame without a signal carries bmdFrameHasNoInputSource and a black picture. A frame
//   that falls more than two periods behind (the callback took too long) is dropped, as a
//   card's queue would drop it.
// - The signal comes from the scenario ("capture"), or from the loopback cable that feeds
//   this card's input. A signal in another format than the open mode is no signal; with
//   format detection on it first gives one VideoInputFormatChanged with the signal's mode.
// - With sound enabled, each frame carries its share of 48 kHz sound (1601 or 1602 sample
//   frames at 29.97, 800 at 60): a tone, or what plays on the cable. As the input takes
//   cabled frames and sound at the rate the source plays them, on the source's clock, it
//   loses and repeats nothing however far that clock is off the host's.
// - Frames tell the input card's time at which they arrived; GetHardwareReferenceClock
//   answers on the same clock, which runs on without a jump when the input locks.
// - No lock is held while the callback runs, so the callback may call the input back
//   (pause, enable, flush, start, stop). StopStreams and PauseStreams from any other thread
//   return only once a callback in progress has returned; after they return no callback
//   starts until StartStreams.
// - Every delivered frame, format change and stall goes to the record.
#pragma once

#include <cstdint>
#include <memory>

#include "decklink/decklink_api.h"

namespace cardsim {

class Machine;

// What a call did, for the record: "ok", "fail" (the scenario fails it), "invalid"
// (arguments the card does not take) or "refused" (not now: the streams run, or the video
// input is not enabled).
struct InputAnswer {
  HRESULT result;
  const char* word;
};

class InputUnit {
 public:
  // The unit of card `card` of `machine`. It holds the machine only weakly: the machine
  // keeps its units (inputUnit below).
  InputUnit(const std::shared_ptr<Machine>& machine, int card);
  ~InputUnit();
  InputUnit(const InputUnit&) = delete;
  InputUnit& operator=(const InputUnit&) = delete;

  InputAnswer enableVideo(BMDDisplayMode mode, BMDPixelFormat pixelFormat, BMDVideoInputFlags flags);
  InputAnswer disableVideo();
  InputAnswer enableAudio(BMDAudioSampleRate rate, BMDAudioSampleType type, uint32_t channels);
  InputAnswer disableAudio();
  InputAnswer start();
  InputAnswer stop();
  // The scenario's "stopHangs": StopStreams never returns.
  bool stopHangs() const;
  InputAnswer pause();
  InputAnswer flush();
  InputAnswer setCallback(IDeckLinkInputCallback* callback);
  // GetHardwareReferenceClock: E_FAIL while no video input is enabled (the clock counts
  // its frames) or when the scenario fails it.
  HRESULT hardwareClock(BMDTimeScale scale, BMDTimeValue* hardwareTime, BMDTimeValue* timeInFrame,
                        BMDTimeValue* ticksPerFrame);

  struct Core;

 private:
  const std::shared_ptr<Core> core_;
};

// The unit of card `card`, made on first use and kept with the card's state.
std::shared_ptr<InputUnit> inputUnit(const std::shared_ptr<Machine>& machine, int card);

}  // namespace cardsim
