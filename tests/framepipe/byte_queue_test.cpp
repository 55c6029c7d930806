#include "framepipe/byte_queue.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

std::string frontBytes(const ByteQueue& q, size_t n, int* parts = nullptr) {
  iovec pieces[2];
  const int count = q.front(n, pieces);
  if (parts) *parts = count;
  std::string s;
  for (int i = 0; i < count; ++i) s.append(static_cast<const char*>(pieces[i].iov_base), pieces[i].iov_len);
  return s;
}

// Feeds `bytes` through a pipe and reads them into the queue.
long feed(ByteQueue& q, const std::string& bytes, size_t most = 1 << 20) {
  int fds[2];
  if (::pipe(fds) != 0) return -2;
  (void)!::write(fds[1], bytes.data(), bytes.size());
  ::close(fds[1]);
  const long got = q.readFrom(fds[0], most);
  ::close(fds[0]);
  return got;
}

TEST(ByteQueueTest, FillsToCapacityAndWrapsAround) {
  ByteQueue q(10);
  const std::string a = testsupport::bytePattern(7, 1), b = testsupport::bytePattern(8, 2);
  EXPECT_EQ(feed(q, a), 7);
  EXPECT_EQ(feed(q, "xyz", 2), 2);  // at most `most`
  EXPECT_EQ(frontBytes(q, 9), a + "xy");
  q.consume(4);  // five remain, more than was taken: they stay where they are
  EXPECT_EQ(q.size(), 5u);
  // One read fills only up to the end of the storage; the next wraps to the front.
  EXPECT_EQ(feed(q, b), 1);
  EXPECT_EQ(feed(q, b.substr(1)), 4);
  EXPECT_TRUE(q.full());
  int parts = 0;
  EXPECT_EQ(frontBytes(q, 10, &parts), a.substr(4) + "xy" + b.substr(0, 5));
  EXPECT_EQ(parts, 2);
  q.consume(10);
  EXPECT_EQ(q.size(), 0u);
  // Empty again: the next bytes start at the front, in one piece.
  EXPECT_EQ(feed(q, b), 8);
  EXPECT_EQ(frontBytes(q, 8, &parts), b);
  EXPECT_EQ(parts, 1);
}

// What remains after taking at least as much goes back to the front, so the next read
// is long and in one piece.
TEST(ByteQueueTest, SmallRemainderMovesToTheFront) {
  ByteQueue q(10);
  const std::string a = testsupport::bytePattern(9, 3);
  EXPECT_EQ(feed(q, a), 9);
  q.consume(6);
  int parts = 0;
  EXPECT_EQ(frontBytes(q, 3, &parts), a.substr(6));
  EXPECT_EQ(feed(q, testsupport::bytePattern(20, 4)), 7);
  EXPECT_EQ(frontBytes(q, 10, &parts), a.substr(6) + testsupport::bytePattern(7, 4));
  EXPECT_EQ(parts, 1);
}

TEST(ByteQueueTest, EndOfFileAndErrors) {
  ByteQueue q(4);
  EXPECT_EQ(feed(q, ""), 0);
  EXPECT_EQ(q.readFrom(-1, 4), -1);
  EXPECT_EQ(q.size(), 0u);
}

}  // namespace

}  // namespace framepipe
