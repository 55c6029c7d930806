/*
 * Feeds hand-built packet streams to unpackStream through real descriptors and checks the counts
 * it returns, the message and the files it leaves. The tests share one helper, which puts the
 * input and the status lines in the test's temporary folder beside the outputs. They cover a mixed
 * stream, the default picture interval, a stream cut inside a packet, outputs that cannot be
 * created, and the numbering of PNG names.
 */
#include "framepipe/unpack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <filesystem>

#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

using host::toolstreams::outHeader;
using host::toolstreams::outPacket;
using host::toolstreams::picture;

struct Unpacked {
  UnpackResult result;
  std::string statusLines;
};

// Uses the names "in" and "status" inside dir, so a test's own outputs must be called something
// else. Both files are rewritten on each call, which lets one folder serve several runs.
Unpacked unpack(const UnpackOptions& options, const std::string& stream, const testsupport::TempDir& dir) {
  testsupport::writeFile(dir.file("in"), stream);
  // Created empty first because the open below has no O_CREAT and would fail on a missing file.
  testsupport::writeFile(dir.file("status"), "");
  const int in = ::open((dir.file("in")).c_str(), O_RDONLY);
  const int status = ::open((dir.file("status")).c_str(), O_WRONLY);
  Unpacked u;
  u.result = unpackStream(options, in, status);
  ::close(in);
  ::close(status);
  u.statusLines = testsupport::readFile(dir.file("status"));
  return u;
}

std::vector<std::string> filesIn(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : std::filesystem::directory_iterator(folder)) {
    names.push_back(e.path().filename().string());
  }
  // Directory iteration has no defined order, so the names are sorted before a test compares them
  // with a fixed list.
  std::sort(names.begin(), names.end());
  return names;
}

TEST(UnpackTest, PicturesSoundAndStatusGoToTheirOutputs) {
  testsupport::TempDir dir;
  const std::string s1 = testsupport::bytePattern(40, 1), s2 = testsupport::bytePattern(4000, 2);
  // Five video packets with sound and status between them. The third has no payload and a size of
  // 0x0, and the fourth changes size to 2x3, so neither an empty picture nor a new size may end
  // the run.
  const std::string stream =
      outPacket(wire::kStatus, R"({"state":"signal"})") + picture(4, 2, 10) + outPacket(wire::kCaptureAudio, s1) +
      picture(4, 2, 11) + outHeader(wire::kCaptureVideo, 0, 0, 0) + picture(2, 3, 13) +
      outPacket(wire::kCaptureAudio, s2) + picture(4, 2, 14) + outPacket(wire::kStatus, R"({"state":"stopped"})");
  UnpackOptions o;
  o.rgbaPath = dir.file("all.rgba");
  o.pngDir = dir.file("png");
  o.every = 2;
  o.wavPath = dir.file("s.wav");
  const auto u = unpack(o, stream, dir);
  ASSERT_TRUE(u.result.ok) << u.result.message;
  EXPECT_EQ(u.result.pictures, 5u);
  EXPECT_EQ(u.result.pngFiles, 2u);
  EXPECT_EQ(u.result.soundBytes, 4040u);
  EXPECT_EQ(u.result.statuses, 2u);
  EXPECT_EQ(u.statusLines, "{\"state\":\"signal\"}\n{\"state\":\"stopped\"}\n");
  // Pictures 0, 2 (the empty one, which has no PNG) and 4 are kept; the names count
  // every picture of the stream.
  EXPECT_EQ(filesIn(o.pngDir), (std::vector<std::string>{"frame-000000.png", "frame-000004.png"}));
  // The interval of 2 thins out the PNG files but not the raw file, which gets every picture's
  // bytes: 32 + 32 + 0 + 24 + 32. The empty picture adds nothing.
  EXPECT_EQ(testsupport::readFile(o.rgbaPath),
            testsupport::bytePattern(32, 10) + testsupport::bytePattern(32, 11) + testsupport::bytePattern(24, 13) + testsupport::bytePattern(32, 14));
  const std::string wav = testsupport::readFile(o.wavPath);
  ASSERT_EQ(wav.size(), 44u + 4040u);
  EXPECT_EQ(wav.substr(44), s1 + s2);
}

TEST(UnpackTest, EveryPictureByDefault) {
  testsupport::TempDir dir;
  std::string stream;
  for (uint32_t i = 0; i < 5; ++i) stream += picture(2, 2, i);
  // The interval is left unset here, so five PNG files from five pictures pin its default to 1.
  UnpackOptions o;
  o.pngDir = dir.file("png");
  const auto u = unpack(o, stream, dir);
  ASSERT_TRUE(u.result.ok) << u.result.message;
  EXPECT_EQ(u.result.pngFiles, 5u);
  EXPECT_EQ(filesIn(o.pngDir).size(), 5u);
  EXPECT_EQ(u.statusLines, "");
}

// A bad packet ends the run with its message; everything before it stays complete.
TEST(UnpackTest, BadInputKeepsWhatCameBefore) {
  testsupport::TempDir dir;
  const std::string sound = testsupport::bytePattern(400, 3);
  // The last header promises 16 bytes and 3 follow. With 24-byte headers the earlier packets take
  // 24+16, 24+400 and 24+2 bytes, so the bad one starts at byte 490; packets are counted from 1 in
  // the message.
  const std::string stream = picture(2, 2, 1) + outPacket(wire::kCaptureAudio, sound) +
                             outPacket(wire::kStatus, "{}") + outHeader(wire::kCaptureVideo, 16, 2, 2) + "abc";
  UnpackOptions o;
  o.rgbaPath = dir.file("all.rgba");
  o.pngDir = dir.file("png");
  o.wavPath = dir.file("s.wav");
  const auto u = unpack(o, stream, dir);
  EXPECT_FALSE(u.result.ok);
  EXPECT_EQ(u.result.message,
            "packet 4 at byte 490: the stream ends inside the CaptureVideo payload: 3 of 16 bytes");
  EXPECT_EQ(testsupport::readFile(o.rgbaPath), testsupport::bytePattern(16, 1));
  EXPECT_EQ(filesIn(o.pngDir), (std::vector<std::string>{"frame-000000.png"}));
  const std::string wav = testsupport::readFile(o.wavPath);
  ASSERT_EQ(wav.size(), 444u);
  // The low two bytes of the data length, least significant first: 0x90 + (0x01 << 8) = 400. The
  // header therefore has its true length even though the run failed.
  EXPECT_EQ(static_cast<uint8_t>(wav[40]) | static_cast<uint8_t>(wav[41]) << 8, 400);
  EXPECT_EQ(u.statusLines, "{}\n");
}

TEST(UnpackTest, OutputsThatCannotBeMade) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("plain"), "x");
  struct Case {
    const char* what;
    UnpackOptions options;
    std::string message;
  };
  std::vector<Case> cases(3);
  cases[0] = {"rgba", {}, "cannot create /nonexistent-folder/a.rgba: No such file or directory"};
  cases[0].options.rgbaPath = "/nonexistent-folder/a.rgba";
  // "plain" is a regular file, so no folder can be made beneath it, whatever rights the test runs
  // with.
  cases[1] = {"png", {}, "cannot create the folder " + (dir.file("plain/png")) + ": Not a directory"};
  cases[1].options.pngDir = dir.file("plain/png");
  cases[2] = {"wav", {}, "cannot create /nonexistent-folder/s.wav: No such file or directory"};
  cases[2].options.wavPath = "/nonexistent-folder/s.wav";
  for (const auto& c : cases) {
    // The stream itself is a valid single picture, which leaves the output path as the cause of
    // the failure.
    const auto u = unpack(c.options, picture(1, 1, 1), dir);
    EXPECT_FALSE(u.result.ok) << c.what;
    EXPECT_EQ(u.result.message, c.message) << c.what;
  }
}

TEST(UnpackTest, PngNamesHoldThePictureNumber) {
  EXPECT_EQ(pngName(7), "frame-000007.png");
  // Six digits is a minimum width: a longer number is written whole, not cut.
  EXPECT_EQ(pngName(12345678), "frame-12345678.png");
}

}  // namespace

}  // namespace framepipe
