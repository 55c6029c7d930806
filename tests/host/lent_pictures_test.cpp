#include "host/lent_pictures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/host/tool_streams.h"
#include "tests/support/in_packet.h"

namespace host {

namespace {

constexpr uint64_t kBig = kLendMinBytes;  // lent when the output is a pipe

// Reads until a whole picture is ready, at most `most` bytes a read (as much as one picture
// here, so no read runs on into the next); false when the input ends first.
bool readPicture(PictureStore& pictures, int fd, size_t most = kBig) {
  while (!pictures.pictureReady()) {
    if (!pictures.hasRoom() || pictures.readFrom(fd, most) <= 0) return false;
  }
  return true;
}

std::string readExactly(int fd, size_t n) {
  std::string bytes(n, '\0');
  size_t got = 0;
  while (got < n) {
    const ssize_t step = ::read(fd, bytes.data() + got, n - got);
    if (step <= 0) break;
    got += static_cast<size_t>(step);
  }
  bytes.resize(got);
  return bytes;
}

std::string videoPacket(const std::string& payload) {
  return testsupport::inPacket(wire::kPlayVideo, payload);
}

// The reader reads a lent picture out of the slot, so the slot must not be read into
// again while the pipe holds any of it: the next picture takes another slot, and the
// first slot comes back only once the reader has taken every byte of it.
TEST(LentPicturesTest, ALentSlotComesBackOnlyOnceThePipeHasLetGoOfIt) {
  testsupport::TempDir dir;
  std::string video;
  for (uint32_t i = 0; i < 3; ++i) video += testsupport::bytePattern(kBig, 20 + i);
  testsupport::writeFile(dir.file("v"), video);
  const int in = ::open(dir.file("v").c_str(), O_RDONLY);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ASSERT_GE(::fcntl(fds[1], F_SETPIPE_SZ, 1 << 20), int{1} << 20);  // three pictures fit

  PacketOutput out(fds[1], true);
  const auto pictures = LentPictures::make(kBig, 1, out);
  ASSERT_GT(pictures->lendSlots(), 0u);
  std::string error;
  ASSERT_TRUE(readPicture(*pictures, in));
  ASSERT_TRUE(pictures->sendPicture(&error)) << error;
  ASSERT_TRUE(readPicture(*pictures, in));
  EXPECT_EQ(pictures->slotsTouched(), 2u) << "the second picture went into the lent slot";
  ASSERT_TRUE(pictures->sendPicture(&error)) << error;

  // All but the last byte of the first packet: its slot is still the pipe's.
  const size_t packet = wire::kInHeaderBytes + kBig;
  std::string stream = readExactly(fds[0], packet - 1);
  ASSERT_TRUE(readPicture(*pictures, in));
  EXPECT_EQ(pictures->slotsTouched(), 3u) << "the third picture went into a lent slot";
  ASSERT_TRUE(pictures->sendPicture(&error)) << error;
  EXPECT_EQ(pictures->lentPictures(), 3u);

  stream += readExactly(fds[0], 2 * packet + 1);
  EXPECT_TRUE(stream == videoPacket(video.substr(0, kBig)) + videoPacket(video.substr(kBig, kBig)) +
                            videoPacket(video.substr(2 * kBig)))
      << "a lent picture changed before the reader had it";
  // Everything has been read: the lowest slot is free again.
  ASSERT_EQ(::lseek(in, 0, SEEK_SET), 0);
  ASSERT_TRUE(readPicture(*pictures, in));
  EXPECT_EQ(pictures->slotsTouched(), 3u);
  ::close(in);
  ::close(fds[0]);
  ::close(fds[1]);
}

// Copied out, a slot is free again at once, so large pictures keep using the first slot;
// small pictures are read many at a time.
TEST(LentPicturesTest, CopiedPicturesReuseTheFirstSlotAndSmallOnesAreReadTogether) {
  struct Case {
    uint64_t frameBytes;
    size_t pictures;
    size_t readStep;
    uint32_t touched;
  };
  for (const Case c : {Case{kBig + 4, 5, kBig + 4, 1}, Case{4, 1000, 1 << 20, 1000}}) {
    SCOPED_TRACE(c.frameBytes);
    testsupport::TempDir dir;
    const std::string video = testsupport::bytePattern(c.frameBytes * c.pictures, 3);
    testsupport::writeFile(dir.file("v"), video);
    const int in = ::open(dir.file("v").c_str(), O_RDONLY);
    const int outFd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    PacketOutput out(outFd, true);
    const auto pictures = LentPictures::make(c.frameBytes, 2000, out);
    std::string expected, error;
    for (size_t i = 0; i < c.pictures; ++i) {
      ASSERT_TRUE(readPicture(*pictures, in, c.readStep)) << i;
      ASSERT_TRUE(pictures->sendPicture(&error)) << error;
      expected += videoPacket(video.substr(i * c.frameBytes, c.frameBytes));
    }
    EXPECT_EQ(pictures->slotsTouched(), c.touched);
    EXPECT_EQ(pictures->lentPictures(), 0u);
    ::close(in);
    ::close(outFd);
    EXPECT_TRUE(testsupport::readFile(dir.file("out")) == expected);
  }
}

}  // namespace

}  // namespace host
