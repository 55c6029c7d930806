// Fuzz target: the hosts' capture stream reader (host/capture_reader.h), the parser
// behind `framepipe unpack`, on arbitrary bytes.
//
// Input layout: byte 0 bit 0 chooses a memory descriptor (0) or a pipe fed in pieces by a
// thread (1); byte 1 seeds the piece sizes; the rest is the stream.
//
// Properties checked, packet by packet:
//   - in step: each packet starts where the previous one ended, its payload is exactly
//     the bytes after its header, and on a memory descriptor the read position sits
//     right after it; a clean end comes only at the end of the bytes; a bad stream
//     names the packet and the byte where the bad packet starts;
//   - well-formed: only the three capture types; a picture is exactly W x H x 4 bytes
//     (in 64-bit arithmetic) within the limit, sound whole 4-byte frames, a status one
//     line;
//   - memory: the reader never holds more than the bytes that actually arrived plus one
//     piece, whatever the headers announce.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>

#include "fuzz/alloc_meter.h"
#include "host/capture_reader.h"
#include "fuzz/fuzz_support.h"

// The code under test.
using namespace host;

namespace {

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 2) return 0;
  const bool viaPipe = data[0] & 1;
  const uint8_t* stream = data + 2;
  const size_t length = size - 2;

  std::thread writer;
  const int fd = openStream(stream, length, viaPipe, data[1], &writer);

  {
    CaptureReader reader(fd);
    CapturePacket packet;
    uint64_t at = 0;
    uint64_t index = 0;
    AllocMeter::start();
    for (;;) {
      const auto outcome = reader.next(packet);
      // Whatever the headers said, no more than what arrived and one piece of 1 MiB.
      CHECK(AllocMeter::peakSinceStart() <= static_cast<long long>(length) + (1 << 20) + 4096);
      if (outcome == CaptureReader::Outcome::End) {
        CHECK(at == length);
        CHECK(reader.offset() == length);
        break;
      }
      if (outcome == CaptureReader::Outcome::Bad) {
        const std::string where =
            "packet " + std::to_string(index + 1) + " at byte " + std::to_string(at) + ": ";
        CHECK(reader.problem().rfind(where, 0) == 0);
        CHECK(reader.problem().size() > where.size());
        CHECK(reader.offset() <= length);
        break;
      }
      CHECK(packet.index == index);
      CHECK(packet.offset == at);
      CHECK(length - at >= wire::kOutHeaderBytes + uint64_t{packet.length});
      uint8_t raw[wire::kOutHeaderBytes];
      std::memcpy(raw, stream + at, sizeof raw);
      const wire::OutHeader header = wire::decodeOutHeader(raw);
      CHECK(header.magic == wire::kPacketMagic);
      CHECK(header.type == packet.type && header.length == packet.length);
      CHECK(header.wordA == packet.wordA && header.wordB == packet.wordB);
      CHECK(packet.payload.size() == packet.length);
      CHECK(packet.payload.empty() ||
            std::memcmp(packet.payload.data(), stream + at + wire::kOutHeaderBytes, packet.length) == 0);
      switch (packet.type) {
        case wire::kCaptureVideo: {
          const unsigned __int128 need =
              static_cast<unsigned __int128>(packet.wordA) * packet.wordB * 4;
          CHECK(need == packet.length);
          CHECK(packet.length <= kMaxCapturePictureBytes);
          break;
        }
        case wire::kCaptureAudio:
          CHECK(packet.length % 4 == 0);
          CHECK(packet.length <= kMaxCaptureSoundBytes);
          break;
        case wire::kStatus:
          CHECK(packet.length <= kMaxStatusBytes);
          CHECK(packet.payload.empty() ||
                std::memchr(packet.payload.data(), '\n', packet.payload.size()) == nullptr);
          break;
        default:
          CHECK(false);
      }
      at += wire::kOutHeaderBytes + packet.length;
      ++index;
      CHECK(reader.offset() == at);
      if (!viaPipe) CHECK(::lseek(fd, 0, SEEK_CUR) == static_cast<off_t>(at));
    }
  }
  ::close(fd);
  if (writer.joinable()) writer.join();
  return 0;
}
