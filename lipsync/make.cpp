/*
 * Writes a paced stream of generated pictures and sound, each packet a header followed by its
 * payload. makeStream waits for a picture's due time, takes the next one from MarkerStream and
 * sends its video before its audio. The first failed write ends the loop, and the counts so far
 * are still returned.
 */
#include "lipsync/make.h"

#include <sys/uio.h>

#include <algorithm>
#include <bit>

#include "framepipe/fd_io.h"
#include "lipsync/marker.h"
#include "lipsync/marker_stream.h"
#include "wire/packet_format.h"

namespace lipsync {

namespace {

// The sound goes out as it is held: 16-bit samples, least significant byte first.
static_assert(std::endian::native == std::endian::little);

bool writePacket(int fd, uint32_t type, const void* payload, size_t length, std::string* error) {
  wire::InHeader header;
  header.type = type;
  header.length = static_cast<uint32_t>(length);
  auto bytes = wire::encodeInHeader(header);
  // iovec has no const pointer, hence the cast; an empty payload sends the header alone.
  iovec pieces[2] = {{bytes.data(), bytes.size()}, {const_cast<void*>(payload), length}};
  return framepipe::writeAllPieces(fd, pieces, length ? 2 : 1, error);
}

}  // namespace

uint64_t flashSpacing(const MakeOptions& o) {
  if (o.every) return o.every;
  // Rounds to the nearest whole rate: 30000/1001 gives (30000 + 500) / 1001 = 30.
  const uint64_t perSecond = (o.rate.num + o.rate.den / 2) / o.rate.den;
  return std::max<uint64_t>(perSecond, 2 * kFlashSteps);
}

MakeResult makeStream(const MakeOptions& o, int outFd, framepipe::Pacer& pacer) {
  MarkerStream stream(o.width, o.height, o.rate, o.channels, flashSpacing(o));
  // Division drops a part picture: 10 seconds at 30000/1001 gives 299.
  const uint64_t total = o.seconds * o.rate.num / o.rate.den;
  MakeResult result;
  std::string error;
  for (uint64_t n = 0; n < total; ++n) {
    pacer.waitUntil(framepipe::pictureDueNs(o.rate, n));
    const MarkerStream::Picture picture = stream.next();
    if (!writePacket(outFd, wire::kPlayVideo, picture.bgra.data(), picture.bgra.size(), &error) ||
        !writePacket(outFd, wire::kPlayAudio, picture.sound.data(), picture.sound.size() * 2,
                     &error)) {
      result.ok = false;
      result.message = "cannot write the stream: " + error;
      break;
    }
  }
  result.pictures = stream.pictures();
  result.flashes = stream.flashes();
  return result;
}

}  // namespace lipsync
