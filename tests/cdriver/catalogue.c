/*
 * Holds constant tables of simulated display modes and cards, and answers lookups over them. A
 * card lists its modes by code alone; cd_card_mode first checks that the card lists the code, then
 * gets the details from the shared table through cd_mode_find. The driver generation is the one
 * setting worked out at run time, on the first call of cd_generation.
 */
#include "catalogue.h"

#include <pthread.h>
#include <stdlib.h>
#include <string.h>

#include "abi.h"
#include "fail.h"

/* Frames per second are timeScale / frameDuration: 24000 / 1001 is about 23.98, and 25000 / 1000
   makes the interlaced mode 25 frames of two fields. */
static const struct cd_mode modes[] = {
    {CD_FOURCC('H', 'p', '3', '0'), "1080p30", 1920, 1080, 1000, 30000, CD_PROGRESSIVE, true},
    {CD_FOURCC('4', 'k', '6', '0'), "2160p60", 3840, 2160, 1000, 60000, CD_PROGRESSIVE, false},
    {CD_FOURCC('h', 'p', '5', '0'), "720p50", 1280, 720, 1000, 50000, CD_PROGRESSIVE, true},
    {CD_FOURCC('H', 'i', '5', '0'), "1080i50", 1920, 1080, 1000, 25000, CD_UPPER_FIELD_FIRST,
     true},
    {CD_FOURCC('2', '3', 'p', 's'), "1080p23.98", 1920, 1080, 1001, 24000, CD_PROGRESSIVE, true},
};

/* Each code needs a row in modes, or cd_card_mode returns NULL for a mode the card lists. */
static const uint32_t duplexModes[] = {
    CD_FOURCC('H', 'p', '3', '0'), CD_FOURCC('4', 'k', '6', '0'), CD_FOURCC('h', 'p', '5', '0'),
    CD_FOURCC('H', 'i', '5', '0'), CD_FOURCC('2', '3', 'p', 's'),
};

static const uint32_t outputOnlyModes[] = {
    CD_FOURCC('h', 'p', '5', '0'),
    CD_FOURCC('4', 'k', '6', '0'),
    CD_FOURCC('2', '3', 'p', 's'),
};

const struct cd_card_desc cd_cards[] = {
    {"C Driver Duplex", "C Driver Duplex Model", 3, true, true, duplexModes,
     sizeof duplexModes / sizeof duplexModes[0]},
    {"C \"Driver\" \\ Out\tOnly", "C Driver Output Model", 2, true, false, outputOnlyModes,
     sizeof outputOnlyModes / sizeof outputOnlyModes[0]},
};
const size_t cd_card_count = sizeof cd_cards / sizeof cd_cards[0];

const uint32_t cd_capture_second_mode = CD_FOURCC('h', 'p', '5', '0');

const struct cd_mode* cd_mode_find(uint32_t code) {
  for (size_t i = 0; i < sizeof modes / sizeof modes[0]; ++i) {
    if (modes[i].code == code) return &modes[i];
  }
  return NULL;
}

const struct cd_mode* cd_card_mode(const struct cd_card_desc* card, uint32_t code) {
  for (size_t i = 0; i < card->modeCount; ++i) {
    if (card->modes[i] == code) return cd_mode_find(code);
  }
  return NULL;
}

static pthread_once_t generationOnce = PTHREAD_ONCE_INIT;
static int generation = 16;

static void readGeneration(void) {
  const char* text = getenv("CDRIVER_GENERATION");
  if (!text || strcmp(text, "16") == 0) {
    generation = 16;
  } else if (strcmp(text, "15") == 0) {
    generation = 15;
  } else {
    cd_fail("CDRIVER_GENERATION is \"%s\"; 15 or 16 expected", text);
  }
}

int cd_generation(void) {
  /* Concurrent first callers wait here until readGeneration has finished, so the plain int needs
     no lock. */
  pthread_once(&generationOnce, readGeneration);
  return generation;
}
