// SIGTERM and SIGINT as the host's stop request in --run and --capture, as the end of
// standard input is: a Node or Electron host ends a child with kill(), which is SIGTERM,
// and the card must still be stopped and the stopped line written.
//
// Promises: installStopSignals, called on the main thread before any other thread starts,
// blocks both signals in that thread and in every thread started after it, and starts one
// thread that takes them. The first signal makes stopRequestFd() readable for good (the
// packet reader polls it beside standard input). A second signal while the stop waits on
// the card (stopWaitsOnCard(true)) calls `gone`, which writes the went-away text and ends
// the process with exit code 3, as the watchdog does; a second signal at any other time
// ends the process by the signal's own default action. When the pipe or the thread cannot
// be made, nothing is blocked, the signals keep their default action, and the answer is
// false.
#pragma once

#include <functional>

namespace cardbridge {

bool installStopSignals(std::function<void()> gone);

// Readable once a stop was asked for by signal; -1 when no signals are taken.
int stopRequestFd();

// Whether the stop sequence is now waiting on the card's own calls.
void stopWaitsOnCard(bool waiting);

}  // namespace cardbridge
