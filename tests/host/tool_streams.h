// Test helpers for the host side: capture packets as strings, a temporary folder, files read
// back whole, and a reader for the play packets that pack writes.
#pragma once

#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "wire/packet_format.h"
#include "cardbridge/packet_reader.h"
#include "tests/support/byte_pattern.h"
#include "tests/support/temp_dir.h"

namespace host {

namespace toolstreams {

inline std::string outHeader(uint32_t type, uint32_t length, uint32_t wordA = 0,
                             uint32_t wordB = 0, uint32_t magic = wire::kPacketMagic) {
  const auto bytes = wire::encodeOutHeader(wire::OutHeader{magic, type, length, wordA, wordB, 0});
  return std::string(reinterpret_cast<const char*>(bytes.data()), bytes.size());
}

inline std::string outPacket(uint32_t type, const std::string& payload, uint32_t wordA = 0,
                             uint32_t wordB = 0) {
  return outHeader(type, static_cast<uint32_t>(payload.size()), wordA, wordB) + payload;
}


inline std::string picture(uint32_t w, uint32_t h, uint32_t seed) {
  return outPacket(wire::kCaptureVideo, testsupport::bytePattern(size_t{w} * h * 4, seed), w, h);
}

// A play packet as pack wrote it.
struct PlayPacket {
  uint32_t type = 0;
  std::string payload;
};

// Every packet of a play stream in memory, read with the bridge's own reader. `whole`
// is false when bytes were left over that do not make a packet.
inline std::vector<PlayPacket> playPackets(const std::string& stream, bool* whole = nullptr) {
  FILE* tmp = std::tmpfile();
  std::fwrite(stream.data(), 1, stream.size(), tmp);
  std::fflush(tmp);
  ::lseek(fileno(tmp), 0, SEEK_SET);
  cardbridge::PacketReader reader(fileno(tmp));
  std::vector<PlayPacket> packets;
  uint64_t used = 0;
  cardbridge::PayloadBytes payload;
  while (auto header = reader.readHeader()) {
    if (reader.readWhole(payload) != cardbridge::PayloadRead::Whole) break;
    packets.push_back({header->type, std::string(payload.begin(), payload.end())});
    used += wire::kInHeaderBytes + header->length;
  }
  std::fclose(tmp);
  if (whole) *whole = used == stream.size();
  return packets;
}

}  // namespace toolstreams

}  // namespace host
