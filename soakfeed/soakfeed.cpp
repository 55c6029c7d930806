// soakfeed: an endless, varied packet stream for long playout runs.
//
//   soakfeed --size WxH --rate N[/D] --seconds S [--channels N] [--seed N] [--flash-every N]
//            [--clock-lines FILE]
//
// Writes, in real time at the given rate for S seconds, one PlayVideo packet of exactly
// W x H x 4 bytes per picture (a few prepared pictures with a moving bar, in turn) and the
// picture's share of 48 kHz sound (a tone, N channels) split into 0 to 3 PlayAudio packets
// of random lengths, whole samples or now and then an odd byte. About one picture in 50
// also carries a packet the bridge must ignore: an unknown type with a random payload, or
// a PlayVideo of the wrong length. A late writer does not burst: after a stall of more
// than five pictures the schedule starts again from now. The stream ends after S seconds
// or S x rate pictures, whichever comes first.
//
// With --clock-lines, the pace is the card's clock rather than the host's: FILE is the
// bridge's standard output copied into a file (the bridge with --sync writes clock lines
// there), read between pictures as it grows (host/clock_lines_file.h), and each clock
// line's rate is followed from the moment it is read (host/clock_pacer.h). Until the
// first one, and when the file does not exist yet, the pace is the nominal one.
//
// With --flash-every N, every Nth picture from picture N on starts the lip-sync marker
// (lipsync/marker.h): a flash that fades over the next pictures in place of the prepared
// ones, and a click over the tone from the flash picture's first sample, wherever the
// random packet lengths cut that sound, so `lipsync measure` can follow the offset
// between picture and sound for the whole run.
//
// On standard error, at the end: one line of counts. Standard output may be a non-blocking
// pipe: a full pipe is waited on. Exit status 0 when everything was
// written, 1 when the reader went away or a write failed, 2 for a usage problem.
#include <signal.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <string>
#include <vector>

#include "base/std_streams.h"
#include "host/clock_lines_file.h"
#include "host/clock_pacer.h"
#include "host/fd_io.h"
#include "host/frame_rate.h"
#include "host/monotonic_sleep.h"
#include "host/packet_output.h"
#include "host/whole_number.h"
#include "lipsync/marker.h"
#include "wire/packet_format.h"

namespace soakfeed {

// The packet writer and the pacing every host uses.
using namespace host;

namespace {

constexpr const char* kUsage =
    "usage: soakfeed --size WxH --rate N[/D] --seconds S [--channels N] [--seed N]"
    " [--flash-every N]\n"
    "                [--clock-lines FILE]\n";

struct Options {
  uint32_t width = 0, height = 0;
  FrameRate rate;
  uint64_t seconds = 0;
  uint32_t channels = 2;
  uint64_t seed = 1;
  uint64_t flashEvery = 0;  // 0: no flashes
  std::string clockLines;   // empty: the host's own pace
};

std::optional<Options> parse(int argc, char** argv) {
  Options o;
  bool size = false, rate = false, seconds = false;
  for (int i = 1; i < argc; ++i) {
    const std::string name = argv[i];
    if (i + 1 >= argc) return std::nullopt;
    const std::string value = argv[++i];
    if (name == "--size") {
      const size_t x = value.find('x');
      if (x == std::string::npos) return std::nullopt;
      auto w = parseWhole(value.substr(0, x), 1, 16384), h = parseWhole(value.substr(x + 1), 1, 16384);
      if (!w || !h) return std::nullopt;
      o.width = static_cast<uint32_t>(*w);
      o.height = static_cast<uint32_t>(*h);
      size = true;
    } else if (name == "--rate") {
      auto r = parseFrameRate(value);
      if (!r) return std::nullopt;
      o.rate = *r;
      rate = true;
    } else if (name == "--seconds") {
      auto s = parseWhole(value, 1, 30 * 24 * 3600);
      if (!s) return std::nullopt;
      o.seconds = *s;
      seconds = true;
    } else if (name == "--channels") {
      auto c = parseWhole(value, 1, 64);
      if (!c) return std::nullopt;
      o.channels = static_cast<uint32_t>(*c);
    } else if (name == "--seed") {
      auto s = parseWhole(value, 0, UINT32_MAX);
      if (!s) return std::nullopt;
      o.seed = *s;
    } else if (name == "--flash-every") {
      auto n = parseWhole(value, 2 * lipsync::kFlashSteps, UINT32_MAX);
      if (!n) return std::nullopt;
      o.flashEvery = *n;
    } else if (name == "--clock-lines") {
      if (value.empty()) return std::nullopt;
      o.clockLines = value;
    } else {
      return std::nullopt;
    }
  }
  if (!size || !rate || !seconds) return std::nullopt;
  return o;
}

// A picture with a bar at `step` of `steps` across it, on a dark background.
std::vector<uint8_t> picture(const Options& o, int step, int steps) {
  std::vector<uint8_t> bytes(uint64_t{o.width} * o.height * 4);
  const uint32_t barWidth = std::max<uint32_t>(1, o.width / 16);
  const uint32_t barAt = static_cast<uint32_t>(uint64_t{o.width - barWidth} * step / steps);
  for (uint32_t y = 0; y < o.height; ++y) {
    uint8_t* row = bytes.data() + uint64_t{y} * o.width * 4;
    for (uint32_t x = 0; x < o.width; ++x) {
      const bool bar = x >= barAt && x < barAt + barWidth;
      row[4 * x + 0] = bar ? 230 : static_cast<uint8_t>(40 + y * 100 / o.height);   // blue
      row[4 * x + 1] = bar ? 230 : static_cast<uint8_t>(30 + x * 120 / o.width);    // green
      row[4 * x + 2] = bar ? 230 : 50;                                             // red
      row[4 * x + 3] = 255;
    }
  }
  return bytes;
}

class Writer {
 public:
  bool packet(uint32_t type, const uint8_t* payload, size_t length) {
    return out_.writePacket(type, payload, length, &error_);
  }
  const std::string& error() const { return error_; }

 private:
  PacketOutput out_{STDOUT_FILENO, false};
  std::string error_;
};

}  // namespace

// The whole program; main only calls it.
int run(int argc, char** argv) {
  // Before anything is opened: with standard output closed, the stream must not land in
  // a file opened later.
  base::openStandardStreams();
  const std::optional<Options> parsed = parse(argc, argv);
  std::string ignored;
  if (!parsed) {
    writeAll(STDERR_FILENO, kUsage, std::strlen(kUsage), &ignored);
    return 2;
  }
  const Options& o = *parsed;
  ::signal(SIGPIPE, SIG_IGN);  // a reader that goes away is reported, not fatal

  constexpr int kPictures = 8;
  std::vector<std::vector<uint8_t>> pictures;
  for (int i = 0; i < kPictures; ++i) pictures.push_back(picture(o, i, kPictures - 1));
  const size_t frameBytes = pictures[0].size();
  std::vector<std::vector<uint8_t>> flashPictures;
  for (int s = 0; o.flashEvery && s < lipsync::kFlashSteps; ++s) {
    flashPictures.push_back(lipsync::greyPicture(o.width, o.height, lipsync::flashLevel(s)));
  }

  std::mt19937_64 random(o.seed);
  auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };
  std::vector<uint8_t> noise(256 * 1024);
  for (auto& b : noise) b = static_cast<uint8_t>(random());

  // One second of tone, played in turn; the phase carries across packets.
  std::vector<int16_t> tone;
  for (int i = 0; i < 48000; ++i) {
    const auto s = static_cast<int16_t>(3000 * std::sin(2 * M_PI * 440 * i / 48000.0));
    for (uint32_t c = 0; c < o.channels; ++c) tone.push_back(s);
  }
  size_t toneAt = 0;     // in samples
  uint64_t carried = 0;  // samples owed from a picture that sent no sound
  uint64_t sampleAt = 0;   // samples written so far, all channels counted
  uint64_t scheduled = 0;  // sample frames of the pictures before this one
  std::optional<uint64_t> clickAt;  // the sample frame the latest flash's click starts at
  std::vector<uint8_t> sound;

  uint64_t pictureCount = 0, soundPackets = 0, soundSamples = 0, oddBytes = 0, unknown = 0,
           wrongVideo = 0, restarts = 0, flashes = 0;
  const uint64_t total = o.seconds * o.rate.num / o.rate.den;
  SoundSchedule schedule(o.rate);
  Writer out;
  bool ok = true;
  std::optional<ClockLinesFile> clockLines;
  if (!o.clockLines.empty()) clockLines.emplace(o.clockLines);
  ClockPacer pacer(clockLines ? &*clockLines : nullptr);
  // A busy machine may not take every picture in time: the run still ends on the clock.
  const uint64_t end = monotonicNowNs() + o.seconds * 1000000000u;
  const uint64_t stall = pictureDueNs(o.rate, 5);

  for (uint64_t n = 0; ok && n < total && monotonicNowNs() < end; ++n) {
    const uint64_t nominal = pictureDueNs(o.rate, n);
    const uint64_t now = monotonicNowNs();
    const uint64_t due = pacer.hostDueNs(nominal, now);
    if (now < due) {
      sleepUntilMonotonic(due);
    } else if (now - due > stall) {
      pacer.restart(nominal, now);
      ++restarts;
    }

    const std::optional<int> step = lipsync::flashStepOf(n, o.flashEvery ? o.flashEvery : UINT64_MAX);
    const auto& pic = step ? flashPictures[static_cast<size_t>(*step)] : pictures[n % kPictures];
    ok = out.packet(wire::kPlayVideo, pic.data(), pic.size());
    ++pictureCount;
    if (step == 0) {
      clickAt = scheduled;
      ++flashes;
    }

    // This picture's sound in 0 to 3 pieces of random lengths (whole samples); with no
    // pieces it goes with the next picture.
    const uint64_t share = schedule.next();
    scheduled += share;
    uint64_t owed = share * o.channels + carried;
    const uint64_t pieces = below(4);
    for (uint64_t p = 0; ok && p < pieces && owed > 0; ++p) {
      const uint64_t samples = p + 1 == pieces ? owed : 1 + below(owed);
      owed -= samples;
      sound.resize(samples * 2);
      for (uint64_t i = 0; i < samples; ++i, ++sampleAt) {
        int16_t s = tone[toneAt];
        toneAt = (toneAt + 1) % tone.size();
        const uint64_t frame = sampleAt / o.channels;
        if (clickAt && frame >= *clickAt && frame < *clickAt + lipsync::kClickFrames) {
          s = lipsync::clickSample(static_cast<uint32_t>(frame - *clickAt));
        }
        sound[2 * i] = static_cast<uint8_t>(s & 0xFF);
        sound[2 * i + 1] = static_cast<uint8_t>((s >> 8) & 0xFF);
      }
      // Now and then an odd trailing byte, which is not a sample.
      if (below(40) == 0) {
        sound.push_back(0x7F);
        ++oddBytes;
      }
      ok = out.packet(wire::kPlayAudio, sound.data(), sound.size());
      ++soundPackets;
      soundSamples += samples;
    }
    carried = owed;  // goes with the next picture's sound

    // About one picture in 50: a packet the bridge must read through and ignore.
    if (ok && below(50) == 0) {
      if (below(2) == 0) {
        static constexpr uint32_t kTypes[] = {0, 3, 4, 5, 6, 255, 0xFFFFFFFFu};
        ok = out.packet(kTypes[below(std::size(kTypes))], noise.data(), below(noise.size()));
        ++unknown;
      } else {
        static const int64_t kDeltas[] = {-1, 1, -4, 4, -int64_t(frameBytes)};
        const int64_t delta = kDeltas[below(std::size(kDeltas))];
        std::vector<uint8_t> wrong(static_cast<size_t>(int64_t(frameBytes) + delta), 0xEE);
        ok = out.packet(wire::kPlayVideo, wrong.data(), wrong.size());
        ++wrongVideo;
      }
    }
  }

  // Straight to the descriptor: a stdio write to a non-blocking stream could lose it.
  const std::string counts =
      "soakfeed: pictures " + std::to_string(pictureCount) + ", sound packets " +
      std::to_string(soundPackets) + " (" + std::to_string(soundSamples) + " samples, " +
      std::to_string(oddBytes) + " odd bytes), ignored packets " + std::to_string(unknown) +
      " unknown + " + std::to_string(wrongVideo) + " wrong-length pictures, schedule restarts " +
      std::to_string(restarts) + (o.flashEvery ? ", flashes " + std::to_string(flashes) : "") +
      (clockLines ? ", " + pacer.followedText() : "") +
      (ok ? "" : ", stopped: " + out.error()) + "\n";
  writeAll(STDERR_FILENO, counts.data(), counts.size(), &ignored);
  return ok ? 0 : 1;
}

}  // namespace soakfeed

int main(int argc, char** argv) { return soakfeed::run(argc, argv); }
