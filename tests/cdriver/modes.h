// Display modes as objects: the iterator over a card's modes and the display mode itself.
//
// Promises: each object starts with one reference for the caller and is freed when the
// last goes; names are malloc'ed copies the caller frees with free().
#pragma once

#include "catalogue.h"

// A new IDeckLinkDisplayModeIterator over the card's modes.
void* cd_mode_iterator_new(const struct cd_card_desc* card);
// A new IDeckLinkDisplayMode for `mode`.
void* cd_display_mode_new(const struct cd_mode* mode);
