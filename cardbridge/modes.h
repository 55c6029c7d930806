// The three modes the entry can run, one per process. Each returns the exit code of the
// process (exit_codes.h) and is called at most once, on the main thread.
#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace cardbridge {

// --list: the card document on standard output (listing.cpp).
int doList();
// --run: plays the host's packets out on card `device` in display mode `modeId`
// (playout/playout.cpp). `channels` 0 means no sound. `pictureFd` names the host's shared
// picture file, if it gave one. `sync` keeps the sound in step with the pictures.
int doRun(int32_t device, const std::string& modeId, uint32_t channels,
          std::optional<int> pictureFd = std::nullopt, bool sync = false);
// --capture: card `device`'s input as packets on standard output (capture/capture.cpp).
// `connection` "sdi" or "hdmi" selects the input connection; anything else keeps it.
int doCapture(int32_t device, const std::string& connection);

}  // namespace cardbridge
