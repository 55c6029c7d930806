// What `lipsync make` writes, read back packet by packet: a picture then its sound, the
// flash steps where they belong, and each click on the first sample of its flash picture,
// also at a rate whose pictures do not hold a whole number of samples. And its command
// line.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <csignal>
#include <cstring>

#include "lipsync/make.h"
#include "lipsync/marker.h"
#include "lipsync/options.h"
#include "tests/support/temp_dir.h"
#include "wire/packet_format.h"

namespace lipsync {

namespace {

// What readBack recovers from one stream. greys and starts grow together, one entry per picture
// packet, so index n in both is picture n.
struct Played {
  std::vector<int> greys;        // per picture: the first byte of its blue channel
  std::vector<uint64_t> starts;  // per picture: its first sample frame
  std::vector<int16_t> sound;    // every channel
  // Counts failed checks rather than packets: a picture that is not one grey adds one for each
  // wrong byte. The stream is well formed only at 0.
  size_t badPackets = 0;
};

// Walks the stream header by header and places each picture by the sound gathered before it, so
// starts shows where the audio packets really put it, not where a formula says.
Played readBack(const std::string& bytes, uint32_t width, uint32_t height, uint32_t channels) {
  Played p;
  size_t at = 0;
  uint32_t expect = wire::kPlayVideo;
  while (at + wire::kInHeaderBytes <= bytes.size()) {
    // Words 0, 1 and 2 are used as the magic, the packet type and the payload length in bytes;
    // word 3 is not checked.
    uint32_t w[4];
    std::memcpy(w, bytes.data() + at, sizeof w);
    at += wire::kInHeaderBytes;
    // substr shortens a payload that is cut off, while at still moves on by the full length. That
    // ends the loop past the end of bytes, and the check after it counts the cut.
    const std::string payload = bytes.substr(at, w[2]);
    at += w[2];
    if (w[0] != wire::kPacketMagic || w[1] != expect) ++p.badPackets;
    if (w[1] == wire::kPlayVideo) {
      if (payload.size() != size_t{width} * height * 4) ++p.badPackets;
      // One grey, opaque.
      for (size_t i = 0; i < payload.size(); ++i) {
        // Both sides are char, so 255 is cast too: where char is signed, an alpha byte reads as -1
        // and would never equal a plain 255.
        if (payload[i] != (i % 4 == 3 ? static_cast<char>(255) : payload[0])) ++p.badPackets;
      }
      p.greys.push_back(static_cast<uint8_t>(payload[0]));
      p.starts.push_back(p.sound.size() / channels);
      // Set from the packet just read, not by flipping the old value, so one packet out of turn
      // does not make all the later ones count as bad.
      expect = wire::kPlayAudio;
    } else {
      if (payload.size() % (2 * channels)) ++p.badPackets;
      const auto* s = reinterpret_cast<const int16_t*>(payload.data());
      p.sound.insert(p.sound.end(), s, s + payload.size() / 2);
      expect = wire::kPlayVideo;
    }
  }
  if (at != bytes.size()) ++p.badPackets;
  return p;
}

TEST(MakeTest, FlashesAndClicksLineUpToTheSample) {
  struct Case {
    host::FrameRate rate;
    uint64_t seconds, every;
    uint32_t channels;
  };
  // The rates give 960, 1601.6 and 800 sample frames a picture; the middle one makes packets of
  // uneven length. The first case leaves every at 0, so the spacing has to come from flashSpacing.
  for (const Case& c : {Case{{50, 1}, 2, 0, 2}, Case{{30000, 1001}, 3, 10, 1}, Case{{60, 1}, 1, 8, 8}}) {
    SCOPED_TRACE(std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den));
    testsupport::TempDir dir("lipsync-test");
    const int fd = ::open(dir.file("stream").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
    MakeOptions o{16, 8, c.rate, c.seconds, c.channels, c.every};
    host::NoPacer asFast;
    const MakeResult r = makeStream(o, fd, asFast);
    ::close(fd);
    ASSERT_TRUE(r.ok) << r.message;
    const Played p = readBack(testsupport::readFile(dir.file("stream")), 16, 8, c.channels);
    EXPECT_EQ(p.badPackets, 0u);

    // Rounded down to whole pictures: 3 s at 30000/1001 is 89.9, so 89.
    const uint64_t pictures = c.seconds * c.rate.num / c.rate.den;
    const uint64_t every = flashSpacing(o);
    ASSERT_EQ(p.greys.size(), pictures);
    EXPECT_EQ(r.pictures, pictures);
    // Picture 0 never starts a flash, hence the - 1: 60 pictures with one every 8 flash at 8, 16
    // and so on to 56, which is 59 / 8 = 7.
    EXPECT_EQ(r.flashes, (pictures - 1) / every);
    // The division comes before the channels, so the total is rounded down to whole sample frames.
    EXPECT_EQ(p.sound.size(), pictures * 48000 * c.rate.den / c.rate.num * c.channels);

    std::vector<uint64_t> flashStarts, clickStarts;
    for (uint64_t n = 0; n < pictures; ++n) {
      const uint64_t phase = n % every;
      const int grey = n >= every && phase < kFlashSteps ? flashLevel(static_cast<int>(phase)) : kDarkLevel;
      EXPECT_EQ(p.greys[n], grey) << n;
      // Each start is rounded down from the stream's beginning, so the error never adds up: at
      // 30000/1001 pictures 1 and 2 start at 1601 and 3203, leaving 1601 frames for picture 0 and
      // 1602 for picture 1.
      EXPECT_EQ(p.starts[n], n * 48000 * c.rate.den / c.rate.num) << n;
      if (grey == flashLevel(0)) flashStarts.push_back(p.starts[n]);
    }
    // Clicks: wherever the sound is not silent, it is a click that starts on a flash.
    for (size_t f = 0; f < p.sound.size() / c.channels; ++f) {
      const int16_t v = p.sound[f * c.channels];
      for (uint32_t ch = 1; ch < c.channels; ++ch) ASSERT_EQ(p.sound[f * c.channels + ch], v);
      if (v == 0) continue;
      // A sound within kClickFrames of the last start belongs to that click; a later one opens a
      // new click, so stray sound shows up as an extra start or a wrong sample.
      if (clickStarts.empty() || f >= clickStarts.back() + kClickFrames) clickStarts.push_back(f);
      EXPECT_EQ(v, clickSample(static_cast<uint32_t>(f - clickStarts.back()))) << f;
    }
    EXPECT_EQ(clickStarts, flashStarts);
    EXPECT_EQ(flashStarts.size(), r.flashes);
  }
}

TEST(MakeTest, ReportsAReaderThatWentAway) {
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // With the read end closed, a write raises SIGPIPE, which by default would kill the test
  // program; ignored, the write fails with EPIPE and makeStream can report it. The old handler is
  // put back afterwards.
  const auto old = ::signal(SIGPIPE, SIG_IGN);
  MakeOptions o{16, 8, {25, 1}, 1, 2, 0};
  host::NoPacer asFast;
  const MakeResult r = makeStream(o, fds[1], asFast);
  ::signal(SIGPIPE, old);
  ::close(fds[1]);
  EXPECT_FALSE(r.ok);
  EXPECT_EQ(r.message, "cannot write the stream: Broken pipe");
  // Nothing could be written, so the count includes the picture whose write failed; the other 24
  // of the second are not tried.
  EXPECT_EQ(r.pictures, 1u);
}

TEST(OptionsTest, CommandsAndTheirOptions) {
  struct Case {
    std::vector<std::string> args;
    std::string problem;  // empty: accepted
  };
  const Case cases[] = {
      {{"make", "--size", "1920x1080", "--rate", "30000/1001", "--seconds", "5"}, ""},
      {{"make", "--size", "64x36", "--rate", "50", "--seconds", "5", "--channels", "8", "--every", "8"}, ""},
      {{"make", "--size", "64x36", "--rate", "50"}, "make needs --size, --rate and --seconds"},
      {{"make", "--size", "64", "--rate", "50", "--seconds", "1"}, "--size takes WxH (1 to 16384 each), not 64"},
      {{"make", "--size", "64x36", "--rate", "50", "--seconds", "1", "--every", "7"},
       "--every takes a count of pictures from 8, not 7"},
      {{"make", "--size", "64x36", "--rate", "0", "--seconds", "1"}, "--rate takes N or N/D, not 0"},
      {{"measure"}, ""},
      {{"measure", "--rate", "60", "--window", "250"}, ""},
      {{"measure", "--window"}, "--window needs a value"},
      {{"measure", "--loud", "1"}, "unknown option --loud"},
      {{"unpack"}, "unknown command unpack"},
      {{}, "no command"},
  };
  for (const Case& c : cases) {
    const CommandLine cl = parseCommandLine(c.args);
    EXPECT_EQ(cl.problem, c.problem) << (c.args.empty() ? "" : c.args[0]);
    // Usage and a problem text go together: neither may come without the other.
    EXPECT_EQ(cl.kind == CommandLine::Kind::Usage, !c.problem.empty());
  }
  // The numbers all differ, so a value stored in the wrong field shows.
  const CommandLine made = parseCommandLine({"make", "--size", "64x36", "--rate", "30000/1001",
                                             "--seconds", "9", "--channels", "8", "--every", "12"});
  EXPECT_EQ(made.make.width, 64u);
  EXPECT_EQ(made.make.height, 36u);
  EXPECT_EQ(made.make.rate.num, 30000u);
  EXPECT_EQ(made.make.rate.den, 1001u);
  EXPECT_EQ(made.make.seconds, 9u);
  EXPECT_EQ(made.make.channels, 8u);
  EXPECT_EQ(made.make.every, 12u);
  const CommandLine measured = parseCommandLine({"measure", "--window", "250", "--rate", "25"});
  EXPECT_EQ(measured.measure.windowMs, 250);
  EXPECT_EQ(measured.measure.rate->num, 25u);
}

TEST(OptionsTest, MakeTakesAFileOfClockLines) {
  const CommandLine following = parseCommandLine(
      {"make", "--size", "64x36", "--rate", "50", "--seconds", "1", "--clock-lines", "out/status.jsonl"});
  // Stops here if the line was refused, printing the parser's reason.
  ASSERT_EQ(following.kind, CommandLine::Kind::Make) << following.problem;
  EXPECT_EQ(following.clockLines, "out/status.jsonl");
  EXPECT_EQ(parseCommandLine({"make", "--size", "64x36", "--rate", "50", "--seconds", "1"}).clockLines, "");
  EXPECT_EQ(parseCommandLine({"make", "--size", "64x36", "--rate", "50", "--seconds", "1", "--clock-lines", ""})
                .problem,
            "--clock-lines takes a file name, not ");
  // The option belongs to make alone; measure refuses it just as it does an option it does not
  // know.
  EXPECT_EQ(parseCommandLine({"measure", "--clock-lines", "f"}).problem, "unknown option --clock-lines");
}

}  // namespace

}  // namespace lipsync
