// A simulated card (IDeckLink), and the pieces every interface taken from a card shares.
//
// Promises: QueryInterface answers IUnknown with the card itself and hands out a new
// object, with one reference for the caller, for each output, input, attributes or
// configuration revision the scenario offers; identifiers the card does not offer answer
// E_NOINTERFACE with a null object, and the scenario's "emptyQueries" answer S_OK with a
// null object. Each query is recorded. GetDisplayName hands out a new platform string that
// the caller releases.
#pragma once

#include <memory>
#include <string_view>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/com_object.h"
#include "cardsim/machine.h"

namespace cardsim {

class SimCard final : public ComObject<UnimplementedCard> {
 public:
  SimCard(std::shared_ptr<Machine> machine, int index);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  HRESULT GetDisplayName(PlatformString* name) override;

  const std::shared_ptr<Machine>& machine() const { return machine_; }
  int index() const { return index_; }
  const CardSpec& spec() const { return machine_->card(index_); }
  void record(std::string_view event, const RecordFields& fields = nullptr) const {
    machine_->record().write(index_, event, fields);
  }

 private:
  ~SimCard() override;
  IUnknown* makeFace(Face face);

  const std::shared_ptr<Machine> machine_;
  const int index_;
};

// Ties an interface object to the card it was taken from: keeps the card alive for as long
// as the object lives and records the object's end ("released").
class CardLink {
 public:
  CardLink(SimCard* card, Face face) : card_(ComRef<SimCard>::share(card)), face_(face) {}
  ~CardLink() { card_->record("released", {{"interface", faceName(face_)}}); }
  CardLink(const CardLink&) = delete;
  CardLink& operator=(const CardLink&) = delete;

  SimCard& card() const { return *card_.get(); }
  const CardSpec& spec() const { return card_->spec(); }
  Machine& machine() const { return *card_->machine(); }
  void record(std::string_view event, const RecordFields& fields = nullptr) const {
    card_->record(event, fields);
  }

 private:
  const ComRef<SimCard> card_;
  const Face face_;
};

// IDeckLinkProfileAttributes in the current (0) or 15.3.1 (1) revision: the card's 'vios'
// value, or a failing GetInt.
template <int Revision>
class SimAttributes final : public ComObject<UnimplementedAttributes<Revision>> {
 public:
  explicit SimAttributes(SimCard* card)
      : link_(card, Revision == 0 ? Face::Attributes : Face::AttributesOlder) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return this->answerQuery(iid,
                             Revision == 0 ? IID_IDeckLinkProfileAttributes
                                           : IID_IDeckLinkProfileAttributes_v15_3_1,
                             object);
  }
  HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) override;

 private:
  CardLink link_;
};

// IDeckLinkConfiguration in the current (0) or previous (1) revision.
template <int Revision>
class SimConfiguration final : public ComObject<UnimplementedConfiguration<Revision>> {
 public:
  explicit SimConfiguration(SimCard* card)
      : link_(card, Revision == 0 ? Face::Configuration : Face::ConfigurationPrevious) {}
  HRESULT QueryInterface(REFIID iid, void** object) override {
    return this->answerQuery(
        iid, Revision == 0 ? IID_IDeckLinkConfiguration : IID_IDeckLinkConfiguration_v15_3_1,
        object);
  }
  HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) override;

 private:
  CardLink link_;
};

extern template class SimAttributes<0>;
extern template class SimAttributes<1>;
extern template class SimConfiguration<0>;
extern template class SimConfiguration<1>;

}  // namespace cardsim
