// How the driver refuses what it was not built for: a violated check or a call to a slot
// nobody should call prints one line on standard error and aborts the process, so a wrong
// slot or a wrong argument ends the run with a clear text instead of going on quietly.
//
// Promises: every message starts with "cdriver: " and ends with a newline; nothing here
// returns after a failure.
#pragma once

#include <stdbool.h>

// Prints "cdriver: <message>" and aborts.
_Noreturn void cd_fail(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "cdriver: unexpected call to <what>" and aborts.
_Noreturn void cd_unexpected(const char* what);

// An out-parameter must point somewhere real: not null and not a small number that
// was meant as some other argument. `what` names it ("IDeckLink::GetDisplayName name").
void cd_check_out(const void* pointer, const char* what);

// A function for a slot the caller is never expected to reach.
#define CD_TRAP(function, what)     \
  static void function(void* self) { \
    (void)self;                       \
    cd_unexpected(what);              \
  }
