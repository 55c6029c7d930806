// The caster's positional launch arguments, `tvsender URL HOST_PID UNUSED ANCHOR_FILE`:
// stream address, owner process id, an unused third argument and the anchor file path.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvsender/platform/url.h"

namespace tvsender {

// An optional single leading sign, one or more ASCII digits and nothing else, within the
// signed 32-bit range; anything else gives nothing.
std::optional<int32_t> parseOwner(std::string_view text);

struct LaunchArgs {
  platform::Url url;
  std::optional<int32_t> owner;
  std::optional<std::string> anchor;
};

// `args` as the platform delivers them (entry 0 is the program). Nothing when the stream
// address is missing or the URL parser refuses it.
std::optional<LaunchArgs> parseLaunchArgs(const std::vector<std::string>& args);

}  // namespace tvsender
