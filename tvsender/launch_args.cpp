#include "tvsender/launch_args.h"

#include <limits>

namespace tvsender {

std::optional<int32_t> parseOwner(std::string_view text) {
  bool negative = false;
  if (!text.empty() && (text.front() == '+' || text.front() == '-')) {
    negative = text.front() == '-';
    text.remove_prefix(1);
  }
  if (text.empty()) return std::nullopt;
  // Accumulate the magnitude in 64 bits; stop as soon as it leaves the 32-bit range so
  // that a long run of digits cannot overflow.
  constexpr int64_t kLimit = int64_t{std::numeric_limits<int32_t>::max()} + 1;
  int64_t magnitude = 0;
  for (char c : text) {
    if (c < '0' || c > '9') return std::nullopt;
    magnitude = magnitude * 10 + (c - '0');
    if (magnitude > kLimit) return std::nullopt;
  }
  int64_t value = negative ? -magnitude : magnitude;
  if (value > std::numeric_limits<int32_t>::max()) return std::nullopt;
  return static_cast<int32_t>(value);
}

std::optional<LaunchArgs> parseLaunchArgs(const std::vector<std::string>& args) {
  if (args.size() < 2) return std::nullopt;
  std::optional<platform::Url> url = platform::parseUrl(args[1]);
  if (!url) return std::nullopt;
  LaunchArgs parsed{*url, std::nullopt, std::nullopt};
  if (args.size() >= 3) parsed.owner = parseOwner(args[2]);
  // args[3] is accepted only so that a host can reach the anchor; it is never examined.
  if (args.size() >= 5) parsed.anchor = args[4];
  return parsed;
}

}  // namespace tvsender
