/*
 * Answers a card's interface queries from the scenario and carries out the attribute and
 * configuration calls on the objects handed out. A query looks its identifier up in kFaceIds, asks
 * the card's spec how to answer, and on a yes has makeFace build a new object. That object holds
 * the card through its CardLink, so the card outlives everything taken from it. Settings go into
 * the machine's state for the card, not into the object, so they are shared between configuration
 * objects and revisions.
 */
#include "cardsim/sim_card.h"

#include <utility>

#include "cardsim/fourcc_text.h"
#include "cardsim/sim_input.h"
#include "cardsim/sim_output.h"

namespace cardsim {
namespace {

struct FaceId {
  Face face;
  const IID& iid;
};

// A new face needs an entry here and a case in makeFace; without the entry its identifier is
// recorded as unknown and refused.
constexpr FaceId kFaceIds[] = {
    {Face::Output, IID_IDeckLinkOutput},
    {Face::OutputOlder, IID_IDeckLinkOutput_v15_3_1},
    {Face::Input, IID_IDeckLinkInput},
    {Face::InputOlder, IID_IDeckLinkInput_v15_3_1},
    {Face::Attributes, IID_IDeckLinkProfileAttributes},
    {Face::AttributesOlder, IID_IDeckLinkProfileAttributes_v15_3_1},
    {Face::Configuration, IID_IDeckLinkConfiguration},
    {Face::ConfigurationPrevious, IID_IDeckLinkConfiguration_v15_3_1},
};

}  // namespace

SimCard::SimCard(std::shared_ptr<Machine> machine, int index)
    : machine_(std::move(machine)), index_(index) {}

// Written while machine_ still exists, as members are destroyed after this body. Each CardLink
// records its own end before letting go of the card, so this entry follows those of the card's
// interfaces.
SimCard::~SimCard() { record("released", {{"interface", "card"}}); }

IUnknown* SimCard::makeFace(Face face) {
  switch (face) {
    case Face::Output: return new SimOutput<0>(this);
    case Face::OutputOlder: return new SimOutput<1>(this);
    case Face::Input: return new SimInput<0>(this);
    case Face::InputOlder: return new SimInput<1>(this);
    case Face::Attributes: return new SimAttributes<0>(this);
    case Face::AttributesOlder: return new SimAttributes<1>(this);
    case Face::Configuration: return new SimConfiguration<0>(this);
    case Face::ConfigurationPrevious: return new SimConfiguration<1>(this);
  }
  // Reached only by a value outside the cases above.
  return nullptr;
}

HRESULT SimCard::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  // IUnknown is answered before the scenario is consulted, and with the card itself, so repeated
  // queries give the same pointer, as COM's identity rule asks.
  if (iid == IID_IUnknown) {
    AddRef();
    *object = static_cast<IUnknown*>(this);
    record("query", {{"interface", "IUnknown"}, {"result", "ok"}});
    return S_OK;
  }
  for (const FaceId& known : kFaceIds) {
    if (!(known.iid == iid)) continue;
    switch (spec().answerFor(known.face)) {
      // Success with a null object: *object was cleared at the top and stays that way.
      case CardSpec::Answer::Empty:
        record("query", {{"interface", faceName(known.face)}, {"result", "empty"}});
        return S_OK;
      case CardSpec::Answer::No:
        record("query", {{"interface", faceName(known.face)}, {"result", "none"}});
        return E_NOINTERFACE;
      case CardSpec::Answer::Yes:
        // Recorded before the object is built, so the query comes ahead of anything the new object
        // records.
        record("query", {{"interface", faceName(known.face)}, {"result", "ok"}});
        *object = makeFace(known.face);
        return S_OK;
    }
  }
  record("query", {{"interface", "unknown"}, {"iid", iidText(iid)}, {"result", "none"}});
  return E_NOINTERFACE;
}

// A card without a name still answers S_OK, leaving *name null; callers must check the pointer as
// well as the result.
HRESULT SimCard::GetDisplayName(PlatformString* name) {
  if (!name) return E_INVALIDARG;
  *name = nullptr;
  const CardSpec& s = spec();
  if (s.fails("GetDisplayName")) return E_FAIL;
  // Handed out the way the driver does on this platform: the caller owns and frees it.
  if (s.hasName) *name = newPlatformString(s.name.c_str());
  return S_OK;
}

template <int Revision>
HRESULT SimAttributes<Revision>::GetInt(BMDDeckLinkAttributeID id, int64_t* value) {
  if (!value) return E_INVALIDARG;
  const std::string item = fourccBytes(id);
  // The scenario's failure is tested before the identifier, so it hits unknown attributes too.
  // *value is written only on success.
  if (link_.spec().fails("GetInt")) {
    link_.record("attribute", {{"item", item}, {"result", "fail"}});
    return E_FAIL;
  }
  if (id != BMDDeckLinkVideoIOSupport) {
    link_.record("attribute", {{"item", item}, {"result", "unknown"}});
    return E_INVALIDARG;
  }
  *value = link_.spec().vios;
  link_.record("attribute", {{"item", item}, {"result", "ok"}, {"value", *value}});
  return S_OK;
}

// Any identifier is accepted, and a later value replaces an earlier one. A failing call stores
// nothing but is still recorded. The lock covers just the map write and is released before
// recording.
template <int Revision>
HRESULT SimConfiguration<Revision>::SetInt(BMDDeckLinkConfigurationID id, int64_t value) {
  const bool fails = link_.spec().fails("SetInt");
  if (!fails) {
    CardState& state = link_.machine().state(link_.card().index());
    std::lock_guard<std::mutex> lock(state.mu);
    state.settings[id] = value;
  }
  link_.record("configure", {{"item", fourccBytes(id)},
                             {"value", value},
                             {"revision", Revision == 0 ? "current" : "previous"},
                             {"result", fails ? "fail" : "ok"}});
  return fails ? E_FAIL : S_OK;
}

// The member bodies live in this file and the header declares these instances extern, so another
// revision needs a line in both places to link.
template class SimAttributes<0>;
template class SimAttributes<1>;
template class SimConfiguration<0>;
template class SimConfiguration<1>;

}  // namespace cardsim
