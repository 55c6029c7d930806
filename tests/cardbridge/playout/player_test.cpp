// Player against a fake output: the frames it schedules and how it fills them (freshness,
// sizes, both pixel-buffer revisions), what a completion does, how it tops up the card's
// sound from the queue, and its reference counting.
#include "base/mutex.h"
#include "cardbridge/playout/player.h"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "tests/cardbridge/fake_playout_output.h"
#include "tests/cardbridge/playout/noting_picture.h"

namespace cardbridge {

namespace {

using playout_fakes::Buffers;
using playout_fakes::FakeOutputFrame;
using playout_fakes::FakePlayoutOutput;

int64_t gNow = 0;
int64_t fakeNow() { return gNow; }

Mode tinyMode() {
  Mode mode;
  mode.id = fourcc("tiny");
  mode.name = "tiny";
  mode.width = 4;
  mode.height = 3;
  mode.frameDuration = 1001;
  mode.timeScale = 60000;
  return mode;
}

constexpr size_t kTinyBytes = 4 * 3 * 4;

// A player on a fake output with its own shared state and clock; released at the end.
struct Rig {
  explicit Rig(uint32_t channels = 2) : player(new Player(output, tinyMode(), channels, shared, fakeNow)) {
    gNow = 10'000'000'000;
  }
  ~Rig() { EXPECT_EQ(player->Release(), 0u); }

  // Stores a picture of `value` bytes, `age` nanoseconds old.
  void storePicture(uint8_t value, int64_t age, size_t bytes = kTinyBytes) {
    base::MutexLock lock(shared.mu);
    shared.frame = std::make_shared<HeapPicture>(PayloadBytes(bytes, value));
    shared.hasFrame = true;
    shared.frameTime = gNow - age;
  }

  // The state outlives the output: frames the fake still holds let go of their pictures
  // under the state's lock when the output goes.
  Shared shared;
  FakePlayoutOutput output;
  Player* player;
};

TEST(PlayerTest, SchedulesFramesBackToBackAndGivesBackItsReference) {
  Rig rig;
  for (int i = 0; i < 4; ++i) rig.player->scheduleOne();
  ASSERT_EQ(rig.output.scheduled.size(), 4u);
  for (int i = 0; i < 4; ++i) {
    const auto& s = rig.output.scheduled[static_cast<size_t>(i)];
    EXPECT_EQ(s.displayTime, i * 1001);
    EXPECT_EQ(s.duration, 1001);
    EXPECT_EQ(s.timeScale, 60000);
    EXPECT_EQ(s.frame->width, 4);
    EXPECT_EQ(s.frame->height, 3);
    EXPECT_EQ(s.frame->rowBytes, 16);
    EXPECT_EQ(s.frame->refs, 1) << "only the card's own reference is left";
  }
  EXPECT_EQ(rig.player->nextFrame(), 4);
}

TEST(PlayerTest, FrameThatCannotBeCreatedLosesItsSlot) {
  Rig rig;
  rig.output.failCreate = true;
  rig.player->scheduleOne();
  EXPECT_TRUE(rig.output.scheduled.empty());
  EXPECT_EQ(rig.player->nextFrame(), 0);
  rig.output.failCreate = false;
  rig.player->scheduleOne();
  ASSERT_EQ(rig.output.scheduled.size(), 1u);
  EXPECT_EQ(rig.output.scheduled[0].displayTime, 0);
}

// The picture is shown while it is less than two seconds old and exactly one frame long;
// otherwise, and before any picture, the frame is black.
TEST(PlayerTest, FillsWithTheFreshPictureOrBlack) {
  struct Case {
    const char* name;
    bool store;
    int64_t age;
    size_t bytes;
    uint8_t expected;
  };
  const Case cases[] = {
      {"no picture yet", false, 0, kTinyBytes, 0x00},
      {"just stored", true, 0, kTinyBytes, 0x5A},
      {"one nanosecond short of two seconds", true, kFreshnessNs - 1, kTinyBytes, 0x5A},
      {"exactly two seconds", true, kFreshnessNs, kTinyBytes, 0x00},
      {"older", true, kFreshnessNs + 1, kTinyBytes, 0x00},
      {"one byte short", true, 0, kTinyBytes - 1, 0x00},
      {"one byte long", true, 0, kTinyBytes + 1, 0x00},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    if (c.store) rig.storePicture(0x5A, c.age, c.bytes);
    rig.player->scheduleOne();
    ASSERT_EQ(rig.output.frames.size(), 1u);
    EXPECT_EQ(rig.output.frames[0]->pixels, std::vector<uint8_t>(kTinyBytes, c.expected));
    EXPECT_EQ(rig.output.frames[0]->accessLog, "start2;end2;");
  }
}

TEST(PlayerTest, AsksForTheCurrentBufferFirstAndTheOlderOneOnlyWhenMissing) {
  struct Case {
    Buffers offered;
    std::vector<std::string> asked;
    bool written;
  };
  const Case cases[] = {
      {Buffers::Both, {"current"}, true},
      {Buffers::Current, {"current"}, true},
      {Buffers::Older, {"current", "15.3.1"}, true},
      {Buffers::None, {"current", "15.3.1"}, false},
  };
  for (const Case& c : cases) {
    Rig rig;
    rig.output.buffers = c.offered;
    rig.storePicture(0x33, 0);
    rig.player->scheduleOne();
    ASSERT_EQ(rig.output.scheduled.size(), 1u) << "scheduled whether or not it was written";
    FakeOutputFrame& frame = *rig.output.frames[0];
    EXPECT_EQ(frame.asked, c.asked);
    EXPECT_EQ(frame.pixels[0], c.written ? 0x33 : 0xEE);
    EXPECT_EQ(frame.refs, 1) << "the buffer's reference is given back too";
  }
}

TEST(PlayerTest, BufferThatCannotBeOpenedOrGivesNoBytesIsScheduledUnwritten) {
  {
    Rig rig;
    rig.output.failStartAccess = true;
    rig.player->scheduleOne();
    ASSERT_EQ(rig.output.scheduled.size(), 1u);
    EXPECT_EQ(rig.output.frames[0]->accessLog, "start2;") << "no end without a start";
    EXPECT_EQ(rig.output.frames[0]->asked, std::vector<std::string>{"current"});
    EXPECT_EQ(rig.output.frames[0]->pixels[0], 0xEE);
  }
  {
    Rig rig;
    rig.output.noBytes = true;
    rig.player->scheduleOne();
    ASSERT_EQ(rig.output.scheduled.size(), 1u);
    EXPECT_EQ(rig.output.frames[0]->accessLog, "start2;end2;");
  }
}

// With a driver that makes frames over our buffers, the frame shows the stored picture
// itself, and black is one shared picture of zeros: nothing is copied or cleared.
TEST(PlayerTest, FramesShowTheStoredPictureItselfOrTheSharedBlack) {
  struct Case {
    const char* name;
    bool store;
    int64_t age;
    size_t bytes;
    bool shown;
  };
  const Case cases[] = {
      {"no picture yet", false, 0, kTinyBytes, false},
      {"just stored", true, 0, kTinyBytes, true},
      {"one nanosecond short of two seconds", true, kFreshnessNs - 1, kTinyBytes, true},
      {"exactly two seconds", true, kFreshnessNs, kTinyBytes, false},
      {"one byte short", true, 0, kTinyBytes - 1, false},
      {"one byte long", true, 0, kTinyBytes + 1, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Rig rig;
    rig.output.overBuffers = true;
    if (c.store) rig.storePicture(0x5A, c.age, c.bytes);
    rig.player->scheduleOne();
    rig.player->scheduleOne();
    ASSERT_EQ(rig.output.scheduled.size(), 2u);
    EXPECT_EQ(rig.output.createCalls, 0) << "no frame of the card's own memory";
    std::vector<const void*> where;
    for (const auto& frame : rig.output.frames) {
      ASSERT_NE(frame->callerBuffer, nullptr);
      EXPECT_EQ(frame->shown(), std::vector<uint8_t>(kTinyBytes, c.shown ? 0x5A : 0x00));
      EXPECT_EQ(frame->refs, 1) << "only the card's own reference is left";
      void* bytes = nullptr;
      frame->callerBuffer->GetBytes(&bytes);
      where.push_back(bytes);
    }
    EXPECT_EQ(where[0], where[1]) << "both frames show the same memory";
    if (c.shown) {
      EXPECT_EQ(where[0], rig.shared.frame->data()) << "the stored picture itself";
    }
    EXPECT_EQ(rig.output.frames[0]->callerBuffer->StartAccess(bmdBufferAccessWrite),
              E_ACCESSDENIED)
        << "nobody writes into a picture that is shown";
  }
}

// A picture replaced by a newer one stays alive, unchanged, for as long as a frame the card
// holds shows it, and is let go with the card's last reference.
TEST(PlayerTest, PictureLivesExactlyAsLongAsAFrameShowsIt) {
  Rig rig;
  rig.output.overBuffers = true;
  rig.storePicture(0x11, 0);
  const std::weak_ptr<const PictureBytes> first = rig.shared.frame;
  rig.player->scheduleOne();
  rig.storePicture(0x22, 0);
  EXPECT_FALSE(first.expired()) << "the scheduled frame still shows it";
  FakeOutputFrame& frame = *rig.output.frames[0];
  EXPECT_EQ(frame.shown(), std::vector<uint8_t>(kTinyBytes, 0x11));
  frame.Release();  // the card is done with the frame
  EXPECT_TRUE(first.expired());
}

// The last hold on a picture the packet loop reads into again goes under the playout lock
// (the loop then sees it free only after the card is done with it); on any other picture,
// such as a slot of the shared picture file, whose last hold may write a status line, it
// goes outside the lock, whether the card's frame or a copy let go of it last.
TEST(PlayerTest, PicturesLetGoUnderThePlayoutLockOnlyWhenTheyAreReadIntoAgain) {
  for (const bool readIntoAgain : {true, false}) {
    SCOPED_TRACE(readIntoAgain ? "read into again" : "a slot");
    Rig rig;
    rig.output.overBuffers = true;
    int lockedAtEnd = -1;
    {
      base::MutexLock lock(rig.shared.mu);
      rig.shared.frame =
          std::make_shared<NotingPicture>(rig.shared.mu, readIntoAgain, &lockedAtEnd, kTinyBytes);
      rig.shared.hasFrame = true;
      rig.shared.frameTime = gNow;
    }
    rig.player->scheduleOne();
    rig.storePicture(0x22, 0);  // replaced: the card's frame holds the last reference
    ASSERT_EQ(lockedAtEnd, -1);
    rig.output.frames[0]->Release();
    EXPECT_EQ(lockedAtEnd, readIntoAgain ? 1 : 0) << "by the card's frame";

    lockedAtEnd = -1;
    Picture copy =
        std::make_shared<NotingPicture>(rig.shared.mu, readIntoAgain, &lockedAtEnd, kTinyBytes);
    letGo(copy, rig.shared.mu);
    EXPECT_EQ(copy, nullptr);
    EXPECT_EQ(lockedAtEnd, readIntoAgain ? 1 : 0) << "by letGo";
  }
}

TEST(PlayerTest, DriverWithoutFramesOverBuffersGetsCopiesFromThenOn) {
  Rig rig;
  rig.storePicture(0x44, 0);
  for (int i = 0; i < 3; ++i) rig.player->scheduleOne();
  EXPECT_EQ(rig.output.createOverCalls, 1) << "asked once, then copies only";
  EXPECT_EQ(rig.output.createCalls, 3);
  ASSERT_EQ(rig.output.scheduled.size(), 3u);
  for (const auto& frame : rig.output.frames) {
    EXPECT_EQ(frame->pixels, std::vector<uint8_t>(kTinyBytes, 0x44));
  }
}

// Once the driver has made frames over our buffers, a refusal is taken for this frame only:
// it gets a copy, or is lost when the driver makes no frame at all.
TEST(PlayerTest, RefusalAfterFramesOverBuffersFallsBackForThatFrameOnly) {
  Rig rig;
  rig.output.overBuffers = true;
  rig.player->scheduleOne();
  rig.output.failCreate = true;
  rig.player->scheduleOne();
  EXPECT_EQ(rig.output.scheduled.size(), 1u) << "neither way made a frame: it is lost";
  EXPECT_EQ(rig.player->nextFrame(), 1);
  rig.output.failCreate = false;
  rig.player->scheduleOne();
  EXPECT_EQ(rig.output.createOverCalls, 3) << "still asked after a refusal";
  EXPECT_EQ(rig.output.createCalls, 1) << "the copy was tried for the refused frame only";
  ASSERT_EQ(rig.output.scheduled.size(), 2u);
  EXPECT_EQ(rig.output.scheduled[1].displayTime, 1001);
  EXPECT_NE(rig.output.scheduled[1].frame->callerBuffer, nullptr);
}

TEST(PlayerTest, CompletionCountsLateAndDroppedAndSchedulesUntilStop) {
  struct Case {
    BMDOutputFrameCompletionResult result;
    uint64_t counted;
  };
  const Case cases[] = {{bmdOutputFrameCompleted, 0},
                        {bmdOutputFrameDisplayedLate, 1},
                        {bmdOutputFrameDropped, 1},
                        {bmdOutputFrameFlushed, 0},
                        {7, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.result);
    Rig rig;
    gNow = 123'456'789'999;
    EXPECT_EQ(rig.player->ScheduledFrameCompleted(nullptr, c.result), S_OK);
    EXPECT_EQ(rig.shared.dropped.load(), c.counted);
    EXPECT_EQ(rig.shared.lastCompletionMs.load(), 123'456);
    EXPECT_EQ(rig.output.scheduled.size(), 1u);

    rig.shared.stop.store(true);
    gNow += 5'000'000;
    EXPECT_EQ(rig.player->ScheduledFrameCompleted(nullptr, c.result), S_OK);
    EXPECT_EQ(rig.shared.dropped.load(), 2 * c.counted);
    EXPECT_EQ(rig.shared.lastCompletionMs.load(), 123'461);
    EXPECT_EQ(rig.output.scheduled.size(), 1u) << "nothing new once stopping";
  }
}

TEST(PlayerTest, SoundTopsTheCardUpFromTheQueueThenSilence) {
  Rig rig;
  rig.shared.samples.setCeiling(96000);
  std::vector<uint8_t> bytes;
  for (int i = 1; i <= 100; ++i) {
    bytes.push_back(static_cast<uint8_t>(i));
    bytes.push_back(0);
  }
  rig.shared.samples.append(bytes.data(), bytes.size());

  rig.output.buffered = kSoundTarget - 800;
  EXPECT_EQ(rig.player->RenderAudioSamples(false), S_OK);
  EXPECT_EQ(rig.output.audioCalls, (std::vector<std::string>{"buffered", "schedule 800"}));
  ASSERT_EQ(rig.output.sound.size(), 1600u);
  for (size_t i = 0; i < 100; ++i) EXPECT_EQ(rig.output.sound[i], static_cast<int16_t>(i + 1));
  for (size_t i = 100; i < 1600; ++i) ASSERT_EQ(rig.output.sound[i], 0) << i;
  EXPECT_EQ(rig.shared.samples.size(), 0u);
}

TEST(PlayerTest, SoundLeavesAFullCardAloneAndPlaysNothingWhenOff) {
  {
    Rig rig;
    for (uint32_t level : {kSoundTarget, kSoundTarget + 1}) {
      rig.output.buffered = level;
      EXPECT_EQ(rig.player->RenderAudioSamples(false), S_OK);
    }
    EXPECT_EQ(rig.output.audioCalls, (std::vector<std::string>{"buffered", "buffered"}));
  }
  {
    Rig rig;
    rig.output.buffered = 0;
    EXPECT_EQ(rig.player->RenderAudioSamples(true), S_OK);
    EXPECT_EQ(rig.output.audioCalls, (std::vector<std::string>{"buffered", "schedule 4800"}))
        << "the preroll: a full block of silence";
    rig.player->setAudioOn(false);
    rig.output.audioCalls.clear();
    EXPECT_EQ(rig.player->RenderAudioSamples(false), S_OK);
    EXPECT_TRUE(rig.output.audioCalls.empty()) << "the card is not even asked";
  }
  {
    Rig rig(0);
    EXPECT_FALSE(rig.player->audioOn());
    EXPECT_EQ(rig.player->RenderAudioSamples(false), S_OK);
    EXPECT_TRUE(rig.output.audioCalls.empty());
  }
}

TEST(PlayerTest, BothFacesShareOneCountAndAnswerNoInterface) {
  FakePlayoutOutput output;
  Shared shared;
  Player* player = new Player(output, tinyMode(), 2, shared, fakeNow);
  IDeckLinkVideoOutputCallback* video = player;
  IDeckLinkAudioOutputCallback* audio = player;
  EXPECT_EQ(video->AddRef(), 2u);
  EXPECT_EQ(audio->AddRef(), 3u);
  void* untouched = &output;
  for (const IID& iid : {IID_IUnknown, IID_IDeckLinkOutput, IID_IDeckLinkVideoBuffer}) {
    EXPECT_EQ(video->QueryInterface(iid, &untouched), E_NOINTERFACE);
    EXPECT_EQ(audio->QueryInterface(iid, &untouched), E_NOINTERFACE);
  }
  EXPECT_EQ(untouched, &output);
  EXPECT_EQ(audio->Release(), 2u);
  EXPECT_EQ(video->Release(), 1u);
  EXPECT_EQ(audio->Release(), 0u);  // destroyed here; a sanitizer build catches any misuse
}

}  // namespace

}  // namespace cardbridge
