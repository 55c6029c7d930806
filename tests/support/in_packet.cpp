// Input packets for tests, through the format's own encoder (in_packet.h).
#include "tests/support/in_packet.h"

namespace testsupport {

std::string inHeader(const wire::InHeader& header) {
  const auto bytes = wire::encodeInHeader(header);
  // Copied by range, not as a C string, so zero bytes in the header survive.
  return std::string(bytes.begin(), bytes.end());
}

std::string inHeader(uint32_t type, uint32_t length) {
  return inHeader(wire::InHeader{wire::kPacketMagic, type, length, 0});
}

std::string inPacket(uint32_t type, std::string_view payload) {
  // The length 0 lasts only until the overload below sets it from the payload.
  return inPacket(wire::InHeader{wire::kPacketMagic, type, 0, 0}, payload);
}

std::string inPacket(wire::InHeader fields, std::string_view payload) {
  // `fields` is this function's own copy, so the caller's header keeps its length.
  fields.length = static_cast<uint32_t>(payload.size());
  std::string bytes = inHeader(fields);
  bytes.append(payload);
  return bytes;
}

std::string playSlotPacket(uint32_t slot) {
  const auto payload = wire::encodePlaySlot(slot);
  // The view borrows `payload`, which lives until inPacket has copied it into the result.
  return inPacket(wire::kPlaySlot,
                  std::string_view(reinterpret_cast<const char*>(payload.data()), payload.size()));
}

}  // namespace testsupport
