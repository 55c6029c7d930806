// Following the bridge's status lines in a file that grows: nothing until the file is
// there, a line only once it is whole, the last clock line of what was added, other and
// overlong lines passed over, and a named pipe read without waiting for its writer.
#include "host/clock_lines_file.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>

#include "tests/support/temp_dir.h"

namespace host {

namespace {

std::string clockLine(const std::string& ppm) {
  return R"({"state":"clock","ppm":)" + ppm +
         R"(,"reference":"locked","silence":0,"cut":0,"unshown":0})";
}

void append(const std::string& path, const std::string& bytes) {
  std::ofstream file(path, std::ios::app | std::ios::binary);
  file << bytes;
}

std::optional<int64_t> ppbOf(const std::optional<ClockLine>& line) {
  return line ? std::optional<int64_t>(line->ppb) : std::nullopt;
}

TEST(ClockLinesFileTest, FollowsTheFileAsItGrows) {
  testsupport::TempDir dir("clock-lines-test");
  const std::string path = dir.file("status.jsonl");
  ClockLinesFile file(path);
  EXPECT_EQ(ppbOf(file.newLine()), std::nullopt) << "no file yet";

  // Each step adds bytes, then says what the next call hands out.
  const std::string line37 = clockLine("37.0");
  struct Step {
    std::string added;
    std::optional<int64_t> ppb;
  };
  const Step steps[] = {
      {R"({"state":"running","width":64,"height":32,"audio":true,"sync":true})" "\n", std::nullopt},
      {line37.substr(0, 20), std::nullopt},  // a line cut anywhere waits for its end
      {line37.substr(20, 30), std::nullopt},
      {line37.substr(50) + "\n", 37000},
      {"", std::nullopt},  // nothing new
      {R"({"dropped":2})" "\n" + clockLine("40.5") + "\n" + R"({"state":"clock","ppm":"x"})" "\n" +
           clockLine("-3.2") + "\n" + R"({"dropped":3})" "\n",
       -3200},  // the last clock line of what was added
      // A line far longer than a clock line, holding one, then a clock line of its own.
      {R"({"state":"note","text":")" + std::string(2 * kMaxClockFileLine, 'x') + clockLine("9.0") +
           "\"}\n" + clockLine("1.5") + "\n",
       1500},
      {std::string(kMaxClockFileLine + 10, 'y') + clockLine("8.0") + "\n", std::nullopt},
      {clockLine("2.0"), std::nullopt},  // whole but for its line break
      {"\n", 2000},
  };
  for (size_t i = 0; i < std::size(steps); ++i) {
    SCOPED_TRACE("step " + std::to_string(i));
    append(path, steps[i].added);
    EXPECT_EQ(ppbOf(file.newLine()), steps[i].ppb);
  }
}

// A file started again (truncated, as a `tee` that reuses it does) is read from its start.
TEST(ClockLinesFileTest, AFileStartedAgainIsReadFromItsStart) {
  testsupport::TempDir dir("clock-lines-test");
  const std::string path = dir.file("status.jsonl");
  testsupport::writeFile(path, R"({"state":"running","width":1920,"height":1080,"audio":true})" "\n" +
                                   clockLine("37.0") + "\n" + clockLine("38.0").substr(0, 30));
  ClockLinesFile file(path);
  EXPECT_EQ(ppbOf(file.newLine()), 37000);
  testsupport::writeFile(path, clockLine("-2.5") + "\n");  // shorter than what was read
  EXPECT_EQ(ppbOf(file.newLine()), -2500) << "not glued to the old run's partial line";
  append(path, clockLine("4.0") + "\n");
  EXPECT_EQ(ppbOf(file.newLine()), 4000);
}

TEST(ClockLinesFileTest, ANamedPipeIsReadWithoutWaitingForItsWriter) {
  testsupport::TempDir dir("clock-lines-test");
  const std::string path = dir.file("status.fifo");
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  ClockLinesFile file(path);
  EXPECT_EQ(ppbOf(file.newLine()), std::nullopt) << "no writer yet";
  const int writer = ::open(path.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
  ASSERT_GE(writer, 0) << "the follower holds the pipe open for reading";
  EXPECT_EQ(ppbOf(file.newLine()), std::nullopt) << "nothing written yet";
  const std::string bytes = clockLine("-1000.4") + "\n" + clockLine("5.0").substr(0, 9);
  ASSERT_EQ(::write(writer, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
  EXPECT_EQ(ppbOf(file.newLine()), -1000400);
  ::close(writer);
  EXPECT_EQ(ppbOf(file.newLine()), std::nullopt) << "the writer went: nothing new";
}

}  // namespace

}  // namespace host
