/*
 * Waits for each picture's due time, then takes it from the MarkerStream and writes it with its
 * sound. The first failed write ends the run, and the counts are filled in either way.
 */
#include "lipsync/make.h"

#include <algorithm>
#include <bit>

#include "host/packet_output.h"
#include "lipsync/marker.h"
#include "lipsync/marker_stream.h"
#include "wire/packet_format.h"

namespace lipsync {

namespace {

// The sound goes out as it is held: 16-bit samples, least significant byte first.
static_assert(std::endian::native == std::endian::little);

}  // namespace

uint64_t flashSpacing(const MakeOptions& o) {
  if (o.every) return o.every;
  // Adding half the divisor rounds to nearest: 30000/1001 gives 30500 / 1001 = 30.
  const uint64_t perSecond = (o.rate.num + o.rate.den / 2) / o.rate.den;
  // At 5 pictures a second the floor of 2 * 4 = 8 wins.
  return std::max<uint64_t>(perSecond, 2 * kFlashSteps);
}

MakeResult makeStream(const MakeOptions& o, int outFd, host::Pacer& pacer) {
  MarkerStream stream(o.width, o.height, o.rate, o.channels, flashSpacing(o));
  // Multiplied before dividing: 10 seconds at 30000/1001 make 299 pictures.
  const uint64_t total = o.seconds * o.rate.num / o.rate.den;
  MakeResult result;
  host::PacketOutput out(outFd, false);
  std::string error;
  for (uint64_t n = 0; n < total; ++n) {
    pacer.waitUntil(host::pictureDueNs(o.rate, n));
    const MarkerStream::Picture picture = stream.next();
    if (!out.writePacket(wire::kPlayVideo, picture.bgra.data(), picture.bgra.size(), &error) ||
        !out.writePacket(wire::kPlayAudio, picture.sound.data(), picture.sound.size() * 2,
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
