// What the simulated hardware is: the display modes, the two cards, and which driver
// generation this process pretends to be.
//
// Promises: the tables never change; card 0 plays out and captures, card 1 only plays out
// and has a name with a double quote, a backslash and a tab; every card lists one mode
// that it cannot play as 8-bit BGRA. The generation is read from CDRIVER_GENERATION once
// per process: unset or "16" gives 16, "15" gives 15, anything else is a failure.
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

struct cd_mode {
  uint32_t code;
  const char* name;
  long width;
  long height;
  int64_t frameDuration;  // one frame lasts frameDuration / timeScale seconds
  int64_t timeScale;
  uint32_t fieldDominance;
  bool bgra;  // plays as 8-bit BGRA without conversion
};

struct cd_card_desc {
  const char* name;
  const char* model;
  int64_t videoIo;  // the 'vios' attribute: 1 capture, 2 playback
  bool output;
  bool input;
  const uint32_t* modes;  // codes, in the order the mode iterator yields them
  size_t modeCount;
};

extern const struct cd_card_desc cd_cards[];
extern const size_t cd_card_count;

// The mode with this code among all modes, or NULL.
const struct cd_mode* cd_mode_find(uint32_t code);
// The mode with this code among the card's modes, or NULL.
const struct cd_mode* cd_card_mode(const struct cd_card_desc* card, uint32_t code);

// The input signal the capture side switches to after its first frames.
#define CD_CAPTURE_SWITCH_AFTER 5
extern const uint32_t cd_capture_second_mode;

// 15 or 16.
int cd_generation(void);
