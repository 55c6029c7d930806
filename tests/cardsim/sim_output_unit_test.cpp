// The simulated output playing like a card, through the card API only: frames and their
// pixel buffers, the clock that shows and completes frames from the card's own thread
// (late, dropped, held, flushed, stalled), sound drained at 48 kHz, the calls a scenario
// makes fail, and what the record says.
#include <gtest/gtest.h>
#include <xxhash.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/cardsim/cardsim_fixture.h"
#include "tests/cardsim/playout_callbacks.h"

namespace cardsim_test {
namespace {

using json = nlohmann::json;
using std::chrono::milliseconds;

// A 16x8 mode at 100 frames a second: one slot every 10 ms.
constexpr int kW = 16;
constexpr int kH = 8;
constexpr int64_t kSlotNs = 10'000'000;
const BMDDisplayMode kFast = fourcc("fast");

// Uses the steady clock so that wall-clock adjustments can't move the bounds. The tests subtract
// these readings from the record's "ns" values.
int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// Formats the hash as sixteen zero-padded lowercase hex digits, because it is compared as text
// with the record's "checksum". The array has a seventeenth place for the terminator.
std::string checksumOf(const void* bytes, size_t n) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(XXH3_64bits(bytes, n)));
  return text;
}

// One output-only card in the "fast" mode, with `playout` as its scenario object, and a
// record. Playback is stopped and the callbacks unregistered when the rig goes.
template <class Output = IDeckLinkOutput>
class Rig {
 public:
  // `revision` must name the same interface as `Output`: a Rig<IDeckLinkOutput_v15_3_1> is given
  // "15.3.1". The default pair is the current interface on both sides.
  explicit Rig(const nlohmann::json& playout = nlohmann::json::object(), const char* revision = "current")
      : scenario_(nlohmann::json{
            {"cards",
             {{{"input", "none"},
               {"output", revision},
               {"modes", {{{"code", "fast"}, {"width", kW}, {"height", kH},
                           {"frameDuration", 1000}, {"timeScale", 100000}}}},
               {"playout", playout}}}}}) {
    // Cards are asked for in the body, when the record and scenario members already exist. With no
    // card `output` stays empty, which the destructor checks for.
    cards_ = allCards();
    if (!cards_.empty()) {
      // The interface ID has to follow the template argument, since the pointer that comes back is
      // used through Output's own method table.
      output = query<Output>(cards_[0].get(),
                             std::is_same_v<Output, IDeckLinkOutput> ? IID_IDeckLinkOutput
                                                                     : IID_IDeckLinkOutput_v15_3_1);
    }
  }
  // Results are ignored because a test may already have stopped or disabled the output, or its
  // scenario may fail these very calls. Playback stops before the callbacks are taken away. Tests
  // whose callbacks are accepted declare them before the rig, so the callbacks are still alive
  // while this runs.
  ~Rig() {
    if (!output) return;
    output->StopScheduledPlayback(0, nullptr, 0);
    output->DisableVideoOutput();
    output->DisableAudioOutput();
    output->SetScheduledFrameCompletionCallback(nullptr);
    output->SetAudioCallback(nullptr);
  }

  // A new frame whose every byte is `tag`, written through the current buffer revision.
  Ref<IDeckLinkMutableVideoFrame> frame(uint8_t tag) {
    Ref<IDeckLinkMutableVideoFrame> made;
    EXPECT_EQ(output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, bmdFrameFlagDefault, made.out()), S_OK);
    // A failed creation has already been reported by the expectation above. The empty reference is
    // returned so that the code below doesn't query it.
    if (!made) return made;
    // Pixels are reached through the buffer interface, not the frame itself. This asks for the
    // current revision, which frames of a default Rig<> offer; the tests on the older revision
    // create their frames directly instead.
    auto buffer = query<IDeckLinkVideoBuffer>(made.get(), IID_IDeckLinkVideoBuffer);
    void* bytes = nullptr;
    EXPECT_EQ(buffer->StartAccess(bmdBufferAccessWrite), S_OK);
    EXPECT_EQ(buffer->GetBytes(&bytes), S_OK);
    // Rows are exactly kW * 4 bytes with no padding, so one fill of 16 * 8 * 4 = 512 bytes covers
    // the picture. pictureChecksum() hashes the same 512 bytes.
    std::memset(bytes, tag, kW * kH * 4);
    EXPECT_EQ(buffer->EndAccess(bmdBufferAccessWrite), S_OK);
    return made;
  }
  // Tag and slot are separate so that two different pictures can be given the same slot. The local
  // reference ends on return; from then on the frame lives by the reference the card holds.
  HRESULT schedule(uint8_t tag, int64_t slot) {
    auto made = frame(tag);
    // At a time scale of 100000 a frame lasts 1000 units, so slot 3 is display time 3000, or 30 ms
    // into playback.
    return output->ScheduleVideoFrame(made.get(), slot * 1000, 1000, 100000);
  }

  // Members are built in this order and destroyed in reverse. The record therefore exists before
  // any card is asked for, and goes only after the output has been released.
  RecordFile record;
  Ref<Output> output;

 private:
  ScenarioFile scenario_;
  std::vector<Ref<IDeckLink>> cards_;
};

// The checksum the record should show for a frame made by Rig::frame(tag), worked out without
// touching the card.
std::string pictureChecksum(uint8_t tag) {
  std::vector<uint8_t> bytes(kW * kH * 4, tag);
  return checksumOf(bytes.data(), bytes.size());
}

// --- Frames --------------------------------------------------------------------------------

TEST(SimOutputFrameTest, FramesOfferTheBufferRevisionOfTheirOutputOrTheScenarios) {
  struct Case {
    const char* output;
    const char* buffer;  // the scenario's "buffer", or null
    bool current, older;
  };
  // Without a "buffer" entry the frame offers the revision of the output that made it. With one,
  // the scenario's choice wins: an output of "15.3.1" with "current" makes frames that offer only
  // the current interface.
  const Case cases[] = {{"current", nullptr, true, false}, {"15.3.1", nullptr, false, true},
                        {"current", "15.3.1", false, true}, {"current", "both", true, true},
                        {"15.3.1", "current", true, false}, {"current", "none", false, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(std::string(c.output) + " " + (c.buffer ? c.buffer : "-"));
    nlohmann::json playout = nlohmann::json::object();
    if (c.buffer) playout["buffer"] = c.buffer;
    Ref<IDeckLinkMutableVideoFrame> made;
    // The interface type is fixed at compile time while the case names it at run time, hence one
    // branch for each. Each rig ends with its branch, so the checks below run on a frame whose
    // output is gone.
    if (std::string(c.output) == "current") {
      Rig<IDeckLinkOutput> rig(playout, c.output);
      ASSERT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, made.out()), S_OK);
    } else {
      Rig<IDeckLinkOutput_v15_3_1> rig(playout, c.output);
      ASSERT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, made.out()), S_OK);
    }
    ASSERT_TRUE(made);  // outlives its output, as a frame may
    HRESULT hr;
    // Only the result code matters here; the returned reference is dropped at once. `hr` is
    // overwritten by the next query, so it has to be checked in between.
    query<IUnknown>(made.get(), IID_IDeckLinkVideoBuffer, &hr);
    EXPECT_EQ(hr == S_OK, c.current);
    query<IUnknown>(made.get(), IID_IDeckLinkVideoBuffer_v15_3_1, &hr);
    EXPECT_EQ(hr == S_OK, c.older);
    // COM identity: asking an object for IUnknown has to give the same pointer each time,
    // whichever other interfaces it offers.
    EXPECT_EQ(query<IUnknown>(made.get(), IID_IUnknown).get(), static_cast<IUnknown*>(made.get()));
    EXPECT_EQ(made->GetWidth(), kW);
    EXPECT_EQ(made->GetHeight(), kH);
    EXPECT_EQ(made->GetRowBytes(), kW * 4);
    EXPECT_EQ(made->GetPixelFormat(), bmdFormat8BitBGRA);
  }
}

TEST(SimOutputFrameTest, PixelsAreReachableOnlyBetweenStartAndEndOfAccess) {
  Rig<> rig;
  auto made = rig.frame(1);
  auto buffer = query<IDeckLinkVideoBuffer>(made.get(), IID_IDeckLinkVideoBuffer);
  // Starts as a non-null pointer, so the null seen after the refused call proves that GetBytes
  // cleared it.
  void* bytes = &rig;
  EXPECT_EQ(buffer->GetBytes(&bytes), E_FAIL);
  EXPECT_EQ(bytes, nullptr);
  EXPECT_EQ(buffer->EndAccess(bmdBufferAccessWrite), E_FAIL) << "nothing was started";
  EXPECT_EQ(buffer->StartAccess(bmdBufferAccessRead), S_OK);
  EXPECT_EQ(buffer->GetBytes(&bytes), S_OK);
  EXPECT_EQ(*static_cast<uint8_t*>(bytes), 1);
  EXPECT_EQ(buffer->EndAccess(bmdBufferAccessRead), S_OK);
  EXPECT_EQ(buffer->GetBytes(&bytes), E_FAIL);

  Rig<> failing(json{{"fail", {"StartAccess"}}});
  Ref<IDeckLinkMutableVideoFrame> other;
  // Created directly because Rig::frame() itself expects StartAccess to succeed and would report a
  // failure here.
  ASSERT_EQ(failing.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, other.out()), S_OK);
  auto otherBuffer = query<IDeckLinkVideoBuffer>(other.get(), IID_IDeckLinkVideoBuffer);
  EXPECT_EQ(otherBuffer->StartAccess(bmdBufferAccessWrite), E_FAIL);
}

TEST(SimOutputFrameTest, CreationFailsWhereTheScenarioOrTheArgumentsSay) {
  // Ordinals count creation calls from zero, so {1, 3} fails the second and the fourth call, as
  // the table below lists.
  Rig<> rig(json{{"createFails", {1, 3}}});
  const HRESULT expected[] = {S_OK, E_FAIL, S_OK, E_FAIL, S_OK};
  for (HRESULT want : expected) {
    // A non-null marker that points at nothing. A failing call must replace it with null,
    // otherwise the comparison below would take it for a frame.
    IDeckLinkMutableVideoFrame* made = reinterpret_cast<IDeckLinkMutableVideoFrame*>(uintptr_t{1});
    EXPECT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &made), want);
    EXPECT_EQ(made != nullptr, want == S_OK);
    if (made) made->Release();
  }
  IDeckLinkMutableVideoFrame* made = nullptr;
  // Three refusals on arguments: a pixel format other than BGRA, a row of 63 bytes where 16 pixels
  // need 64, and a width of zero. Each must leave `made` null.
  EXPECT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitYUV, 0, &made), E_INVALIDARG);
  EXPECT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4 - 1, bmdFormat8BitBGRA, 0, &made), E_INVALIDARG);
  EXPECT_EQ(rig.output->CreateVideoFrame(0, kH, 0, bmdFormat8BitBGRA, 0, &made), E_INVALIDARG);
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, nullptr), E_INVALIDARG);

  const auto failed = rig.record.events("createFrame");
  // The two scenario failures come first, then the refused arguments. Successful creations leave
  // no line: ordinals 0, 2 and 4 don't appear. Of the four calls refused for their arguments,
  // three are recorded.
  ASSERT_EQ(failed.size(), 5u);
  EXPECT_EQ(failed[0]["ordinal"], 1);
  EXPECT_EQ(failed[0]["result"], "fail");
  EXPECT_EQ(failed[1]["ordinal"], 3);
  EXPECT_EQ(failed[2]["result"], "invalid");

  // Unlike "createFails", which picks calls by ordinal, naming the call under "fail" makes even
  // the first one fail.
  Rig<> none(json{{"fail", {"CreateVideoFrame"}}});
  EXPECT_EQ(none.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &made), E_FAIL);
}

// A caller's pixel buffer in either revision: its own bytes, a count of references and a
// log of the accesses the card opened. The test owns it; Release only counts.
template <class Base>
class CallerBuffer : public Base {
 public:
  // In the initializer the inner `bytes` is the size parameter and the outer one the member.
  // Parentheses are needed: braces would make a vector of two elements, the size and the tag.
  explicit CallerBuffer(size_t bytes, uint8_t tag) : bytes(bytes, tag) {}
  HRESULT QueryInterface(REFIID, void**) override { return E_NOINTERFACE; }
  // The count starts at 1 for the test's own hold and is atomic, since references may be dropped
  // on the card's thread. Reaching zero deletes nothing because the buffers are local variables of
  // the tests.
  ULONG AddRef() override { return ++refs; }
  ULONG Release() override { return --refs; }
  HRESULT GetBytes(void** out) override {
    *out = bytes.data();
    return S_OK;
  }
  HRESULT StartAccess(BMDBufferAccessFlags flags) override {
    // There is no lock around this list, so it is read only after the rig, and playback with it,
    // has gone.
    accesses.push_back(flags);
    return S_OK;
  }
  HRESULT EndAccess(BMDBufferAccessFlags) override { return S_OK; }

  std::vector<uint8_t> bytes;
  std::atomic<ULONG> refs{1};
  std::vector<BMDBufferAccessFlags> accesses;
};
// The current interface also asks a buffer for its size, which the older one does not. The size
// lets a buffer too small for the picture be turned down at creation.
struct CurrentBuffer : CallerBuffer<IDeckLinkVideoBuffer> {
  using CallerBuffer::CallerBuffer;
  HRESULT GetSize(uint64_t* size) override {
    *size = bytes.size();
    return S_OK;
  }
};
using OlderBuffer = CallerBuffer<IDeckLinkVideoBuffer_v15_3_1>;

// A frame over the caller's buffer is shown by reading the caller's bytes when its slot
// comes, through either revision, and holds the buffer exactly as long as the frame lives.
template <class Output, class Buffer>
void showCallerBuffer(const char* revision) {
  SCOPED_TRACE(revision);
  // The callbacks and the buffer stand outside the inner block so that they outlive the rig. The
  // buffer's count can then be checked once the output is gone.
  PlayoutCallbacks callbacks;
  Buffer buffer(kW * kH * 4, 5);
  {
    Rig<Output> rig(json::object(), revision);
    ASSERT_EQ(rig.output->EnableVideoOutput(kFast, 0), S_OK);
    ASSERT_EQ(rig.output->SetScheduledFrameCompletionCallback(&callbacks), S_OK);
    Ref<IDeckLinkMutableVideoFrame> made;
    ASSERT_EQ(rig.output->CreateVideoFrameWithBuffer(kW, kH, kW * 4, bmdFormat8BitBGRA, 0,
                                                     &buffer, made.out()),
              S_OK);
    EXPECT_EQ(buffer.refs.load(), 2u) << "the frame holds the buffer";
    ASSERT_EQ(rig.output->ScheduleVideoFrame(made.get(), 0, 1000, 100000), S_OK);
    // Gives up the test's own reference. From here only the card keeps the frame, so the buffer's
    // count can return to 1 only if the card lets the frame go.
    made = Ref<IDeckLinkMutableVideoFrame>();
    std::fill(buffer.bytes.begin(), buffer.bytes.end(), uint8_t{9});  // before it is shown
    ASSERT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
    ASSERT_TRUE(callbacks.waitForCompletions(1));
    ASSERT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);
    ASSERT_EQ(rig.output->DisableVideoOutput(), S_OK);
    ASSERT_EQ(rig.output->SetScheduledFrameCompletionCallback(nullptr), S_OK);
    const auto frames = rig.record.events("frame");
    ASSERT_EQ(frames.size(), 1u);
    EXPECT_EQ(frames[0]["callerBuffer"], true);
    // The buffer was filled with 5 at creation and with 9 after scheduling. The checksum of 9
    // shows that no copy was taken at either of those calls.
    EXPECT_EQ(frames[0]["checksum"], pictureChecksum(9)) << "read when shown, not when made";
  }
  EXPECT_EQ(buffer.refs.load(), 1u) << "given back with the frame";
  // Checked first, because the loop below would pass on an empty list without having shown that
  // the card opened the buffer at all.
  ASSERT_FALSE(buffer.accesses.empty());
  for (BMDBufferAccessFlags flags : buffer.accesses) EXPECT_EQ(flags, bmdBufferAccessRead);
}

TEST(SimOutputFrameTest, FramesOverTheCallersBufferReadItWhenShown) {
  showCallerBuffer<IDeckLinkOutput, CurrentBuffer>("current");
  showCallerBuffer<IDeckLinkOutput_v15_3_1, OlderBuffer>("15.3.1");
}

TEST(SimOutputFrameTest, FramesOverTheCallersBufferFailWhereTheScenarioOrTheBufferSays) {
  Rig<> rig(json{{"createFails", {1}}});
  CurrentBuffer buffer(kW * kH * 4, 1);
  // One byte short: the picture needs 512 bytes and this buffer has 511.
  CurrentBuffer small(kW * kH * 4 - 1, 1);
  IDeckLinkMutableVideoFrame* made = nullptr;
  EXPECT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &made), S_OK);
  // Release leaves the old pointer value in `made`, so the null expected after the next call must
  // have been written by that call.
  made->Release();
  EXPECT_EQ(rig.output->CreateVideoFrameWithBuffer(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &buffer, &made),
            E_FAIL) << "ordinals count both ways of making frames";
  EXPECT_EQ(made, nullptr);
  EXPECT_EQ(rig.output->CreateVideoFrameWithBuffer(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &small, &made),
            E_INVALIDARG);
  EXPECT_EQ(rig.output->CreateVideoFrameWithBuffer(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, nullptr, &made),
            E_INVALIDARG);
  // A refused creation must leave no reference behind, or the caller's buffer would be held by a
  // frame that doesn't exist.
  EXPECT_EQ(small.refs.load(), 1u);
  const auto failed = rig.record.events("createFrame");
  ASSERT_EQ(failed.size(), 3u);
  EXPECT_EQ(failed[0]["call"], "CreateVideoFrameWithBuffer");
  EXPECT_EQ(failed[0]["ordinal"], 1);
  EXPECT_EQ(failed[1]["result"], "invalid");

  Rig<> none(json{{"fail", {"CreateVideoFrameWithBuffer"}}});
  EXPECT_EQ(none.output->CreateVideoFrameWithBuffer(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &buffer, &made),
            E_FAIL);
  // The two creation calls fail independently: naming one under "fail" leaves the other working.
  EXPECT_EQ(none.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, &made), S_OK);
  made->Release();
  EXPECT_EQ(buffer.refs.load(), 1u);
}

// --- The clock -----------------------------------------------------------------------------

// Like a player: each completion schedules the frame four slots on, up to `last`.
void keepFourInFlight(Rig<>& rig, PlayoutCallbacks& callbacks, int last) {
  // Runs on the card's thread and holds the rig by reference, so the rig must outlive playback.
  // Late and dropped frames are followed up too, since the result isn't looked at.
  callbacks.onCompleted = [&rig, last](const PlayoutCallbacks::Completion& c) {
    // With `last` at 19, the completion of 15 schedules 19 and that of 16 schedules nothing. Tags
    // are stored in one byte, so `last` must stay at or below 255.
    if (c.tag >= 0 && c.tag + 4 <= last) {
      EXPECT_EQ(rig.schedule(static_cast<uint8_t>(c.tag + 4), c.tag + 4), S_OK);
    }
  };
}

TEST(SimOutputClockThreadsTest, ShowsEachFrameAtItsSlotFromItsOwnThreadAndFlushesOnStop) {
  PlayoutCallbacks callbacks;
  Rig<> rig;
  ASSERT_EQ(rig.output->EnableVideoOutput(kFast, bmdVideoOutputFlagDefault), S_OK);
  ASSERT_EQ(rig.output->SetScheduledFrameCompletionCallback(&callbacks), S_OK);
  EXPECT_EQ(callbacks.refs.load(), 2u) << "the card holds the callback";
  keepFourInFlight(rig, callbacks, 19);
  // Four frames are queued before the start, which gives each completion about 40 ms to supply the
  // frame four slots later.
  for (int k = 0; k < 4; ++k) ASSERT_EQ(rig.schedule(static_cast<uint8_t>(k), k), S_OK);
  // Read before the start call, so playback can't have begun earlier. That is what makes the lower
  // bound on each frame's time below exact.
  const int64_t beforeStart = nowNs();
  ASSERT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
  ASSERT_TRUE(callbacks.waitForCompletions(20));
  callbacks.onCompleted = nullptr;
  // Slot 500 is five seconds into playback, while the twenty frames take about 0.2 seconds, so
  // neither frame can come due before the stop.
  ASSERT_EQ(rig.schedule(200, 500), S_OK);  // far ahead: still scheduled when playback stops
  ASSERT_EQ(rig.schedule(201, 501), S_OK);
  ASSERT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);

  const auto done = callbacks.completed();
  ASSERT_EQ(done.size(), 22u) << "both flushed before the stop call returned";
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(done[k].tag, k);
    EXPECT_EQ(done[k].result, bmdOutputFrameCompleted);
    // Completions must come from a thread that isn't the caller's, and the same one each time.
    EXPECT_NE(done[k].thread, std::this_thread::get_id());
    EXPECT_EQ(done[k].thread, done[0].thread);
  }
  EXPECT_EQ(done[20].tag, 200);
  EXPECT_EQ(done[20].result, bmdOutputFrameFlushed);
  EXPECT_EQ(done[21].result, bmdOutputFrameFlushed);
  EXPECT_EQ(callbacks.stopped, 1);
  EXPECT_EQ(callbacks.stoppedAfter, 22u) << "stopped is reported after the flush";

  // Each frame shown in its slot: not before it begins, and close after.
  std::vector<json> frames;
  for (const auto& line : rig.record.lines()) {
    if (line["event"] == "frame") frames.push_back(line);
  }
  ASSERT_EQ(frames.size(), 22u);
  for (int k = 0; k < 20; ++k) {
    EXPECT_EQ(frames[k]["index"], k);
    // The record keeps the display time in the units it was scheduled in: frame 7 has 7000.
    EXPECT_EQ(frames[k]["time"], k * 1000);
    EXPECT_EQ(frames[k]["result"], "completed");
    EXPECT_EQ(frames[k]["shown"], true);
    EXPECT_EQ(frames[k]["written"], true);
    EXPECT_EQ(frames[k]["checksum"], pictureChecksum(static_cast<uint8_t>(k)));
    // Frame 0 is filled with zero bytes, so it is the only black picture among the twenty.
    EXPECT_EQ(frames[k]["black"], k == 0);
    const int64_t at = frames[k]["ns"].get<int64_t>() - beforeStart;
    EXPECT_GE(at, k * kSlotNs) << k;
    // The quarter second allows for a busy machine. Frame 5 must appear between 50 and 300 ms
    // after the reading taken before the start.
    EXPECT_LE(at, k * kSlotNs + 250'000'000) << k;
  }
  EXPECT_EQ(frames[20]["result"], "flushed");
  EXPECT_EQ(frames[20]["shown"], false);
  // A flushed frame was never shown, so its pixels were not read and there is nothing to hash.
  EXPECT_FALSE(frames[20].contains("checksum"));
  // A "held" line would mean that a slot came round with no new frame to show.
  EXPECT_TRUE(rig.record.events("held").empty());
}

TEST(SimOutputClockThreadsTest, LateOvertakenAndHeldFrames) {
  PlayoutCallbacks callbacks;
  Rig<> rig;
  ASSERT_EQ(rig.output->EnableVideoOutput(kFast, 0), S_OK);
  ASSERT_EQ(rig.output->SetScheduledFrameCompletionCallback(&callbacks), S_OK);
  ASSERT_EQ(rig.schedule(0, 0), S_OK);
  ASSERT_EQ(rig.schedule(1, 1), S_OK);
  ASSERT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
  ASSERT_TRUE(callbacks.waitForCompletions(2));
  // Frame 1 completes at about 10 ms, so after the sleep playback is near 60 ms and slot 2, at 20
  // ms, has passed. Slot 30 is at 300 ms, which leaves time to schedule both of its frames ahead.
  std::this_thread::sleep_for(milliseconds(50));   // slot 2 is long past
  ASSERT_EQ(rig.schedule(2, 2), S_OK);             // scheduled after its display time
  ASSERT_EQ(rig.schedule(30, 30), S_OK);           // two frames for one slot: the newer wins
  ASSERT_EQ(rig.schedule(31, 30), S_OK);
  ASSERT_TRUE(callbacks.waitForCompletions(5));
  ASSERT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);

  const auto done = callbacks.completed();
  ASSERT_EQ(done.size(), 5u);
  EXPECT_EQ(done[2].tag, 2);
  // A late frame is still shown, and reports it in its result; it isn't discarded.
  EXPECT_EQ(done[2].result, bmdOutputFrameDisplayedLate);
  EXPECT_EQ(done[3].tag, 30);
  // The overtaken frame completes too, and before the one that replaced it, so a player gets every
  // frame back.
  EXPECT_EQ(done[3].result, bmdOutputFrameDropped);
  EXPECT_EQ(done[4].tag, 31);
  EXPECT_EQ(done[4].result, bmdOutputFrameCompleted);

  // While nothing new was due the card held the last frame shown.
  const auto held = rig.record.events("held");
  ASSERT_FALSE(held.empty());
  // Slot 2 came round with nothing scheduled, so frame 1 stayed on the output.
  EXPECT_EQ(held.front(), (json{{"card", 0}, {"event", "held"}, {"slot", 2}, {"index", 1}}));
  // Slot 29 is the last one without a frame of its own. By then the late frame 2 had replaced
  // frame 1 as the picture being held.
  EXPECT_EQ(held.back()["slot"], 29);
  EXPECT_EQ(held.back()["index"], 2);
  for (const auto& f : rig.record.events("frame")) {
    if (f["index"] == 30) {
      EXPECT_EQ(f["shown"], f["result"] == "completed");
    }
  }
}

TEST(SimOutputClockThreadsTest, ScenarioLateDroppedAndStall) {
  PlayoutCallbacks callbacks;
  // The lists name frames by index, and "stallAfter" counts completions: frames 0 to 3 complete
  // and the card then hangs.
  Rig<> rig(json{{"late", {1}}, {"dropped", {2}}, {"stallAfter", 4}});
  ASSERT_EQ(rig.output->EnableVideoOutput(kFast, 0), S_OK);
  ASSERT_EQ(rig.output->SetScheduledFrameCompletionCallback(&callbacks), S_OK);
  keepFourInFlight(rig, callbacks, 100);
  for (int k = 0; k < 4; ++k) ASSERT_EQ(rig.schedule(static_cast<uint8_t>(k), k), S_OK);
  ASSERT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
  ASSERT_TRUE(callbacks.waitForCompletions(4));
  std::this_thread::sleep_for(milliseconds(150));  // fifteen more slots: nothing happens
  callbacks.onCompleted = nullptr;
  // The stop call still answers S_OK on a hung card. The missing flush and the missing stopped
  // callback are the only signs.
  ASSERT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);

  const auto done = callbacks.completed();
  ASSERT_EQ(done.size(), 4u) << "a hung card completes nothing more, not even a flush";
  const BMDOutputFrameCompletionResult results[] = {bmdOutputFrameCompleted, bmdOutputFrameDisplayedLate,
                                                    bmdOutputFrameDropped, bmdOutputFrameCompleted};
  for (int k = 0; k < 4; ++k) {
    EXPECT_EQ(done[k].tag, k);
    EXPECT_EQ(done[k].result, results[k]);
  }
  EXPECT_EQ(callbacks.stopped, 0);
  const auto frames = rig.record.events("frame");
  // The four completions had scheduled frames 4 to 7 as well. Those never come back and leave no
  // line.
  ASSERT_EQ(frames.size(), 4u);
  EXPECT_EQ(frames[1]["shown"], true);
  EXPECT_EQ(frames[2]["shown"], false);
  // Frame 2 was dropped, so its slot repeats frame 1. The slots after the stall add no further
  // lines.
  EXPECT_EQ(rig.record.events("held"),
            (std::vector<nlohmann::json>{{{"card", 0}, {"event", "held"}, {"slot", 2}, {"index", 1}}}));
}

TEST(SimOutputClockThreadsTest, PlaybackNeedsAnEnabledOutputAndNormalSpeed) {
  // The order of the calls below matters, as the record is compared with the whole sequence at the
  // end. A refused call must change nothing: the rejected mode, for example, doesn't stop the next
  // enable from succeeding.
  Rig<> rig;
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), E_FAIL);
  EXPECT_EQ(rig.schedule(0, 0), E_FAIL) << "nothing can be scheduled before video is enabled";
  EXPECT_EQ(rig.output->EnableVideoOutput(fourcc("Hp30"), 0), E_INVALIDARG) << "not a mode of this card";
  ASSERT_EQ(rig.output->EnableVideoOutput(kFast, 0), S_OK);
  EXPECT_EQ(rig.output->EnableVideoOutput(kFast, 0), E_FAIL) << "already in use";
  EXPECT_EQ(rig.output->ScheduleVideoFrame(nullptr, 0, 1000, 100000), E_INVALIDARG);
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 100000, 2.0), E_INVALIDARG);
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 0, 1.0), E_INVALIDARG);
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), E_FAIL);
  EXPECT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);
  EXPECT_EQ(rig.output->DisableVideoOutput(), S_OK);

  std::vector<std::string> calls;
  for (const auto& line : rig.record.lines()) {
    const std::string event = line["event"];
    // Scheduling calls are left out of the comparison; only the calls that switch the output or
    // playback on and off are kept.
    if (event == "enableVideo" || event == "start" || event == "stop" || event == "disableVideo") {
      calls.push_back(event + " " + line["result"].get<std::string>());
    }
  }
  // The record tells the two kinds of refusal apart: E_FAIL for a call in the wrong state is
  // "refused", and E_INVALIDARG is "invalid".
  EXPECT_EQ(calls, (std::vector<std::string>{"start refused", "enableVideo invalid", "enableVideo ok",
                                             "enableVideo refused", "start invalid", "start invalid",
                                             "start ok", "start refused", "stop ok", "disableVideo ok"}));
}

// --- Sound ---------------------------------------------------------------------------------

TEST(SimOutputSoundTest, AcceptsOnlyTheFormatsCardsPlay) {
  Rig<> rig;
  int16_t samples[4] = {};
  // Starts at 9 so that the zero below shows that the refused call wrote the count.
  uint32_t written = 9;
  EXPECT_EQ(rig.output->ScheduleAudioSamples(samples, 2, 0, 0, &written), E_FAIL) << "sound not enabled";
  EXPECT_EQ(written, 0u);
  EXPECT_EQ(rig.output->BeginAudioPreroll(), E_FAIL);
  for (uint32_t channels : {0u, 1u, 4u, 6u, 12u, 128u}) {
    EXPECT_EQ(rig.output->EnableAudioOutput(48000, 16, channels, 0), E_INVALIDARG) << channels;
  }
  EXPECT_EQ(rig.output->EnableAudioOutput(44100, 16, 2, 0), E_INVALIDARG);
  EXPECT_EQ(rig.output->EnableAudioOutput(48000, 32, 2, 0), E_INVALIDARG);
  EXPECT_EQ(rig.output->EnableAudioOutput(48000, 16, 2, 1), E_INVALIDARG);
  for (uint32_t channels : {2u, 8u, 16u, 32u, 64u}) {
    EXPECT_EQ(rig.output->EnableAudioOutput(48000, 16, channels, 0), S_OK) << channels;
    EXPECT_EQ(rig.output->EnableAudioOutput(48000, 16, channels, 0), E_FAIL) << "already on";
    // Sound must be switched off before the next channel count is tried, since enabling it twice
    // is refused.
    EXPECT_EQ(rig.output->DisableAudioOutput(), S_OK);
  }
  const auto enabled = rig.record.events("enableAudio");
  ASSERT_FALSE(enabled.empty());
  // The first attempt was the one with zero channels. Refused calls are recorded too, with the
  // arguments they were given.
  EXPECT_EQ(enabled.front(), (json{{"card", 0}, {"event", "enableAudio"}, {"sampleRate", 48000},
                                   {"sampleType", 16}, {"channels", 0}, {"streamType", 0},
                                   {"result", "invalid"}}));
}

TEST(SimOutputSoundTest, BufferHoldsOneSecondAndCountsWhatItHolds) {
  Rig<> rig;
  ASSERT_EQ(rig.output->EnableAudioOutput(48000, 16, 8, 0), S_OK);
  ASSERT_EQ(rig.output->BeginAudioPreroll(), S_OK);
  // Counts are in sample frames, not samples: with 8 channels, a call for 30000 reads 240000
  // values from this vector.
  std::vector<int16_t> sound(50000 * 8, 3);
  uint32_t written = 0;
  EXPECT_EQ(rig.output->ScheduleAudioSamples(sound.data(), 30000, 0, 0, &written), S_OK);
  EXPECT_EQ(written, 30000u);
  // 30000 are already held and the limit is 48000, so 18000 more fit. The call still answers S_OK,
  // so a caller has to look at `written` to notice the shortfall. Nothing drains meanwhile because
  // playback hasn't started.
  EXPECT_EQ(rig.output->ScheduleAudioSamples(sound.data(), 30000, 0, 0, &written), S_OK);
  EXPECT_EQ(written, 18000u) << "the rest does not fit";
  ASSERT_EQ(rig.output->EndAudioPreroll(), S_OK);
  uint32_t buffered = 0;
  EXPECT_EQ(rig.output->GetBufferedAudioSampleFrameCount(&buffered), S_OK);
  EXPECT_EQ(buffered, 48000u);
  // Disabling sound throws away what was buffered: after enabling it again the count is zero.
  ASSERT_EQ(rig.output->DisableAudioOutput(), S_OK);
  ASSERT_EQ(rig.output->EnableAudioOutput(48000, 16, 2, 0), S_OK);
  EXPECT_EQ(rig.output->GetBufferedAudioSampleFrameCount(&buffered), S_OK);
  EXPECT_EQ(buffered, 0u);
  EXPECT_EQ(rig.record.events("audioPreroll"),
            (std::vector<nlohmann::json>{{{"card", 0}, {"event", "audioPreroll"}, {"phase", "begin"}, {"result", "ok"}},
                                         {{"card", 0}, {"event", "audioPreroll"}, {"phase", "end"}, {"result", "ok"}}}));
}

TEST(SimOutputSoundThreadsTest, DrainsAt48kHzAndAsksForMoreWhenLow) {
  PlayoutCallbacks callbacks;
  Rig<> rig;
  ASSERT_EQ(rig.output->EnableVideoOutput(kFast, 0), S_OK);
  ASSERT_EQ(rig.output->EnableAudioOutput(48000, 16, 2, 0), S_OK);
  ASSERT_EQ(rig.output->SetAudioCallback(&callbacks), S_OK);
  std::atomic<uint32_t> firstLevel{UINT32_MAX};  // the level the card asked at, the first time
  callbacks.onRender = [&] {
    uint32_t level = 0;
    rig.output->GetBufferedAudioSampleFrameCount(&level);
    // A fresh local each time, because a failed exchange overwrites its expected value. The level
    // is stored only while `firstLevel` is still unset, so later calls leave it alone.
    uint32_t unset = UINT32_MAX;
    firstLevel.compare_exchange_strong(unset, level);
  };
  // 4800 sample frames are 100 ms, or ten blocks of 480. The samples are non-zero so that played
  // blocks can be told from silence.
  std::vector<int16_t> sound(4800 * 2, 0x0101);
  uint32_t written = 0;
  ASSERT_EQ(rig.output->ScheduleAudioSamples(sound.data(), 4800, 0, 0, &written), S_OK);
  const int64_t beforeStart = nowNs();
  ASSERT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), S_OK);
  ASSERT_TRUE(callbacks.waitForRenders(1));
  const uint32_t levelAtFirstAsk = firstLevel.load();
  // Long enough for the buffer to run dry and for several silent blocks to follow.
  std::this_thread::sleep_for(milliseconds(150));
  ASSERT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), S_OK);
  const size_t played = rig.record.events("sound").size();
  std::this_thread::sleep_for(milliseconds(50));
  EXPECT_EQ(rig.record.events("sound").size(), played) << "nothing plays once stopped";

  EXPECT_LT(levelAtFirstAsk, 2400u);
  // The level falls by 480 a block. After five blocks it is exactly 2400, which isn't yet low;
  // after six it is 1920, the lowest value allowed here.
  EXPECT_GE(levelAtFirstAsk, 2400u - 480u) << "asked as soon as the level fell below 2400";
  {
    // `renders` is filled from the card's thread, so it is read under the same mutex.
    std::lock_guard<std::mutex> lock(callbacks.mu);
    for (const auto& r : callbacks.renders) {
      // No preroll was begun in this test, so each request must be marked as coming from playback.
      EXPECT_FALSE(r.preroll);
      EXPECT_NE(r.thread, std::this_thread::get_id());
    }
  }
  // Ten blocks of the sound, then silence where the buffer ran dry, 480 sample frames each
  // 10 ms after playback started.
  const std::string full = checksumOf(sound.data(), 480 * 2 * 2);
  std::vector<json> blocks;
  for (const auto& line : rig.record.lines()) {
    if (line["event"] == "sound") blocks.push_back(line);
  }
  ASSERT_GE(blocks.size(), 15u);
  for (size_t i = 0; i < blocks.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(blocks[i]["frames"], 480);
    EXPECT_EQ(blocks[i]["silent"], i >= 10);
    // The 4800 sample frames divide evenly into blocks, so there is no partly filled one: the
    // shortfall is either nothing or the whole 480.
    EXPECT_EQ(blocks[i]["underrun"], i >= 10 ? 480 : 0);
    if (i < 10) {
      EXPECT_EQ(blocks[i]["checksum"], full);
    }
    // A block is recorded at its end, so block 0 can't appear before 10 ms or block 9 before 100
    // ms.
    EXPECT_GE(blocks[i]["ns"].get<int64_t>() - beforeStart, static_cast<int64_t>(i + 1) * 10'000'000);
  }
}

// --- Scenario faults -------------------------------------------------------------------------

TEST(SimOutputFaultTest, CallsTheScenarioFailsAnswerEFail) {
  // CreateVideoFrame and StartAccess are not listed, so a real frame can be made and opened to
  // reach the failing GetBytes and ScheduleVideoFrame.
  Rig<> rig(json{{"fail",
              {"EnableVideoOutput", "DisableVideoOutput", "ScheduleVideoFrame",
               "SetScheduledFrameCompletionCallback", "SetAudioCallback", "EnableAudioOutput",
               "DisableAudioOutput", "StartScheduledPlayback", "StopScheduledPlayback",
               "GetBufferedAudioSampleFrameCount", "GetBytes"}}});
  PlayoutCallbacks callbacks;
  EXPECT_EQ(rig.output->EnableVideoOutput(kFast, 0), E_FAIL);
  EXPECT_EQ(rig.output->DisableVideoOutput(), E_FAIL);
  Ref<IDeckLinkMutableVideoFrame> made;
  ASSERT_EQ(rig.output->CreateVideoFrame(kW, kH, kW * 4, bmdFormat8BitBGRA, 0, made.out()), S_OK);
  auto buffer = query<IDeckLinkVideoBuffer>(made.get(), IID_IDeckLinkVideoBuffer);
  void* bytes = nullptr;
  ASSERT_EQ(buffer->StartAccess(bmdBufferAccessWrite), S_OK);
  EXPECT_EQ(buffer->GetBytes(&bytes), E_FAIL);
  // Balances the StartAccess that did succeed, even though the bytes were never handed out.
  buffer->EndAccess(bmdBufferAccessWrite);
  EXPECT_EQ(rig.output->ScheduleVideoFrame(made.get(), 0, 1000, 100000), E_FAIL);
  EXPECT_EQ(rig.output->SetScheduledFrameCompletionCallback(&callbacks), E_FAIL);
  EXPECT_EQ(rig.output->SetAudioCallback(&callbacks), E_FAIL);
  EXPECT_EQ(callbacks.refs.load(), 1u) << "a refused callback is not kept";
  EXPECT_EQ(rig.output->EnableAudioOutput(48000, 16, 2, 0), E_FAIL);
  EXPECT_EQ(rig.output->DisableAudioOutput(), E_FAIL);
  EXPECT_EQ(rig.output->StartScheduledPlayback(0, 100000, 1.0), E_FAIL);
  EXPECT_EQ(rig.output->StopScheduledPlayback(0, nullptr, 0), E_FAIL);
  // Starts at 7 so that the zero below shows that the failing call cleared it.
  uint32_t count = 7;
  EXPECT_EQ(rig.output->GetBufferedAudioSampleFrameCount(&count), E_FAIL);
  EXPECT_EQ(count, 0u);
  for (const char* event : {"enableVideo", "disableVideo", "videoCallback", "audioCallback",
                            "enableAudio", "disableAudio", "start", "stop"}) {
    const auto lines = rig.record.events(event);
    ASSERT_FALSE(lines.empty()) << event;
    // A failure ordered by the scenario is recorded as "fail", which keeps it apart from the
    // "refused" and "invalid" of the card's own rules.
    EXPECT_EQ(lines.front()["result"], "fail") << event;
  }
}

}  // namespace
}  // namespace cardsim_test
