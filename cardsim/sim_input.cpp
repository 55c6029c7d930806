/*
 * Passes a host's calls on to the capture unit that the card's input objects share, writes the
 * outcome to the record and returns the unit's result. The unit decides first, so a refused call
 * is recorded too; the answer's word tells a scenario failure from a refusal, which both return
 * E_FAIL. No stream state is kept here.
 */
#include "cardsim/sim_input.h"

#include <chrono>
#include <thread>

#include "cardsim/fourcc_text.h"

namespace cardsim {

template <int R>
HRESULT SimInput<R>::EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixelFormat,
                                      BMDVideoInputFlags flags) {
  const InputAnswer a = unit_->enableVideo(mode, pixelFormat, flags);
  link_.record("enableVideoInput", {{"mode", fourccBytes(mode)},
                                    {"pixelFormat", fourccBytes(pixelFormat)},
                                    {"flags", flags},
                                    {"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::DisableVideoInput() {
  const InputAnswer a = unit_->disableVideo();
  link_.record("disableVideoInput", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                      uint32_t channelCount) {
  const InputAnswer a = unit_->enableAudio(sampleRate, sampleType, channelCount);
  link_.record("enableAudioInput", {{"sampleRate", sampleRate},
                                    {"sampleType", sampleType},
                                    {"channels", channelCount},
                                    {"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::DisableAudioInput() {
  const InputAnswer a = unit_->disableAudio();
  link_.record("disableAudioInput", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::StartStreams() {
  const InputAnswer a = unit_->start();
  link_.record("startStreams", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::StopStreams() {
  // Asked before stop(), so on the hanging path the streams are never stopped: the worker goes on
  // delivering frames while this caller sleeps.
  if (unit_->stopHangs()) {
    // A wedged driver: the call is recorded and never comes back.
    link_.record("stopStreams", {{"result", "hang"}});
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  // On success this has waited for a callback in progress, unless called from inside it, so no
  // frame arrives afterwards until the streams start again.
  const InputAnswer a = unit_->stop();
  link_.record("stopStreams", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::PauseStreams() {
  // The stream counters are kept, so a later start carries on the stream time; a start after a
  // stop begins at zero.
  const InputAnswer a = unit_->pause();
  link_.record("pauseStreams", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::FlushStreams() {
  const InputAnswer a = unit_->flush();
  link_.record("flushStreams", {{"result", a.word}});
  return a.result;
}

template <int R>
HRESULT SimInput<R>::SetCallback(IDeckLinkInputCallback* callback) {
  // Null clears the callback; running streams go on, and their frames are still recorded.
  const InputAnswer a = unit_->setCallback(callback);
  link_.record("setCallback", {{"callback", callback != nullptr}, {"result", a.word}});
  return a.result;
}

template class SimInput<0>;
template class SimInput<1>;

}  // namespace cardsim
