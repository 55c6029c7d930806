// Reading the host's packet stream (standard input in --run), with a bound on memory that
// the caller sets packet by packet.
//
// The caller pulls: readHeader gives the next header (type and length), the caller decides
// what to hold of its payload and asks for it, into storage of its own that it hands in:
//   - readWhole:  hold all of it;
//   - readNewest: hold only the newest whole units (counted from the start of the
//                 payload), at most `maxUnits` of them; readSound is this for sound;
//   - skipPayload, or simply the next readHeader: hold nothing.
// The storage is resized to what is held; it is reused when it is large enough, and let go
// before larger storage is taken when it is not. Whatever is not held is read in pieces of
// kPieceBytes and thrown away, so the reader holds no more than the caller's storage plus
// one piece, and the stream stays in step: the next header read always starts at the next
// header, whatever the caller asked for.
//
// End of stream is the answer to end of file, a read error, a short header, a wrong magic
// or a short payload; a partial packet is never delivered (a payload cut short leaves the
// storage empty). After end of stream every call answers end of stream again. One thread
// reads; this is the only code in the program that reads standard input.
#pragma once

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <optional>

#include "cardbridge/payload_bytes.h"
#include "wire/packet_format.h"

namespace cardbridge {

// Size of the pieces in which payloads that are not held are read through.
inline constexpr size_t kPieceBytes = size_t{1} << 20;

// Reads exactly `n` bytes from `fd` into `buffer`. False as soon as a read reports end of
// file or an error, or `stopFd` (when not -1) becomes readable: the host asked to stop
// (stop_signals.h), which counts as the end of the stream. An interrupted read is
// repeated, and a non-blocking descriptor with nothing waiting is waited on.
bool readExact(int fd, void* buffer, size_t n, int stopFd = -1);

// Reads and discards everything on `fd` until end of file, an error or a stop request on
// `stopFd`, waiting like readExact. --capture waits for its stop request this way.
void discardUntilEnd(int fd = STDIN_FILENO, int stopFd = -1);

// How the stream ended: at a packet boundary by the end of input or by a stop request
// (the host is done and everything it sent was read), or broken (a cut-short packet, a read
// error, a wrong magic).
enum class StreamEnd { EndOfInput, Stopped, Broken };

// What reading one payload left in the caller's storage.
enum class PayloadRead {
  Whole,    // all `length` bytes
  Tail,     // the newest whole units only
  Nothing,  // read through: not asked for, or memory was refused for it (storage empty)
  End,      // end of stream: the payload was cut short (storage empty)
};

class PacketReader {
 public:
  explicit PacketReader(int fd = STDIN_FILENO, int stopFd = -1) : fd_(fd), stopFd_(stopFd) {}

  // The next packet's header, or nothing at end of stream. What is left of the previous
  // payload, when the caller asked for none of it, is read through first.
  std::optional<wire::InHeader> readHeader();

  // Each reads the payload of the header just returned; only the first call after a
  // header reads it, a second one answers Nothing. `into` is the caller's storage.
  PayloadRead readWhole(PayloadBytes& into);
  // Tail when more than `maxUnits` whole units of `unitBytes` (0 counts as 1) came: the
  // newest of them, a partial unit at the end left out; Whole otherwise.
  PayloadRead readNewest(PayloadBytes& into, uint64_t maxUnits, uint32_t unitBytes);
  // A sound payload reduced so that appending it to a queue of at most `ceilingSamples`
  // samples, then trimming to the newest half of the ceiling once the queue passes the
  // ceiling, gives exactly the queue that appending the whole payload would give. Holds
  // the newest ceiling + 1 samples of 2 bytes: exactly `ceiling` would not pass the ceiling
  // on an empty queue and so would not trigger the trim that the whole payload triggers.
  PayloadRead readSound(PayloadBytes& into, uint64_t ceilingSamples);
  // Reads the payload through: Nothing, or End.
  PayloadRead skipPayload();
  // After end of stream: how it ended.
  StreamEnd end() const { return end_; }

 private:
  // Reads the payload, holding bytes [from, to) in `into` as `held`; the rest read through.
  PayloadRead readPart(PayloadBytes& into, uint64_t from, uint64_t to, PayloadRead held);
  bool skip(uint64_t n);

  int fd_;
  int stopFd_;               // readable once the host asked to stop; -1 for none
  bool ended_ = false;
  StreamEnd end_ = StreamEnd::Broken;  // set when the stream ends
  bool payloadDue_ = false;  // a header was read and its payload not yet
  uint32_t length_ = 0;      // the payload length of the last header
  PayloadBytes piece_;       // scratch for payload bytes that are read through
};

}  // namespace cardbridge
