// Fuzz target: the bridge's packet reader (cardbridge/packet_reader.h) on arbitrary bytes.
//
// Input layout: byte 0 chooses the delivery and what the caller asks for, bytes 1-2 a size
// parameter, byte 3 the sizes in which a pipe delivers the bytes; the rest is the stream.
//   bit 0      0: a memory descriptor holding the stream; 1: a pipe fed by a thread in
//              pieces, so reads come back short
//   bits 1-2   asks: 0 whole up to P bytes, 1 sound with a ceiling of P samples, 2 none,
//              3 the playout mix (type 1 whole when exactly P bytes, type 2 sound with
//              ceiling P, the rest none)
//   bit 3      read each payload into the previous one's storage
//   bit 4      ask for none by skipPayload; otherwise by going on to the next header
//
// Properties checked against a plain model of the format, packet by packet:
//   - in step: each header is the next one in the bytes, and the stream ends exactly where
//     the model says (short header, wrong magic, short payload), and stays ended; on a
//     memory descriptor the read position sits right after each payload read;
//   - what is held is exactly what was asked for (all, the newest whole units, none), and a
//     payload cut short leaves the storage empty;
//   - memory: while reading one packet, delivered or cut short, the reader holds no more
//     than the share asked for (or the reused storage) plus one read-through piece.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <thread>

#include "cardbridge/packet_reader.h"
#include "fuzz/alloc_meter.h"
#include "fuzz/fuzz_support.h"

// The code under test.
using namespace cardbridge;

namespace {

enum class Ask { Whole, Sound, None };

Ask askFor(int kind, uint64_t p, const wire::InHeader& h) {
  switch (kind) {
    case 0: return h.length <= p ? Ask::Whole : Ask::None;
    case 1: return Ask::Sound;
    case 2: return Ask::None;
    default:
      if (h.type == wire::kPlayVideo && h.length == p) return Ask::Whole;
      if (h.type == wire::kPlayAudio) return Ask::Sound;
      return Ask::None;
  }
}

// Feeds `data` into a pipe in pieces whose sizes come from `seed`.
}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 4) return 0;
  const bool viaPipe = data[0] & 1;
  const int kind = (data[0] >> 1) & 3;
  const bool reuse = data[0] & 8;
  const bool skipAsked = data[0] & 16;
  const uint64_t param = uint64_t{data[1]} | uint64_t{data[2]} << 8;
  const uint8_t pieces = data[3];
  const uint8_t* stream = data + 4;
  const size_t length = size - 4;

  std::thread writer;
  const int fd = openStream(stream, length, viaPipe, pieces, &writer);

  {
    PacketReader reader(fd);
    cardbridge::PayloadBytes spare;
    size_t at = 0;  // the model's position: where the next header starts
    bool pieceTaken = false;
    bool carried = false;  // the previous payload is read through by this round's header
    for (;;) {
      // The model's verdict for the next packet, and what is asked of its payload whenever
      // its header is whole and right (also when the payload turns out cut short).
      const bool headerWhole = length - at >= wire::kInHeaderBytes;
      wire::InHeader header{};
      if (headerWhole) {
        uint8_t raw[wire::kInHeaderBytes];
        std::memcpy(raw, stream + at, sizeof raw);
        header = wire::decodeInHeader(raw);
      }
      const bool magicRight = headerWhole && header.magic == wire::kPacketMagic;
      const bool expectPacket =
          magicRight && length - at - wire::kInHeaderBytes >= uint64_t{header.length};
      const Ask ask = magicRight ? askFor(kind, param, header) : Ask::None;
      uint64_t keepFrom = 0, keepTo = 0;
      PayloadRead held = PayloadRead::Nothing;
      if (ask == Ask::Whole) {
        keepTo = header.length;
        held = PayloadRead::Whole;
      } else if (ask == Ask::Sound) {
        const uint64_t units = header.length / 2;
        const uint64_t most = param + 1;  // the newest ceiling + 1 samples
        if (units <= most) {
          keepTo = header.length;
          held = PayloadRead::Whole;
        } else {
          keepTo = units * 2;
          keepFrom = keepTo - most * 2;
          held = PayloadRead::Tail;
        }
      }

      cardbridge::PayloadBytes fresh;
      cardbridge::PayloadBytes& into = reuse ? spare : fresh;
      AllocMeter::start();
      const std::optional<wire::InHeader> got = reader.readHeader();
      PayloadRead read = PayloadRead::End;
      if (got) {
        if (ask == Ask::Whole) {
          read = reader.readWhole(into);
        } else if (ask == Ask::Sound) {
          read = reader.readSound(into, param);
        } else if (skipAsked) {
          read = reader.skipPayload();
        } else {
          // Asked for nothing: the next header reads it through, or finds the stream ended.
          read = expectPacket ? PayloadRead::Nothing : PayloadRead::End;
          if (!expectPacket) CHECK(!reader.readHeader());
        }
      }
      const long long peak = AllocMeter::peakSinceStart();

      // Memory, for every packet the reader starts on, delivered or cut short: the share
      // held (reused storage was already counted), plus the read-through piece the first
      // time one is needed, plus a little bookkeeping. A payload asked for by nobody is
      // read through by the next header, so in the next round.
      const bool lazy = ask == Ask::None && !skipAsked && expectPacket;
      const bool readsThrough = magicRight && keepTo - keepFrom < header.length;
      const bool throughNow = (readsThrough && !lazy) || carried;
      long long allowed = static_cast<long long>(keepTo - keepFrom) + 4096;
      if (throughNow && !pieceTaken) allowed += static_cast<long long>(kPieceBytes);
      CHECK(peak <= allowed);
      pieceTaken = pieceTaken || throughNow;
      carried = lazy && readsThrough;

      CHECK(got.has_value() == magicRight);
      if (got) {
        CHECK(got->type == header.type);
        CHECK(got->length == header.length);
      }
      CHECK((read != PayloadRead::End) == expectPacket);
      if (!expectPacket) {
        if (got && ask != Ask::None) CHECK(into.empty());  // a payload cut short
        CHECK(!reader.readHeader());
        break;
      }
      const uint8_t* payload = stream + at + wire::kInHeaderBytes;
      CHECK(read == held);
      if (ask != Ask::None) {
        CHECK(into.size() == keepTo - keepFrom);
        CHECK(into.empty() || std::memcmp(into.data(), payload + keepFrom, keepTo - keepFrom) == 0);
      }

      at += wire::kInHeaderBytes + header.length;
      if (!viaPipe && (ask != Ask::None || skipAsked)) {
        CHECK(::lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(at));
      }
    }
  }
  ::close(fd);
  if (writer.joinable()) writer.join();
  return 0;
}
