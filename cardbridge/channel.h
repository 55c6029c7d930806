// What cardbridge writes on standard output: JSON status lines (--list, --run) or
// packets (--capture). A run uses only one of the two.
//
// Promises: a status line reaches the stream in one write and is flushed at once, so
// lines from two threads never mix. A packet is written whole under gOutMu, from its
// first header byte until the flush has returned, so packets from several threads never
// split each other. Write and flush failures are not reported; a writer blocked by a host
// that stops reading holds gOutMu until the write goes through. Any thread may call.
#pragma once

#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string_view>

// Keeps each packet on standard output whole. Taken only by the packet writers.
extern std::mutex gOutMu;

// Writes `text`, one newline, and flushes standard output.
void printStatus(std::string_view text);

// Writes one packet (OutHeader then `length` bytes from `data`, not read when `length` is
// 0) on standard output and flushes. The payload goes out from the caller's memory.
void sendPacket(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                uint32_t wordB);

// `text` as a Status packet: no newline, no terminating zero.
void sendStatus(std::string_view text);

// The same writers aimed at another stream, so tests can read back the exact bytes.
void printStatusTo(std::FILE* out, std::string_view text);
void sendPacketTo(std::FILE* out, uint32_t type, const void* data, uint32_t length,
                  uint32_t wordA, uint32_t wordB);
