// `lipsync make` and soakfeed with --clock-lines: the bridge's status lines in a file
// (here written before the run, with other lines, a bad clock line and a last line not
// yet whole) are followed, the counts line says which clock line was taken last, and the
// stream is the same as on the host's own pace. The pace itself is judged in
// tests/host (clock_pacer_test.cpp), on the schedule.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

#include "host/pacer.h"
#include "lipsync/make.h"
#include "tests/support/child_process.h"
#include "tests/support/temp_dir.h"

namespace lipsync {

namespace {

const std::string kStatusLines =
    R"({"state":"running","width":16,"height":8,"audio":true,"sync":true})" "\n"
    R"({"state":"clock","ppm":37.0,"reference":"locked","silence":0,"cut":0,"unshown":0})" "\n"
    R"({"state":"clock","ppm":"fast","reference":"locked","silence":0,"cut":0,"unshown":0})" "\n"
    R"({"state":"clock","ppm":-1000.4,"reference":"unlocked","silence":96,"cut":0,"unshown":1})" "\n"
    R"({"dropped":1})" "\n"
    R"({"state":"clock","ppm":5.0,"reference":"locked","sil)";

TEST(ClockFollowProcessTest, MakeFollowsTheFileAndPlaysTheSameStream) {
  testsupport::TempDir dir("lipsync-clock-test");
  // The stream as made without pacing, to compare with.
  const MakeOptions options{16, 8, {25, 1}, 1, 2, 8};
  const int fd = ::open(dir.file("expected").c_str(), O_WRONLY | O_CREAT | O_CLOEXEC, 0600);
  ASSERT_GE(fd, 0);
  host::NoPacer asFast;
  ASSERT_TRUE(makeStream(options, fd, asFast).ok);
  ::close(fd);
  const std::string expected = testsupport::readFile(dir.file("expected"));

  struct Case {
    std::string file;   // the file to follow
    std::string lines;  // its content, or none when empty
    std::string counts;
  };
  const Case cases[] = {
      {dir.file("status.jsonl"), kStatusLines,
       "lipsync make: pictures 25, flashes 3, clock lines 1 (last -1000.4 ppm)\n"},
      {dir.file("absent.jsonl"), "", "lipsync make: pictures 25, flashes 3, clock lines 0\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.file);
    if (!c.lines.empty()) testsupport::writeFile(c.file, c.lines);
    testsupport::ChildOptions child;
    child.args = {"make", "--size", "16x8", "--rate", "25", "--seconds", "1", "--every", "8",
                  "--clock-lines", c.file};
    const testsupport::ChildResult run = testsupport::runChild(LIPSYNC_BIN, child);
    EXPECT_EQ(run.exitCode, 0);
    EXPECT_EQ(run.err, c.counts);
    EXPECT_TRUE(run.out == expected) << run.out.size() << " bytes, " << expected.size() << " expected";
  }
}

TEST(ClockFollowProcessTest, SoakfeedFollowsTheFileAndPlaysTheSameStream) {
  testsupport::TempDir dir("lipsync-clock-test");
  const std::string lines = dir.write("status.jsonl", kStatusLines);
  const std::vector<std::string> args = {"--size", "16x8", "--rate", "25", "--seconds", "1",
                                         "--seed", "3", "--flash-every", "8"};
  testsupport::ChildOptions own, following;
  own.args = args;
  following.args = args;
  following.args.insert(following.args.end(), {"--clock-lines", lines});
  const testsupport::ChildResult plain = testsupport::runChild(SOAKFEED_BIN, own);
  const testsupport::ChildResult followed = testsupport::runChild(SOAKFEED_BIN, following);
  ASSERT_EQ(plain.exitCode, 0) << plain.err;
  ASSERT_EQ(followed.exitCode, 0) << followed.err;
  EXPECT_EQ(plain.err.find("clock lines"), std::string::npos) << plain.err;
  EXPECT_NE(followed.err.find(", clock lines 1 (last -1000.4 ppm)\n"), std::string::npos) << followed.err;
  // Both end after a second or 25 pictures, whichever comes first, so a busy machine may
  // end either earlier; up to there the streams are the same.
  ASSERT_FALSE(plain.out.empty());
  ASSERT_FALSE(followed.out.empty());
  const size_t shorter = std::min(plain.out.size(), followed.out.size());
  EXPECT_TRUE(plain.out.compare(0, shorter, followed.out, 0, shorter) == 0);
}

}  // namespace

}  // namespace lipsync
