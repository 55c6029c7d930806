/*
 * Checks an output that passes bytes to a descriptor either by ordinary writes or, on a pipe, by
 * lending the caller's pages. Where a test sends more than a default pipe holds, a second thread
 * reads the other end, since the writer would otherwise block for good. That thread runs until end
 * of file, so the write end is closed before its bytes are collected. Comparing them with the
 * input shows content and order, while lentBytes() and written() tell which way the bytes went.
 */
#include "host/packet_output.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>
#include <thread>

#include "tests/support/byte_pattern.h"
#include "tests/support/temp_dir.h"
#include "wire/packet_format.h"

namespace host {

namespace {

// Everything that arrives on `fd` until it ends, read on a thread of its own.
class Drain {
 public:
  explicit Drain(int fd) : thread_([this, fd] {
      char buffer[4096];
      ssize_t got;
      while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes_.append(buffer, got);
    }) {}
  // The thread ends only when its read meets end of file, so the write end must be closed first.
  // After the join, bytes_ needs no lock.
  std::string finish() {
    thread_.join();
    return bytes_;
  }

 private:
  // Declared before thread_ so that it is constructed before the thread starts appending to it.
  std::string bytes_;
  std::thread thread_;
};

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  ~Pipe() {
    for (int fd : fds) {
      if (fd >= 0) ::close(fd);
    }
  }
  void closeWrite() {
    ::close(fds[1]);
    // Keeps the destructor from closing the number again, which by then could belong to another
    // open file.
    fds[1] = -1;
  }
  int fds[2];
};

// Stand-ins for vmsplice: one that lends a few pages and then refuses, as a system without
// it would from the start.
int lendCalls = 0;
// For a 70000-byte picture two calls lend 5000 bytes each and the third fails, so 10000 are lent
// and 60000 are left to write. The count is a global because a plain function has no state of its
// own, and it must be reset before each use.
ssize_t refuseAfterTwo(int fd, const iovec* pieces, unsigned long count) {
  if (++lendCalls > 2) {
    errno = EINVAL;
    return -1;
  }
  iovec first = pieces[0];
  first.iov_len = std::min<size_t>(first.iov_len, 5000);
  return systemPageLender()(fd, &first, count > 0 ? 1 : 0);
}
ssize_t refuseAlways(int, const iovec*, unsigned long) {
  errno = ENOSYS;
  return -1;
}

TEST(PacketOutputTest, LendsToAPipeAndKeepsTheOrder) {
  Pipe pipe;
  Drain drain(pipe.fds[0]);
  // The picture lives outside the inner block because the pipe may refer to its memory until the
  // drain has read it all.
  const std::string head = "head", picture = testsupport::bytePattern(300000, 3), tail = "tail";
  {
    PacketOutput out(pipe.fds[1], true);
    ASSERT_TRUE(out.lends());
    EXPECT_GE(out.largestCapacity(), out.capacity());
    std::string error;
    ASSERT_TRUE(out.write(head.data(), head.size(), &error)) << error;
    ASSERT_TRUE(out.writeLent(picture.data(), picture.size(), &error)) << error;
    ASSERT_TRUE(out.write(tail.data(), tail.size(), &error)) << error;
    EXPECT_EQ(out.lentBytes(), picture.size());
    EXPECT_EQ(out.written(), head.size() + picture.size() + tail.size());
    pipe.closeWrite();
  }
  EXPECT_TRUE(drain.finish() == head + picture + tail);
}

// Where lending is not possible the bytes are written instead, whole and in order, also
// when the system refuses in the middle of a picture.
TEST(PacketOutputTest, FallsBackToWritesWhenLendingIsNotPossible) {
  const std::string first = testsupport::bytePattern(70000, 4), second = testsupport::bytePattern(9000, 5);
  struct Case {
    const char* what;
    PacketOutput::Lender lender;
    bool mayLend;
    uint64_t lent;
  };
  const Case cases[] = {
      {"refused part way", refuseAfterTwo, true, 10000},
      {"refused at once", refuseAlways, true, 0},
      {"not allowed", nullptr, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    lendCalls = 0;
    Pipe pipe;
    Drain drain(pipe.fds[0]);
    PacketOutput out(pipe.fds[1], c.mayLend, c.lender);
    std::string error;
    ASSERT_TRUE(out.writeLent(first.data(), first.size(), &error)) << error;
    // The refusal came during the first picture, so nothing of this one is lent: in the first case
    // lentBytes() stays at 10000 while written() reaches 79000.
    ASSERT_TRUE(out.writeLent(second.data(), second.size(), &error)) << error;
    EXPECT_FALSE(out.lends());
    EXPECT_EQ(out.lentBytes(), c.lent);
    EXPECT_EQ(out.written(), first.size() + second.size());
    pipe.closeWrite();
    EXPECT_TRUE(drain.finish() == first + second);
  }
}

TEST(PacketOutputTest, AFileIsWrittenNeverLent) {
  testsupport::TempDir dir;
  const int fd = ::open(dir.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  ASSERT_GE(fd, 0);
  const std::string picture = testsupport::bytePattern(100000, 6);
  {
    PacketOutput out(fd, true);
    // vmsplice takes only pipes, so permission to lend does not make a file lendable.
    EXPECT_FALSE(out.lends());
    EXPECT_EQ(out.largestCapacity(), 0u);
    std::string error;
    ASSERT_TRUE(out.writeLent(picture.data(), picture.size(), &error)) << error;
    EXPECT_EQ(out.lentBytes(), 0u);
  }
  ::close(fd);
  EXPECT_TRUE(testsupport::readFile(dir.file("out")) == picture);
}

// held() follows the reader: what is still in the pipe, none of it once read.
// Each packet's header says its type and exactly the payload that follows it, however the
// payload is handed over; a payload in more pieces than a packet takes writes nothing.
TEST(PacketOutputTest, EveryPacketCarriesTheHeaderOfItsPayload) {
  FILE* file = std::tmpfile();
  ASSERT_NE(file, nullptr);
  const std::string a = "sound-", b = testsupport::bytePattern(5001, 4), picture =
      testsupport::bytePattern(70000, 5), announced = testsupport::bytePattern(300, 6);
  {
    PacketOutput out(fileno(file), true);
    std::string error;
    const iovec pieces[2] = {{const_cast<char*>(a.data()), a.size()},
                             {const_cast<char*>(b.data()), b.size()}};
    ASSERT_TRUE(out.writePacket(wire::kPlayAudio, pieces, 2, &error)) << error;
    ASSERT_TRUE(out.writePacket(wire::kPlayVideo, nullptr, 0, &error)) << error;
    ASSERT_TRUE(out.writeLentPacket(wire::kPlayVideo, picture.data(), picture.size(), &error))
        << error;
    // Here the header goes out alone and announces 300 bytes, which the next write has to supply
    // exactly.
    ASSERT_TRUE(out.writeHeader(9, static_cast<uint32_t>(announced.size()), &error)) << error;
    ASSERT_TRUE(out.write(announced.data(), announced.size(), &error)) << error;
    // One piece over the limit. The written() check below counts four headers for the four packets
    // before this, so even a lone header sent for it would show.
    const std::vector<iovec> tooMany(PacketOutput::kMostPayloadPieces + 1, pieces[0]);
    EXPECT_FALSE(out.writePacket(wire::kPlayAudio, tooMany.data(),
                                 static_cast<int>(tooMany.size()), &error));
    EXPECT_EQ(error, "a payload in more pieces than a packet takes");
    EXPECT_EQ(out.written(), 4 * wire::kInHeaderBytes + a.size() + b.size() + picture.size() +
                                 announced.size());
  }
  std::string stream;
  // The output wrote through the descriptor under `file` and left the offset at the end; rewind
  // takes it back to the start.
  std::rewind(file);
  char buffer[4096];
  size_t got;
  while ((got = std::fread(buffer, 1, sizeof buffer, file)) > 0) stream.append(buffer, got);
  std::fclose(file);

  struct Expected {
    uint32_t type;
    std::string payload;
  };
  const Expected expected[] = {
      {wire::kPlayAudio, a + b}, {wire::kPlayVideo, ""}, {wire::kPlayVideo, picture}, {9, announced}};
  // Moves by header plus payload, so the second packet is looked for one header and 5007 bytes in
  // (6 + 5001). Ending at the stream's size shows that no stray bytes follow.
  size_t at = 0;
  for (const Expected& e : expected) {
    SCOPED_TRACE(e.type);
    ASSERT_LE(at + wire::kInHeaderBytes, stream.size());
    uint8_t bytes[wire::kInHeaderBytes];
    std::memcpy(bytes, stream.data() + at, sizeof bytes);
    const wire::InHeader header = wire::decodeInHeader(bytes);
    EXPECT_EQ(header.magic, wire::kPacketMagic);
    EXPECT_EQ(header.type, e.type);
    EXPECT_EQ(header.length, e.payload.size());
    EXPECT_EQ(header.reserved, 0u);
    at += wire::kInHeaderBytes;
    EXPECT_TRUE(stream.compare(at, e.payload.size(), e.payload) == 0);
    at += e.payload.size();
  }
  EXPECT_EQ(at, stream.size());
}

TEST(PacketOutputTest, HeldCountsWhatTheReaderHasNotTaken) {
  Pipe pipe;
  PacketOutput out(pipe.fds[1], true);
  const std::string bytes = testsupport::bytePattern(20000, 7);
  std::string error;
  // Nobody reads yet, so the 20000 bytes must fit in the pipe or this call would block. The two
  // reads then leave 20000 - 15000 = 5000, and 0.
  ASSERT_TRUE(out.writeLent(bytes.data(), bytes.size(), &error)) << error;
  EXPECT_EQ(out.held(), 20000u);
  char buffer[15000];
  ASSERT_EQ(::read(pipe.fds[0], buffer, sizeof buffer), 15000);
  EXPECT_EQ(out.held(), 5000u);
  ASSERT_EQ(::read(pipe.fds[0], buffer, sizeof buffer), 5000);
  EXPECT_EQ(out.held(), 0u);
}

TEST(PacketOutputTest, AReaderThatHasGoneIsAnError) {
  // By default SIGPIPE would end the test process; ignored, it lets the failed call return EPIPE,
  // whose text is "Broken pipe".
  std::signal(SIGPIPE, SIG_IGN);
  Pipe pipe;
  ::close(pipe.fds[0]);
  pipe.fds[0] = -1;
  PacketOutput out(pipe.fds[1], true);
  const std::string bytes = testsupport::bytePattern(8192, 8);
  std::string error;
  EXPECT_FALSE(out.writeLent(bytes.data(), bytes.size(), &error));
  EXPECT_EQ(error, "Broken pipe");
  EXPECT_FALSE(out.write(bytes.data(), bytes.size(), &error));
  EXPECT_EQ(error, "Broken pipe");
}

}  // namespace

}  // namespace host
