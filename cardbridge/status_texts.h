// Every fixed text the bridge writes for the host: the usage line on standard error, and
// the status objects of the three modes (status lines in --list and --run, Status packets
// in --capture). Texts built from values are made where those values are known: the
// listing, the running line, dropped counts, the clock line, the picture-slot warnings and
// free lines, a newly detected signal's mode.
//
// Promises: these bytes never change; hosts compare them whole. The ellipsis in the
// "went away" text is U+2026 in UTF-8, so that text is 65 bytes.
#pragma once

#include <array>
#include <cstddef>
#include <string_view>

#include "wire/picture_file_format.h"

namespace cardbridge {

namespace status_texts_detail {

// `head`, the decimal digits of `N`, then `tail`, as characters made at compile time, for
// the texts that name a limit kept elsewhere.
template <uint64_t N, const std::string_view& head, const std::string_view& tail>
constexpr auto withNumber() {
  constexpr size_t digits = [] {
    size_t count = 1;
    for (uint64_t n = N; n >= 10; n /= 10) ++count;
    return count;
  }();
  std::array<char, head.size() + digits + tail.size()> text{};
  size_t at = 0;
  for (const char c : head) text[at++] = c;
  uint64_t n = N;
  for (size_t i = digits; i-- > 0; n /= 10) text[at + i] = static_cast<char>('0' + n % 10);
  at += digits;
  for (const char c : tail) text[at++] = c;
  return text;
}

inline constexpr std::string_view kTooManySlotsHead =
    "{\"state\":\"error\",\"error\":\"The picture file holds more than ";
inline constexpr std::string_view kTooManySlotsTail = " pictures.\"}";
inline constexpr auto kTooManySlots =
    withNumber<wire::kMaxPictureSlots, kTooManySlotsHead, kTooManySlotsTail>();

}  // namespace status_texts_detail

// Written to standard error, in one write, when no mode flag is given.
inline constexpr std::string_view kUsageLine =
    "usage: cardbridge --list | --run --device N --mode ID [--channels 2] | --capture "
    "--device N\n";

// --list without the card API.
inline constexpr const char* kNotInstalledStatus =
    "{\"ok\":false,\"error\":\"Blackmagic Desktop Video is not installed.\"}";
// --list when the card API is there but the system would not load it into this program
// (on macOS: a hardened host without the library-validation entitlement).
inline constexpr const char* kLoadRefusedStatus =
    "{\"ok\":false,\"error\":\"Blackmagic Desktop Video is installed, but the system "
    "would not load it.\"}";

// --run and --capture: the end of a clean run, and a card that stopped answering.
inline constexpr const char* kStoppedStatus = "{\"state\":\"stopped\"}";
inline constexpr std::string_view kWentAwayStatus =
    "{\"state\":\"error\",\"error\":\"The device went away. Reconnecting\xE2\x80\xA6\"}";

// --run: why playout could not start.
inline constexpr const char* kRunNotConnected =
    "{\"state\":\"error\",\"error\":\"That device is not connected.\"}";
inline constexpr const char* kRunCannotPlayOut =
    "{\"state\":\"error\",\"error\":\"This device cannot play out.\"}";
inline constexpr const char* kRunNoSuchFormat =
    "{\"state\":\"error\",\"error\":\"This device cannot play that format.\"}";
inline constexpr const char* kRunWouldNotOpen =
    "{\"state\":\"error\",\"error\":\"The device would not open. Is another app using it?\"}";
inline constexpr const char* kRunWouldNotStart =
    "{\"state\":\"error\",\"error\":\"The device would not start playing.\"}";

// --run --picture-fd: why the picture file was refused at start (exit code 4).
inline constexpr std::string_view kPictureFileNotSealable =
    "{\"state\":\"error\",\"error\":\"The picture file is not a sealed shared-memory file.\"}";
inline constexpr std::string_view kPictureFileCanShrink =
    "{\"state\":\"error\",\"error\":\"The picture file is not sealed against shrinking.\"}";
inline constexpr std::string_view kPictureFileTooSmall =
    "{\"state\":\"error\",\"error\":\"The picture file does not hold one picture.\"}";
// Names the most slots a file may hold (wire::kMaxPictureSlots).
inline constexpr std::string_view kPictureFileTooManySlots(
    status_texts_detail::kTooManySlots.data(), status_texts_detail::kTooManySlots.size());
inline constexpr std::string_view kPictureFileCannotMap =
    "{\"state\":\"error\",\"error\":\"The picture file cannot be mapped.\"}";
// macOS: every picture file, since no file there can be kept from shrinking.
inline constexpr std::string_view kPictureFileNoSeals =
    "{\"state\":\"error\",\"error\":\"Shared picture files need file seals, which this system "
    "does not have.\"}";

// --capture: why capture could not start, a missing sound input, and running.
inline constexpr const char* kCaptureNotConnected =
    "{\"state\":\"error\",\"error\":\"That device is not connected or cannot capture.\"}";
inline constexpr const char* kCaptureCannot =
    "{\"state\":\"error\",\"error\":\"That device cannot capture.\"}";
inline constexpr const char* kCaptureWouldNotOpen =
    "{\"state\":\"error\",\"error\":\"The input would not open. Is another app using it?\"}";
inline constexpr const char* kCaptureNoSound = "{\"warning\":\"no sound input\"}";
inline constexpr const char* kCaptureWouldNotStart =
    "{\"state\":\"error\",\"error\":\"The input would not start.\"}";
inline constexpr const char* kCaptureRunning = "{\"state\":\"running\"}";
// --capture: the input's signal lost, and found again in the mode it was opened in (a new
// mode is reported with its name and size, built where the mode is known).
inline constexpr const char* kCaptureNoSignal = "{\"state\":\"nosignal\"}";
inline constexpr const char* kCaptureSignal = "{\"state\":\"signal\"}";

}  // namespace cardbridge
