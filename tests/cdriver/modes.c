/*
 * Hands a card's display modes to the bridge as reference-counted objects. An iterator walks the
 * card's list and makes a new mode object at each step, and the mode object answers questions from
 * the catalogue entry it points to. Neither object owns catalogue data, so the entries must
 * outlive them, while a mode object does not depend on the iterator it came from. Both are plain C
 * structs that begin with a pointer to a function table, the layout a C++ caller expects of an
 * object with virtual methods.
 */
#include "modes.h"

#include <stdatomic.h>
#include <stdlib.h>

#include "abi.h"
#include "com.h"
#include "fail.h"
#include "iid.h"

struct displayMode {
  // Must stay the first field: the caller finds the function table through the first pointer of
  // the object.
  const struct cd_display_mode_slots* slots;
  atomic_ulong refs;
  // Borrowed from the catalogue; modeRelease frees only the object around it.
  const struct cd_mode* mode;
};

struct modeIterator {
  const struct cd_mode_iterator_slots* slots;
  atomic_ulong refs;
  const struct cd_card_desc* card;
  // Index into the card's mode list of the mode the next call hands out. It is not atomic, unlike
  // the count, so one iterator is for one thread at a time.
  size_t next;
};

// ---------------------------------------------------------------------------
// IDeckLinkDisplayMode
// ---------------------------------------------------------------------------

static HRESULT modeQuery(void* self, cd_iid iid, void** out) {
  cd_check_query_out("IDeckLinkDisplayMode", out);
  // Only the base interface and the object's own are answered, both with the same pointer, so
  // comparing objects by their IUnknown pointer works.
  if (!cd_iid_is(iid, CD_IUnknown) && !cd_iid_is(iid, CD_IDeckLinkDisplayMode)) {
    return cd_no_interface("IDeckLinkDisplayMode", iid, out);
  }
  // The pointer handed out carries its own reference, which the caller has to release.
  cd_count_up(&((struct displayMode*)self)->refs);
  *out = self;
  return CD_S_OK;
}

static ULONG modeAddRef(void* self) { return cd_count_up(&((struct displayMode*)self)->refs); }

static ULONG modeRelease(void* self) {
  struct displayMode* mode = self;
  const ULONG left = cd_count_down(&mode->refs, "IDeckLinkDisplayMode");
  // The count is returned from `left`, since the object may be gone by then.
  if (left == 0) free(mode);
  return left;
}

static const struct cd_mode* modeOf(void* self) { return ((struct displayMode*)self)->mode; }

static HRESULT getName(void* self, const char** name) {
  cd_check_out(name, "IDeckLinkDisplayMode::GetName name");
  *name = cd_text_copy(modeOf(self)->name);
  return CD_S_OK;
}

static uint32_t getDisplayMode(void* self) { return modeOf(self)->code; }
static long getWidth(void* self) { return modeOf(self)->width; }
static long getHeight(void* self) { return modeOf(self)->height; }

static HRESULT getFrameRate(void* self, int64_t* frameDuration, int64_t* timeScale) {
  cd_check_out(frameDuration, "IDeckLinkDisplayMode::GetFrameRate frameDuration");
  cd_check_out(timeScale, "IDeckLinkDisplayMode::GetFrameRate timeScale");
  *frameDuration = modeOf(self)->frameDuration;
  *timeScale = modeOf(self)->timeScale;
  return CD_S_OK;
}

static uint32_t getFieldDominance(void* self) { return modeOf(self)->fieldDominance; }

// These slots keep the table's layout complete. Objects go away through Release, so the destructor
// slots are not a way to free them.
CD_TRAP(modeGetFlags, "IDeckLinkDisplayMode::GetFlags")
CD_TRAP(modeDestroyComplete, "IDeckLinkDisplayMode::~IDeckLinkDisplayMode (complete-object destructor)")
CD_TRAP(modeDestroyDeleting, "IDeckLinkDisplayMode::~IDeckLinkDisplayMode (deleting destructor)")

static const struct cd_display_mode_slots displayModeSlots = {
    .QueryInterface = modeQuery,
    .AddRef = modeAddRef,
    .Release = modeRelease,
    .GetName = getName,
    .GetDisplayMode = getDisplayMode,
    .GetWidth = getWidth,
    .GetHeight = getHeight,
    .GetFrameRate = getFrameRate,
    .GetFieldDominance = getFieldDominance,
    .GetFlags = modeGetFlags,
    .destroyComplete = modeDestroyComplete,
    .destroyDeleting = modeDestroyDeleting,
};

void* cd_display_mode_new(const struct cd_mode* mode) {
  struct displayMode* object = malloc(sizeof *object);
  if (!object) cd_fail("out of memory for a display mode");
  object->slots = &displayModeSlots;
  atomic_init(&object->refs, 1);
  object->mode = mode;
  return object;
}

// ---------------------------------------------------------------------------
// IDeckLinkDisplayModeIterator
// ---------------------------------------------------------------------------

static HRESULT iteratorQuery(void* self, cd_iid iid, void** out) {
  cd_check_query_out("IDeckLinkDisplayModeIterator", out);
  if (!cd_iid_is(iid, CD_IUnknown) && !cd_iid_is(iid, CD_IDeckLinkDisplayModeIterator)) {
    return cd_no_interface("IDeckLinkDisplayModeIterator", iid, out);
  }
  cd_count_up(&((struct modeIterator*)self)->refs);
  *out = self;
  return CD_S_OK;
}

static ULONG iteratorAddRef(void* self) {
  return cd_count_up(&((struct modeIterator*)self)->refs);
}

static ULONG iteratorRelease(void* self) {
  struct modeIterator* iterator = self;
  const ULONG left = cd_count_down(&iterator->refs, "IDeckLinkDisplayModeIterator");
  // Mode objects already handed out stay valid, because they hold no pointer to the iterator.
  if (left == 0) free(iterator);
  return left;
}

static HRESULT iteratorNext(void* self, void** mode) {
  cd_check_out(mode, "IDeckLinkDisplayModeIterator::Next mode");
  struct modeIterator* iterator = self;
  // With three modes, calls one to three move `next` from 0 to 3 and return a mode each. The
  // fourth and later ones give NULL and CD_S_FALSE, and `next` stays at 3. A card without modes
  // ends at the first call.
  if (iterator->next >= iterator->card->modeCount) {
    *mode = NULL;
    return CD_S_FALSE;
  }
  *mode = cd_display_mode_new(cd_mode_find(iterator->card->modes[iterator->next++]));
  return CD_S_OK;
}

CD_TRAP(iteratorDestroyComplete, "IDeckLinkDisplayModeIterator::~IDeckLinkDisplayModeIterator (complete-object destructor)")
CD_TRAP(iteratorDestroyDeleting, "IDeckLinkDisplayModeIterator::~IDeckLinkDisplayModeIterator (deleting destructor)")

static const struct cd_mode_iterator_slots modeIteratorSlots = {
    .QueryInterface = iteratorQuery,
    .AddRef = iteratorAddRef,
    .Release = iteratorRelease,
    .Next = iteratorNext,
    .destroyComplete = iteratorDestroyComplete,
    .destroyDeleting = iteratorDestroyDeleting,
};

void* cd_mode_iterator_new(const struct cd_card_desc* card) {
  struct modeIterator* iterator = malloc(sizeof *iterator);
  if (!iterator) cd_fail("out of memory for a mode iterator");
  iterator->slots = &modeIteratorSlots;
  atomic_init(&iterator->refs, 1);
  // Kept without a copy or a reference, so the description has to live as long as the iterator.
  iterator->card = card;
  iterator->next = 0;
  return iterator;
}
