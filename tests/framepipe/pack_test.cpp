/*
 * Runs packStream on real descriptors, then parses the bytes it wrote back into packets and
 * compares their payloads with slices of the input. Most tests go through pack(), which puts the
 * input in temporary files and collects the result, the packets and the due times in a Packed. The
 * slow-reader and failure tests call packStream themselves, since they need a pipe or descriptors
 * that fail. Inputs are generated byte patterns, so sound or pixels taken from the wrong offset
 * show up as a mismatch.
 */
#include "framepipe/pack.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <thread>
#include <vector>

#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

using host::toolstreams::PlayPacket;
using host::toolstreams::playPackets;

// Notes the due times in the order they are asked for and returns at once, so timing can be
// checked without any real waiting.
class RecordingPacer : public host::Pacer {
 public:
  void waitUntil(uint64_t dueNs) override { due.push_back(dueNs); }
  std::vector<uint64_t> due;
};

// Holds copies of what a run produced, because the temporary folder and the pacer are gone once
// pack() returns.
struct Packed {
  PackResult result;
  std::vector<PlayPacket> packets;
  bool whole = false;
  std::vector<uint64_t> due;
};

// The path fields are left alone, as packStream is given descriptors that are already open.
PackOptions options(uint32_t w, uint32_t h, host::FrameRate rate, uint32_t channels = 2) {
  PackOptions o;
  o.width = w;
  o.height = h;
  o.rate = rate;
  o.channels = channels;
  return o;
}

// Packs `video` and, when given, `audio` from files; reads the packets back.
Packed pack(const PackOptions& o, const std::string& video, const std::string* audio) {
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("v"), video);
  const int v = ::open((dir.file("v")).c_str(), O_RDONLY);
  // -1 tells packStream that there is no sound. A null `audio` leads here, while an empty string
  // would still open a file, one that ends at once.
  int a = -1;
  if (audio) {
    testsupport::writeFile(dir.file("a"), *audio);
    a = ::open((dir.file("a")).c_str(), O_RDONLY);
  }
  const int out = ::open((dir.file("out")).c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  RecordingPacer pacer;
  Packed packed;
  packed.result = packStream(o, v, a, out, pacer);
  ::close(v);
  if (a >= 0) ::close(a);
  ::close(out);
  // The output is read back by name after its descriptor is closed; playPackets reports through
  // the pointer whether the stream was whole.
  packed.packets = playPackets(testsupport::readFile(dir.file("out")), &packed.whole);
  packed.due = pacer.due;
  return packed;
}

// Each picture is followed by exactly its share of the sound, taken in order from the
// sound input, whatever the rate and channel count.
TEST(PackTest, EachPictureCarriesItsShareOfSound) {
  struct Case {
    host::FrameRate rate;
    uint32_t channels;
    std::vector<uint64_t> framesPerPicture;
  };
  // Shares come from the running total at 48000 sound frames a second, rounded down, so rounding
  // never adds up. At 30000/1001 a picture lasts 1601.6 frames; the totals 1601, 3203, 4804, 6406
  // and 8008 differ by 1601, 1602, 1601, 1602 and 1602. Rounding each picture alone would give
  // 1601 every time and let the sound drift.
  const std::vector<Case> cases = {
      {{30000, 1001}, 2, {1601, 1602, 1601, 1602, 1602}},
      {{25, 1}, 2, {1920, 1920, 1920}},
      {{60000, 1001}, 1, {800, 801, 801, 801, 801}},
      {{7, 3}, 6, {20571, 20571, 20572, 20571}},
      {{1000, 1}, 2, {48, 48, 48}},
  };
  for (const auto& c : cases) {
    const size_t pictures = c.framesPerPicture.size();
    // A 3x2 picture takes 24 bytes at 4 bytes a pixel; a sound frame takes 2 bytes a channel.
    const std::string video = testsupport::bytePattern(pictures * 3 * 2 * 4, 7);
    uint64_t soundBytes = 0;
    for (auto f : c.framesPerPicture) soundBytes += f * c.channels * 2;
    const std::string audio = testsupport::bytePattern(soundBytes + 1000, 9);  // more than the pictures need
    const auto packed = pack(options(3, 2, c.rate, c.channels), video, &audio);
    const std::string what = std::to_string(c.rate.num) + "/" + std::to_string(c.rate.den);
    ASSERT_TRUE(packed.result.ok) << what << ": " << packed.result.message;
    ASSERT_TRUE(packed.whole) << what;
    ASSERT_EQ(packed.packets.size(), pictures * 2) << what;
    // The running offset proves that no sound is skipped or repeated between one picture and the
    // next.
    size_t at = 0;
    for (size_t i = 0; i < pictures; ++i) {
      const auto& v = packed.packets[2 * i];
      const auto& a = packed.packets[2 * i + 1];
      EXPECT_EQ(v.type, wire::kPlayVideo) << what;
      EXPECT_EQ(v.payload, video.substr(i * 24, 24)) << what << " picture " << i;
      EXPECT_EQ(a.type, wire::kPlayAudio) << what;
      const size_t bytes = c.framesPerPicture[i] * c.channels * 2;
      EXPECT_EQ(a.payload, audio.substr(at, bytes)) << what << " sound " << i;
      at += bytes;
    }
    EXPECT_EQ(packed.result.pictures, pictures);
    EXPECT_EQ(packed.result.soundBytes, soundBytes);
  }
}

TEST(PackTest, SoundThatEndsEarlyIsSentAsFarAsItGoes) {
  // 25 fps stereo: 7680 bytes a picture. 7680 + 101 bytes: the second picture gets the
  // odd remainder as it is, the third none.
  const std::string video = testsupport::bytePattern(3 * 4, 3);
  const std::string audio = testsupport::bytePattern(7680 + 101, 4);
  const auto packed = pack(options(1, 1, {25, 1}), video, &audio);
  ASSERT_TRUE(packed.result.ok) << packed.result.message;
  ASSERT_EQ(packed.packets.size(), 5u);
  // Picture and sound alternate until the sound runs out. The 101 bytes left for the second
  // picture are 25 stereo frames and one byte, sent without padding or trimming, and the third
  // picture gets no empty sound packet.
  const std::vector<uint32_t> types = {1, 2, 1, 2, 1};
  for (size_t i = 0; i < types.size(); ++i) EXPECT_EQ(packed.packets[i].type, types[i]) << i;
  EXPECT_EQ(packed.packets[1].payload, audio.substr(0, 7680));
  EXPECT_EQ(packed.packets[3].payload, audio.substr(7680));
}

TEST(PackTest, WithoutSoundOnlyPictures) {
  // A 2x2 picture takes 16 bytes, so this input holds exactly four.
  const auto packed = pack(options(2, 2, {30, 1}), testsupport::bytePattern(16 * 4, 5), nullptr);
  ASSERT_TRUE(packed.result.ok);
  ASSERT_EQ(packed.packets.size(), 4u);
  for (const auto& p : packed.packets) EXPECT_EQ(p.type, wire::kPlayVideo);
  EXPECT_EQ(packed.result.soundBytes, 0u);
}

TEST(PackTest, EmptyVideoIsAnEmptyStream) {
  // Sound goes out only along with a picture, so these 4000 bytes yield no packet, and that is not
  // an error.
  const std::string audio = testsupport::bytePattern(4000, 1);
  const auto packed = pack(options(2, 2, {30, 1}), "", &audio);
  EXPECT_TRUE(packed.result.ok);
  EXPECT_TRUE(packed.packets.empty());
  EXPECT_TRUE(packed.whole);
}

// A picture longer than a second carries its sound in packets of at most one second.
TEST(PackTest, LongPicturesSplitTheirSound) {
  // At 1/3 picture a second the one picture lasts three seconds: 144000 stereo frames, or 576000
  // bytes. Cut at one second, that makes three packets of 192000 bytes behind the picture.
  const std::string audio = testsupport::bytePattern(3 * 48000 * 4, 2);
  const auto packed = pack(options(1, 1, {1, 3}), testsupport::bytePattern(4, 1), &audio);
  ASSERT_TRUE(packed.result.ok);
  ASSERT_EQ(packed.packets.size(), 4u);
  for (size_t i = 1; i < 4; ++i) {
    EXPECT_EQ(packed.packets[i].type, wire::kPlayAudio);
    EXPECT_EQ(packed.packets[i].payload, audio.substr((i - 1) * 192000, 192000)) << i;
  }
}

TEST(PackTest, PictureCutShortIsAnErrorAndIsNotSent) {
  // Two whole pictures and 10 bytes of a third. The sound is ample, 15360 bytes being needed for
  // two pictures, so the video alone causes the error.
  const std::string video = testsupport::bytePattern(2 * 24 + 10, 8);
  const std::string audio = testsupport::bytePattern(100000, 1);
  const auto packed = pack(options(3, 2, {25, 1}), video, &audio);
  EXPECT_FALSE(packed.result.ok);
  EXPECT_EQ(packed.result.message,
            "the video ends inside picture 3: 10 of its 24 bytes (3x2 BGRA) arrived; it was "
            "not sent");
  // The two whole pictures and their sound went out, nothing of the third.
  EXPECT_TRUE(packed.whole);
  ASSERT_EQ(packed.packets.size(), 4u);
  EXPECT_EQ(packed.packets[2].payload, video.substr(24, 24));
  // The message numbers pictures from 1, while the result counts those sent, hence picture 3 there
  // and 2 here.
  EXPECT_EQ(packed.result.pictures, 2u);
}

TEST(PackTest, PicturesAskThePacerWhenTheyAreDue) {
  const auto packed = pack(options(1, 1, {30000, 1001}), testsupport::bytePattern(4 * 4, 1), nullptr);
  ASSERT_TRUE(packed.result.ok);
  // Due times are nanoseconds from the first picture, worked out from the picture's index and
  // rounded down. Adding up a rounded 33366666 would put the fourth at 100099998 instead of
  // 100100000.
  EXPECT_EQ(packed.due, (std::vector<uint64_t>{0, 33366666, 66733333, 100100000}));
}

// Pictures lent to a pipe whose reader is slow and takes small pieces: every one arrives
// as it was read, with its sound, although their slots are read into again meanwhile.
// With --copy the same stream goes out and nothing is lent.
TEST(PackTest, PicturesLentToASlowReaderArriveIntact) {
  testsupport::TempDir dir;
  const uint32_t w = 130, h = 128;  // 66560 bytes: lent, and not a whole number of pages
  const size_t pictureBytes = size_t{w} * h * 4, pictures = 40;
  const std::string video = testsupport::bytePattern(pictures * pictureBytes, 12);
  const std::string audio = testsupport::bytePattern(pictures * 7680, 13);  // 25 fps stereo
  testsupport::writeFile(dir.file("v"), video);
  testsupport::writeFile(dir.file("a"), audio);
  for (const bool copy : {false, true}) {
    SCOPED_TRACE(copy ? "--copy" : "lent");
    const int v = ::open(dir.file("v").c_str(), O_RDONLY);
    const int a = ::open(dir.file("a").c_str(), O_RDONLY);
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    std::string stream;
    // The reader needs its own thread: the stream is far larger than a pipe holds, so packStream
    // would block for good if nobody emptied it. The small pieces and pauses keep lent pictures
    // waiting in the pipe while later ones are read in, which is when a slot reused too early
    // would change bytes not yet delivered.
    std::thread reader([&] {
      char piece[3000];
      ssize_t got;
      while ((got = ::read(fds[0], piece, sizeof piece)) > 0) {
        stream.append(piece, static_cast<size_t>(got));
        std::this_thread::sleep_for(std::chrono::microseconds(50));
      }
    });
    PackOptions o = options(w, h, {25, 1});
    o.copy = copy;
    host::NoPacer now;
    const auto result = packStream(o, v, a, fds[1], now);
    ::close(fds[1]);
    // The write end has to be closed before this join, since the reader stops only when read()
    // returns 0 at the end of the pipe. `stream` is used here only after the join, so the two
    // threads never touch it together.
    reader.join();
    ::close(fds[0]);
    ::close(v);
    ::close(a);
    ASSERT_TRUE(result.ok) << result.message;
    // Intact bytes alone would not tell which way the pictures went; this count shows that all 40
    // were lent, or none with copy set.
    EXPECT_EQ(result.lentPictures, copy ? 0 : pictures);
    bool whole = false;
    const auto packets = playPackets(stream, &whole);
    EXPECT_TRUE(whole);
    ASSERT_EQ(packets.size(), 2 * pictures);
    for (size_t i = 0; i < pictures; ++i) {
      // Comparing inside EXPECT_TRUE keeps a failure from printing 66560 bytes of binary data.
      EXPECT_TRUE(packets[2 * i].payload == video.substr(i * pictureBytes, pictureBytes))
          << "picture " << i;
      EXPECT_TRUE(packets[2 * i + 1].payload == audio.substr(i * 7680, 7680)) << "sound " << i;
    }
  }
}

TEST(PackTest, ReadAndWriteFailuresAreReported) {
  // By default, writing to a pipe without a reader kills the process with SIGPIPE. Ignored, the
  // signal gives way to a failed write, whose "Broken pipe" error can be checked below. The
  // setting stays in force for the rest of the process.
  std::signal(SIGPIPE, SIG_IGN);
  testsupport::TempDir dir;
  testsupport::writeFile(dir.file("v"), testsupport::bytePattern(64, 1));
  host::NoPacer now;
  {
    // A folder cannot be read as video.
    const int folder = ::open(dir.path().c_str(), O_RDONLY | O_DIRECTORY);
    // Opening a folder for reading succeeds and only read() fails, so the error arises inside
    // packStream.
    const int out = ::open("/dev/null", O_WRONLY);
    const auto result = packStream(options(2, 2, {25, 1}), folder, -1, out, now);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "cannot read the video: Is a directory");
    const int v = ::open((dir.file("v")).c_str(), O_RDONLY);
    // The 64 bytes of video hold four good 2x2 pictures, which leaves the folder given as sound as
    // the one cause of failure.
    const auto sound = packStream(options(2, 2, {25, 1}), v, folder, out, now);
    EXPECT_EQ(sound.message, "cannot read the sound: Is a directory");
    EXPECT_FALSE(sound.ok);
    ::close(v);
    ::close(folder);
    ::close(out);
  }
  {
    // A reader that has gone away.
    int fds[2];
    ASSERT_EQ(::pipe(fds), 0);
    ::close(fds[0]);
    const int v = ::open((dir.file("v")).c_str(), O_RDONLY);
    const auto result = packStream(options(2, 2, {25, 1}), v, -1, fds[1], now);
    EXPECT_FALSE(result.ok);
    EXPECT_EQ(result.message, "cannot write the packets: Broken pipe");
    // The very first write fails, and a picture that was not written must not be counted.
    EXPECT_EQ(result.pictures, 0u);
    ::close(v);
    ::close(fds[1]);
  }
}

}  // namespace

}  // namespace framepipe
