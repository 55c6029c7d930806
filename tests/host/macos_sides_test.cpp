// What the host side promises on macOS, tested here with the macOS sides of its seams built
// for Linux (host_macos_sides_tests): no page lending, so every picture is written, and no
// picture file, with a reason.
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/packet_output.h"
#include "host/picture_file_create.h"
#include "host/pipe_pages.h"
#include "host/slot_file.h"
#include "tests/support/byte_pattern.h"

namespace host {

namespace {

TEST(MacosSidesTest, NoPictureFileIsMade) {
  for (const OnExec onExec : {OnExec::kClose, OnExec::kInherit}) {
    std::string error;
    EXPECT_EQ(createPictureFile(4096, 8, onExec, &error), -1);
    EXPECT_EQ(error, kNoFileSeals);
  }
}

TEST(MacosSidesTest, SlotsAreRefusedWithAClearReason) {
  std::string error;
  EXPECT_EQ(SlotFile::create(4096, 8, &error), nullptr);
  EXPECT_EQ(error, std::string("cannot make the picture file: ") + kNoFileSeals);
}

TEST(MacosSidesTest, NothingIsLentAndEveryByteIsWritten) {
  EXPECT_EQ(systemPageLender(), nullptr);
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  EXPECT_EQ(pipeCapacity(fds[1]), 0u);
  const std::string picture = testsupport::bytePattern(20000, 7);
  std::string back;
  {
    PacketOutput out(fds[1], true);
    EXPECT_FALSE(out.lends());
    EXPECT_EQ(out.largestCapacity(), 0u);
    std::string error;
    ASSERT_TRUE(out.writeLent(picture.data(), picture.size(), &error)) << error;
    EXPECT_EQ(out.lentBytes(), 0u);
    EXPECT_EQ(out.written(), picture.size());
  }
  ::close(fds[1]);
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fds[0], buffer, sizeof buffer)) > 0) back.append(buffer, got);
  ::close(fds[0]);
  EXPECT_TRUE(back == picture);
}

}  // namespace

}  // namespace host
