// Small pieces every object of the driver shares: answering an interface query, handing out
// texts, and taking or dropping a reference on an object through its own table (the
// bridge's callback objects and buffers included).
//
// Promises: a refused query records "no-interface <object> <interface or identifier>",
// sets the out-parameter to NULL and returns E_NOINTERFACE; texts are malloc'ed copies the
// caller frees with free().
#pragma once

#include <stdatomic.h>

#include "abi.h"

// Checks the out-parameter of a query made of `object` (a name for messages).
void cd_check_query_out(const char* object, void** out);
// The refusal of a query for an identifier `object` does not answer.
HRESULT cd_no_interface(const char* object, cd_iid iid, void** out);

// A malloc'ed copy of `text` for the caller to free().
char* cd_text_copy(const char* text);

// AddRef and Release of any object, through slots 1 and 2 of its table.
ULONG cd_add_ref(void* object);
ULONG cd_release(void* object);

// One step of an object's own reference count; the result is the new count.
static inline ULONG cd_count_up(atomic_ulong* refs) { return atomic_fetch_add(refs, 1) + 1; }
ULONG cd_count_down(atomic_ulong* refs, const char* object);
