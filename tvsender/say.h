// Status lines: each status object becomes one compact JSON line on standard output.
//
// Promises: the whole line (text and newline) is written under the stream's own lock and
// flushed at once, so lines from different threads never interleave and none stays
// buffered. An object the JSON writer refuses writes nothing. Callable from any thread.
#pragma once

#include <cstdio>

#include "tvsender/platform/json_writer.h"

namespace tvsender {

using StatusObject = platform::JsonObject;

void say(const StatusObject& object);
// The same, on any stdio stream (tests use a memory stream).
void sayTo(FILE* stream, const StatusObject& object);

}  // namespace tvsender
