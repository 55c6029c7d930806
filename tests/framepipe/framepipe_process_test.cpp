// The real framepipe: help and usage, packing from files and pipes, unpacking with every
// kind of bad input, checked by exact bytes on its streams and its exit code.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <future>
#include <thread>

#include "tests/support/child_process.h"
#include "tests/support/in_packet.h"
#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::runChild;
using host::toolstreams::outHeader;
using host::toolstreams::outPacket;
using host::toolstreams::picture;
using testsupport::inPacket;

const std::string kUsage =
    "usage: framepipe pack --size WxH --rate N[/D] [--video FILE] [--audio FILE "
    "[--channels N]] [--realtime]\n"
    "                      [--copy | --slots N -- COMMAND [ARGS...]]\n"
    "       framepipe unpack [--input FILE] [--rgba FILE] [--png-dir DIR [--every N]] "
    "[--wav FILE]\n"
    "       framepipe --help\n";

ChildResult run(std::vector<std::string> args, std::string input = "") {
  ChildOptions options;
  options.args = std::move(args);
  options.stdinData = std::move(input);
  return runChild(FRAMEPIPE_BIN, options);
}

TEST(FramepipeProcessTest, Help) {
  const auto result = run({"--help"});
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.out.rfind("framepipe: packs raw pictures and sound", 0), 0u) << result.out;
  EXPECT_NE(result.out.find("Exit status: 0 done, 1 bad input"), std::string::npos);
  EXPECT_EQ(result.err, "");
}

TEST(FramepipeProcessTest, UsageErrorsExit2WithTheProblemAndTheUsage) {
  const std::vector<std::pair<std::vector<std::string>, std::string>> cases = {
      {{}, "no command given"},
      {{"send"}, "unknown command 'send'"},
      {{"pack", "--size", "2x2"}, "pack needs --rate N[/D]"},
      {{"pack", "--size", "2x0", "--rate", "25"},
       "--size must be WIDTHxHEIGHT, each from 1 to 16384, not '2x0'"},
      {{"pack", "--size", "2x2", "--rate", "30000/0"},
       "--rate must be N or N/D with whole numbers from 1 to 1000000, not '30000/0'"},
      {{"unpack", "--png-dir"}, "--png-dir needs a value"},
      {{"unpack", "stray"}, "unexpected argument 'stray'"},
  };
  for (const auto& [args, problem] : cases) {
    const auto result = run(args);
    EXPECT_EQ(result.exitCode, 2) << problem;
    EXPECT_EQ(result.err, "framepipe: " + problem + "\n" + kUsage);
    EXPECT_EQ(result.out, "") << problem;
  }
}

TEST(FramepipeProcessTest, PackWritesExactPackets) {
  testsupport::TempDir dir;
  // 1x1 pictures at 25 fps with mono sound: 1920 samples, 3840 bytes a picture; the
  // sound runs out 100 bytes into the second picture.
  const std::string video = testsupport::bytePattern(8, 1);
  const std::string audio = testsupport::bytePattern(3840 + 100, 2);
  testsupport::writeFile(dir.file("a.pcm"), audio);
  const auto result = run({"pack", "--size", "1x1", "--rate", "25", "--audio", dir.file("a.pcm"),
                           "--channels", "1"},
                          video);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out, inPacket(1, video.substr(0, 4)) + inPacket(2, audio.substr(0, 3840)) +
                            inPacket(1, video.substr(4)) + inPacket(2, audio.substr(3840)));
}

TEST(FramepipeProcessTest, PackRefusesAPictureCutShort) {
  const std::string video = testsupport::bytePattern(2 * 16 + 5, 1);
  const auto result = run({"pack", "--size", "2x2", "--rate", "30000/1001"}, video);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err,
            "framepipe: the video ends inside picture 3: 5 of its 16 bytes (2x2 BGRA) arrived; "
            "it was not sent\n");
  EXPECT_EQ(result.out, inPacket(1, video.substr(0, 16)) + inPacket(1, video.substr(16, 16)));
}

TEST(FramepipeProcessTest, FilesThatCannotBeReadOrWritten) {
  testsupport::TempDir dir;
  const auto video = run({"pack", "--size", "2x2", "--rate", "25", "--video", dir.path()});
  EXPECT_EQ(video.exitCode, 1);
  EXPECT_EQ(video.err, "framepipe: cannot read the video: Is a directory\n");
  const auto wav = run({"unpack", "--wav", dir.file("missing/s.wav")}, outPacket(wire::kStatus, "{}"));
  EXPECT_EQ(wav.exitCode, 1);
  EXPECT_EQ(wav.err, "framepipe: cannot create " + (dir.file("missing/s.wav")) +
                         ": No such file or directory\n");
}

TEST(FramepipeProcessTest, PackInputsThatCannotBeOpened) {
  for (const auto& option : {"--video", "--audio"}) {
    const auto result =
        run({"pack", "--size", "2x2", "--rate", "25", option, "/nonexistent/input.raw"});
    EXPECT_EQ(result.exitCode, 1) << option;
    EXPECT_EQ(result.err,
              "framepipe: cannot open /nonexistent/input.raw: No such file or directory\n");
    EXPECT_EQ(result.out, "");
  }
}

// A reader that goes away gets a message and exit code 1, not a silent end by signal.
TEST(FramepipeProcessTest, PackIntoAClosedPipe) {
  ChildOptions options;
  options.args = {"-c", std::string("set -o pipefail; '") + FRAMEPIPE_BIN +
                            "' pack --size 640x480 --rate 25 < /dev/zero | head -c 1 >/dev/null"};
  const auto result = runChild("/bin/bash", options);
  EXPECT_EQ(result.exitCode, 1);
  EXPECT_EQ(result.err, "framepipe: cannot write the packets: Broken pipe\n");
}

// A producer that writes several pictures before it lets go of their sound (as ffmpeg
// does when it buffers one of two outputs) must not be left blocked on a full pipe:
// pictures are read ahead while the sound is awaited, and the stream still interleaves.
TEST(FramepipeProcessTest, PackReadsAheadWhileTheSoundIsHeldBack) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("sound");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // Held open for writing here, so the tool's open does not wait for a writer.
  const int soundFd = ::open(fifo.c_str(), O_RDWR);
  ASSERT_GE(soundFd, 0);

  const uint32_t w = 160, h = 128;  // 80 KiB a picture: more than a pipe holds
  const size_t pictureBytes = size_t{w} * h * 4;
  const std::string video = testsupport::bytePattern(3 * pictureBytes, 5);
  const std::string audio = testsupport::bytePattern(3 * 1920 * 4, 6);  // 25 fps stereo
  ChildOptions options;
  options.args = {"pack", "--size", std::to_string(w) + "x" + std::to_string(h), "--rate", "25",
                  "--audio", fifo};
  options.keepStdinOpen = true;
  testsupport::Child child(FRAMEPIPE_BIN, options);
  // All the pictures first, as the producer would; the sound only once they are taken.
  std::promise<bool> taken;
  auto pictures = taken.get_future();
  std::thread producer([&] { taken.set_value(child.write(video)); });
  const bool inTime = pictures.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  EXPECT_TRUE(inTime) << "the tool stopped reading pictures while it waited for sound";
  ASSERT_EQ(::write(soundFd, audio.data(), audio.size()), static_cast<ssize_t>(audio.size()));
  ::close(soundFd);
  producer.join();
  child.closeStdin();
  const auto result = child.wait(std::chrono::seconds(20));
  EXPECT_FALSE(result.timedOut);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  std::string expected;
  for (size_t i = 0; i < 3; ++i) {
    expected += inPacket(1, video.substr(i * pictureBytes, pictureBytes)) +
                inPacket(2, audio.substr(i * 7680, 7680));
  }
  EXPECT_TRUE(result.out == expected) << "got " << result.out.size() << " bytes";
}

// Pictures go out on their schedule: six pictures at 10 a second span half a second.
// Generous bounds: the machine is shared.
TEST(FramepipeProcessTest, PackRealtimePacesThePictures) {
  const std::string video = testsupport::bytePattern(6 * 4, 1);
  const auto paced = run({"pack", "--size", "1x1", "--rate", "10", "--realtime"}, video);
  EXPECT_EQ(paced.exitCode, 0);
  EXPECT_EQ(paced.out.size(), 6u * 20);
  EXPECT_GE(paced.elapsed.count(), 480);
  EXPECT_LT(paced.elapsed.count(), 10000);
}

TEST(FramepipeProcessTest, UnpackBadInputNamesTheProblem) {
  const std::string good = outPacket(wire::kStatus, R"({"state":"running"})");  // 43 bytes
  const std::string before = "{\"state\":\"running\"}\n";
  struct Case {
    const char* what;
    std::string tail;
    std::string message;
  };
  const std::vector<Case> cases = {
      {"wrong magic", "RIFF" + outHeader(wire::kStatus, 0).substr(4),
       "packet 2 at byte 43: wrong magic 52 49 46 46 (expected 46 52 4D 42, \"FRMB\")"},
      {"cut header", outHeader(wire::kStatus, 0).substr(0, 23),
       "packet 2 at byte 43: the stream ends inside the header: 23 of 24 bytes"},
      {"cut payload", outHeader(wire::kCaptureAudio, 8) + "1234",
       "packet 2 at byte 43: the stream ends inside the CaptureAudio payload: 4 of 8 bytes"},
      {"length not W x H x 4", outHeader(wire::kCaptureVideo, 100, 1920, 1080) + testsupport::bytePattern(100),
       "packet 2 at byte 43: CaptureVideo of 1920x1080 pixels needs 8294400 bytes, but its "
       "length is 100"},
      {"overflowing size", outHeader(wire::kCaptureVideo, 0, 0x80000000, 2),
       "packet 2 at byte 43: CaptureVideo of 2147483648x2 pixels needs 17179869184 bytes, but "
       "its length is 0"},
      {"absurd picture", outHeader(wire::kCaptureVideo, 0xFFFFFFFC, 0x3FFFFFFF, 1),
       "packet 2 at byte 43: CaptureVideo of 1073741823x1 pixels (4294967292 bytes) is larger "
       "than this tool accepts (268435456 bytes)"},
      {"absurd sound", outHeader(wire::kCaptureAudio, 0x40000000),
       "packet 2 at byte 43: CaptureAudio of 1073741824 bytes is larger than this tool accepts "
       "(16777216 bytes)"},
      {"unknown type", outHeader(2, 0),
       "packet 2 at byte 43: unknown packet type 2 (a capture stream holds types 3, 4 and 5)"},
      {"sound in part frames", outPacket(wire::kCaptureAudio, "123456"),
       "packet 2 at byte 43: CaptureAudio length 6 is not a whole number of 4-byte sample "
       "frames"},
      {"absurd status", outHeader(wire::kStatus, 1 << 20),
       "packet 2 at byte 43: Status of 1048576 bytes is larger than this tool accepts (65536 "
       "bytes)"},
      {"status over two lines", outPacket(wire::kStatus, "{}\n{}"),
       "packet 2 at byte 43: Status text holds a line break"},
  };
  for (const auto& c : cases) {
    const auto result = run({"unpack"}, good + c.tail);
    EXPECT_EQ(result.exitCode, 1) << c.what;
    EXPECT_EQ(result.err, before + "framepipe: " + c.message + "\n") << c.what;
    EXPECT_EQ(result.out, "") << c.what;
  }
}

TEST(FramepipeProcessTest, UnpackWritesItsOutputs) {
  testsupport::TempDir dir;
  const std::string sound = testsupport::bytePattern(64, 4);
  std::string stream = outPacket(wire::kStatus, R"({"state":"running"})");
  for (uint32_t i = 0; i < 4; ++i) stream += picture(3, 2, i) + outPacket(wire::kCaptureAudio, sound);
  stream += outPacket(wire::kStatus, R"({"state":"stopped"})");
  testsupport::writeFile(dir.file("cap.bin"), stream);

  const auto result = run({"unpack", "--input", dir.file("cap.bin"), "--png-dir", dir.file("shots"),
                           "--every", "3", "--wav", dir.file("s.wav"), "--rgba", "-"});
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "{\"state\":\"running\"}\n{\"state\":\"stopped\"}\n");
  EXPECT_EQ(result.out, testsupport::bytePattern(24, 0) + testsupport::bytePattern(24, 1) + testsupport::bytePattern(24, 2) + testsupport::bytePattern(24, 3));
  EXPECT_TRUE(std::filesystem::exists(dir.file("shots/frame-000000.png")));
  EXPECT_TRUE(std::filesystem::exists(dir.file("shots/frame-000003.png")));
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.file("shots")),
                          std::filesystem::directory_iterator()),
            2);
  EXPECT_EQ(testsupport::readFile(dir.file("s.wav")).size(), 44u + 4 * 64);

  const auto missing = run({"unpack", "--input", dir.file("nothing.bin")});
  EXPECT_EQ(missing.exitCode, 1);
  EXPECT_EQ(missing.err, "framepipe: cannot open " + (dir.file("nothing.bin")) +
                             ": No such file or directory\n");
}

// A host that hands over non-blocking pipes: an input with nothing waiting yet is not at
// its end or in error, and a full output is waited on. The input comes in pieces with
// pauses, the output is read late and slowly; the bytes come out exactly as with plain
// pipes.
TEST(FramepipeProcessTest, NonBlockingStreamsFromTheHost) {
  // Small pictures are copied into the pipe; large ones have their pages lent to it.
  std::string video, packed, bigVideo, bigPacked;
  for (uint32_t i = 0; i < 12; ++i) {
    const std::string one = testsupport::bytePattern(32 * 32 * 4, 10 + i);
    video += one;
    packed += inPacket(1, one);
    const std::string big = testsupport::bytePattern(130 * 128 * 4, 40 + i);
    bigVideo += big;
    bigPacked += inPacket(1, big);
  }
  std::string capture = outPacket(wire::kStatus, R"({"state":"running"})");
  std::string rgba;
  for (uint32_t i = 0; i < 12; ++i) {
    capture += picture(32, 32, 20 + i);
    rgba += testsupport::bytePattern(32 * 32 * 4, 20 + i);
  }
  capture += outPacket(wire::kStatus, R"({"state":"stopped"})");
  struct Case {
    const char* what;
    std::vector<std::string> args;
    std::string input;
    std::string out;
    std::string err;
  };
  const Case cases[] = {
      {"pack", {"pack", "--size", "32x32", "--rate", "25"}, video, packed, ""},
      {"pack, lent", {"pack", "--size", "130x128", "--rate", "25"}, bigVideo, bigPacked, ""},
      {"unpack", {"unpack", "--rgba", "-"}, capture, rgba,
       "{\"state\":\"running\"}\n{\"state\":\"stopped\"}\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChildOptions options;
    options.args = c.args;
    options.keepStdinOpen = true;
    options.stdinNonBlocking = true;
    options.stdoutNonBlocking = true;
    options.stdoutPipeBytes = 4096;
    options.outReadDelay = std::chrono::milliseconds(300);
    options.outReadPiece = 1000;
    options.outReadPause = std::chrono::microseconds(300);
    testsupport::Child child(FRAMEPIPE_BIN, options);
    for (size_t at = 0; at < c.input.size(); at += 5000) {
      ASSERT_TRUE(child.write(c.input.substr(at, 5000)));
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    child.closeStdin();
    const ChildResult result = child.wait();
    EXPECT_EQ(result.exitCode, 0) << result.err;
    EXPECT_EQ(result.err, c.err);
    EXPECT_TRUE(result.out == c.out) << "the output differs (" << result.out.size() << " of "
                                     << c.out.size() << " bytes)";
  }
}

// A host that starts the tool with standard output closed: what was meant for it goes to
// /dev/null, never into a file the tool opens later (here the WAV file, which would
// otherwise get the number and the pictures).
TEST(FramepipeProcessTest, ClosedOutputAtStartKeepsPicturesOutOfTheWav) {
  testsupport::TempDir dir;
  const std::string sound = testsupport::bytePattern(64, 4);
  std::string stream;
  for (uint32_t i = 0; i < 3; ++i) stream += picture(3, 2, i) + outPacket(wire::kCaptureAudio, sound);
  ChildOptions options;
  options.args = {"unpack", "--rgba", "-", "--wav", dir.file("s.wav")};
  options.stdinData = stream;
  options.closedFds = {1};
  const ChildResult result = runChild(FRAMEPIPE_BIN, options);
  EXPECT_EQ(result.exitCode, 0) << result.err;
  EXPECT_EQ(result.err, "");
  const std::string wav = testsupport::readFile(dir.file("s.wav"));
  ASSERT_EQ(wav.size(), 44u + 3 * 64);
  EXPECT_EQ(wav.substr(44), sound + sound + sound);
}

}  // namespace

}  // namespace framepipe
