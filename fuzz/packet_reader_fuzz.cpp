// Fuzz target: the bridge's packet reader (cardbridge/packet_reader.h) on arbitrary bytes.
//
// Input layout: byte 0 chooses the delivery and the policy, bytes 1-2 a size parameter,
// byte 3 the sizes in which a pipe delivers the bytes; the rest is the stream.
//   bit 0      0: a memory descriptor holding the stream; 1: a pipe fed by a thread in
//              pieces, so reads come back short
//   bits 1-2   policy: 0 hold whole up to P bytes, 1 sound plan with a ceiling of P
//              samples, 2 drop everything, 3 the playout mix (type 1 whole when exactly
//              P bytes, type 2 the sound plan with ceiling P, the rest dropped)
//   bit 3      hand the previous payload back in as the buffer to reuse
//
// Properties checked against a plain model of the format, packet by packet:
//   - in step: each packet is the next one in the bytes, with its type and length, and
//     the stream ends exactly where the model says (short header, wrong magic, short
//     payload); on a memory descriptor the read position sits right after each packet;
//   - what is held is exactly what the plan asks for (all, the newest whole units, none);
//   - memory: while reading one packet, delivered or cut short, the reader holds no more
//     than the plan's share (or the reused buffer) plus one read-through piece.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <thread>

#include "cardbridge/packet_reader.h"
#include "fuzz/alloc_meter.h"
#include "fuzz/fuzz_support.h"

// The code under test.
using namespace cardbridge;

namespace {

PayloadPolicy makePolicy(int kind, uint64_t p) {
  switch (kind) {
    case 0: return holdUpTo(p);
    case 1: return [p](const wire::InHeader&) { return soundPlan(p); };
    case 2: return [](const wire::InHeader&) { return PayloadPlan::drop(); };
    default:
      return [p](const wire::InHeader& h) {
        if (h.type == wire::kPlayVideo && h.length == p) return PayloadPlan::whole();
        if (h.type == wire::kPlayAudio) return soundPlan(p);
        return PayloadPlan::drop();
      };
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
  const uint64_t param = uint64_t{data[1]} | uint64_t{data[2]} << 8;
  const uint8_t pieces = data[3];
  const uint8_t* stream = data + 4;
  const size_t length = size - 4;

  std::thread writer;
  const int fd = openStream(stream, length, viaPipe, pieces, &writer);

  const PayloadPolicy policy = makePolicy(kind, param);
  {
    PacketReader reader(fd);
    cardbridge::PayloadBytes spare;
    size_t at = 0;  // the model's position: where the next header starts
    bool pieceTaken = false;
    for (;;) {
      // The model's verdict for the next packet, and the plan for its payload whenever its
      // header is whole and right (also when the payload turns out cut short).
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
      const PayloadPlan plan = magicRight ? policy(header) : PayloadPlan::drop();
      uint64_t keepFrom = 0, keepTo = 0;
      Packet::Held held = Packet::Held::Nothing;
      if (plan.kind == PayloadPlan::Kind::Whole) {
        keepTo = header.length;
        held = Packet::Held::Whole;
      } else if (plan.kind == PayloadPlan::Kind::Tail) {
        const uint64_t units = header.length / plan.unitBytes;
        if (units <= plan.maxUnits) {
          keepTo = header.length;
          held = Packet::Held::Whole;
        } else {
          keepTo = units * plan.unitBytes;
          keepFrom = keepTo - plan.maxUnits * plan.unitBytes;
          held = Packet::Held::Tail;
        }
      }
      const PayloadPolicy handing = [&](const wire::InHeader& h) {
        PayloadPlan given = policy(h);
        if (reuse) given.buffer = std::move(spare);
        return given;
      };

      AllocMeter::start();
      auto packet = reader.readPacket(handing);
      const long long peak = AllocMeter::peakSinceStart();

      // Memory, for every packet the reader starts on, delivered or cut short: the share
      // held (the reused buffer was already counted), plus the read-through piece the
      // first time one is needed, plus a little bookkeeping.
      const bool readsThrough = magicRight && keepTo - keepFrom < header.length;
      long long allowed = static_cast<long long>(keepTo - keepFrom) + 4096;
      if (readsThrough && !pieceTaken) allowed += static_cast<long long>(kPieceBytes);
      CHECK(peak <= allowed);
      pieceTaken = pieceTaken || readsThrough;

      CHECK(packet.has_value() == expectPacket);
      if (!packet) break;
      CHECK(packet->type == header.type);
      CHECK(packet->length == header.length);
      const uint8_t* payload = stream + at + wire::kInHeaderBytes;

      CHECK(packet->held == held);
      CHECK(packet->payload.size() == keepTo - keepFrom);
      CHECK(packet->payload.empty() ||
            std::memcmp(packet->payload.data(), payload + keepFrom, keepTo - keepFrom) == 0);

      at += wire::kInHeaderBytes + header.length;
      if (!viaPipe) CHECK(::lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(at));
      spare = std::move(packet->payload);
    }
  }
  ::close(fd);
  if (writer.joinable()) writer.join();
  return 0;
}
