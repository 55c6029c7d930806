#include "cardbridge/channel.h"

#include <string>

#include "cardbridge/packet_format.h"

std::mutex gOutMu;

void printStatusTo(std::FILE* out, std::string_view text) {
  // One buffer, one write: stdio locks the stream for the call, so another thread's
  // line can come before or after this one but never inside it.
  std::string line;
  line.reserve(text.size() + 1);
  line.append(text);
  line.push_back('\n');
  std::fwrite(line.data(), 1, line.size(), out);
  std::fflush(out);
}

void printStatus(std::string_view text) { printStatusTo(stdout, text); }

void sendPacketTo(std::FILE* out, uint32_t type, const void* data, uint32_t length,
                  uint32_t wordA, uint32_t wordB) {
  OutHeader header;
  header.type = type;
  header.length = length;
  header.wordA = wordA;
  header.wordB = wordB;
  const auto bytes = encodeOutHeader(header);

  std::lock_guard<std::mutex> lock(gOutMu);
  std::fwrite(bytes.data(), 1, bytes.size(), out);
  if (length != 0) std::fwrite(data, 1, length, out);
  std::fflush(out);
}

void sendPacket(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                uint32_t wordB) {
  sendPacketTo(stdout, type, data, length, wordA, wordB);
}

void sendStatus(std::string_view text) {
  sendPacket(kStatus, text.data(), static_cast<uint32_t>(text.size()), 0, 0);
}
