// The shared picture file and its slots: which files are refused before mapping and with
// which line, that the mapping follows what the host writes, and the slot bookkeeping (one
// free line when the last hold goes, warnings for a slot out of range or sent again too
// early, nothing after stop).
#include <gtest/gtest.h>

#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "cardbridge/playout/picture_file.h"
#include "cardbridge/playout/picture_slots.h"
#include "cardbridge/status_texts.h"
#include "tests/cardbridge/memfd_file.h"
#include "wire/picture_file_format.h"
#include "wire/slot_format.h"

namespace cardbridge {

namespace {

using memfd_file::HostMade;
using memfd_file::MemFile;
using wire::freeLine;
using wire::kMaxPictureSlots;

constexpr uint64_t kFrame = 64;
constexpr int kShrink = F_SEAL_SHRINK;
constexpr int kAll = F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL;

TEST(PictureFileTest, RefusedBeforeMappingWithItsLine) {
  struct Case {
    const char* name;
    uint64_t size;
    int seals;
    bool sealable;
    std::string_view refusal;  // empty: accepted
    uint32_t slots;
  };
  const Case cases[] = {
      {"cannot carry seals", kFrame, 0, false, kPictureFileCanShrink, 0},
      {"no seal", kFrame, 0, true, kPictureFileCanShrink, 0},
      {"sealed against growing only", kFrame, F_SEAL_GROW | F_SEAL_SEAL, true,
       kPictureFileCanShrink, 0},
      {"one byte short of a picture", kFrame - 1, kAll, true, kPictureFileTooSmall, 0},
      {"empty", 0, kAll, true, kPictureFileTooSmall, 0},
      {"one picture", kFrame, kShrink, true, {}, 1},
      {"a picture and a half", kFrame * 3 / 2, kAll, true, {}, 1},
      {"the most slots", kFrame * kMaxPictureSlots, kAll, true, {}, kMaxPictureSlots},
      {"one slot too many", kFrame * (kMaxPictureSlots + 1), kAll, true,
       kPictureFileTooManySlots, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    MemFile file(c.size, c.seals, c.sealable);
    std::string_view refusal;
    const auto mapped = PictureFile::open(file.fd, kFrame, &refusal);
    EXPECT_EQ(refusal, c.refusal);
    EXPECT_EQ(mapped != nullptr, c.refusal.empty());
    if (mapped) {
      EXPECT_EQ(mapped->slots(), c.slots);
    }
  }
  std::string_view refusal;
  int pipeEnds[2];
  ASSERT_EQ(pipe(pipeEnds), 0);
  EXPECT_EQ(PictureFile::open(pipeEnds[0], kFrame, &refusal), nullptr) << "a pipe";
  EXPECT_EQ(refusal, kPictureFileNotSealable);
  close(pipeEnds[0]);
  close(pipeEnds[1]);
  EXPECT_EQ(PictureFile::open(pipeEnds[0], kFrame, &refusal), nullptr) << "a closed descriptor";
  EXPECT_EQ(refusal, kPictureFileNotSealable);
}

// The line is made at compile time from the limit, so it cannot name another number.
TEST(PictureFileTest, TooManySlotsLineNamesTheLimit) {
  EXPECT_EQ(kPictureFileTooManySlots,
            R"({"state":"error","error":"The picture file holds more than )" +
                std::to_string(kMaxPictureSlots) + R"( pictures."})");
}

// The mapping is shared and read-only: what the host writes later shows through it, and no
// other process can cut it short.
TEST(PictureFileTest, MappingFollowsTheHostAndCannotBeCutShort) {
  MemFile file(kFrame * 3, kShrink);
  std::string_view refusal;
  const auto mapped = PictureFile::open(file.fd, kFrame, &refusal);
  ASSERT_NE(mapped, nullptr);
  file.write(kFrame * 2, std::string(kFrame, 'z'));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(mapped->slot(2)), kFrame),
            std::string(kFrame, 'z'));
  EXPECT_NE(ftruncate(file.fd, 0), 0) << "sealed against shrinking";
  EXPECT_EQ(mapped->slot(2)[kFrame - 1], 'z');
}

// Lines written by the slots, from whichever thread, in order.
struct Lines {
  void operator()(std::string_view line) {
    std::lock_guard<std::mutex> lock(mu);
    all.emplace_back(line);
  }
  // Waits up to a few seconds for `count` lines; a copy of all of them.
  std::vector<std::string> waitFor(size_t count) {
    for (int i = 0; i < 500; ++i) {
      {
        std::lock_guard<std::mutex> lock(mu);
        if (all.size() >= count) return all;
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    std::lock_guard<std::mutex> lock(mu);
    return all;
  }
  std::mutex mu;
  std::vector<std::string> all;
};

struct SlotsRig {
  SlotsRig() : file(HostMade{kFrame, 4}) {
    std::string_view refusal;
    auto mapped = PictureFile::open(file.fd, kFrame, &refusal);
    EXPECT_NE(mapped, nullptr);
    slots = std::make_unique<PictureSlots>(mapped, [this](std::string_view l) { lines(l); });
  }
  MemFile file;
  Lines lines;
  std::unique_ptr<PictureSlots> slots;
};

TEST(PictureSlotsThreadsTest, SlotComesFreeOnceWhenItsLastHoldGoes) {
  SlotsRig rig;
  rig.file.write(kFrame, std::string(kFrame, 'b'));
  Picture first = rig.slots->take(1);
  ASSERT_NE(first, nullptr);
  EXPECT_EQ(first->size(), kFrame);
  EXPECT_EQ(first->data()[0], 'b') << "the slot itself";
  Picture shownByAFrame = first;
  first = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_TRUE(rig.lines.waitFor(0).empty()) << "a frame still shows it";
  shownByAFrame = nullptr;
  EXPECT_EQ(rig.lines.waitFor(1), std::vector<std::string>{freeLine(1)});
}

TEST(PictureSlotsThreadsTest, WarningsForNoSuchSlotAndASlotSentTooEarly) {
  SlotsRig rig;
  EXPECT_EQ(rig.slots->take(4), nullptr);
  Picture a = rig.slots->take(2);
  Picture b = rig.slots->take(2);
  ASSERT_NE(b, nullptr) << "still shown: the host may only have changed a picture";
  a = nullptr;
  b = nullptr;
  EXPECT_EQ(rig.lines.waitFor(3),
            (std::vector<std::string>{
                "{\"state\":\"warning\",\"warning\":\"There is no picture slot 4.\"}",
                "{\"state\":\"warning\",\"warning\":\"Picture slot 2 was sent again before it "
                "was free.\"}",
                freeLine(2)}));
}

// Pictures may outlive the slots object (the card lets go of frames late); once stopped it
// says nothing more.
TEST(PictureSlotsThreadsTest, NothingAfterStopAndPicturesOutliveTheSlots) {
  SlotsRig rig;
  Picture early = rig.slots->take(0);
  Picture late = rig.slots->take(3);
  early = nullptr;
  rig.slots->stop();
  EXPECT_EQ(rig.lines.waitFor(1), std::vector<std::string>{freeLine(0)})
      << "what was due is written before stop returns";
  rig.slots.reset();
  EXPECT_EQ(late->size(), kFrame);
  late = nullptr;
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_EQ(rig.lines.waitFor(1).size(), 1u);
}

}  // namespace

}  // namespace cardbridge
