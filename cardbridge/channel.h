// What cardbridge writes on standard output: JSON status lines (--list, --run) or
// packets (--capture). A run uses only one of the two.
//
// Promises: nothing is buffered: a status line or a packet is on its way to the host when
// the call returns. A status line is written whole under a lock of its own, so lines from
// two threads never mix. A packet is written whole under gOutMu, from its first header
// byte to its last payload byte, so packets from several threads never split each other.
// A host that hands over a non-blocking standard output, or reads slowly, gets every
// byte: a full pipe is waited on (std_streams.h), never taken as a failure. Write failures
// are not reported; a writer blocked by a host that stops reading holds its lock until the
// write goes through. Any thread may call.
//
// The end of a run is the last thing the host reads: the last line (or packet) is written
// under the same lock as every other and closes its channel, so whatever another thread
// writes later (a free-slot line, a dropped count, a capture packet) is dropped instead
// of following it. The exiting forms end the process while still holding the lock.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string_view>

#include "base/mutex.h"

namespace cardbridge {

// Keeps each packet on standard output whole. Taken only by the packet writers.
extern base::Mutex gOutMu;
// Keeps each status line whole (a line can need several writes when the host's pipe is
// full). Taken only by the line writers.
extern base::Mutex gLineMu;

// Writes `text` and one newline on standard output.
void printStatus(std::string_view text) EXCLUDES(gLineMu);

// Writes one packet (OutHeader then `length` bytes from `data`, not read when `length` is
// 0) on standard output. The payload goes out from the caller's memory.
void sendPacket(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                uint32_t wordB) EXCLUDES(gOutMu);

// `text` as a Status packet: no newline, no terminating zero.
void sendStatus(std::string_view text) EXCLUDES(gOutMu);

// The run's last line: written, then no other line is.
void printLastStatus(std::string_view text) EXCLUDES(gLineMu);
// The run's last line, then the process ends at once (no exit handlers) with `code`.
[[noreturn]] void printLastStatusAndExit(std::string_view text, int code) EXCLUDES(gLineMu);
// The run's last Status packet: written, then no other packet is.
void sendLastStatus(std::string_view text) EXCLUDES(gOutMu);
// The run's last Status packet, then the process ends at once with `code`.
[[noreturn]] void sendLastStatusAndExit(std::string_view text, int code) EXCLUDES(gOutMu);

// When bytes of a packet last went out (monotonic nanoseconds, mono_clock.h), 0 before the
// first. A packet goes out in steps of at most kPacketStepBytes, and each step that the
// host takes moves this on, so a host that reads slowly but steadily shows as progress
// while a callback waits in a long write.
int64_t packetProgressNs();
inline constexpr size_t kPacketStepBytes = 64 * 1024;

// The same writers aimed at another descriptor, so tests can read back the exact bytes.
void printStatusTo(int fd, std::string_view text) EXCLUDES(gLineMu);
void sendPacketTo(int fd, uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                  uint32_t wordB) EXCLUDES(gOutMu);
void printLastStatusTo(int fd, std::string_view text) EXCLUDES(gLineMu);
void sendLastStatusTo(int fd, std::string_view text) EXCLUDES(gOutMu);
// Opens both channels again after a last line or packet, for another run in the same
// process (tests).
void reopenStatusChannels() EXCLUDES(gLineMu, gOutMu);

}  // namespace cardbridge
