// A card's input interface (IDeckLinkInput), in the current (0) and the 15.3.1 (1)
// revision; both behave the same.
//
// Promises: every interface taken from one card drives that card's one capture unit
// (sim_input_unit.h), so settings and running streams are the card's, not the object's.
// Each call but the clock's goes to the record with its arguments and what it did. The
// object follows the usual reference counting and keeps its card alive.
#pragma once

#include <memory>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/com_object.h"
#include "cardsim/sim_card.h"
#include "cardsim/sim_input_unit.h"

namespace cardsim {

template <int Revision>
class SimInput final : public ComObject<UnimplementedInput<Revision>> {
 public:
  explicit SimInput(SimCard* card)
      : link_(card, Revision == 0 ? Face::Input : Face::InputOlder),
        unit_(inputUnit(link_.card().machine(), link_.card().index())) {}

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
  HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,
                                    BMDTimeValue* timeInFrame,
                                    BMDTimeValue* ticksPerFrame) override {
    return unit_->hardwareClock(desiredTimeScale, hardwareTime, timeInFrame, ticksPerFrame);
  }

 private:
  CardLink link_;
  const std::shared_ptr<InputUnit> unit_;
};

extern template class SimInput<0>;
extern template class SimInput<1>;

}  // namespace cardsim
