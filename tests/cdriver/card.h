// A card object: one reference count shared by all the interfaces the card answers for
// (the card itself, its attributes, configuration, output and input), each of them a
// "face" whose first word is that interface's table, as one object with several bases.
//
// Promises: a query on any face answers for the whole card, in the interface revisions
// of the process's generation; the card is freed when its last reference goes, after its
// playout and capture threads have ended.
#pragma once

#include <stdatomic.h>
#include <stddef.h>

#include "abi.h"
#include "card_clock.h"
#include "catalogue.h"

struct cd_card;
struct cd_playout;
struct cd_capture;

struct cd_face {
  const void* slots;
  struct cd_card* card;
};

struct cd_card {
  struct cd_face deckLink;  // first: a card pointer is its IDeckLink
  struct cd_face attributes;
  struct cd_face configuration;
  struct cd_face output;
  struct cd_face input;
  atomic_ulong refs;
  const struct cd_card_desc* desc;
  size_t index;
  int generation;
  struct cd_card_clock clock;  // its video and sound run on it
  struct cd_playout* playout;  // NULL when the card cannot play out
  struct cd_capture* capture;  // NULL when the card cannot capture
};

// A new card with one reference for the caller, as the iterator hands it out.
struct cd_card* cd_card_new(size_t index, int generation);

static inline struct cd_card* cd_card_of(void* face) { return ((struct cd_face*)face)->card; }

// IUnknown of every face.
HRESULT cd_face_query(void* self, cd_iid iid, void** out);
ULONG cd_face_add_ref(void* self);
ULONG cd_face_release(void* self);
