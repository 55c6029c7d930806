// The one way tests build input packets (host to bridge, wire/packet_format.h) as the
// bytes they send. Every header goes through wire::encodeInHeader, so a test's bytes are
// the format's own.
//
// Promises: inPacket gives a well-formed packet (magic right, length the payload's,
// reserved 0); the variant taking a wire::InHeader keeps its magic, type and reserved as
// given and only sets the length. inHeader writes every field as given, right or wrong, so
// a test can announce a length the payload does not have, or cut the header short with
// substr.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "wire/packet_format.h"
#include "wire/slot_format.h"

namespace testsupport {

// The 16 header bytes with every field as given.
std::string inHeader(const wire::InHeader& header);

// A header of `type` announcing `length` bytes, magic right and reserved 0.
std::string inHeader(uint32_t type, uint32_t length);

// A packet of `type` carrying `payload`.
std::string inPacket(uint32_t type, std::string_view payload);

// A packet carrying `payload` under `fields`' magic, type and reserved word.
std::string inPacket(wire::InHeader fields, std::string_view payload);

// A play-slot packet naming `slot` of the shared picture file.
std::string playSlotPacket(uint32_t slot);

}  // namespace testsupport
