#include "fail.h"

#include <stdarg.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>

void cd_fail(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  vsnprintf(text, sizeof text, format, args);
  va_end(args);
  fprintf(stderr, "cdriver: %s\n", text);
  fflush(stderr);
  abort();
}

void cd_unexpected(const char* what) { cd_fail("unexpected call to %s", what); }

void cd_check_out(const void* pointer, const char* what) {
  // No object lives in the first 64 KiB of the address space; a value down there is a
  // flag or a count passed where the pointer belongs.
  if ((uintptr_t)pointer < 65536u) {
    cd_fail("%s: out-parameter is %p, not a place to write to", what, pointer);
  }
}
