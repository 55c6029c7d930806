#include "host/frame_rate.h"

#include <cstdint>

#include "host/whole_number.h"

namespace host {

namespace {

std::optional<uint64_t> parseTerm(std::string_view text) { return parseWhole(text, 1, kMaxRateTerm); }

}  // namespace

std::optional<FrameRate> parseFrameRate(std::string_view text) {
  const size_t slash = text.find('/');
  const auto num = parseTerm(text.substr(0, slash));
  if (!num) return std::nullopt;
  if (slash == std::string_view::npos) return FrameRate{*num, 1};
  const auto den = parseTerm(text.substr(slash + 1));
  if (!den) return std::nullopt;
  return FrameRate{*num, *den};
}

uint64_t pictureDueNs(FrameRate rate, uint64_t index) {
  // index x den x 1e9 / num, without overflow for any index a stream can reach.
  const unsigned __int128 ns =
      static_cast<unsigned __int128>(index) * rate.den * 1000000000u / rate.num;
  // Beyond 584 years: never in practice, but never wrapped to an earlier moment either.
  return ns > UINT64_MAX ? UINT64_MAX : static_cast<uint64_t>(ns);
}

}  // namespace host
