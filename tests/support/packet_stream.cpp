/*
 * Walks a byte string as packets, each a 24-byte header of six little-endian words (magic, type,
 * length, two words whose meaning depends on the type, reserved) and then the payload.
 * splitPackets checks the header, has checkPacket apply the rules of the type, and stops at the
 * first problem; countWholePackets looks only at magic, type and length. statusPacketBytes goes
 * the other way and builds such bytes.
 */
#include "tests/support/packet_stream.h"

namespace testsupport {
namespace {

// Starts from the highest byte, so 46 52 4D 42 ("FRMB") gives 0x424D5246. The caller makes sure
// four bytes are there; the cast keeps bytes from 0x80 up from being sign-extended.
uint32_t word(std::string_view bytes, size_t at) {
  uint32_t value = 0;
  for (int i = 3; i >= 0; --i) value = value << 8 | static_cast<uint8_t>(bytes[at + i]);
  return value;
}

void putWord(std::string& out, uint32_t value) {
  for (int i = 0; i < 4; ++i) out.push_back(static_cast<char>(value >> (8 * i) & 0xFF));
}

// Empty when `p` keeps the rules of its type, otherwise the reason, which splitPackets puts after
// the packet's position.
std::string checkPacket(const OutPacket& p) {
  switch (p.type) {
    case kVideoPacket:
      // Multiplied in 64 bits: in 32 bits, 65536x65536x4 would wrap to 0 and match an empty
      // payload.
      if (uint64_t{p.wordA} * p.wordB * 4 != p.length) {
        return "CaptureVideo of " + std::to_string(p.wordA) + "x" + std::to_string(p.wordB) +
               " carries " + std::to_string(p.length) + " bytes";
      }
      return {};
    case kAudioPacket:
      if (p.length % 4 != 0) return "CaptureAudio of " + std::to_string(p.length) + " bytes";
      if (p.wordA != 0 || p.wordB != 0) return "CaptureAudio with words set";
      return {};
    case kStatusPacket:
      if (p.wordA != 0 || p.wordB != 0) return "Status with words set";
      if (p.payload.size() < 2 || p.payload.front() != '{' || p.payload.back() != '}' ||
          p.payload.find('\n') != std::string::npos) {
        return "Status that is not one JSON object: " + p.payload;
      }
      return {};
    default:
      return "unknown type " + std::to_string(p.type);
  }
}

}  // namespace

size_t PacketStream::count(uint32_t type) const {
  size_t n = 0;
  for (const OutPacket& p : packets) n += p.type == type;
  return n;
}

std::vector<std::string> PacketStream::statuses() const {
  std::vector<std::string> texts;
  for (const OutPacket& p : packets) {
    if (p.type == kStatusPacket) texts.push_back(p.payload);
  }
  return texts;
}

std::string PacketStream::summary(size_t most) const {
  std::string text;
  for (size_t i = 0; i < packets.size() && i < most; ++i) {
    const OutPacket& p = packets[i];
    if (!text.empty()) text += ' ';
    if (p.type == kStatusPacket) text += "S" + p.payload;
    else if (p.type == kAudioPacket) text += "A" + std::to_string(p.length);
    else text += "V" + std::to_string(p.wordA) + "x" + std::to_string(p.wordB);
  }
  // Gives the total, not the number left out: 50 packets with `most` 40 end in "... (50 packets)".
  if (packets.size() > most) text += " ... (" + std::to_string(packets.size()) + " packets)";
  if (!problem.empty()) text += " [" + problem + "]";
  return text;
}

PacketStream splitPackets(std::string_view bytes) {
  PacketStream stream;
  size_t at = 0;
  while (at < bytes.size()) {
    const std::string where = "packet " + std::to_string(stream.packets.size() + 1) +
                              " at byte " + std::to_string(at) + ": ";
    if (bytes.size() - at < 24) {
      stream.problem = where + "header cut short";
      return stream;
    }
    if (word(bytes, at) != 0x424D5246u) {
      stream.problem = where + "no \"FRMB\" magic";
      return stream;
    }
    OutPacket p;
    p.type = word(bytes, at + 4);
    p.length = word(bytes, at + 8);
    p.wordA = word(bytes, at + 12);
    p.wordB = word(bytes, at + 16);
    if (word(bytes, at + 20) != 0) {
      stream.problem = where + "reserved word not 0";
      return stream;
    }
    // The header check above left at least 24 bytes, so this subtraction cannot wrap.
    if (bytes.size() - at - 24 < p.length) {
      stream.problem = where + "payload cut short";
      return stream;
    }
    p.payload.assign(bytes.substr(at + 24, p.length));
    if (std::string why = checkPacket(p); !why.empty()) {
      stream.problem = where + why;
      return stream;
    }
    at += 24 + p.length;
    stream.packets.push_back(std::move(p));
  }
  return stream;
}

size_t countWholePackets(std::string_view bytes, uint32_t type) {
  size_t count = 0;
  // A packet reaching past the end breaks the loop before `at` moves, so `at` stays within the
  // bytes and the subtraction cannot wrap.
  for (size_t at = 0; bytes.size() - at >= 24 && word(bytes, at) == 0x424D5246u;) {
    const uint64_t end = at + 24 + uint64_t{word(bytes, at + 8)};
    if (end > bytes.size()) break;
    count += word(bytes, at + 4) == type;
    at = static_cast<size_t>(end);
  }
  return count;
}

std::string statusPacketBytes(std::string_view text) {
  std::string bytes;
  // Header words in wire order; the text "{}" gives a length of 2 and 26 bytes in all.
  for (uint32_t w : {0x424D5246u, 5u, static_cast<uint32_t>(text.size()), 0u, 0u, 0u}) {
    putWord(bytes, w);
  }
  bytes.append(text);
  return bytes;
}

}  // namespace testsupport
