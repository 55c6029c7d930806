// Sound in step with the pictures (--sync), against a model card: the numbers per display
// mode, the cut with its cross-fade, and whole runs of hosts that keep pace, stall, skip,
// run ahead or start with a burst, with every played sample traced back to the host's
// stream.
#include "cardbridge/playout/sound_sync.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <deque>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

namespace cardbridge {

namespace {

constexpr int64_t kMs = 1000000;

TEST(SoundSyncTest, NumbersFollowTheDisplayMode) {
  struct Case {
    int64_t duration, scale;
    int64_t period, target, lowWater, band;
  };
  // period = 48000 x duration / scale; target = 4.5 periods; low water half of it; band a
  // quarter period, at least 240 (5 ms).
  const Case cases[] = {
      {1000, 30000, 1600, 7200, 3600, 400},
      {1001, 30000, 1602, 7209, 3604, 400},
      {1000, 50000, 960, 4320, 2160, 240},
      {1000, 60000, 800, 3600, 1800, 240},
      {1000, 25000, 1920, 8640, 4320, 480},
  };
  for (const Case& c : cases) {
    const SyncNumbers n = syncNumbersFor(c.duration, c.scale, 4);
    EXPECT_EQ(n.period, c.period) << c.scale;
    EXPECT_EQ(n.target, c.target) << c.scale;
    EXPECT_EQ(n.lowWater, c.lowWater) << c.scale;
    EXPECT_EQ(n.band, c.band) << c.scale;
    EXPECT_EQ(n.step, 2 * c.period) << c.scale;
    EXPECT_EQ(n.fade, 96) << c.scale;
    EXPECT_EQ(n.playing, 480) << c.scale;
    EXPECT_EQ(n.frameDuration, c.duration) << c.scale;
  }
  EXPECT_EQ(syncNumbersFor(0, 60000, 4).target, 0) << "a mode without a rate keeps nothing";
}

TEST(SoundSyncTest, CutBlendsAcrossItAndKeepsTheRest) {
  SoundQueue queue;
  queue.setCeiling(1000);
  std::vector<uint8_t> bytes;
  for (int i = 0; i < 20; ++i) {  // stereo frames (i * 100, -i * 100)
    for (int v : {i * 100, -i * 100}) {
      bytes.push_back(static_cast<uint8_t>(v & 0xFF));
      bytes.push_back(static_cast<uint8_t>((v >> 8) & 0xFF));
    }
  }
  queue.append(bytes.data(), bytes.size());
  queue.cutAfterFade(5, 3, 2);  // frames 3..7 go; frames 0..2 blend toward 5..7
  const std::vector<int16_t> expected = {
      // (a * (4 - k) + b * k) / 4 for k = 1, 2, 3, a = frame i, b = frame i + 5
      125, -125, 350, -350, 575, -575,
      800, -800, 900, -900, 1000, -1000, 1100, -1100, 1200, -1200, 1300, -1300, 1400, -1400,
      1500, -1500, 1600, -1600, 1700, -1700, 1800, -1800, 1900, -1900};
  EXPECT_EQ(queue.samples(), expected);
  EXPECT_EQ(queue.appended(), 40u) << "the count of samples appended is not changed by a cut";

  queue.cutAfterFade(13, 3, 2);  // needs 16 frames, 15 are left
  EXPECT_EQ(queue.size(), 30u);
  queue.dropHead(3);
  EXPECT_EQ(queue.samples().front(), -350) << "counted in samples";
}

// --- A model card and host ------------------------------------------------------------

constexpr int64_t kPeriodNs = 1000 * kMs / 60;

// The card's clock starts at 0. At the start of each frame period it shows a frame and the
// player fills the frame four periods ahead with the latest picture (as the simulated card
// and the player do). It plays a block of 480 sample frames every 10 ms, silence where it
// holds none, and asks for sound whenever fewer than 2400 are left after a block. The host
// sends, per picture, the picture and then that picture's 800 sample frames (60 a second)
// at times the test chooses. Host sample frames carry their number, so every played frame
// says where in the host's stream it came from.
struct ModelRun {
  SyncNumbers numbers = syncNumbersFor(1000, 60000, 4);
  SoundQueue queue;
  std::optional<SoundSync> sync;
  std::deque<int16_t> card;             // interleaved stereo the card holds
  std::vector<int64_t> played;          // per played frame: host frame number, or -1 for silence
  std::map<int64_t, int64_t> playedAt;  // host frame number -> played frame position
  std::map<int64_t, int64_t> shownAt;   // picture -> the first frame that showed it
  int64_t latest = -1;                  // the latest picture the host sent
  int64_t underrun = 0;
  // The card's clock against the host's: its frames and blocks come (1 + ppm / 1e6) times as
  // often. The bridge reads the card's timeline at every request.
  double ppm = 0;
  // The host's sound is silence but for a click on the first sample frame of each picture's
  // sound, so that resampled sound still says where each picture's sound played.
  bool clicks = false;
  std::vector<int16_t> heard;  // with clicks: channel 0 of every played frame

  explicit ModelRun(double cardPpm = 0, bool withClicks = false) : ppm(cardPpm), clicks(withClicks) {
    queue.setCeiling(2 * 48000);
    sync.emplace(numbers, 2);
    ask(0);  // the preroll
    sync->clockStarts(0);
  }

  // A click: a smooth pulse that peaks kClickPeak frames into a picture's sound (smooth, so
  // resampling keeps its height), whose height says which picture it starts, modulo 16.
  static constexpr int64_t kClickPeak = 16;
  static int16_t clickAt(int64_t picture, int64_t frame) {
    if (frame > 2 * kClickPeak) return 0;
    const double height = 8000 + static_cast<double>(picture % 16) * 1000;
    return static_cast<int16_t>(std::lround(
        height * (0.5 - 0.5 * std::cos(3.14159265358979 * static_cast<double>(frame) / kClickPeak))));
  }
  static int64_t pictureModOf(int16_t height) { return (height - 8000 + 500) / 1000; }

  // Host time of card time `cardNs`, and the other way round.
  int64_t hostAt(double cardNs) const { return static_cast<int64_t>(cardNs / (1 + ppm * 1e-6)); }
  int64_t cardAt(int64_t host) const {
    return static_cast<int64_t>(static_cast<double>(host) * (1 + ppm * 1e-6));
  }

  static int16_t code(int64_t frame, int channel) {
    return static_cast<int16_t>(channel == 0 ? 1 + frame % 30000 : 1 + frame / 30000);
  }

  void ask(int64_t now) {
    sync->cardTime(cardAt(now), now);
    std::vector<int16_t> block;
    const uint32_t frames =
        sync->topUp(queue, static_cast<uint32_t>(card.size() / 2), now, block);
    EXPECT_EQ(block.size(), frames * 2u);
    card.insert(card.end(), block.begin(), block.end());
  }

  void playBlock(int64_t now) {
    for (int i = 0; i < 480; ++i) {
      if (card.empty()) {
        ++underrun;
        played.push_back(-1);
        if (clicks) heard.push_back(0);
        continue;
      }
      const int16_t a = card[0], b = card[1];
      card.pop_front();
      card.pop_front();
      if (clicks) {
        heard.push_back(a);
        played.push_back(-1);
        continue;
      }
      int64_t frame = -1;
      if (a != 0 || b != 0) frame = (a - 1) + 30000 * static_cast<int64_t>(b - 1);
      if (frame >= 0) playedAt.emplace(frame, static_cast<int64_t>(played.size()));
      played.push_back(frame);
    }
    if (card.size() / 2 < 2400) ask(now);
  }

  void fillFrame(int64_t index, int64_t now) {
    if (latest < 0) return;
    sync->frameWithPicture(index, now, sync->pictures());
    shownAt.emplace(latest, index);
  }

  // Pictures whose sound the host keeps back; it goes with the next picture's sound.
  std::function<bool(int64_t)> withheld = [](int64_t) { return false; };
  int64_t soundFrom = 0;  // the first picture whose sound is not sent yet

  void send(int64_t picture, int64_t now) {
    sync->picture(now);
    latest = picture;
    if (withheld(picture)) return;
    std::vector<uint8_t> bytes;
    const int64_t first = std::exchange(soundFrom, picture + 1);
    for (int64_t f = first * 800; f < (picture + 1) * 800; ++f) {
      for (int c = 0; c < 2; ++c) {
        const auto v = static_cast<uint16_t>(clicks ? (c == 0 ? clickAt(f / 800, f % 800) : 0)
                                                    : code(f, c));
        bytes.push_back(static_cast<uint8_t>(v & 0xFF));
        bytes.push_back(static_cast<uint8_t>(v >> 8));
      }
    }
    const uint64_t at = queue.appended();
    queue.append(bytes.data(), bytes.size());
    sync->sound(at, now);
  }

  // Runs until `endNs`; picture n is sent at arrival(n).
  void play(int64_t pictures, const std::function<int64_t(int64_t)>& arrival, int64_t endNs) {
    int64_t next = 0, block = 1, frame = 0;
    for (;;) {
      const int64_t hostNs = next < pictures ? arrival(next) : INT64_MAX;
      const int64_t blockNs = hostAt(static_cast<double>(block * 10 * kMs));
      const int64_t frameNs = hostAt(static_cast<double>(frame * kPeriodNs));
      const int64_t t = std::min({hostNs, blockNs, frameNs});
      if (t > endNs) break;
      if (t == frameNs) {
        fillFrame(frame + 4, t);
        ++frame;
      } else if (t == hostNs) {
        send(next++, t);
      } else {
        playBlock(t);
        ++block;
      }
    }
  }

  // How much later picture n's first sample frame played than the picture showed, in
  // sample frames (none when that frame was cut or blended, or the picture never showed).
  std::optional<int64_t> offset(int64_t picture) const {
    const auto at = playedAt.find(picture * 800);
    const auto shown = shownAt.find(picture);
    if (at == playedAt.end() || shown == shownAt.end()) return std::nullopt;
    // Block j (from 1) is taken at 10 j ms and plays from then on.
    const int64_t playNs = (at->second / 480 + 1) * 10 * kMs + (at->second % 480) * kMs / 48;
    return (playNs - shown->second * kPeriodNs) * 48 / kMs;
  }

  // With clicks: each heard click's picture, the card time its sound began at, and that
  // time less the picture's frame, in card sample frames. Pictures never shown are left out.
  struct Click {
    int64_t picture;
    double playCardNs;
    double offset;
  };
  std::vector<Click> clickOffsets() const {
    std::vector<Click> found;
    int64_t next = 0;
    const double cardFrameNs = 1e9 / 48000;
    for (size_t i = 1; i + 1 < heard.size(); ++i) {
      const int16_t v = heard[i];
      if (v < 7500 || v < heard[i - 1] || v <= heard[i + 1]) continue;
      // Played frame i plays at card time 10 ms + i sample frames (the first block at 10 ms);
      // the picture's sound began kClickPeak frames before the peak.
      const double playCardNs = 10.0 * kMs + static_cast<double>(i - kClickPeak) * cardFrameNs;
      // Which picture: the next one whose number the click's height matches.
      int64_t picture = next;
      while (picture < next + 16 && picture % 16 != pictureModOf(v)) ++picture;
      next = picture + 1;
      const auto shown = shownAt.find(picture);
      if (shown == shownAt.end()) continue;  // never shown: the card is slower than the host
      found.push_back({picture, playCardNs,
                       (playCardNs - static_cast<double>(shown->second * kPeriodNs)) / cardFrameNs});
    }
    return found;
  }

  // Host frames heard in order from the first one on: true when none is missing or
  // repeated and no silence comes between them.
  bool heardUnchanged(int64_t lastFrame) const {
    size_t i = 0;
    while (i < played.size() && played[i] < 0) ++i;
    for (int64_t f = 0; f <= lastFrame; ++f, ++i) {
      if (i >= played.size() || played[i] != f) return false;
    }
    return true;
  }
};

TEST(SoundSyncTest, HostThatKeepsPaceIsHeardUnchangedOnThePicturesPath) {
  for (int64_t offsetMs : {0, 3, 7, 13}) {  // where the host's pictures fall against the card's blocks
    ModelRun run;
    const auto arrival = [&](int64_t n) { return 50 * kMs + offsetMs * kMs + n * kPeriodNs; };
    // Until just after the last picture, so the card never waits on a host that ended.
    run.play(600, arrival, arrival(599) + 10 * kMs);
    EXPECT_TRUE(run.heardUnchanged(590 * 800)) << offsetMs;
    EXPECT_EQ(run.sync->cutFrames(), 0) << offsetMs;
    EXPECT_EQ(run.sync->silenceFrames(), 0) << offsetMs;
    EXPECT_EQ(run.underrun, 0) << offsetMs;
    for (int64_t n = 0; n < 590; n += 25) {
      const auto l = run.offset(n);
      ASSERT_TRUE(l) << n;
      // The first sample of every picture's sound plays half a period after the picture
      // shows (to a sample frame: times are whole nanoseconds).
      EXPECT_NEAR(*l, run.numbers.period / 2, 1) << offsetMs << " picture " << n;
    }
  }
}

// A host stalls for 200 ms, then sends what it owes at once and goes on at its pace: the
// silence that stood in for it is cut from the late sound, and a second later every
// picture's sound is back on the path.
TEST(SoundSyncTest, StallIsPaidBack) {
  // 200 ms, and 500 ms: longer than the sixteenth picture back, so the late sound must still
  // find its picture to be judged.
  for (const int64_t stallMs : {200, 500}) {
    SCOPED_TRACE(stallMs);
    ModelRun run;
    const int64_t stallFrom = 120;  // the pictures due during the stall come together after it
    const auto arrival = [&](int64_t n) {
      const int64_t due = 50 * kMs + n * kPeriodNs;
      const int64_t resume = 50 * kMs + stallFrom * kPeriodNs + stallMs * kMs;
      return n >= stallFrom && due < resume ? resume : due;
    };
    run.play(480, arrival, 8'300 * kMs);
    EXPECT_GT(run.sync->silenceFrames(), 0) << "the card ran short during the stall";
    EXPECT_GT(run.sync->cutFrames(), 0);
    EXPECT_LE(run.sync->cutFrames(), stallMs * 48) << "no more cut than the stall";
    // Paid back within a second and the stall's own length after the host resumed.
    const int64_t backBy = stallFrom + 2 * (stallMs * 60 / 1000) + 60;
    for (int64_t n = 0; n < 480; ++n) {
      if (n >= stallFrom && n < backBy) continue;
      const auto l = run.offset(n);
      if (!l) continue;  // cut or blended
      EXPECT_NEAR(*l, run.numbers.period / 2, run.numbers.band + 1) << "picture " << n;
    }
    EXPECT_TRUE(run.offset(400)) << "later sound is played, not cut";
  }
}

// A host that loses 200 ms of pictures and sound and goes on from the new time: nothing is
// cut (there is nothing owed to cut), the silence puts its sound back on the path.
TEST(SoundSyncTest, HostThatSkipsIsPutBackWithSilence) {
  ModelRun run;
  const auto arrival = [&](int64_t n) {
    return 50 * kMs + n * kPeriodNs + (n >= 120 ? 200 * kMs : 0);
  };
  run.play(480, arrival, 8'500 * kMs);
  EXPECT_EQ(run.sync->cutFrames(), 0);
  for (int64_t n = 120 + 60; n < 480; n += 10) {
    const auto l = run.offset(n);
    ASSERT_TRUE(l) << n;
    EXPECT_NEAR(*l, run.numbers.period / 2, run.numbers.band + 1) << "picture " << n;
  }
}

// A host whose clock runs 2 % fast fills the queue; it is cut back in pieces of at most two
// periods and stays near the path.
TEST(SoundSyncTest, HostThatRunsAheadIsBroughtBackGradually) {
  ModelRun run;
  const auto arrival = [&](int64_t n) { return 50 * kMs + n * kPeriodNs * 98 / 100; };
  run.play(900, arrival, 15'000 * kMs);
  EXPECT_GT(run.sync->cutFrames(), 900 * 800 / 100) << "about 2 % of the sound goes";
  for (int64_t n = 60; n < 900; n += 10) {
    const auto l = run.offset(n);
    if (!l) continue;
    EXPECT_NEAR(*l, run.numbers.period / 2, run.numbers.band + run.numbers.step + 1)
        << "picture " << n;
  }
}

// A host that starts with a burst of 30 pictures (half a second at once): only the newest
// one is on the screen, so the start cuts the sound of the others.
TEST(SoundSyncTest, BurstAtTheStartIsCutToTheNewestPicture) {
  ModelRun run;
  const auto arrival = [&](int64_t n) { return 50 * kMs + std::max<int64_t>(0, n - 29) * kPeriodNs; };
  run.play(300, arrival, 5'300 * kMs);
  EXPECT_GT(run.sync->cutFrames(), 20 * 800);
  for (int64_t n = 40; n < 300; n += 10) {
    const auto l = run.offset(n);
    ASSERT_TRUE(l) << n;
    EXPECT_NEAR(*l, run.numbers.period / 2, run.numbers.band + 1) << "picture " << n;
  }
}

// A card whose clock runs off the host's while the host keeps its own pace: the host's sound
// is resampled to the card's rate, so each picture's click stays within a frame of the
// middle of its first frame (the frames slide against the pictures), without a cut or
// silence after the start and without drifting, where the raw difference would be 60 ms a
// minute at 1000 ppm.
TEST(SoundSyncTest, CardOffTheHostsClockKeepsEachPicturesSoundOnItWithoutCorrections) {
  for (const double ppm : {1000.0, -1000.0, 300.0, -37.0}) {
    SCOPED_TRACE(ppm);
    ModelRun run(ppm, true);
    const auto arrival = [&](int64_t n) { return 50 * kMs + n * kPeriodNs; };
    constexpr int64_t kPictures = 100 * 60;  // a hundred seconds
    run.play(kPictures, arrival, arrival(kPictures - 1) + 10 * kMs);
    const int64_t startCut = run.sync->cutFrames(), startSilence = run.sync->silenceFrames();
    EXPECT_EQ(run.underrun, 0);
    EXPECT_NEAR(run.sync->clock().ppm(), ppm, 0.5);
    EXPECT_NEAR(run.sync->ratio(), 1 + ppm * 1e-6, 300e-6) << "the rates, trimmed a little";
    // Each click's peak, as a card time, against its picture's frame.
    std::vector<double> offsets;
    std::vector<int64_t> pictures;  // which picture each offset is of
    std::vector<double> paths;
    for (const ModelRun::Click& click : run.clickOffsets()) {
      offsets.push_back(click.offset);
      pictures.push_back(click.picture);
      // Its path from the host's write to the card's play, in host sample frames: what
      // drifts when the sound walks off its pictures.
      paths.push_back(static_cast<double>(run.hostAt(click.playCardNs) - arrival(click.picture)) *
                      48 / kMs);
    }
    ASSERT_GT(offsets.size(), static_cast<size_t>(kPictures * (1 - std::abs(ppm) * 1e-6) - 20));
    // The sound's path settles once the frames have swept a period past the pictures (the
    // sound is then centred on the sweep); from then on it must not drift.
    const size_t settled = 60 * 60, half = settled + (offsets.size() - settled) / 2;
    double early = 0, late = 0;
    for (size_t n = 60; n < offsets.size(); ++n) {
      // The card's frames slide against the pictures: a picture shows up to a period later
      // than another against its arrival, its sound does not move with that, so it stays
      // within a frame of where the start put it, the middle of its picture's first frame.
      EXPECT_NEAR(offsets[n], static_cast<double>(run.numbers.period) / 2,
                  static_cast<double>(run.numbers.period) + 48)
          << "picture " << pictures[n];
      if (n >= settled) (n < half ? early : late) += paths[n];
    }
    early /= static_cast<double>(half - settled);
    late /= static_cast<double>(offsets.size() - half);
    EXPECT_NEAR(late - early, 0, 96) << "drift between the halves, in sample frames";
    (void)startCut;
    (void)startSilence;
    EXPECT_EQ(run.sync->cutFrames(), 0);
    EXPECT_EQ(run.sync->silenceFrames(), 0);
  }
}

// The same card, and a host that now and then keeps its sound back for four pictures and
// sends it with the fifth: the card runs short and silence is padded in, which puts the
// sound after it that much late. Once the offsets show it, it is cut back at once, no more
// than the silence, instead of waiting for the trim; the sound stays within the frames'
// slide of its pictures.
TEST(SoundSyncTest, SilenceForSoundSentLateIsCutBackOnACardOffTheHostsClock) {
  for (const double ppm : {300.0, -300.0}) {
    SCOPED_TRACE(ppm);
    ModelRun run(ppm, true);
    // From 40 s on (once the rates are measured), every four seconds.
    run.withheld = [](int64_t n) { return n >= 40 * 60 && n % 240 < 4; };
    const auto arrival = [&](int64_t n) { return 50 * kMs + n * kPeriodNs; };
    constexpr int64_t kPictures = 100 * 60;
    run.play(kPictures, arrival, arrival(kPictures - 1) + 10 * kMs);
    EXPECT_GT(run.sync->silenceFrames(), 0) << "the card ran short";
    EXPECT_GT(run.sync->cutFrames(), 0);
    EXPECT_LE(run.sync->cutFrames(), run.sync->silenceFrames()) << "no more cut than padded";
    int64_t judged = 0;
    for (const ModelRun::Click& click : run.clickOffsets()) {
      // A second after each late sound, from the first one on.
      if (click.picture < 40 * 60 || click.picture % 240 < 60) continue;
      ++judged;
      EXPECT_NEAR(click.offset, static_cast<double>(run.numbers.period) / 2,
                  static_cast<double>(run.numbers.period) + 48)
          << "picture " << click.picture;
    }
    EXPECT_GT(judged, 2000);
  }
}

}  // namespace

}  // namespace cardbridge
