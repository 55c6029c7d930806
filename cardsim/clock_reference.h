// A named genlock reference, shared by every simulated card that follows it in this process
// or in another: its time zero on the host's monotonic clock lives in the file
// /dev/shm/cardsim-reference-<name>, one line with that time in decimal nanoseconds,
// written by the first card that names the reference and read by every later one.
//
// Promises: every caller in every process gets the same time zero for a name as long as the
// file stays (it outlives the processes, as house sync outlives the equipment on it; remove
// it to start the reference anew). The file appears whole or not at all (written aside,
// then linked into place), so two processes starting at once agree on one of their times.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardsim {

// The file of reference `name`.
std::string referencePath(const std::string& name);

// Reference `name`'s time zero: the file's, or `nowNs` when this call makes the file. None,
// with `error` set ("reference <name>: ..."), when the file can be neither read nor made.
std::optional<int64_t> referenceEpoch(const std::string& name, int64_t nowNs, std::string* error);

}  // namespace cardsim
