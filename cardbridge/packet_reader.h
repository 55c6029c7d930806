// Reading the host's packet stream (standard input in --run), with a bound on memory
// that the caller sets packet by packet.
//
// The caller looks at each header (type and length) and answers with a PayloadPlan:
//   - whole: hold the payload, in a buffer the caller may hand in for reuse;
//   - tail:  hold only the newest whole units (for sound: 2-byte samples counted from
//            the start of the payload), at most `maxUnits` of them;
//   - drop:  read it through and keep nothing.
// Whatever is not held is read in pieces of kPieceBytes and thrown away, so the reader
// never holds more than the plan allows plus one piece, and the stream stays in step: the
// next read always starts at the next header.
//
// End of stream (no packet) is the answer to end of file, a read error, a short header,
// a wrong magic or a short payload; a partial packet is never delivered. After end of
// stream the caller reads no further. One thread reads; this is the only code in the
// program that reads standard input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <functional>
#include <optional>
#include <vector>

#include "cardbridge/payload_bytes.h"
#include "wire/packet_format.h"

namespace cardbridge {

// Size of the pieces in which payloads that are not held are read through.
inline constexpr size_t kPieceBytes = size_t{1} << 20;

// Reads exactly `n` bytes from `fd` into `buffer`. False as soon as a read reports end of
// file or an error. An interrupted read is repeated, and a non-blocking descriptor with
// nothing waiting is waited on: only the end of the stream ends it.
bool readExact(int fd, void* buffer, size_t n);

// Reads and discards everything on `fd` until end of file or an error, waiting on a
// non-blocking descriptor like readExact. --capture waits for its stop request this way.
void discardUntilEnd(int fd = STDIN_FILENO);

struct PayloadPlan {
  enum class Kind { Whole, Tail, Drop };

  Kind kind = Kind::Drop;
  uint64_t maxUnits = 0;        // Tail: the most units held
  uint32_t unitBytes = 1;       // Tail: bytes per unit, counted from the payload's start
  PayloadBytes buffer;  // Whole, Tail: storage to reuse (kept when large enough)

  static PayloadPlan whole(PayloadBytes reuse = {});
  static PayloadPlan tail(uint64_t maxUnits, uint32_t unitBytes, PayloadBytes reuse = {});
  static PayloadPlan drop();
};

// The caller's decision for one header. Called once per packet, before its payload.
using PayloadPolicy = std::function<PayloadPlan(const wire::InHeader&)>;

// A policy that holds payloads of up to `maxBytes` whole and drops longer ones.
PayloadPolicy holdUpTo(uint64_t maxBytes);

// A sound payload reduced so that appending it to a queue of at most `ceiling` samples,
// then trimming to the newest half of the ceiling once the queue passes the ceiling,
// gives exactly the queue that appending the whole payload would give. Keeps the newest
// ceiling + 1 samples: exactly `ceiling` would not pass the ceiling on an empty queue and
// so would not trigger the trim that the whole payload triggers.
PayloadPlan soundPlan(uint64_t ceilingSamples, PayloadBytes reuse = {});

struct Packet {
  enum class Held { Whole, Tail, Nothing };

  uint32_t type = 0;
  uint32_t length = 0;           // as announced in the header
  Held held = Held::Nothing;
  PayloadBytes payload;  // Whole: all `length` bytes; Tail: the newest whole
                                 // units; Nothing: empty
};

class PacketReader {
 public:
  explicit PacketReader(int fd = STDIN_FILENO) : fd_(fd) {}

  // The next packet, or nothing at end of stream.
  std::optional<Packet> readPacket(const PayloadPolicy& policy);

 private:
  bool skip(uint64_t n);
  bool readInto(PayloadBytes& buffer, size_t n);

  int fd_;
  PayloadBytes piece_;  // scratch for payload bytes that are read through
};

}  // namespace cardbridge
