// The real cardbridge --run with a shared picture file (--picture-fd) on the simulated card:
// files refused at start with their line and exit code 4 before the card is touched, and a
// run that plays slots named by PlaySlot packets beside ordinary pictures, hands slots back
// with free lines, warns about slots it cannot or should not take, and shrugs off a host
// that rewrites a shown slot or tries to cut the file short.
#include <fcntl.h>
#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <future>
#include <set>
#include <thread>

#include "tests/cardbridge/memfd_file.h"
#include "wire/packet_format.h"
#include "wire/picture_file_format.h"
#include "wire/slot_format.h"
#include "tests/cardbridge/playout/playout_run.h"

namespace {

using namespace playout_run;
using json = nlohmann::ordered_json;
using memfd_file::MemFile;
using std::chrono::milliseconds;
using testsupport::ChildOptions;
using testsupport::ChildResult;
using testsupport::playSlotPacket;

constexpr int kAllSeals = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

std::vector<std::string> withPictureFd(int fd) {
  std::vector<std::string> args = kTinyArgs;
  args.push_back("--picture-fd");
  args.push_back(std::to_string(fd));
  return args;
}

std::string errorLine(const std::string& text) {
  return "{\"state\":\"error\",\"error\":\"" + text + "\"}\n";
}

TEST(PictureFileProcessThreadsTest, RefusedFilesEndWithTheirLineAndCodeBeforeTheCard) {
  struct Case {
    const char* name;
    uint64_t size;
    int seals;
    bool sealable;
    bool closed;
    std::string error;
  };
  const Case cases[] = {
      {"no such descriptor", kFrameBytes, kAllSeals, true, true,
       "The picture file is not a sealed shared-memory file."},
      {"cannot carry seals", kFrameBytes, 0, false, false,
       "The picture file is not sealed against shrinking."},
      {"not sealed", kFrameBytes, 0, true, false,
       "The picture file is not sealed against shrinking."},
      {"short of one picture", kFrameBytes - 1, kAllSeals, true, false,
       "The picture file does not hold one picture."},
      {"too many slots", kFrameBytes * (wire::kMaxPictureSlots + 1), kAllSeals, true, false,
       "The picture file holds more than " + std::to_string(wire::kMaxPictureSlots) +
           " pictures."},
  };
  testsupport::TempDir dir;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFile file(c.size, c.seals, c.sealable);
    const int fd = c.closed ? 987 : file.fd;
    std::string record;
    const ChildResult result = runWithRecord(bridge::withCards(withPictureFd(fd), scenarioWith()),
                                             playSlotPacket(0), dir, &record);
    EXPECT_EQ(result.exitCode, 4);
    EXPECT_EQ(result.out, errorLine(c.error));
    EXPECT_EQ(result.err, "");
    EXPECT_TRUE(playoutCalls(record).empty()) << "the card was not touched";
  }
}

TEST(PictureFileProcessThreadsTest, SlotsPlayComeFreeAndBadOnesAreWarnedAbout) {
  MemFile file(kFrameBytes * 3, kAllSeals);
  file.write(0, picture(40));
  file.write(kFrameBytes, picture(41));
  Playout run(withPictureFd(file.fd), scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);

  ASSERT_TRUE(run.child().write(playSlotPacket(0)));
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(40))));
  ASSERT_TRUE(run.child().write(playSlotPacket(1)));
  ASSERT_TRUE(run.child().waitForText(wire::freeLine(0) + "\n", kPatience))
      << "slot 0 comes free once slot 1 replaced it and the card let go of its frames";
  EXPECT_NE(ftruncate(file.fd, 0), 0) << "nobody can cut the file short under the bridge";
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(41))));
  file.write(kFrameBytes, picture(44));  // too early: changes the picture being shown
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(44))));
  ASSERT_TRUE(run.child().write(playSlotPacket(3) + playSlotPacket(1) + packet(6, "abc")));
  ASSERT_TRUE(run.child().write(packet(1, picture(43))));
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(43))));
  run.child().closeStdin();
  const ChildResult result = run.child().wait();
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");

  const std::vector<std::string> lines = testsupport::splitLines(result.out);
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ(lines.front() + "\n", runningLine(kWidth, kHeight, true));
  EXPECT_EQ(lines.back() + "\n", kStopped);
  std::multiset<std::string> middle;
  for (size_t i = 1; i + 1 < lines.size(); ++i) {
    // A busy machine may make the card late now and then; those lines are not ours here.
    if (lines[i].rfind("{\"dropped\":", 0) != 0) middle.insert(lines[i]);
  }
  EXPECT_EQ(middle.count(wire::freeLine(0)), 1u);
  EXPECT_EQ(middle.count(wire::freeLine(1)), 1u)
      << "held twice, free once, when the ordinary picture replaced it";
  EXPECT_EQ(middle.count("{\"state\":\"warning\",\"warning\":\"There is no picture slot 3.\"}"), 1u);
  EXPECT_EQ(middle.count("{\"state\":\"warning\",\"warning\":\"Picture slot 1 was sent again "
                         "before it was free.\"}"),
            1u);
  EXPECT_EQ(middle.size(), 4u) << result.out;

  std::set<std::string> seen;
  for (const Shown& s : shownFrames(run.record())) {
    if (!s.black) seen.insert(s.checksum);
  }
  for (int p : {40, 41, 44, 43}) EXPECT_EQ(seen.count(checksum(picture(p))), 1u) << p;
  EXPECT_EQ(seen.size(), 4u) << "nothing but the pictures sent";
  for (const json& f : recordLines(run.record(), "frame")) EXPECT_EQ(f["callerBuffer"], true);
}

// A card that stalls while the host has stopped reading: the main thread sleeps in a
// warning line to the full pipe, holding the line lock, and the slot's free line waits
// behind it, as does the watchdog's error. Once the host reads again the error is the
// last line whichever thread takes the lock next, and the exit code is 3.
TEST(PictureFileProcessThreadsTest, WentAwayStaysLastBehindWaitingLines) {
  MemFile file(kFrameBytes * 2, kAllSeals);
  file.write(0, picture(40));
  file.write(kFrameBytes, picture(41));
  ChildOptions options;
  options.stdoutHeld = true;
  Playout run(withPictureFd(file.fd), scenarioWith({{"stallAfter", 40}}), options);
  ASSERT_TRUE(run.waitForRecord([](const std::vector<json>& lines) {
    for (const json& line : lines) {
      if (line.value("event", "") == "start") return true;
    }
    return false;
  }));
  // Slot 1 taken again and again: one warning line each, far more than the pipe holds;
  // slot 0 comes free behind them.
  std::string packets = playSlotPacket(0) + playSlotPacket(1);
  for (int i = 0; i < 1500; ++i) packets += playSlotPacket(1);
  ASSERT_TRUE(run.child().write(packets));
  ASSERT_TRUE(testsupport::pollUntil(
      [&] { return bridge::aThreadWaitsOnAFullPipe(run.child().pid()); }, kPatience));
  // The card stalls after its 40th completion; the watchdog needs more than 3 s after it.
  ASSERT_TRUE(run.waitForRecord([](const std::vector<json>& lines) {
    return Playout::framesIn(lines) >= 40;
  }));
  std::this_thread::sleep_for(milliseconds(4500));
  run.child().releaseStdout();
  const ChildResult result = run.child().wait(milliseconds(10000));
  EXPECT_EQ(result.exitCode, 3);
  const std::vector<std::string> lines = testsupport::splitLines(result.out);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back() + "\n", kWentAway);
  EXPECT_EQ(lines.front() + "\n", runningLine(kWidth, kHeight, true));
}

// When the system has no thread for the free lines, the card's thread writes a slot's line
// itself as it lets go of the slot's last frame. A host that has stopped reading then holds
// up that thread, and nothing else: the packet loop still takes every picture in.
TEST(PictureFileProcessThreadsTest, SlotLinesWithoutTheirThreadHoldUpNoPictureOfTheHost) {
  MemFile file(kFrameBytes * 2, kAllSeals);
  file.write(0, picture(60));
  const std::string running = runningLine(kWidth, kHeight, true);
  ChildOptions options;
  // One page of pipe: the running line fits behind the bytes already there, a free line not.
  options.stdoutPipeBytes = 4096;
  options.stdoutPrefill = std::string(4096 - running.size() - 8, '#');
  options.stdoutHeld = true;
  options.env["LD_PRELOAD"] = THREADS_REFUSED_LIB;
  // A library preloaded ahead of a sanitizer's runtime is what this test means to do.
  const char* asan = std::getenv("ASAN_OPTIONS");
  options.env["ASAN_OPTIONS"] = std::string(asan ? asan : "") + ":verify_asan_link_order=0";
  Playout run(withPictureFd(file.fd), scenarioWith(), options);

  ASSERT_TRUE(run.child().write(playSlotPacket(0)));
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(60))));
  // Frames in flight still show the slot when an ordinary picture replaces it, so the
  // card's thread lets go of it last, and its free line waits on the full pipe.
  ASSERT_TRUE(run.child().write(packet(1, picture(61))));
  ASSERT_TRUE(testsupport::pollUntil([&] { return bridge::aThreadWaitsOnAFullPipe(run.child().pid()); },
                                     kPatience));
  // More than standard input's pipe holds, so all of it is written only if it is read.
  std::string pictures;
  for (int i = 0; i < 400; ++i) pictures += packet(1, picture(62 + i % 4));
  auto sent = std::async(std::launch::async, [&] { return run.child().write(pictures); });
  const bool taken = sent.wait_for(kPatience) == std::future_status::ready;
  if (!taken) run.child().signal(SIGKILL);
  sent.wait();
  ASSERT_TRUE(taken) << "the packet loop waited for the line to be read";

  run.child().closeStdin();
  run.child().releaseStdout();
  const ChildResult result = run.child().wait(kPatience);
  EXPECT_EQ(result.exitCode, 0);
  EXPECT_EQ(result.err, "");
  EXPECT_EQ(result.out,
            options.stdoutPrefill + running + wire::freeLine(0) + "\n" + kStopped);
}

}  // namespace

namespace {

// --sync through the shared picture file with eight slots, one PlaySlot a frame: every slot
// is shown once and in order, and handed back once, only after it was shown (a slot
// waiting in the picture queue is held).
TEST(PictureFileProcessThreadsTest, SyncShowsEverySlotOnceAndHandsItBackOnce) {
  constexpr uint32_t kSlots = 8;
  MemFile file(kFrameBytes * kSlots, kAllSeals);
  for (uint32_t k = 0; k < kSlots; ++k) file.write(k * kFrameBytes, picture(60 + static_cast<int>(k)));
  std::vector<std::string> args = withPictureFd(file.fd);
  args.push_back("--sync");
  Playout run(args, scenarioWith());
  ASSERT_NE(run.waitRunning(), 0);
  const auto start = std::chrono::steady_clock::now();
  for (uint32_t k = 0; k < kSlots; ++k) {
    std::this_thread::sleep_until(start + std::chrono::nanoseconds(k * kPeriodNs));
    ASSERT_TRUE(run.child().write(playSlotPacket(k) + packet(2, std::string(3200, '\0'))));
  }
  ASSERT_TRUE(run.waitUntilShown(checksum(picture(60 + kSlots - 1))));
  const ChildResult result = run.stop().result;
  EXPECT_EQ(result.exitCode, 0);

  std::vector<std::string> order;
  for (const Shown& s : shownFrames(run.record())) {
    if (!s.black && (order.empty() || order.back() != s.checksum)) order.push_back(s.checksum);
  }
  std::vector<std::string> expected;
  for (uint32_t k = 0; k < kSlots; ++k) expected.push_back(checksum(picture(60 + static_cast<int>(k))));
  EXPECT_EQ(order, expected);
  // One free line for every slot but the last, still the latest picture at the end.
  std::multiset<std::string> lines;
  for (const std::string& line : testsupport::splitLines(result.out)) lines.insert(line);
  for (uint32_t k = 0; k < kSlots; ++k) {
    EXPECT_EQ(lines.count(wire::freeLine(k)), k + 1 < kSlots ? 1u : 0u) << "slot " << k;
  }
}

}  // namespace
