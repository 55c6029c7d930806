/*
 * Writes short sounds through WavWriter's open, append and finish, then reads the file back and
 * checks header fields at their byte offsets. The header takes 44 bytes and the sound follows
 * unchanged. Other tests cover a file with no sound, a length limit, a pipe that cannot be rewound
 * to fill in lengths, and a path that cannot be created.
 */
#include "framepipe/wav_writer.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstring>

#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {


// Copies the bytes in host order, so the expected values hold on a little-endian machine, which
// matches the byte order of WAV fields. memcpy also avoids an unaligned read.
uint32_t word32(const std::string& s, size_t at) {
  uint32_t v;
  std::memcpy(&v, s.data() + at, 4);
  return v;
}

uint16_t word16(const std::string& s, size_t at) {
  uint16_t v;
  std::memcpy(&v, s.data() + at, 2);
  return v;
}

TEST(WavWriterTest, HeaderDescribesTheSoundWritten) {
  testsupport::TempDir dir;
  const std::string first = testsupport::bytePattern(400, 1), second = testsupport::bytePattern(1200, 2);
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(dir.file("s.wav"), &error)) << error;
  ASSERT_TRUE(wav.append(reinterpret_cast<const uint8_t*>(first.data()), first.size(), &error));
  ASSERT_TRUE(wav.append(reinterpret_cast<const uint8_t*>(second.data()), second.size(), &error));
  EXPECT_EQ(wav.dataBytes(), 1600u);
  ASSERT_TRUE(wav.finish(&error)) << error;

  const std::string file = testsupport::readFile(dir.file("s.wav"));
  ASSERT_EQ(file.size(), 44u + 1600u);
  EXPECT_EQ(file.substr(0, 4), "RIFF");
  // The RIFF length leaves out its own 8-byte start: 44 - 8 = 36 header bytes plus the sound.
  EXPECT_EQ(word32(file, 4), 36u + 1600u);
  EXPECT_EQ(file.substr(8, 8), "WAVEfmt ");
  EXPECT_EQ(word32(file, 16), 16u);
  EXPECT_EQ(word16(file, 20), 1u);       // integer PCM
  EXPECT_EQ(word16(file, 22), 2u);       // channels
  EXPECT_EQ(word32(file, 24), 48000u);   // rate
  // 48000 sample frames of 4 bytes, two channels of 16 bits each.
  EXPECT_EQ(word32(file, 28), 192000u);  // bytes a second
  EXPECT_EQ(word16(file, 32), 4u);       // bytes a sample frame
  EXPECT_EQ(word16(file, 34), 16u);      // bits
  EXPECT_EQ(file.substr(36, 4), "data");
  EXPECT_EQ(word32(file, 40), 1600u);
  EXPECT_EQ(file.substr(44), first + second);
}

TEST(WavWriterTest, NoSoundIsAnEmptyWav) {
  testsupport::TempDir dir;
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(dir.file("s.wav"), &error));
  ASSERT_TRUE(wav.finish(&error));
  const std::string file = testsupport::readFile(dir.file("s.wav"));
  ASSERT_EQ(file.size(), 44u);
  EXPECT_EQ(word32(file, 4), 36u);
  EXPECT_EQ(word32(file, 40), 0u);
}

// Sound beyond what the header can describe is refused; the file stays a valid WAV of
// what fitted.
TEST(WavWriterTest, RefusesSoundBeyondTheLimit) {
  testsupport::TempDir dir;
  WavWriter wav(/*maxDataBytes=*/1000);
  std::string error;
  const std::string sound = testsupport::bytePattern(600, 3);
  const auto* bytes = reinterpret_cast<const uint8_t*>(sound.data());
  ASSERT_TRUE(wav.open(dir.file("s.wav"), &error));
  ASSERT_TRUE(wav.append(bytes, 600, &error));
  // 600 + 404 = 1004 passes the limit of 1000. The whole piece is refused rather than cut to the
  // 400 bytes that would fit, so the file ends at 44 + 600 = 644 bytes.
  EXPECT_FALSE(wav.append(bytes, 404, &error));
  EXPECT_EQ(error,
            "the sound is longer than a WAV file can hold (1000 bytes); the WAV file keeps the "
            "first 600 bytes");
  ASSERT_TRUE(wav.finish(&error));
  const std::string file = testsupport::readFile(dir.file("s.wav"));
  EXPECT_EQ(file.size(), 644u);
  EXPECT_EQ(word32(file, 40), 600u);
  // The default limit is a whole number of 4-byte sample frames, and with the 36 header bytes
  // added it still fits the 32-bit RIFF length.
  EXPECT_EQ(kWavMaxDataBytes % 4, 0u);
  EXPECT_LE(kWavMaxDataBytes + 36, 0xFFFFFFFFull);
}

TEST(WavWriterTest, UnseekableDestinationGetsUnknownLengths) {
  testsupport::TempDir dir;
  const std::string fifo = dir.file("pipe");
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  // The reading end opens first without waiting, so the writer's open does not block;
  // the few bytes fit in the pipe.
  const int readEnd = ::open(fifo.c_str(), O_RDONLY | O_NONBLOCK);
  ASSERT_GE(readEnd, 0);
  WavWriter wav;
  std::string error;
  ASSERT_TRUE(wav.open(fifo, &error)) << error;
  const std::string sound = testsupport::bytePattern(8, 1);
  ASSERT_TRUE(wav.append(reinterpret_cast<const uint8_t*>(sound.data()), 8, &error));
  ASSERT_TRUE(wav.finish(&error)) << error;
  // Larger than the 52 bytes expected, so surplus output, such as a second header sent by finish,
  // would show in the size check.
  std::string received(100, '\0');
  const ssize_t got = ::read(readEnd, received.data(), received.size());
  ::close(readEnd);
  // A failed read returns -1, which becomes an empty string here and fails the size check instead
  // of turning into a huge length.
  received.resize(got > 0 ? static_cast<size_t>(got) : 0);
  ASSERT_EQ(received.size(), 52u);
  // Both length fields hold the largest 32-bit value, since bytes already sent down a pipe cannot
  // be changed once the real length is known.
  EXPECT_EQ(word32(received, 4), 0xFFFFFFFFu);
  EXPECT_EQ(word32(received, 40), 0xFFFFFFFFu);
  EXPECT_EQ(received.substr(44), sound);
}

TEST(WavWriterTest, CannotCreate) {
  WavWriter wav;
  std::string error;
  EXPECT_FALSE(wav.open("/nonexistent-folder/s.wav", &error));
  EXPECT_EQ(error, "cannot create /nonexistent-folder/s.wav: No such file or directory");
}

}  // namespace

}  // namespace framepipe
