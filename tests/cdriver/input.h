// A card's capture side: the IDeckLinkInput tables of both revisions and the capture state
// behind them.
//
// Promises: the two tables differ only in the names their traps report. Freeing the state
// stops the streams first and drops the callback reference the card still holds.
#pragma once

#include "abi.h"

struct cd_card;
struct cd_capture;

extern const struct cd_input_slots cd_input_slots16;
extern const struct cd_input_slots cd_input_slots15;

struct cd_capture* cd_capture_new(struct cd_card* card);
void cd_capture_free(struct cd_capture* capture);
