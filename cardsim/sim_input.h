// A card's input interface (IDeckLinkInput), in the current (0) and the 15.3.1 (1)
// revision; both behave the same.
//
// Promises: for now every capture call answers E_FAIL; the object itself follows the usual
// reference counting and keeps its card alive.
#pragma once

#include "cardbridge/decklink/decklink_api.h"
#include "cardsim/com_object.h"
#include "cardsim/sim_card.h"

namespace cardsim {

template <int Revision>
class SimInput final : public ComObject<IDeckLinkInputRev<Revision>> {
 public:
  explicit SimInput(SimCard* card) : link_(card, Revision == 0 ? Face::Input : Face::InputOlder) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return this->answerQuery(
        iid, Revision == 0 ? IID_IDeckLinkInput : IID_IDeckLinkInput_v15_3_1, object);
  }

  HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixelFormat,
                           BMDVideoInputFlags flags) override;
  HRESULT DisableVideoInput() override;
  HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                           uint32_t channelCount) override;
  HRESULT DisableAudioInput() override;
  HRESULT StartStreams() override;
  HRESULT StopStreams() override;
  HRESULT PauseStreams() override;
  HRESULT FlushStreams() override;
  HRESULT SetCallback(IDeckLinkInputCallback* callback) override;

 private:
  CardLink link_;
};

extern template class SimInput<0>;
extern template class SimInput<1>;

}  // namespace cardsim
