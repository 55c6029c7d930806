// Rewrites of compact JSON text that both JSON writers share, so that status lines come
// out byte for byte the same whichever platform writer produced the pieces.
//
// Promises: pure, callable from any thread. Both take compact text as a JSON writer
// produces it (no blanks between tokens) and never look inside an escape sequence.
#pragma once

#include <optional>
#include <string>
#include <string_view>

namespace tvsender::platform {

// Writes every solidus that is not already escaped as "\/". A writer that escapes it
// already comes out unchanged; one that does not comes out as one that does.
std::string escapeSolidus(std::string_view json);

// Turns a flat array of alternating keys and values, ["k1",v1,"k2",v2], into the object
// {"k1":v1,"k2":v2} with the members in array order. The values must be scalars (strings,
// numbers, booleans, null). Nothing when the text is not such an array with an even number
// of elements whose keys are strings.
std::optional<std::string> objectFromPairArray(std::string_view json);

}  // namespace tvsender::platform
