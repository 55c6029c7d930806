#include "cardsim/sim_output.h"

#include "cardsim/fourcc_text.h"
#include "cardsim/sim_display_mode.h"

namespace cardsim {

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
    if (actualMode) *actualMode = yes ? mode : 0;
  }
  link_.record("supports", {{"mode", fourccText(mode)},
                            {"pixelFormat", fourccText(pixelFormat)},
                            {"conversion", fourccText(conversion)},
                            {"supported", yes},
                            {"result", fails ? "fail" : "ok"}});
  return fails ? E_FAIL : S_OK;
}

template <int R>
HRESULT SimOutput<R>::GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) {
  if (!iterator) return E_INVALIDARG;
  *iterator = nullptr;
  if (link_.spec().fails("GetDisplayModeIterator")) return E_FAIL;
  *iterator = new SimDisplayModeIterator(link_.card().machine(), link_.card().index());
  return S_OK;
}

// --- Playout: not simulated yet; every call is refused. ---------------------------------

template <int R>
HRESULT SimOutput<R>::EnableVideoOutput(BMDDisplayMode, BMDVideoOutputFlags) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::DisableVideoOutput() {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::CreateVideoFrame(int32_t, int32_t, int32_t, BMDPixelFormat, BMDFrameFlags,
                                       IDeckLinkMutableVideoFrame** frame) {
  if (frame) *frame = nullptr;
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::ScheduleVideoFrame(IDeckLinkVideoFrame*, BMDTimeValue, BMDTimeValue,
                                         BMDTimeScale) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::SetAudioCallback(IDeckLinkAudioOutputCallback*) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::EnableAudioOutput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t,
                                        BMDAudioOutputStreamType) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::DisableAudioOutput() {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::BeginAudioPreroll() {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::EndAudioPreroll() {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::ScheduleAudioSamples(void*, uint32_t, BMDTimeValue, BMDTimeScale,
                                           uint32_t* sampleFramesWritten) {
  if (sampleFramesWritten) *sampleFramesWritten = 0;
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::GetBufferedAudioSampleFrameCount(uint32_t* sampleFrameCount) {
  if (sampleFrameCount) *sampleFrameCount = 0;
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) {
  return E_FAIL;
}

template <int R>
HRESULT SimOutput<R>::StopScheduledPlayback(BMDTimeValue, BMDTimeValue* actualStopTime,
                                            BMDTimeScale) {
  if (actualStopTime) *actualStopTime = 0;
  return E_FAIL;
}

template class SimOutput<0>;
template class SimOutput<1>;

}  // namespace cardsim
