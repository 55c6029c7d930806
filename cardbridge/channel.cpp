#include "cardbridge/channel.h"

#include <unistd.h>

#include <string>

#include "wire/packet_format.h"
#include "wire/std_streams.h"

namespace cardbridge {

base::Mutex gOutMu;
base::Mutex gLineMu;

void printStatusTo(int fd, std::string_view text) {
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  base::MutexLock lock(gLineMu);
  wire::writeWhole(fd, line.data(), line.size());
}

void printStatus(std::string_view text) { printStatusTo(STDOUT_FILENO, text); }

void sendPacketTo(int fd, uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                  uint32_t wordB) {
  wire::OutHeader header;
  header.type = type;
  header.length = length;
  header.wordA = wordA;
  header.wordB = wordB;
  auto bytes = wire::encodeOutHeader(header);
  iovec pieces[2] = {{bytes.data(), bytes.size()},
                     {const_cast<void*>(data), length}};

  base::MutexLock lock(gOutMu);
  wire::writeWhole(fd, pieces, length != 0 ? 2 : 1);
}

void sendPacket(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                uint32_t wordB) {
  sendPacketTo(STDOUT_FILENO, type, data, length, wordA, wordB);
}

void sendStatus(std::string_view text) {
  sendPacket(wire::kStatus, text.data(), static_cast<uint32_t>(text.size()), 0, 0);
}

}  // namespace cardbridge
