// The one exported entry and the card iterator it hands out.
#include <stdatomic.h>
#include <stdlib.h>

#include "abi.h"
#include "card.h"
#include "catalogue.h"
#include "com.h"
#include "fail.h"
#include "iid.h"
#include "record.h"

struct iterator {
  // Callers reach the methods through the object's first word, so the table pointer must stay the
  // first member.
  const struct cd_iterator_slots* slots;
  atomic_ulong refs;
  int generation;
  size_t next;
};

static HRESULT iteratorQuery(void* self, cd_iid iid, void** out) {
  cd_check_query_out("IDeckLinkIterator", out);
  if (!cd_iid_is(iid, CD_IUnknown) && !cd_iid_is(iid, CD_IDeckLinkIterator)) {
    return cd_no_interface("IDeckLinkIterator", iid, out);
  }
  // The pointer handed out carries its own reference, which the receiver drops with Release.
  cd_count_up(&((struct iterator*)self)->refs);
  *out = self;
  return CD_S_OK;
}

static ULONG iteratorAddRef(void* self) { return cd_count_up(&((struct iterator*)self)->refs); }

static ULONG iteratorRelease(void* self) {
  struct iterator* iterator = self;
  const ULONG left = cd_count_down(&iterator->refs, "IDeckLinkIterator");
  if (left == 0) {
    cd_record("iterator-freed");
    free(iterator);
  }
  return left;
}

static HRESULT iteratorNext(void* self, void** card) {
  cd_check_out(card, "IDeckLinkIterator::Next card");
  struct iterator* iterator = self;
  // With two cards, next goes 0, 1, 2; from then on each call yields NULL and S_FALSE without
  // moving it.
  if (iterator->next >= cd_card_count) {
    *card = NULL;
    return CD_S_FALSE;
  }
  *card = cd_card_new(iterator->next++, iterator->generation);
  return CD_S_OK;
}

// IDeckLinkIterator has no destructor entries.
static const struct cd_iterator_slots iteratorSlots = {
    .QueryInterface = iteratorQuery,
    .AddRef = iteratorAddRef,
    .Release = iteratorRelease,
    .Next = iteratorNext,
};

__attribute__((visibility("default"))) void* CreateDeckLinkIteratorInstance_0004(void);

void* CreateDeckLinkIteratorInstance_0004(void) {
  // Runs before this call makes an object that could be asked to compare an identifier.
  cd_iid_init();
  struct iterator* iterator = malloc(sizeof *iterator);
  if (!iterator) cd_fail("out of memory for an iterator");
  iterator->slots = &iteratorSlots;
  // The count starts at 1 for the caller, whose final Release frees the iterator.
  atomic_init(&iterator->refs, 1);
  // Read once here, so all cards from this iterator share one generation.
  iterator->generation = cd_generation();
  iterator->next = 0;
  cd_record("iterator generation=%d", iterator->generation);
  return iterator;
}
