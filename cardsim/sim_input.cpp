#include "cardsim/sim_input.h"

namespace cardsim {

// Capture is not simulated yet; every call is refused.

template <int R>
HRESULT SimInput<R>::EnableVideoInput(BMDDisplayMode, BMDPixelFormat, BMDVideoInputFlags) {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::DisableVideoInput() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::EnableAudioInput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t) {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::DisableAudioInput() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::StartStreams() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::StopStreams() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::PauseStreams() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::FlushStreams() {
  return E_FAIL;
}

template <int R>
HRESULT SimInput<R>::SetCallback(IDeckLinkInputCallback*) {
  return E_FAIL;
}

template class SimInput<0>;
template class SimInput<1>;

}  // namespace cardsim
