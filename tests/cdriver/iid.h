// The interface identifiers this driver knows, parsed once from their text form, and small
// helpers to compare an identifier with one of them and to write one out as text.
//
// Promises: cd_iid_of gives the 16 bytes in the order the text writes them (no byte
// swapping of the first groups); the table is ready before the first iterator exists.
#pragma once

#include <stdbool.h>

#include "abi.h"

enum cd_interface {
  CD_IUnknown,
  CD_IDeckLinkIterator,
  CD_IDeckLink,
  CD_IDeckLinkDisplayModeIterator,
  CD_IDeckLinkDisplayMode,
  CD_IDeckLinkOutput,
  CD_IDeckLinkOutput_v15_3_1,
  CD_IDeckLinkInput,
  CD_IDeckLinkInput_v15_3_1,
  CD_IDeckLinkVideoFrame,
  CD_IDeckLinkMutableVideoFrame,
  CD_IDeckLinkVideoInputFrame,
  CD_IDeckLinkVideoBuffer,
  CD_IDeckLinkVideoBuffer_v15_3_1,
  CD_IDeckLinkAudioInputPacket,
  CD_IDeckLinkVideoOutputCallback,
  CD_IDeckLinkAudioOutputCallback,
  CD_IDeckLinkInputCallback,
  CD_IDeckLinkProfileAttributes,
  CD_IDeckLinkProfileAttributes_v15_3_1,
  CD_IDeckLinkConfiguration,
  CD_IDeckLinkConfiguration_v15_3_1,
  CD_INTERFACE_COUNT
};

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX"; anything else is a failure.
cd_iid cd_iid_parse(const char* text);
// Writes the identifier in the same form, upper-case, into `out` (37 bytes with the zero).
void cd_iid_text(cd_iid id, char out[37]);

// Parses the known identifiers; call once before using cd_iid_is.
void cd_iid_init(void);
bool cd_iid_is(cd_iid id, enum cd_interface which);
// The interface's name, e.g. "IDeckLinkOutput_v15_3_1".
const char* cd_interface_name(enum cd_interface which);
// The known interface `id` names, or CD_INTERFACE_COUNT.
enum cd_interface cd_iid_known(cd_iid id);
