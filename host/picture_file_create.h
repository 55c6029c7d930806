// Making the shared picture file on the host's side, as `framepipe pack --slots`, the
// benchmark and the tests do: an anonymous file of `slots` frames, sealed so that it can
// neither shrink nor grow and its seals cannot change. The bridge needs only the seal
// against shrinking (cardbridge/playout/picture_file_seals.h); the others keep the host's
// own mapping safe too.
//
// Promises: on success the descriptor is open, sized to pictureFileBytes(frameBytes,
// slots) (picture_file_format.h) and sealed before the call returns, so no other process
// ever sees it unsealed; it is close-on-exec unless `inherited` asks for it to reach
// children. A slot count the bridge would refuse (usableSlotCount), an empty frame or a
// size the system cannot hold make no file. On failure nothing stays open and `*error`
// says why, without a prefix for the caller's own words.
//
// Two sides: a sealed memfd (picture_file_create_linux.cpp), and a refusal
// (picture_file_create_macos.cpp): macOS has no file seals, so the bridge refuses every
// picture file there and making one would only start a bridge that says so.
#pragma once

#include <cstdint>
#include <string>

namespace host {

// What the macOS side says.
inline constexpr const char* kNoFileSeals =
    "this system has no file seals, which the bridge needs to trust a picture file";

enum class OnExec { kClose, kInherit };

// The descriptor of the new file, or -1 with the reason in `*error`.
int createPictureFile(uint64_t frameBytes, uint32_t slots, OnExec onExec, std::string* error);

}  // namespace host
