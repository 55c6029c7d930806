// The card and the faces that need no thread: IDeckLink, its attributes and its
// configuration, in both revisions.
#include <stdlib.h>

#include "card.h"
#include "com.h"
#include "fail.h"
#include "iid.h"
#include "input.h"
#include "output.h"
#include "record.h"

// ---------------------------------------------------------------------------
// IUnknown, shared by every face
// ---------------------------------------------------------------------------

HRESULT cd_face_query(void* self, cd_iid iid, void** out) {
  cd_check_query_out("IDeckLink", out);
  struct cd_card* card = cd_card_of(self);
  // The generation decides which revision's ids are answered. It must agree with the choice of
  // tables in cd_card_new, or a caller would get a table laid out for the other revision.
  const bool current = card->generation == 16;
  struct cd_face* face = NULL;
  // IUnknown leads to the same face whichever face was asked, so two pointers can be compared to
  // tell whether they belong to one card, as COM requires.
  if (cd_iid_is(iid, CD_IUnknown) || cd_iid_is(iid, CD_IDeckLink)) {
    face = &card->deckLink;
  } else if (cd_iid_is(iid, current ? CD_IDeckLinkProfileAttributes
                                    : CD_IDeckLinkProfileAttributes_v15_3_1)) {
    face = &card->attributes;
  } else if (cd_iid_is(iid, current ? CD_IDeckLinkConfiguration
                                    : CD_IDeckLinkConfiguration_v15_3_1)) {
    face = &card->configuration;
  } else if (card->playout &&
             cd_iid_is(iid, current ? CD_IDeckLinkOutput : CD_IDeckLinkOutput_v15_3_1)) {
    face = &card->output;
  } else if (card->capture &&
             cd_iid_is(iid, current ? CD_IDeckLinkInput : CD_IDeckLinkInput_v15_3_1)) {
    face = &card->input;
  }
  // No face is left for an id of the other generation, for an unknown id, and for output or input
  // on a card whose description lacks that direction. No reference is counted on this path.
  if (!face) return cd_no_interface("IDeckLink", iid, out);
  // The new reference belongs to the caller and is counted on the card, not on the face, so it may
  // be given back through any of the card's faces.
  cd_count_up(&card->refs);
  *out = face;
  return CD_S_OK;
}

// Every face holds a pointer back to its card, which is how a call on the attributes or the output
// reaches the one shared count.
ULONG cd_face_add_ref(void* self) { return cd_count_up(&cd_card_of(self)->refs); }

// The release that brings the count to 0 takes the whole card down, whichever face it came
// through; after that every face pointer of the card is dead, since the faces are stored inside
// it.
ULONG cd_face_release(void* self) {
  struct cd_card* card = cd_card_of(self);
  const ULONG left = cd_count_down(&card->refs, "IDeckLink");
  if (left == 0) {
    cd_record("card-freed %zu", card->index);
    // Playout and capture go before the card itself: the capture thread reads the card's clock and
    // generation through its card pointer, so that memory has to outlast it.
    if (card->playout) cd_playout_free(card->playout);
    if (card->capture) cd_capture_free(card->capture);
    free(card);
  }
  return left;
}

// ---------------------------------------------------------------------------
// IDeckLink
// ---------------------------------------------------------------------------

static HRESULT getModelName(void* self, const char** name) {
  // The caller gets a copy of its own and has to free it; the text in the catalogue stays
  // untouched.
  cd_check_out(name, "IDeckLink::GetModelName name");
  *name = cd_text_copy(cd_card_of(self)->desc->model);
  return CD_S_OK;
}

static HRESULT getDisplayName(void* self, const char** name) {
  cd_check_out(name, "IDeckLink::GetDisplayName name");
  *name = cd_text_copy(cd_card_of(self)->desc->name);
  return CD_S_OK;
}

// The destructor entries fill their places in the table so that the slots keep the layout a C++
// caller expects. Cards are freed through Release, so a call that lands here ends the run.
CD_TRAP(deckLinkDestroyComplete, "IDeckLink::~IDeckLink (complete-object destructor)")
CD_TRAP(deckLinkDestroyDeleting, "IDeckLink::~IDeckLink (deleting destructor)")

static const struct cd_decklink_slots deckLinkSlots = {
    .QueryInterface = cd_face_query,
    .AddRef = cd_face_add_ref,
    .Release = cd_face_release,
    .GetModelName = getModelName,
    .GetDisplayName = getDisplayName,
    .destroyComplete = deckLinkDestroyComplete,
    .destroyDeleting = deckLinkDestroyDeleting,
};

// ---------------------------------------------------------------------------
// IDeckLinkProfileAttributes, both revisions: only the video I/O support is asked for
// ---------------------------------------------------------------------------

static HRESULT getInt(void* self, uint32_t id, int64_t* value) {
  // One attribute is answered. Any other id ends the run with its four-character code and its
  // number, so a new query by the caller shows up at once instead of reading an invented value.
  if (id != CD_ATTRIBUTE_VIDEO_IO) {
    cd_fail("IDeckLinkProfileAttributes::GetInt asked for '%s' (0x%08X); only 'vios' is read",
            cd_code(id).text, id);
  }
  cd_check_out(value, "IDeckLinkProfileAttributes::GetInt value");
  *value = cd_card_of(self)->desc->videoIo;
  return CD_S_OK;
}

// Each revision has its own set of traps, so the message of an unexpected call names the interface
// revision it came through.
CD_TRAP(attrGetFlag, "IDeckLinkProfileAttributes::GetFlag")
CD_TRAP(attrGetFloat, "IDeckLinkProfileAttributes::GetFloat")
CD_TRAP(attrGetString, "IDeckLinkProfileAttributes::GetString")
CD_TRAP(attrGetStringWithParam, "IDeckLinkProfileAttributes::GetStringWithParam")
CD_TRAP(attrDestroyComplete, "IDeckLinkProfileAttributes::~IDeckLinkProfileAttributes (complete-object destructor)")
CD_TRAP(attrDestroyDeleting, "IDeckLinkProfileAttributes::~IDeckLinkProfileAttributes (deleting destructor)")
CD_TRAP(attr15GetFlag, "IDeckLinkProfileAttributes_v15_3_1::GetFlag")
CD_TRAP(attr15GetFloat, "IDeckLinkProfileAttributes_v15_3_1::GetFloat")
CD_TRAP(attr15GetString, "IDeckLinkProfileAttributes_v15_3_1::GetString")
CD_TRAP(attr15DestroyComplete, "IDeckLinkProfileAttributes_v15_3_1::~IDeckLinkProfileAttributes_v15_3_1 (complete-object destructor)")
CD_TRAP(attr15DestroyDeleting, "IDeckLinkProfileAttributes_v15_3_1::~IDeckLinkProfileAttributes_v15_3_1 (deleting destructor)")

static const struct cd_attributes_slots attributesSlots = {
    .QueryInterface = cd_face_query,
    .AddRef = cd_face_add_ref,
    .Release = cd_face_release,
    .GetFlag = attrGetFlag,
    .GetInt = getInt,
    .GetFloat = attrGetFloat,
    .GetString = attrGetString,
    .GetStringWithParam = attrGetStringWithParam,
    .destroyComplete = attrDestroyComplete,
    .destroyDeleting = attrDestroyDeleting,
};

// This revision has no GetStringWithParam, hence a table of its own. The working entries are
// shared with the other table, since getInt finds everything it needs through the face.
static const struct cd_attributes15_slots attributes15Slots = {
    .QueryInterface = cd_face_query,
    .AddRef = cd_face_add_ref,
    .Release = cd_face_release,
    .GetFlag = attr15GetFlag,
    .GetInt = getInt,
    .GetFloat = attr15GetFloat,
    .GetString = attr15GetString,
    .destroyComplete = attr15DestroyComplete,
    .destroyDeleting = attr15DestroyDeleting,
};

// ---------------------------------------------------------------------------
// IDeckLinkConfiguration, both revisions: only the video input connection is set
// ---------------------------------------------------------------------------

static HRESULT setInt(void* self, uint32_t id, int64_t value) {
  // Another setting is taken as a mistake of the caller and ends the run, whereas a bad value for
  // this one is answered with an error below.
  if (id != CD_CONFIG_VIDEO_INPUT_CONNECTION) {
    cd_fail("IDeckLinkConfiguration::SetInt of '%s' (0x%08X); only 'vicn' is set",
            cd_code(id).text, id);
  }
  struct cd_card* card = cd_card_of(self);
  // A card without capture refuses every connection, and a capturing card takes SDI or HDMI alone.
  // The refusal is recorded too, so a reader of the record can tell an attempt from no call.
  if (!card->capture || (value != CD_CONNECTION_SDI && value != CD_CONNECTION_HDMI)) {
    cd_record("set-int vicn %lld refused", (long long)value);
    return CD_E_INVALIDARG;
  }
  // The accepted value goes to the record and nowhere else: capture delivers the same signal for
  // either connection.
  cd_record("set-int vicn %lld", (long long)value);
  return CD_S_OK;
}

// Defines the traps both revisions need. `prefix` is pasted into the function names and `iface`
// into the messages: with config15, the SetFlag line defines config15SetFlag, which reports itself
// as IDeckLinkConfiguration_v15_3_1::SetFlag.
#define CONFIG_TRAPS(prefix, iface)                                              \
  CD_TRAP(prefix##SetFlag, iface "::SetFlag")                                    \
  CD_TRAP(prefix##GetFlag, iface "::GetFlag")                                    \
  CD_TRAP(prefix##GetInt, iface "::GetInt")                                      \
  CD_TRAP(prefix##SetFloat, iface "::SetFloat")                                  \
  CD_TRAP(prefix##GetFloat, iface "::GetFloat")                                  \
  CD_TRAP(prefix##SetString, iface "::SetString")                                \
  CD_TRAP(prefix##GetString, iface "::GetString")                                \
  CD_TRAP(prefix##WriteConfigurationToPreferences,                               \
          iface "::WriteConfigurationToPreferences")                             \
  CD_TRAP(prefix##DestroyComplete, iface "::~" iface " (complete-object destructor)") \
  CD_TRAP(prefix##DestroyDeleting, iface "::~" iface " (deleting destructor)")

// SetInt is missing from the trap list because setInt serves it in both tables. The WithParam
// calls are trapped once below, as the newer table alone has them.
CONFIG_TRAPS(config, "IDeckLinkConfiguration")
CONFIG_TRAPS(config15, "IDeckLinkConfiguration_v15_3_1")
CD_TRAP(configSetFlagWithParam, "IDeckLinkConfiguration::SetFlagWithParam")
CD_TRAP(configGetFlagWithParam, "IDeckLinkConfiguration::GetFlagWithParam")
CD_TRAP(configSetIntWithParam, "IDeckLinkConfiguration::SetIntWithParam")
CD_TRAP(configGetIntWithParam, "IDeckLinkConfiguration::GetIntWithParam")
CD_TRAP(configSetFloatWithParam, "IDeckLinkConfiguration::SetFloatWithParam")
CD_TRAP(configGetFloatWithParam, "IDeckLinkConfiguration::GetFloatWithParam")
CD_TRAP(configSetStringWithParam, "IDeckLinkConfiguration::SetStringWithParam")
CD_TRAP(configGetStringWithParam, "IDeckLinkConfiguration::GetStringWithParam")

static const struct cd_configuration_slots configurationSlots = {
    .QueryInterface = cd_face_query,
    .AddRef = cd_face_add_ref,
    .Release = cd_face_release,
    .SetFlag = configSetFlag,
    .GetFlag = configGetFlag,
    .SetInt = setInt,
    .GetInt = configGetInt,
    .SetFloat = configSetFloat,
    .GetFloat = configGetFloat,
    .SetString = configSetString,
    .GetString = configGetString,
    .SetFlagWithParam = configSetFlagWithParam,
    .GetFlagWithParam = configGetFlagWithParam,
    .SetIntWithParam = configSetIntWithParam,
    .GetIntWithParam = configGetIntWithParam,
    .SetFloatWithParam = configSetFloatWithParam,
    .GetFloatWithParam = configGetFloatWithParam,
    .SetStringWithParam = configSetStringWithParam,
    .GetStringWithParam = configGetStringWithParam,
    .WriteConfigurationToPreferences = configWriteConfigurationToPreferences,
    .destroyComplete = configDestroyComplete,
    .destroyDeleting = configDestroyDeleting,
};

// Without the WithParam entries this table is shorter than the newer one, so the two cannot stand
// in for each other even though their working calls are the same functions.
static const struct cd_configuration15_slots configuration15Slots = {
    .QueryInterface = cd_face_query,
    .AddRef = cd_face_add_ref,
    .Release = cd_face_release,
    .SetFlag = config15SetFlag,
    .GetFlag = config15GetFlag,
    .SetInt = setInt,
    .GetInt = config15GetInt,
    .SetFloat = config15SetFloat,
    .GetFloat = config15GetFloat,
    .SetString = config15SetString,
    .GetString = config15GetString,
    .WriteConfigurationToPreferences = config15WriteConfigurationToPreferences,
    .destroyComplete = config15DestroyComplete,
    .destroyDeleting = config15DestroyDeleting,
};

// ---------------------------------------------------------------------------
// The card
// ---------------------------------------------------------------------------

struct cd_card* cd_card_new(size_t index, int generation) {
  // Zeroed memory leaves `playout` and `capture` NULL for a direction the card lacks;
  // cd_face_query and cd_face_release both rely on that.
  struct cd_card* card = calloc(1, sizeof *card);
  if (!card) cd_fail("out of memory for a card");
  const bool current = generation == 16;
  // The index is not checked here; the caller must pass one that lies within the catalogue.
  card->desc = &cd_cards[index];
  card->index = index;
  card->generation = generation;
  // The clock settings are taken from the environment at this point and kept, so changing the
  // variables later affects cards made afterwards, not this one.
  card->clock = cd_card_clock_now();
  // This first reference is the caller's; the faces set up below hold none.
  atomic_init(&card->refs, 1);
  // The face's card pointer is a plain back pointer. Counting it would keep the card from ever
  // reaching zero references.
  card->deckLink = (struct cd_face){&deckLinkSlots, card};
  card->attributes =
      (struct cd_face){current ? (const void*)&attributesSlots : (const void*)&attributes15Slots, card};
  card->configuration = (struct cd_face){
      current ? (const void*)&configurationSlots : (const void*)&configuration15Slots, card};
  // The output and input faces are filled in on every card, even one that lacks the direction;
  // cd_face_query keeps them out of reach by testing `playout` and `capture`.
  card->output = (struct cd_face){current ? (const void*)&cd_output_slots16
                                          : (const void*)&cd_output_slots15,
                                  card};
  card->input = (struct cd_face){current ? (const void*)&cd_input_slots16
                                         : (const void*)&cd_input_slots15,
                                 card};
  // These come last because they are given the card, whose description, generation and clock are
  // set by now.
  if (card->desc->output) card->playout = cd_playout_new(card);
  if (card->desc->input) card->capture = cd_capture_new(card);
  return card;
}
