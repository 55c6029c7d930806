/*
 * Answers refused interface queries and moves reference counts for the driver's objects, aborting
 * through cd_fail on a bad pointer, a failed allocation or a count below zero.
 */
#include "com.h"

#include <stdlib.h>
#include <string.h>

#include "fail.h"
#include "iid.h"
#include "record.h"

void cd_check_query_out(const char* object, void** out) {
  char what[128];
  strcpy(what, object);
  /* The bound leaves one byte for the terminator strncat adds. */
  strncat(what, "::QueryInterface out", sizeof what - strlen(what) - 1);
  cd_check_out(out, what);
}

HRESULT cd_no_interface(const char* object, cd_iid iid, void** out) {
  const enum cd_interface which = cd_iid_known(iid);
  if (which != CD_INTERFACE_COUNT) {
    cd_record("no-interface %s %s", object, cd_interface_name(which));
  } else {
    char text[37];
    cd_iid_text(iid, text);
    cd_record("no-interface %s %s", object, text);
  }
  *out = NULL;
  return CD_E_NOINTERFACE;
}

char* cd_text_copy(const char* text) {
  char* copy = strdup(text);
  if (!copy) cd_fail("out of memory for a text");
  return copy;
}

ULONG cd_add_ref(void* object) { return CD_SLOTS_OF(object, cd_unknown_slots)->AddRef(object); }

ULONG cd_release(void* object) { return CD_SLOTS_OF(object, cd_unknown_slots)->Release(object); }

ULONG cd_count_down(atomic_ulong* refs, const char* object) {
  const ULONG before = atomic_fetch_sub(refs, 1);
  /* A count of 1 returns 0, telling the caller to free; a count of 0 would wrap to a huge value,
     so it aborts instead. */
  if (before == 0) cd_fail("%s::Release called on an object nobody holds", object);
  return before - 1;
}
