/*
 * Carries out the host's calls on a card's output interface, in either revision of it. The two
 * listing calls are answered here from the card's spec and the scenario; the playout calls go
 * straight to the OutputUnit in unit_, which holds the playout state and its threads. Where the
 * revisions differ, in the type of pixel buffer they deal in, the template parameter R tells the
 * unit which one is meant.
 */
#include "cardsim/sim_output.h"

#include "cardsim/fourcc_text.h"
#include "cardsim/sim_display_mode.h"

namespace cardsim {

// The connection and the mode flags do not enter the answer. A mode the card lacks and a mode it
// cannot play as BGRA both give S_OK with supported false; E_FAIL is kept for the scenario's
// failure.
template <int R>
HRESULT SimOutput<R>::DoesSupportVideoMode(BMDVideoConnection, BMDDisplayMode mode,
                                           BMDPixelFormat pixelFormat,
                                           BMDVideoOutputConversionMode conversion,
                                           BMDSupportedVideoModeFlags, BMDDisplayMode* actualMode,
                                           bool* supported) {
  if (!supported) return E_INVALIDARG;
  const CardSpec& spec = link_.spec();
  const bool fails = spec.fails("DoesSupportVideoMode");
  bool yes = false;
  // When the scenario fails the call, neither *supported nor *actualMode is written, so the
  // caller's variables keep what they held.
  if (!fails) {
    bool playable = false;
    for (const ModeSpec& m : spec.modes) {
      if (m.code == mode) {
        playable = m.bgra;
        break;
      }
    }
    // Only 8-bit BGRA is simulated, and only where the card needs no conversion for it.
    yes = playable && pixelFormat == bmdFormat8BitBGRA && conversion == bmdNoVideoOutputConversion;
    *supported = yes;
    // No near match is offered: the answer is the asked mode or 0. The pointer may be null.
    if (actualMode) *actualMode = yes ? mode : 0;
  }
  link_.record("supports", {{"mode", fourccBytes(mode)},
                            {"pixelFormat", fourccBytes(pixelFormat)},
                            {"conversion", fourccBytes(conversion)},
                            {"supported", yes},
                            {"result", fails ? "fail" : "ok"}});
  return fails ? E_FAIL : S_OK;
}

template <int R>
HRESULT SimOutput<R>::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
  if (!iterator) return E_INVALIDARG;
  *iterator = nullptr;
  // The out pointer is already null here, so a host that overlooks the failure does not pick up a
  // stale iterator.
  if (link_.spec().fails("GetDisplayModeIterator")) return E_FAIL;
  *iterator = new SimDisplayModeIterator(link_.card().machine(), link_.card().index());
  return S_OK;
}

// --- Playout: the card's output unit does the work. ------------------------------------

template <int R>
HRESULT SimOutput<R>::EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) {
  return unit_->enableVideo(mode, flags);
}

template <int R>
HRESULT SimOutput<R>::DisableVideoOutput() {
  return unit_->disableVideo();
}

template <int R>
HRESULT SimOutput<R>::CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                       BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                       IDeckLinkMutableVideoFrame** frame) {
  // R decides which buffer revision the new frame offers, unless the scenario names one.
  return unit_->createFrame(R, width, height, rowBytes, pixelFormat, flags, frame);
}

template <int R>
HRESULT SimOutput<R>::CreateVideoFrameWithBuffer(
    int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,
    BMDFrameFlags flags, typename UnimplementedOutput<R>::VideoBuffer* buffer,
    IDeckLinkMutableVideoFrame** frame) {
  CallerBuffer caller;
  // The buffer's type depends on R, and if constexpr discards the assignment that would not
  // compile for it. One member of caller ends up set, or none when the host passed null, which
  // createFrameOver refuses.
  if constexpr (R == 0) {
    caller.current = buffer;
  } else {
    caller.older = buffer;
  }
  return unit_->createFrameOver(caller, width, height, rowBytes, pixelFormat, flags, frame);
}

template <int R>
HRESULT SimOutput<R>::ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                         BMDTimeValue displayDuration, BMDTimeScale timeScale) {
  return unit_->scheduleFrame(frame, displayTime, displayDuration, timeScale);
}

template <int R>
HRESULT SimOutput<R>::SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) {
  return unit_->setVideoCallback(callback);
}

template <int R>
HRESULT SimOutput<R>::SetAudioCallback(IDeckLinkAudioOutputCallback* callback) {
  return unit_->setAudioCallback(callback);
}

template <int R>
HRESULT SimOutput<R>::EnableAudioOutput(BMDAudioSampleRate sampleRate,
                                        BMDAudioSampleType sampleType, uint32_t channelCount,
                                        BMDAudioOutputStreamType streamType) {
  return unit_->enableAudio(sampleRate, sampleType, channelCount, streamType);
}

template <int R>
HRESULT SimOutput<R>::DisableAudioOutput() {
  return unit_->disableAudio();
}

template <int R>
HRESULT SimOutput<R>::BeginAudioPreroll() {
  return unit_->beginAudioPreroll();
}

template <int R>
HRESULT SimOutput<R>::EndAudioPreroll() {
  return unit_->endAudioPreroll();
}

template <int R>
HRESULT SimOutput<R>::ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount,
                                           BMDTimeValue, BMDTimeScale,
                                           uint32_t* sampleFramesWritten) {
  // Continuous sound: the stream time is not used.
  return unit_->scheduleAudio(buffer, sampleFrameCount, sampleFramesWritten);
}

template <int R>
HRESULT SimOutput<R>::GetBufferedAudioSampleFrameCount(uint32_t* sampleFrameCount) {
  return unit_->bufferedAudio(sampleFrameCount);
}

template <int R>
HRESULT SimOutput<R>::StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,
                                             double playbackSpeed) {
  return unit_->start(playbackStartTime, timeScale, playbackSpeed);
}

template <int R>
HRESULT SimOutput<R>::StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime,
                                            BMDTimeValue* actualStopTime, BMDTimeScale timeScale) {
  return unit_->stop(stopPlaybackAtTime, actualStopTime, timeScale);
}

// The members are defined in this file and not in the header, so other files link against these
// two instantiations. A further revision would need its own line here and an extern declaration in
// the header.
template class SimOutput<0>;
template class SimOutput<1>;

}  // namespace cardsim
