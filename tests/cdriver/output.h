// A card's playout side: the IDeckLinkOutput tables of both revisions and the playout state
// behind them.
//
// Promises: the two tables differ only in slot 10 (the buffer revision it takes) and in the
// names their traps report. Freeing the state stops playback first and drops the callback
// references the card still holds.
#pragma once

#include "abi.h"

struct cd_card;
struct cd_playout;

extern const struct cd_output_slots cd_output_slots16;
extern const struct cd_output_slots cd_output_slots15;

struct cd_playout* cd_playout_new(struct cd_card* card);
void cd_playout_free(struct cd_playout* playout);
