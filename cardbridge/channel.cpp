#include "cardbridge/channel.h"

#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <string>

#include "cardbridge/mono_clock.h"
#include "wire/packet_format.h"
#include "base/std_streams.h"

namespace cardbridge {

base::Mutex gOutMu;
base::Mutex gLineMu;

namespace {

bool gLinesClosed GUARDED_BY(gLineMu) = false;    // the last line is out
bool gPacketsClosed GUARDED_BY(gOutMu) = false;  // the last packet is out
std::atomic<int64_t> gPacketProgressNs{0};

std::string lineOf(std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  return line;
}

// Writes one packet; the caller holds gOutMu.
void writePacket(int fd, uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                 uint32_t wordB) REQUIRES(gOutMu) {
  wire::OutHeader header;
  header.type = type;
  header.length = length;
  header.wordA = wordA;
  header.wordB = wordB;
  auto bytes = wire::encodeOutHeader(header);
  // The header goes with the first step of the payload; the steps keep a slow host's
  // progress visible (packetProgressNs) while a picture of several megabytes goes out.
  const auto* payload = static_cast<const uint8_t*>(data);
  size_t sent = std::min<size_t>(length, kPacketStepBytes);
  iovec pieces[2] = {{bytes.data(), bytes.size()}, {const_cast<uint8_t*>(payload), sent}};
  if (!base::writeWhole(fd, pieces, sent != 0 ? 2 : 1)) return;
  gPacketProgressNs.store(monoNs());
  while (sent < length) {
    const size_t step = std::min<size_t>(length - sent, kPacketStepBytes);
    if (!base::writeWhole(fd, payload + sent, step)) return;
    sent += step;
    gPacketProgressNs.store(monoNs());
  }
}

void writeStatusPacket(int fd, std::string_view text) REQUIRES(gOutMu) {
  writePacket(fd, wire::kStatus, text.data(), static_cast<uint32_t>(text.size()), 0, 0);
}

// Writes one line unless the last one is out; `last` makes this one the last.
void writeLine(int fd, std::string_view text, bool last) EXCLUDES(gLineMu) {
  const std::string line = lineOf(text);
  base::MutexLock lock(gLineMu);
  if (gLinesClosed) return;
  base::writeWhole(fd, line.data(), line.size());
  gLinesClosed = last;
}

}  // namespace

void printStatusTo(int fd, std::string_view text) { writeLine(fd, text, false); }

void printStatus(std::string_view text) { printStatusTo(STDOUT_FILENO, text); }

void printLastStatusTo(int fd, std::string_view text) { writeLine(fd, text, true); }

void printLastStatus(std::string_view text) { printLastStatusTo(STDOUT_FILENO, text); }

void printLastStatusAndExit(std::string_view text, int code) {
  const std::string line = lineOf(text);
  gLineMu.lock();
  // A last line already out (the stop sequence's) is the host's answer; the exit code
  // still tells what happened after it.
  if (!gLinesClosed) base::writeWhole(STDOUT_FILENO, line.data(), line.size());
  gLinesClosed = true;
  ::_exit(code);
}

void sendPacketTo(int fd, uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                  uint32_t wordB) {
  base::MutexLock lock(gOutMu);
  if (gPacketsClosed) return;
  writePacket(fd, type, data, length, wordA, wordB);
}

void sendPacket(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                uint32_t wordB) {
  sendPacketTo(STDOUT_FILENO, type, data, length, wordA, wordB);
}

void sendStatus(std::string_view text) {
  sendPacket(wire::kStatus, text.data(), static_cast<uint32_t>(text.size()), 0, 0);
}

void sendLastStatusTo(int fd, std::string_view text) {
  base::MutexLock lock(gOutMu);
  if (gPacketsClosed) return;
  writeStatusPacket(fd, text);
  gPacketsClosed = true;
}

void sendLastStatus(std::string_view text) { sendLastStatusTo(STDOUT_FILENO, text); }

void sendLastStatusAndExit(std::string_view text, int code) {
  gOutMu.lock();
  if (!gPacketsClosed) writeStatusPacket(STDOUT_FILENO, text);
  gPacketsClosed = true;
  ::_exit(code);
}

int64_t packetProgressNs() { return gPacketProgressNs.load(); }

void reopenStatusChannels() {
  {
    base::MutexLock lock(gLineMu);
    gLinesClosed = false;
  }
  base::MutexLock lock(gOutMu);
  gPacketsClosed = false;
}

}  // namespace cardbridge
