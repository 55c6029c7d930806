// Window placement over the host's anchor rectangle.
//
// The anchor file holds four comma-separated numbers: left, top, width and height of a
// rectangle in global points measured downward from the first screen's top-left corner.
// These helpers are pure (apart from reading the file) so that every rule can be tested
// without a window; Controller::place strings them together.
#pragma once

#include <array>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "tvsender/platform/window.h"

namespace tvsender {

using Anchor = std::array<double, 4>;  // left, top, width, height

// Reads the whole file as bytes. Nothing when it cannot be opened, is not a regular file
// or is larger than any anchor file could sensibly be (reading stays bounded and never
// blocks on a pipe or a device).
std::optional<std::string> readAnchorFile(const std::string& path);

// Nothing unless `text` is valid UTF-8 holding exactly four numbers: split at commas,
// empty pieces dropped, each piece trimmed of Unicode white space and line breaks and
// parsed as strtod does in the C locale with the whole rest consumed; pieces that do not
// parse are skipped.
std::optional<Anchor> parseAnchorText(std::string_view text);

// The 36-point-wide window frame centred on the rectangle, with the rectangle's height and
// its bottom edge, in the platform's upward coordinates measured from the first of
// `screens`; cut to the top and bottom of the screen it overlaps most, so that the window
// never reaches beyond that screen's height. Nothing (the caller centres the window) when
// there is no screen, when the rectangle is not one (a negative width, a height that is
// not above zero), when the frame would not be made of finite numbers (an "inf" or "nan"
// in the file, or an overflow), or when it overlaps no screen.
std::optional<platform::Rect> anchorFrame(const Anchor& anchor, const std::vector<platform::Rect>& screens);

}  // namespace tvsender
