// Fuzz target: the playout packet loop (cardbridge/playout_input.h) on arbitrary bytes,
// against a shared playout state of its own.
//
// Input layout: byte 0 chooses the delivery and the limits, bytes 1-3 size them, byte 4
// the sizes in which a pipe delivers the bytes; the rest is the host's stream.
//   bit 0      0: a memory descriptor holding the stream; 1: a pipe fed by a thread in
//              pieces, so reads come back short
//   bit 1      sound on
//   bit 2      0: limits given directly: a frame of bytes 1-2 (little-endian) bytes, a
//              sound ceiling of byte 3 x 16 samples; 1: limits from a display mode of
//              (1 + byte 1 % 32) x (1 + byte 2 % 32) pixels and 1 + byte 3 % 8 channels
//   bit 3      with bit 2 clear: no frame length matches (a mode too large for a packet)
//
// Properties checked against a plain model (walk the headers; apply each whole packet;
// append all of a sound payload's samples, and past the ceiling keep the newest half):
//   - the picture is the last PlayVideo payload of exactly one frame, or none, and is
//     always exactly one frame long;
//   - the sound queue holds exactly what the model's queue holds, never more than the
//     ceiling;
//   - memory while the loop runs stays within two frames, the sound queue's reserve, one
//     spare sound payload and one read-through piece.
#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <optional>
#include <thread>
#include <vector>

#include "base/mutex.h"
#include "wire/packet_format.h"
#include "cardbridge/packet_reader.h"
#include "cardbridge/playout/playout_input.h"
#include "fuzz/alloc_meter.h"
#include "fuzz/fuzz_support.h"

// The code under test.
using namespace cardbridge;

namespace {

int64_t fixedClock() { return 42; }

// Feeds `data` into a pipe in pieces whose sizes come from `seed`.
// What the loop should leave behind, from a plain walk over the bytes.
struct Expected {
  std::optional<std::vector<uint8_t>> frame;
  std::vector<int16_t> samples;
};

Expected model(const uint8_t* stream, size_t length, const PlayoutLimits& limits) {
  Expected out;
  size_t at = 0;
  while (length - at >= wire::kInHeaderBytes) {
    uint8_t raw[wire::kInHeaderBytes];
    std::memcpy(raw, stream + at, sizeof raw);
    const wire::InHeader header = wire::decodeInHeader(raw);
    if (header.magic != wire::kPacketMagic) break;
    if (length - at - wire::kInHeaderBytes < uint64_t{header.length}) break;  // cut short
    const uint8_t* payload = stream + at + wire::kInHeaderBytes;
    if (header.type == wire::kPlayVideo && limits.frameBytes && header.length == *limits.frameBytes) {
      out.frame.emplace(payload, payload + header.length);
    } else if (header.type == wire::kPlayAudio && limits.audioOn) {
      for (size_t i = 0; i + 1 < header.length; i += 2) {
        out.samples.push_back(static_cast<int16_t>(payload[i] | payload[i + 1] << 8));
      }
      if (out.samples.size() > limits.soundCeiling) {
        const size_t keep = static_cast<size_t>(limits.soundCeiling / 2);
        out.samples.erase(out.samples.begin(), out.samples.end() - static_cast<ptrdiff_t>(keep));
      }
    }
    at += wire::kInHeaderBytes + header.length;
  }
  return out;
}

// The stored picture's bytes, or none.
std::vector<uint8_t> pictureOf(const cardbridge::Picture& picture) {
  if (!picture) return {};
  return std::vector<uint8_t>(picture->data(), picture->data() + picture->size());
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
  std::signal(SIGPIPE, SIG_IGN);
  return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  if (size < 5) return 0;
  const bool viaPipe = data[0] & 1;
  const bool audioOn = data[0] & 2;
  const bool fromMode = data[0] & 4;
  const bool noFrame = data[0] & 8;
  PlayoutLimits limits;
  if (fromMode) {
    Mode mode;
    mode.width = 1 + data[1] % 32;
    mode.height = 1 + data[2] % 32;
    limits = limitsFor(mode, 1 + data[3] % 8, audioOn);
    CHECK(limits.frameBytes && *limits.frameBytes == uint64_t(mode.width * mode.height * 4));
    CHECK(limits.soundCeiling == uint64_t{1 + data[3] % 8u} * 48000);
  } else {
    if (!noFrame) limits.frameBytes = uint64_t{data[1]} | uint64_t{data[2]} << 8;
    limits.soundCeiling = uint64_t{data[3]} * 16;
    limits.audioOn = audioOn;
  }
  const uint8_t* stream = data + 5;
  const size_t length = size - 5;

  std::thread writer;
  const int fd = openStream(stream, length, viaPipe, data[4], &writer);

  const Expected expected = model(stream, length, limits);
  {
    Shared shared;
    AllocMeter::start();
    feedPlayout(fd, limits, shared, fixedClock);
    const long long peak = AllocMeter::peakSinceStart();
    ::close(fd);
    if (writer.joinable()) writer.join();

    base::MutexLock lock(shared.mu);
    CHECK(shared.hasFrame == expected.frame.has_value());
    if (expected.frame) {
      CHECK(pictureOf(shared.frame) == *expected.frame);
      CHECK(pictureOf(shared.frame).size() == *limits.frameBytes);
      CHECK(shared.frameTime == 42);
    }
    CHECK(shared.samples.size() <= limits.soundCeiling);
    CHECK(shared.samples.samples() == expected.samples);

    // Two frames (the shown one and the one being read), the queue's reserve of a full
    // queue plus one piece, the spare sound buffer, one read-through piece, bookkeeping.
    const long long frame = limits.frameBytes ? static_cast<long long>(*limits.frameBytes) : 0;
    const long long ceiling = audioOn ? static_cast<long long>(limits.soundCeiling) : 0;
    const long long allowed = 2 * frame + 2 * (2 * ceiling + 1) + 2 * (ceiling + 1) +
                              static_cast<long long>(kPieceBytes) + 16384;
    CHECK(peak <= allowed);
  }
  return 0;
}
