// `pack --slots N -- COMMAND [ARGS...]`: the bridge started as a child and fed through a
// shared picture file. Pictures are read straight into the file's slots and named in
// PlaySlot packets; sound goes as PlayAudio packets as always; the bridge's status lines
// come back on framepipe's standard output, less the free lines, which hand slots back.
//
// Promises: the child gets the picture file inherited and "--picture-fd FD" after its own
// arguments; at the end its standard input is closed, all its lines are passed on and it
// is waited for, also when pack failed. The outcome is an exit status (README: exit
// statuses) and, when something went wrong on framepipe's side, one sentence for
// standard error. Given a mailbox, the bridge's clock lines are offered to it as they
// pass (for a pacer that follows the card's clock, clock_pacer.h).
#pragma once

#include <string>

#include "host/clock_source.h"
#include "framepipe/options.h"
#include "host/pacer.h"

namespace framepipe {

struct BridgeRunEnd {
  int exitStatus = 0;
  std::string message;  // empty, or what went wrong
};

// `statusOut` receives the bridge's lines; `clock`, when given, its clock lines too.
BridgeRunEnd packThroughBridge(const PackOptions& options, int videoFd, int audioFd,
                               int statusOut, host::Pacer& pacer, host::ClockMailbox* clock = nullptr);

}  // namespace framepipe
