#include "host/status_relay.h"

#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>
#include <string>
#include <thread>

#include "wire/slot_format.h"

namespace host {

namespace {

struct Pipe {
  Pipe() { EXPECT_EQ(::pipe(fds), 0); }
  int fds[2];
};

void writeAll(int fd, const std::string& bytes) {
  size_t at = 0;
  while (at < bytes.size()) {
    const ssize_t step = ::write(fd, bytes.data() + at, bytes.size() - at);
    ASSERT_GT(step, 0);
    at += static_cast<size_t>(step);
  }
}

std::string readToEnd(int fd) {
  std::string bytes;
  char buffer[4096];
  ssize_t got;
  while ((got = ::read(fd, buffer, sizeof buffer)) > 0) bytes.append(buffer, got);
  return bytes;
}

// Lines arrive in pieces that split them anywhere; the other lines come out whole and in
// order, the free lines (which lines are free lines: tests/wire) come out as slots, and
// the end wakes the waiting side.
TEST(StatusRelayThreadsTest, PassesLinesOnAndHandsFreeSlotsOver) {
  Pipe bridge, out;
  const std::string longLine = R"({"state":"note","text":")" + std::string(3 * kLongLine, 'x') + "\"}";
  const std::string input = std::string(R"({"state":"running"})") + "\n" +
                            wire::freeLine(3) + "\n" + longLine + "\n" + wire::freeLine(0) + "\n" +
                            R"({"state":"warning","warning":"There is no picture slot 9."})" +
                            "\n" + R"({"state":"stopped"})";  // no line break at the end
  std::string copied;
  std::thread reader([&] { copied = readToEnd(out.fds[0]); });
  {
    StatusRelay relay(bridge.fds[0], out.fds[1]);
    for (size_t at = 0; at < input.size(); at += 7001) writeAll(bridge.fds[1], input.substr(at, 7001));
    ::close(bridge.fds[1]);
    pollfd wake{relay.wakeFd(), POLLIN, 0};
    while (!relay.ended()) ASSERT_EQ(::poll(&wake, 1, 10000), 1) << "no wake-up at the end";
    EXPECT_EQ(relay.take(), (std::vector<uint32_t>{3, 0}));
    EXPECT_TRUE(relay.take().empty());
    relay.woken();
    EXPECT_EQ(::poll(&wake, 1, 0), 0);
    relay.finish();
    EXPECT_EQ(relay.copyError(), "");
  }
  ::close(out.fds[1]);
  reader.join();
  EXPECT_TRUE(copied == std::string(R"({"state":"running"})") + "\n" + longLine + "\n" +
                            R"({"state":"warning","warning":"There is no picture slot 9."})" +
                            "\n" + R"({"state":"stopped"})")
      << copied.size() << " bytes";
}

// With nobody reading framepipe's output the bridge must still never block on its lines:
// they are read to the end and slots still come free.
TEST(StatusRelayThreadsTest, AFailingOutputDoesNotStopTheReading) {
  std::signal(SIGPIPE, SIG_IGN);
  Pipe bridge, out;
  ::close(out.fds[0]);
  StatusRelay relay(bridge.fds[0], out.fds[1]);
  std::string lines;
  for (int i = 0; i < 5000; ++i) lines += R"({"state":"note"})" "\n";  // more than a pipe holds
  lines += wire::freeLine(5) + "\n";
  writeAll(bridge.fds[1], lines);
  ::close(bridge.fds[1]);
  relay.finish();
  EXPECT_TRUE(relay.ended());
  EXPECT_EQ(relay.take(), (std::vector<uint32_t>{5}));
  EXPECT_EQ(relay.copyError(), "Broken pipe");
  ::close(out.fds[1]);
}

// Given a mailbox, the relay offers it each clock line as the line passes, and copies the
// line on as any other.
TEST(StatusRelayThreadsTest, OffersClockLinesAsTheyPass) {
  Pipe bridge, out;
  const auto clockLine = [](const std::string& ppm) {
    return R"({"state":"clock","ppm":)" + ppm +
           R"(,"reference":"locked","silence":0,"cut":0,"unshown":0})";
  };
  const std::string input = R"({"state":"running"})" "\n" + clockLine("37.0") + "\n" +
                            wire::freeLine(1) + "\n" + clockLine("-1000.4") + "\n" +
                            R"({"state":"clock","ppm":5.0})" "\n" + R"({"state":"stopped"})" "\n";
  ClockMailbox clock;
  std::string copied;
  std::thread reader([&] { copied = readToEnd(out.fds[0]); });
  {
    StatusRelay relay(bridge.fds[0], out.fds[1], &clock);
    writeAll(bridge.fds[1], input);
    ::close(bridge.fds[1]);
    relay.finish();
    EXPECT_EQ(relay.take(), (std::vector<uint32_t>{1}));
  }
  ::close(out.fds[1]);
  reader.join();
  const auto latest = clock.newLine();
  ASSERT_TRUE(latest.has_value());
  EXPECT_EQ(latest->ppb, -1000400) << "the latest clock line (the short one is none)";
  EXPECT_FALSE(clock.newLine().has_value()) << "handed out once";
  EXPECT_TRUE(copied == std::string(R"({"state":"running"})") + "\n" + clockLine("37.0") + "\n" +
                            clockLine("-1000.4") + "\n" + R"({"state":"clock","ppm":5.0})" "\n" +
                            R"({"state":"stopped"})" "\n")
      << copied.size() << " bytes";
}

}  // namespace

}  // namespace host
