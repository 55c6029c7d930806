/*
 * Calls the two driver callbacks of Capture directly on the test's own thread and checks what
 * comes out. Frames and sound go in through VideoInputFrameArrived, and new modes through
 * VideoInputFormatChanged. Packets land in a Sink, which also supplies the clock, while the fake
 * input logs the calls made back to the card. Time moves only when a test sets it, so the 30 ms
 * limit on pictures can be checked to the nanosecond. A test that expects a picture must first
 * move the clock at least 30 ms past the last one.
 */
#include "cardbridge/capture/capture_callback.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "cardbridge/capture/capture_watchdog.h"
#include "cardbridge/capture/heartbeat.h"
#include "tests/cardbridge/capture/fake_capture.h"

namespace cardbridge {

namespace {

using fakes::FakeFrame;
using fakes::FakeMode;
using fakes::FakeSound;
using fakes::Sink;

constexpr BMDFrameFlags kNoInput = bmdFrameHasNoInputSource;
// Nanoseconds in a millisecond; the sink's clock counts nanoseconds.
constexpr int64_t kMs = 1'000'000;

// A Capture over a fake input, a packet sink and a clock the test moves. Created at time 0.
class CaptureCallbackTest : public ::testing::Test {
 protected:
  CaptureCallbackTest()
      : adapter(std::make_unique<InImpl<IDeckLinkInput>>(&input)),
        capture(new Capture(*adapter, 0, sink.io())) {}
  // The body runs before the members are destroyed, so the last reference goes while the adapter
  // and sink that the capture was built on still exist.
  ~CaptureCallbackTest() override { capture->Release(); }

  // One frame call at `atMs` (milliseconds after creation).
  void frameAt(int64_t atMs, IDeckLinkVideoInputFrame* frame, IDeckLinkAudioInputPacket* sound = nullptr) {
    // The clock is set before the call, so the callback sees this time as its moment of arrival.
    sink.now = atMs * kMs;
    EXPECT_EQ(capture->VideoInputFrameArrived(frame, sound), S_OK);
  }

  // Declaration order matters: the adapter takes the address of input, and the capture takes the
  // adapter and the sink, so each must be constructed before the one that uses it.
  fakes::FakeInput<0> input;
  std::unique_ptr<InIf> adapter;
  Sink sink;
  Capture* capture;
};

// The conversion as written: BT.709 limited range to full range in 8.8 fixed point.
std::array<uint8_t, 4> expectedPixel(const FakeFrame& f, long sx, long sy) {
  // Two neighbouring pixels share four bytes: Cb, Y of the even pixel, Cr, Y of the odd one.
  // Clearing the low bit of sx finds the pair, and two bytes per pixel gives its offset. For sx =
  // 5 the group starts at byte 8 of the row and the luma is byte 11.
  const uint8_t* group = f.pixels.data() + sy * f.rowBytes + (sx & ~1L) * 2;
  const int y = (sx & 1) ? group[3] : group[1];
  const int u = group[0] - 128;
  const int v = group[2] - 128;
  auto clamp = [](int c) { return static_cast<uint8_t>(std::clamp(c, 0, 255)); };
  // 4640 is 298 * 16 - 128: it takes off the black level of 16 and adds half a unit for rounding
  // before the shift. Sums outside 0 to 255, such as -4640 >> 8 = -19 for y = 0 with neutral
  // chroma, are clamped.
  return {clamp((298 * y + 459 * v - 4640) >> 8),
          clamp((298 * y - 55 * u - 136 * v - 4640) >> 8),
          clamp((298 * y + 541 * u - 4640) >> 8), 255};
}

TEST_F(CaptureCallbackTest, AnswersNoInterfaceAndCountsReferences) {
  // Starts as a non-null pointer, so that any write to the out parameter by a refused query would
  // show, even one of null.
  void* untouched = &input;
  EXPECT_EQ(capture->QueryInterface(IID_IUnknown, &untouched), E_NOINTERFACE);
  EXPECT_EQ(capture->QueryInterface(IID_IDeckLinkInput, &untouched), E_NOINTERFACE);
  EXPECT_EQ(untouched, &input);
  EXPECT_EQ(capture->AddRef(), 2u);
  EXPECT_EQ(capture->AddRef(), 3u);
  EXPECT_EQ(capture->Release(), 2u);
  EXPECT_EQ(capture->Release(), 1u);
  // The fixture's Release brings it to 0, which destroys it (the sanitizers watch that).
}

// The frames are 100 ms apart, so the picture limit never holds one back and the three live frames
// give exactly three pictures.
TEST_F(CaptureCallbackTest, SignalStateIsReportedOnlyWhenItChanges) {
  FakeFrame none(2, 2, 4, kNoInput);
  FakeFrame live(2, 2, 4);
  frameAt(100, &none);  // starts as "no signal": nothing to say
  EXPECT_TRUE(sink.sent.empty());
  frameAt(200, &live);
  frameAt(300, &live);
  frameAt(400, &none);
  frameAt(500, &none);
  frameAt(600, &live);
  EXPECT_EQ(sink.statuses(), (std::vector<std::string>{R"({"state":"signal"})",
                                                       R"({"state":"nosignal"})",
                                                       R"({"state":"signal"})"}));
  // Pictures only from frames with a signal, and the status before the picture.
  EXPECT_EQ(sink.count(wire::kCaptureVideo), 3u);
  EXPECT_EQ(sink.sent[0].type, wire::kStatus);
  EXPECT_EQ(sink.sent[1].type, wire::kCaptureVideo);
  // A frame without signal never asks for the pixels.
  EXPECT_TRUE(none.queries.empty());
}

// The wait runs from the last picture sent, not from a fixed 30 ms grid. After the picture at 95
// ms the next is due at 125 ms, so 124,999,999 ns is still too early although a grid would have
// allowed one at 120 ms.
TEST_F(CaptureCallbackTest, AtMostOnePictureEvery30msWithSoundFromEveryFrame) {
  FakeFrame live(4, 2, 8);
  FakeSound sound(800);
  struct Step {
    int64_t atNs;
    bool picture;
  };
  // Created at 0; a picture needs 30,000,000 ns since the last one (or since creation).
  const Step steps[] = {{29'999'999, false}, {30'000'000, true},  {45'000'000, false},
                        {59'999'999, false}, {60'000'000, true},  {60'000'001, false},
                        {95'000'000, true},  {124'999'999, false}, {125'000'000, true}};
  size_t pictures = 0;
  for (const Step& s : steps) {
    sink.now = s.atNs;
    capture->VideoInputFrameArrived(&live, &sound);
    pictures += s.picture;
    EXPECT_EQ(sink.count(wire::kCaptureVideo), pictures) << s.atNs;
  }
  // One sound packet for each call, including the calls whose picture was held back.
  EXPECT_EQ(sink.count(wire::kCaptureAudio), std::size(steps));
}

TEST_F(CaptureCallbackTest, SoundGoesOutAsTheCardGaveIt) {
  FakeSound sound(3);
  frameAt(1, nullptr, &sound);  // sound without a picture: one packet, nothing else
  ASSERT_EQ(sink.sent.size(), 1u);
  EXPECT_EQ(sink.sent[0].type, wire::kCaptureAudio);
  // 12 bytes are 3 sample frames of 2 channels at 2 bytes a sample.
  EXPECT_EQ(sink.sent[0].payload,
            std::string(reinterpret_cast<const char*>(sound.samples.data()), 12));
  EXPECT_EQ(sink.sent[0].wordA, 0u);
  EXPECT_EQ(sink.sent[0].wordB, 0u);

  FakeSound failing(3);
  failing.fails = true;
  FakeSound negative(-5);
  // A packet whose calls fail, one with a negative sample count and no packet at all each send
  // nothing, so the total stays at the one packet from before.
  frameAt(2, nullptr, &failing);
  frameAt(3, nullptr, &negative);
  frameAt(4, nullptr, nullptr);
  EXPECT_EQ(sink.sent.size(), 1u);
}

TEST_F(CaptureCallbackTest, EveryCallIsASignOfLife) {
  FakeFrame none(2, 2, 4, kNoInput);
  FakeSound sound(1);
  // Every combination of frame and sound being present or null, with a frame that has no signal:
  // the time must be noted even when the call brings nothing to send.
  const std::pair<IDeckLinkVideoInputFrame*, IDeckLinkAudioInputPacket*> calls[] = {
      {nullptr, nullptr}, {nullptr, &sound}, {&none, nullptr}, {&none, &sound}};
  // Each call gets its own millisecond, 1001 to 1004, so a time left over from the previous call
  // cannot pass.
  int64_t at = 1000;
  for (const auto& [frame, packet] : calls) {
    frameAt(++at, frame, packet);
    EXPECT_EQ(capLast.load(), at * kMs);
  }
}

TEST_F(CaptureCallbackTest, PictureSizesAndTheHalvedPath) {
  struct Case {
    long width, height, rowBytes;
    uint32_t w, h;
  };
  const Case cases[] = {
      {1920, 1080, 3840, 1920, 1080},  // full size up to 1920
      {1921, 11, 3848, 960, 5},        // halved from 1921 on, integer division
      {2048, 4, 4096, 1024, 2},
      {3840, 2160, 7680, 1920, 1080},
      {5, 3, 64, 5, 3},                // odd width, rows padded far beyond the picture
  };
  int64_t at = 0;
  // 40 ms per case clears the 30 ms limit, so each case gets its picture.
  for (const Case& c : cases) {
    FakeFrame frame(c.width, c.height, c.rowBytes);
    frame.fillPattern(static_cast<uint8_t>(c.width));
    sink.sent.clear();
    at += 40;
    frameAt(at, &frame);
    ASSERT_EQ(sink.count(wire::kCaptureVideo), 1u) << c.width;
    const auto& p = sink.sent.back();
    EXPECT_EQ(p.wordA, c.w) << c.width;
    EXPECT_EQ(p.wordB, c.h) << c.width;
    ASSERT_EQ(p.payload.size(), size_t{c.w} * c.h * 4) << c.width;
    // Halving picks every second pixel of every second row and does not average: output (3, 2) is
    // source (6, 4).
    const long step = c.width >= 1921 ? 2 : 1;
    // Keeps only the first wrong pixel and ends both loops there, so a broken conversion gives one
    // failure instead of up to two million.
    std::string firstWrong;
    for (uint32_t y = 0; y < c.h && firstWrong.empty(); ++y) {
      for (uint32_t x = 0; x < c.w && firstWrong.empty(); ++x) {
        const auto want = expectedPixel(frame, x * step, y * step);
        if (std::memcmp(p.payload.data() + (size_t{y} * c.w + x) * 4, want.data(), 4) != 0) {
          firstWrong = std::to_string(x) + "," + std::to_string(y);
        }
      }
    }
    EXPECT_EQ(firstWrong, "") << c.width << "x" << c.height;
    // Read access brackets the conversion; the buffer goes back once.
    EXPECT_EQ(frame.current.log,
              (std::vector<std::string>{"StartAccess(1)", "GetBytes", "EndAccess(1)"}));
    EXPECT_EQ(frame.current.refs, 1);
  }
}

TEST_F(CaptureCallbackTest, BlackAndWhite) {
  FakeFrame frame(2, 1, 4);
  frame.pixels = {128, 16, 128, 235};  // Cb, black, Cr, white
  // Assigning to pixels may move its storage, so the buffer's pointer is taken after it.
  frame.current.bytes = frame.pixels.data();
  frameAt(40, &frame);
  ASSERT_EQ(sink.count(wire::kCaptureVideo), 1u);
  // The length is given because the expected bytes start with zeros, which would otherwise end the
  // string. White comes out as (298 * 235 - 4640) >> 8 = 255.
  EXPECT_EQ(sink.sent.back().payload, std::string("\x00\x00\x00\xFF\xFF\xFF\xFF\xFF", 8));
}

// Compares the addresses the packets were sent from: 128 bytes for each big picture, then 32 for
// the small one, all from the same storage.
TEST_F(CaptureCallbackTest, PictureBufferIsReusedFromFrameToFrame) {
  FakeFrame big(8, 4, 16);
  FakeFrame small(4, 2, 8);
  frameAt(40, &big);
  frameAt(80, &big);
  frameAt(120, &small);
  std::vector<Sink::Sent> pictures;
  for (const auto& s : sink.sent) {
    if (s.type == wire::kCaptureVideo) pictures.push_back(s);
  }
  ASSERT_EQ(pictures.size(), 3u);
  EXPECT_EQ(pictures[1].data, pictures[0].data);
  EXPECT_EQ(pictures[2].data, pictures[0].data);  // smaller: the storage stays
  EXPECT_EQ(pictures[2].payload.size(), 4u * 2 * 4);
}

// The current revision is asked for first, and the older one only when that is refused.
TEST_F(CaptureCallbackTest, BufferRevisions) {
  FakeFrame older(2, 1, 4);
  older.offerCurrent = false;
  older.offerOlder = true;
  frameAt(40, &older);
  EXPECT_EQ(older.queries, (std::vector<std::string>{"current", "15.3.1"}));
  EXPECT_EQ(sink.count(wire::kCaptureVideo), 1u);
  EXPECT_EQ(older.older.refs, 1);

  FakeFrame both(2, 1, 4);
  both.offerOlder = true;
  frameAt(80, &both);
  EXPECT_EQ(both.queries, (std::vector<std::string>{"current"}));
  EXPECT_EQ(sink.count(wire::kCaptureVideo), 2u);

  // Neither: nothing goes out, and the slot is used up all the same.
  FakeFrame neither(2, 1, 4);
  neither.offerCurrent = false;
  frameAt(120, &neither);
  EXPECT_EQ(neither.queries, (std::vector<std::string>{"current", "15.3.1"}));
  // 20 ms after the frame without a buffer but 60 ms after the last picture sent: nothing goes
  // out, which shows that the failed frame took the slot. At 150 ms the full 30 ms have passed.
  frameAt(140, &both);
  EXPECT_EQ(sink.count(wire::kCaptureVideo), 2u);
  frameAt(150, &both);
  EXPECT_EQ(sink.count(wire::kCaptureVideo), 3u);
}

TEST_F(CaptureCallbackTest, FramesThatDescribeNoPictureSendNothing) {
  struct Case {
    const char* what;
    long width, height, rowBytes;
    bool noBytes;
  };
  // Four pixels need 8 bytes a row, so 6 is too short. A single line wider than 1920 halves to 1 /
  // 2 = 0 rows.
  const Case cases[] = {
      {"no bytes", 4, 2, 8, true},
      {"rows shorter than the picture", 4, 2, 6, false},
      {"negative width", -4, 2, 8, false},
      {"negative height", 4, -2, 8, false},
      {"width 0", 0, 3, 16, false},
      {"height 0", 4, 0, 8, false},
      {"one line of 1921, halved to height 0", 1921, 1, 3844, false},
      {"one line of 3000, halved to height 0", 3000, 1, 6000, false},
  };
  int64_t at = 0;
  for (const Case& c : cases) {
    FakeFrame frame(c.width, c.height, c.rowBytes);
    // Gives even the zero and negative sizes at least 64 bytes of storage, so that only the "no
    // bytes" case has a null pointer. The pointer is taken after the resize, which may move the
    // data.
    frame.pixels.resize(static_cast<size_t>(std::max(64L, c.rowBytes * std::max(c.height, 1L))));
    frame.current.bytes = c.noBytes ? nullptr : frame.pixels.data();
    // Keeps the frames beyond the 30 ms limit, so a missing picture is due to the frame's
    // description and not to its timing.
    at += 40;
    frameAt(at, &frame);
    EXPECT_EQ(sink.count(wire::kCaptureVideo), 0u) << c.what;
    // The access still ends and the buffer still goes back.
    EXPECT_EQ(frame.current.log.back(), "EndAccess(1)") << c.what;
    EXPECT_EQ(frame.current.refs, 1) << c.what;
  }
}

TEST_F(CaptureCallbackTest, FormatChangeReopensAndReportsTheMode) {
  struct Case {
    std::optional<std::string> name;  // none: GetName fails
    std::string reported;
  };
  // Names go into JSON text: quotes and backslashes are escaped, a tab becomes a space, and UTF-8
  // bytes pass unchanged. When GetName fails, the four-character mode code stands in.
  const Case cases[] = {
      {"1080p50", "1080p50"},
      {"My \"4K\"\tmode\\", "My \\\"4K\\\" mode\\\\"},
      {"Caf\xC3\xA9", "Caf\xC3\xA9"},
      {std::nullopt, "Hp50"},
  };
  // The mode code is the same in every round, yet each call re-opens the input and reports again;
  // unlike the plain signal state, a format change is not dropped as a repeat.
  for (const Case& c : cases) {
    FakeMode mode(fourcc("Hp50"), c.name, 1920, 1080, 1000, 50000, bmdProgressiveFrame);
    input.calls.clear();
    sink.sent.clear();
    EXPECT_EQ(capture->VideoInputFormatChanged(1, &mode, 1), S_OK);
    // The order is part of the check: streams pause before the input is enabled in the new mode,
    // and old frames are flushed before it starts again. The final 1 keeps format detection on, so
    // later changes are still noticed.
    EXPECT_EQ(input.calls, (std::vector<std::string>{"PauseStreams()",
                                                     "EnableVideoInput('Hp50','2vuy',1)",
                                                     "FlushStreams()", "StartStreams()"}));
    EXPECT_EQ(sink.statuses(),
              std::vector<std::string>{R"({"state":"signal","mode":")" + c.reported +
                                       R"(","width":1920,"height":1080})"});
  }
  // A name handed out as none is reported under the code, as a failed call is.
  FakeMode unnamed(fourcc("Hp50"), "unused", 1920, 1080, 1000, 50000, bmdProgressiveFrame);
  unnamed.nullName = true;
  sink.sent.clear();
  EXPECT_EQ(capture->VideoInputFormatChanged(1, &unnamed, 1), S_OK);
  EXPECT_EQ(sink.statuses(),
            std::vector<std::string>{R"({"state":"signal","mode":"Hp50","width":1920,"height":1080})"});
  // No mode: nothing at all.
  input.calls.clear();
  sink.sent.clear();
  EXPECT_EQ(capture->VideoInputFormatChanged(1, nullptr, 1), S_OK);
  EXPECT_TRUE(input.calls.empty());
  EXPECT_TRUE(sink.sent.empty());
}

}  // namespace

}  // namespace cardbridge
