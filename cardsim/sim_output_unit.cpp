/*
 * Plays out video and sound for one card on that card's clock. Frames given to scheduleFrame wait
 * in scheduled_ until videoLoop reaches their slot, where dueAt decides which is shown and which
 * dropped; they are then recorded, sent down the loopback cable and reported to the host's
 * callback. Sound passes through a ring buffer that scheduleAudio fills and soundLoop empties
 * block by block. The threads and the calls share their state under mu_, which is let go before a
 * callback runs, and a raised run number tells a thread to end. Video must be enabled before
 * start; sound may join before or during playback.
 */
#include "cardsim/sim_output_unit.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <system_error>
#include <utility>

#include "cardsim/cable_ends.h"
#include "cardsim/callback_jitter.h"
#include "cardsim/fourcc_text.h"
#include "cardsim/frame_digest.h"
#include "cardsim/machine.h"
#include "cardsim/output_clock.h"

namespace cardsim {
namespace {

constexpr int64_t kSoundTickNs = 10000000;  // one block of sound every 10 ms
constexpr int64_t kNsPerSecond = 1'000'000'000;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

std::chrono::steady_clock::time_point at(int64_t ns) {
  return std::chrono::steady_clock::time_point(std::chrono::nanoseconds(ns));
}

const char* resultText(BMDOutputFrameCompletionResult result) {
  switch (result) {
    case bmdOutputFrameCompleted: return "completed";
    case bmdOutputFrameDisplayedLate: return "late";
    case bmdOutputFrameDropped: return "dropped";
    default: return "flushed";
  }
}

// How a call ended, for the record: refused by the scenario, by its arguments, or by the
// state the output is in.
const char* outcome(HRESULT hr, bool scenarioFailed) {
  // A failure by the scenario and a refusal by state both return E_FAIL, so only the flag tells
  // them apart. E_OUTOFMEMORY has no word of its own and comes out as "refused".
  if (hr == S_OK) return "ok";
  if (scenarioFailed) return "fail";
  if (hr == E_INVALIDARG) return "invalid";
  return "refused";
}

bool channelCountAccepted(uint32_t channels) {
  return channels == 2 || channels == 8 || channels == 16 || channels == 32 || channels == 64;
}

// Joins `thread`, or lets it go when it is the calling thread (a callback stopping playout).
void finish(std::thread& thread) {
  if (!thread.joinable()) return;
  if (thread.get_id() == std::this_thread::get_id()) {
    // A thread cannot join itself. Once detached it returns from its callback, sees that its run
    // number is out of date and leaves its loop.
    thread.detach();
  } else {
    thread.join();
  }
}

}  // namespace

OutputUnit::OutputUnit(Machine& machine, int card)
    : machine_(machine), card_(card), timing_(machine.timing(card)) {
  std::string error;
  // The scenario was checked when it was loaded, so this cannot fail here.
  if (!readPlayout(machine.card(card), &playout_, &error)) playout_ = PlayoutScenario{};
}

OutputUnit::~OutputUnit() {
  std::unique_lock<std::mutex> lock(mu_);
  // The threads end while the callbacks are still set, so frames left in the queue can be reported
  // as flushed. The Release calls wait until the lock is gone because they may run the host's
  // code.
  stopThreads(lock, true, true);
  IDeckLinkVideoOutputCallback* video = std::exchange(videoCallback_, nullptr);
  IDeckLinkAudioOutputCallback* audio = std::exchange(audioCallback_, nullptr);
  lock.unlock();
  if (video) video->Release();
  if (audio) audio->Release();
}

int64_t OutputUnit::cardNow() const { return timing_.clock.cardNsAt(nowNs()); }

void OutputUnit::record(const char* event, const RecordFields& fields) {
  machine_.record().write(card_, event, fields);
}

// Called with mu_ held and returns with it held, but lets it go in between: a thread needs mu_ to
// see the stop, and a callback in progress may call this unit. State read before the call may have
// changed after it. stop and disableVideo therefore clear playing_ first, so that a second stop
// arriving meanwhile finds nothing to do.
void OutputUnit::stopThreads(std::unique_lock<std::mutex>& lock, bool video, bool sound) {
  std::thread videoThread;
  std::thread soundThread;
  if (video) {
    // A loop ends when this number differs from the one it was started with. A plain flag could be
    // reset by the next start before the old thread looked; a thread of run 3 sees 4 after the
    // stop and 5 after the next start, and quits either way.
    ++videoRun_;
    // Moving the handle out leaves videoThread_ empty while the lock is out, so a start in that
    // gap can assign it. Assigning over a joinable std::thread would end the program.
    videoThread = std::move(videoThread_);
  }
  if (sound) {
    ++soundRun_;
    soundThread = std::move(soundThread_);
  }
  wake_.notify_all();
  lock.unlock();
  finish(videoThread);
  finish(soundThread);
  lock.lock();
}

// --- Video -------------------------------------------------------------------------------

HRESULT OutputUnit::enableVideo(BMDDisplayMode mode, BMDVideoOutputFlags flags) {
  const bool scenarioFails = fails("EnableVideoOutput");
  HRESULT hr = S_OK;
  {
    std::lock_guard<std::mutex> lock(mu_);
    const ModeSpec* found = nullptr;
    for (const ModeSpec& m : machine_.card(card_).modes) {
      if (m.code == mode) found = &m;
    }
    // Being in use is checked before the mode, so an unknown mode on an enabled output gives
    // E_FAIL, not E_INVALIDARG.
    if (scenarioFails || videoOn_) {
      hr = E_FAIL;  // a card already playing out is in use
    } else if (!found) {
      hr = E_INVALIDARG;
    } else {
      videoOn_ = true;
      mode_ = mode;
      frameDuration_ = found->frameDuration;
      timeScale_ = found->timeScale;
    }
  }
  record("enableVideo", {{"mode", fourccBytes(mode)},
                         {"flags", flags},
                         {"result", outcome(hr, scenarioFails)}});
  return hr;
}

HRESULT OutputUnit::disableVideo() {
  const bool scenarioFails = fails("DisableVideoOutput");
  // Declared outside the locked block so that these references go after mu_ is released:
  // destroying a frame may release a buffer of the host's, and so run the host's code.
  std::vector<Scheduled> released;
  ComRef<SimOutputFrame> lastShown;
  bool wasPlaying = false;
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (!scenarioFails) {
      // Turning the output off ends playback first, as the card would.
      wasPlaying = playing_;
      if (playing_) {
        playing_ = false;
        stopThreads(lock, true, true);
      }
      videoOn_ = false;
      // Frames still here, because playback never ran or the card has stalled, are let go without
      // a completion.
      released = std::move(scheduled_);
      scheduled_.clear();
      lastShown = std::move(shown_);
    }
  }
  if (wasPlaying) loopbackOutputStopped(machine_, card_);
  record("disableVideo", {{"result", scenarioFails ? "fail" : "ok"}});
  return scenarioFails ? E_FAIL : S_OK;
}

// Takes the next number even for a call that then fails, so createFails counts attempts over both
// creation calls, not frames made. If it holds 2, attempt 2 fails and the next one, number 3, goes
// through.
bool OutputUnit::creationFails(const char* call, int64_t* ordinal) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    *ordinal = framesCreated_++;
  }
  return fails(call) || playout_.createFails.count(*ordinal) != 0;
}

void OutputUnit::recordCreation(const char* call, int64_t ordinal, int32_t width, int32_t height,
                                int32_t rowBytes, BMDPixelFormat pixelFormat, HRESULT hr,
                                bool scenarioFails) {
  record("createFrame", {{"ordinal", ordinal},
                         {"call", call},
                         {"width", width},
                         {"height", height},
                         {"rowBytes", rowBytes},
                         {"pixelFormat", fourccBytes(pixelFormat)},
                         {"result", outcome(hr, scenarioFails)}});
}

namespace {

// A row must hold width pixels of 4 bytes: 1920 pixels need at least 7680. The product is taken in
// 64 bits, since a width above 536,870,911 would overflow int32_t.
bool badShape(int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat) {
  // Only 8-bit BGRA frames are simulated.
  return pixelFormat != bmdFormat8BitBGRA || width <= 0 || height <= 0 ||
         static_cast<int64_t>(rowBytes) < static_cast<int64_t>(width) * 4;
}

}  // namespace

HRESULT OutputUnit::createFrame(int revision, int32_t width, int32_t height, int32_t rowBytes,
                                BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                IDeckLinkMutableVideoFrame** frame) {
  if (!frame) return E_INVALIDARG;
  *frame = nullptr;
  int64_t ordinal = 0;
  const bool scenarioFails = creationFails("CreateVideoFrame", &ordinal);
  HRESULT hr = S_OK;
  if (scenarioFails) {
    hr = E_FAIL;
  } else if (badShape(width, height, rowBytes, pixelFormat)) {
    hr = E_INVALIDARG;
  } else {
    FrameFaults faults;
    // The scenario's choice of buffer revision wins over that of the interface that asked. The
    // faults are fixed in the frame as it is made.
    faults.buffers = playout_.buffer ? *playout_.buffer : revision == 0 ? Revisions::Current : Revisions::Older;
    faults.failStartAccess = fails("StartAccess");
    faults.failGetBytes = fails("GetBytes");
    SimOutputFrame* made =
        SimOutputFrame::make(pool_, width, height, rowBytes, pixelFormat, flags, faults);
    if (!made) {
      hr = E_OUTOFMEMORY;
    } else {
      // completionTimestamp compares this mark to refuse frames of other units.
      made->setMaker(this);
      *frame = made;
      return S_OK;  // frames that are made are not recorded: there are sixty a second
    }
  }
  recordCreation("CreateVideoFrame", ordinal, width, height, rowBytes, pixelFormat, hr,
                 scenarioFails);
  return hr;
}

HRESULT OutputUnit::createFrameOver(CallerBuffer buffer, int32_t width, int32_t height,
                                    int32_t rowBytes, BMDPixelFormat pixelFormat,
                                    BMDFrameFlags flags, IDeckLinkMutableVideoFrame** frame) {
  if (!frame) return E_INVALIDARG;
  *frame = nullptr;
  int64_t ordinal = 0;
  const bool scenarioFails = creationFails("CreateVideoFrameWithBuffer", &ordinal);
  HRESULT hr = S_OK;
  uint64_t size = 0;
  // Negative sizes count as 0, because badShape has not been asked yet and a negative number cast
  // to uint64_t would turn huge. A row of 7680 bytes and 1080 rows need 8,294,400 bytes.
  const uint64_t needed = static_cast<uint64_t>(rowBytes > 0 ? rowBytes : 0) *
                          static_cast<uint64_t>(height > 0 ? height : 0);
  if (scenarioFails) {
    hr = E_FAIL;
  } else if (!buffer.current == !buffer.older || badShape(width, height, rowBytes, pixelFormat)) {
    // Exactly one revision of the buffer must be set; comparing the two negations catches both
    // none and two.
    hr = E_INVALIDARG;
  } else if (buffer.current && (buffer.current->GetSize(&size) != S_OK || size < needed)) {
    hr = E_INVALIDARG;  // the buffer cannot hold the frame
  } else if (SimOutputFrame* made =
                 SimOutputFrame::makeOver(buffer, width, height, rowBytes, pixelFormat, flags)) {
    made->setMaker(this);
    *frame = made;
    return S_OK;
  } else {
    hr = E_OUTOFMEMORY;
  }
  recordCreation("CreateVideoFrameWithBuffer", ordinal, width, height, rowBytes, pixelFormat, hr,
                 scenarioFails);
  return hr;
}

// Needs enabled video but not playback, so a host can queue its first frames before start. The
// display duration is ignored.
HRESULT OutputUnit::scheduleFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                  BMDTimeValue, BMDTimeScale timeScale) {
  if (fails("ScheduleVideoFrame")) return E_FAIL;
  auto* ours = dynamic_cast<SimOutputFrame*>(frame);
  if (!ours || timeScale <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mu_);
  if (!videoOn_) return E_FAIL;
  Scheduled s;
  // The queue holds its own reference, so the host may release the frame right after this call.
  s.frame = ComRef<SimOutputFrame>::share(ours);
  // The slot number in the enabled mode is what playout goes by; the host's own time and scale are
  // kept for the record. The order below settles ties between frames of one slot.
  s.slot = slotOf(displayTime, timeScale, frameDuration_, timeScale_);
  s.time = displayTime;
  s.scale = timeScale;
  s.order = scheduleOrder_++;
  scheduled_.push_back(std::move(s));
  return S_OK;
}

HRESULT OutputUnit::setVideoCallback(IDeckLinkVideoOutputCallback* callback) {
  const bool scenarioFails = fails("SetScheduledFrameCompletionCallback");
  IDeckLinkVideoOutputCallback* old = nullptr;
  if (!scenarioFails) {
    // The new callback gains its reference before the old one loses its own, so setting the same
    // object again cannot drop its count to zero in between. Null clears the callback.
    if (callback) callback->AddRef();
    std::lock_guard<std::mutex> lock(mu_);
    old = std::exchange(videoCallback_, callback);
  }
  if (old) old->Release();
  record("videoCallback", {{"set", callback != nullptr}, {"result", scenarioFails ? "fail" : "ok"}});
  return scenarioFails ? E_FAIL : S_OK;
}

// Called with mu_ held. Takes the frames scheduled up to slot out of the queue; only the last of
// them can be shown. With slots 10, 11 and 12 waiting at slot 12, the first two are dropped and 12
// completes; with 11 alone waiting, it is shown and counts as late. *held tells that nothing new
// went up while an earlier picture stands.
std::vector<OutputUnit::Completion> OutputUnit::dueAt(int64_t slot, bool* held) {
  *held = false;
  std::vector<Completion> done;
  if (playout_.stallAfter >= 0 && completions_ >= playout_.stallAfter) {
    stalled_ = true;
    return done;
  }
  // The partition does not keep the order of the frames, hence the sort that follows.
  auto firstLater = std::partition(scheduled_.begin(), scheduled_.end(),
                                   [slot](const Scheduled& s) { return s.slot <= slot; });
  std::vector<Scheduled> due(std::make_move_iterator(scheduled_.begin()),
                             std::make_move_iterator(firstLater));
  scheduled_.erase(scheduled_.begin(), firstLater);
  std::sort(due.begin(), due.end(), [](const Scheduled& a, const Scheduled& b) {
    return a.slot != b.slot ? a.slot < b.slot : a.order < b.order;
  });

  bool showedOne = false;
  for (size_t i = 0; i < due.size(); ++i) {
    Completion c;
    c.scheduled = std::move(due[i]);
    const int64_t index = c.scheduled.slot;
    if (i + 1 < due.size() || playout_.dropped.count(index)) {
      // Overtaken by a newer frame that is also due, or dropped by the scenario.
      c.result = bmdOutputFrameDropped;
    } else {
      c.shown = true;
      c.result = (index < slot || playout_.late.count(index)) ? bmdOutputFrameDisplayedLate
                                                           : bmdOutputFrameCompleted;
      shown_ = c.scheduled.frame;
      shownSlot_ = index;
      showedOne = true;
    }
    done.push_back(std::move(c));
  }
  *held = !showedOne && shown_;

  if (playout_.stallAfter >= 0) {
    // Cannot go below zero, as the check at the top has returned by then. With stallAfter 5, 4
    // completions so far and 3 now, allowed is 1: one is reported, two are not, and the card is
    // stalled.
    const auto allowed = static_cast<size_t>(playout_.stallAfter - completions_);
    if (done.size() >= allowed) {
      done.resize(allowed);  // the card hangs: whatever is beyond is never completed
      stalled_ = true;
    }
  }
  completions_ += static_cast<int64_t>(done.size());
  return done;
}

void OutputUnit::report(const Completion& done) {
  // Leaves before the pixels are read, as the digest serves only the record.
  if (!machine_.record().enabled()) return;
  SimOutputFrame& frame = *done.scheduled.frame.get();
  RecordFields fields = {{"index", done.scheduled.slot},
                         {"time", done.scheduled.time},
                         {"timeScale", done.scheduled.scale},
                         {"result", resultText(done.result)},
                         {"shown", done.shown},
                         {"written", frame.written()},
                         {"callerBuffer", frame.overCallerBuffer()}};
  if (timing_.hasClock) fields["cardNs"] = done.cardNs;
  if (done.shown) {
    frame.readPixels([&](const uint8_t* pixels) {
      if (!pixels) {
        fields["unreadable"] = true;
        return;
      }
      const PictureDigest digest =
          digestPicture(pixels, frame.GetRowBytes(), frame.GetWidth(), frame.GetHeight());
      fields["checksum"] = checksumText(digest.checksum);
      fields["black"] = digest.black;
    });
  }
  record("frame", fields);
}

void OutputUnit::show(SimOutputFrame& frame, int64_t cardNs) {
  frame.readPixels([&](const uint8_t* pixels) {
    if (!pixels) return;  // nothing readable goes down the cable
    loopbackShowFrame(machine_, card_, pixels, frame.GetRowBytes(),
                      static_cast<int>(frame.GetWidth()), static_cast<int>(frame.GetHeight()),
                      mode_, frameDuration_, timeScale_, cardNs);
  });
}

// Runs on the video thread, one pass a slot, until videoRun_ moves on. mu_ is held except while
// waiting and while the record, the cable and the callback are served. A pass that overruns skips
// no slot: the next wait returns at once, and the loop catches up slot by slot.
void OutputUnit::videoLoop(uint64_t run, int64_t startCardNs, int64_t startSlot) {
  CallbackJitter jitter(timing_.jitterNs);
  std::unique_lock<std::mutex> lock(mu_);
  const auto quit = [&] { return videoRun_ != run; };
  for (int64_t n = 0; !quit(); ++n) {
    // Each slot is reckoned from the start, not from the last wake-up, so delays do not add up.
    // Jitter moves only the waking; slotCardNs stays exact and is the time the frames are stamped
    // with.
    const int64_t slotCardNs = startCardNs + slotStartNs(n, frameDuration_, timeScale_);
    wake_.wait_until(lock, at(timing_.clock.hostNsAt(slotCardNs) + jitter.next()), quit);
    if (quit()) break;
    if (stalled_) {
      // A hung card completes nothing more, but its thread must still notice a new run number, or
      // a stop could not join it.
      wake_.wait(lock, quit);
      break;
    }
    const int64_t slot = startSlot + n;
    bool held = false;
    std::vector<Completion> done = dueAt(slot, &held);
    for (Completion& c : done) {
      c.cardNs = slotCardNs;
      // Stamped before the callback runs, so the host can ask for the completion time from inside
      // it.
      c.scheduled.frame.get()->noteCompletion(slotCardNs);
    }
    const ComRef<SimOutputFrame> holding = held ? shown_ : ComRef<SimOutputFrame>();
    const int64_t heldIndex = shownSlot_;
    IDeckLinkVideoOutputCallback* callback = done.empty() ? nullptr : videoCallback_;
    // Another thread may replace the callback while the lock is out, and setVideoCallback then
    // releases the old one; this reference keeps it alive until the calls below are done.
    if (callback) callback->AddRef();
    lock.unlock();

    if (holding) {
      RecordFields fields = {{"slot", slot}, {"index", heldIndex}};
      if (timing_.hasClock) fields["cardNs"] = slotCardNs;
      record("held", fields);
      show(*holding.get(), slotCardNs);
    }
    for (const Completion& c : done) {
      report(c);
      if (c.shown) show(*c.scheduled.frame.get(), slotCardNs);
    }
    if (callback) {
      for (const Completion& c : done) callback->ScheduledFrameCompleted(c.scheduled.frame.get(), c.result);
      callback->Release();
    }
    done.clear();  // the card's references go, outside the lock
    lock.lock();
  }

  // Stopped: what is still scheduled is flushed, unless the card has hung.
  if (stalled_) return;
  // Taking the whole queue under the lock keeps these frames out of a later run. They are reported
  // in the order they were scheduled, not by slot.
  std::vector<Scheduled> left = std::move(scheduled_);
  scheduled_.clear();
  std::sort(left.begin(), left.end(),
            [](const Scheduled& a, const Scheduled& b) { return a.order < b.order; });
  IDeckLinkVideoOutputCallback* callback = videoCallback_;
  if (callback) callback->AddRef();
  lock.unlock();
  const int64_t flushedCardNs = cardNow();
  for (Scheduled& s : left) {
    Completion c;
    c.scheduled = std::move(s);
    c.result = bmdOutputFrameFlushed;
    c.cardNs = flushedCardNs;
    c.scheduled.frame.get()->noteCompletion(flushedCardNs);
    report(c);
    if (callback) callback->ScheduledFrameCompleted(c.scheduled.frame.get(), c.result);
  }
  left.clear();
  if (callback) {
    // Comes after the last flushed frame and on this thread, so a stop from another thread returns
    // only once it is done. A stalled card never gets here.
    callback->ScheduledPlaybackHasStopped();
    callback->Release();
  }
}

HRESULT OutputUnit::start(BMDTimeValue startTime, BMDTimeScale timeScale, double speed) {
  const bool scenarioFails = fails("StartScheduledPlayback");
  HRESULT hr = S_OK;
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (scenarioFails || !videoOn_ || playing_) {
      hr = E_FAIL;
    } else if (timeScale <= 0 || speed != 1.0) {
      hr = E_INVALIDARG;  // only normal speed is simulated
    } else {
      // stop leaves gridCardNs_ as it is, so the hardware clock keeps its place in the frame
      // between playbacks.
      playStartCardNs_ = gridCardNs_ = cardNow();
      playStartTime_ = startTime;
      playStartScale_ = timeScale;
      const int64_t startSlot = slotOf(startTime, timeScale, frameDuration_, timeScale_);
      try {
        // The new thread first waits for mu_, held here, so it cannot run ahead of the state set
        // below.
        videoThread_ = std::thread(&OutputUnit::videoLoop, this, ++videoRun_, playStartCardNs_, startSlot);
        playing_ = true;
        if (audioOn_ && !startSound(playStartCardNs_)) {
          playing_ = false;
          // Without its sound thread the playback does not go ahead, so the video thread just made
          // is stopped again.
          stopThreads(lock, true, false);
          hr = E_OUTOFMEMORY;
        }
      } catch (const std::system_error&) {
        hr = E_OUTOFMEMORY;
      }
    }
  }
  record("start", {{"startTime", startTime},
                   {"timeScale", timeScale},
                   {"speed", speed},
                   {"result", outcome(hr, scenarioFails)}});
  return hr;
}

HRESULT OutputUnit::stop(BMDTimeValue stopAt, BMDTimeValue* actualStopTime, BMDTimeScale timeScale) {
  if (playout_.stopHangs) {
    // A wedged driver: the call is recorded and never comes back.
    record("stop", {{"stopAt", stopAt}, {"timeScale", timeScale}, {"result", "hang"}});
    for (;;) std::this_thread::sleep_for(std::chrono::hours(1));
  }
  const bool scenarioFails = fails("StopScheduledPlayback");
  bool wasPlaying = false;
  int64_t playedNs = 0;
  if (!scenarioFails) {
    std::unique_lock<std::mutex> lock(mu_);
    wasPlaying = playing_;
    if (playing_) {
      playing_ = false;
      // Taken before the threads are joined, so that a slow callback does not lengthen the time
      // played.
      playedNs = cardNow() - playStartCardNs_;
      stopThreads(lock, true, true);
    }
  }
  // 2.5 seconds at a timeScale of 30000 give 75000; a stop with nothing playing gives 0. The
  // product needs 128 bits: at that scale it would pass the range of int64_t after about three and
  // a half days.
  if (actualStopTime) {
    *actualStopTime =
        timeScale > 0 ? static_cast<int64_t>(static_cast<__int128>(playedNs) * timeScale / 1000000000) : 0;
  }
  if (wasPlaying) loopbackOutputStopped(machine_, card_);
  record("stop", {{"stopAt", stopAt}, {"timeScale", timeScale}, {"result", scenarioFails ? "fail" : "ok"}});
  return scenarioFails ? E_FAIL : S_OK;
}

// --- Sound -------------------------------------------------------------------------------

bool OutputUnit::startSound(int64_t startCardNs) {
  // Called with mu_ held. A failed launch is turned into false, so that start and enableAudio can
  // undo their own changes.
  try {
    soundThread_ = std::thread(&OutputUnit::soundLoop, this, ++soundRun_, startCardNs);
    return true;
  } catch (const std::system_error&) {
    return false;
  }
}

// Runs on the sound thread until soundRun_ moves on. The first block is due 10 ms after
// startCardNs and the hundredth after one second, each reckoned from the start as in videoLoop.
void OutputUnit::soundLoop(uint64_t run, int64_t startCardNs) {
  CallbackJitter jitter(timing_.jitterNs);
  std::unique_lock<std::mutex> lock(mu_);
  const auto quit = [&] { return soundRun_ != run; };
  const size_t blockSamples = static_cast<size_t>(kSoundBlock) * channels_;
  std::vector<int16_t> block(blockSamples);
  for (int64_t m = 1; !quit(); ++m) {
    // Block m begins to play at this card time, the sound clock's m-th tick.
    const int64_t blockCardNs = startCardNs + m * kSoundTickNs;
    wake_.wait_until(lock, at(timing_.clock.hostNsAt(blockCardNs) + jitter.next()), quit);
    if (quit()) break;
    // Play one block from the buffer; silence where it has run dry.
    const size_t taken = std::min(blockSamples, ringCount_);
    // The ring may wrap. With a ring of 10 samples, the head at 8 and 5 to take, 2 come from the
    // end and 3 from the front, and the head moves to 13 % 10 = 3. The factor 2 is the size of an
    // int16_t in bytes.
    const size_t first = std::min(taken, ring_.size() - ringHead_);
    std::memcpy(block.data(), ring_.data() + ringHead_, first * 2);
    std::memcpy(block.data() + first, ring_.data(), (taken - first) * 2);
    std::fill(block.begin() + static_cast<std::ptrdiff_t>(taken), block.end(), int16_t{0});
    ringHead_ = (ringHead_ + taken) % ring_.size();
    ringCount_ -= taken;
    // Counted in sample frames: 960 samples wanted on 2 channels with 600 in the ring leave it 180
    // short.
    const size_t underrun = (blockSamples - taken) / channels_;
    // The host is asked for more only when the ring runs low, and again after each block until it
    // has refilled it.
    IDeckLinkAudioOutputCallback* callback =
        ringCount_ / channels_ < kSoundLowWater ? audioCallback_ : nullptr;
    if (callback) callback->AddRef();
    const uint32_t channels = channels_;
    lock.unlock();

    if (machine_.record().enabled()) {
      const SoundDigest digest = digestSound(block.data(), block.size());
      RecordFields fields = {{"frames", kSoundBlock},
                             {"silent", digest.silent},
                             {"checksum", checksumText(digest.checksum)},
                             {"underrun", underrun}};
      if (timing_.hasClock) {
        fields["cardNs"] = blockCardNs;
        fields["played"] = m * kSoundBlock;
      }
      record("sound", fields);
    }
    loopbackPlaySound(machine_, card_, block.data(), kSoundBlock, channels, blockCardNs);
    if (callback) {
      callback->RenderAudioSamples(false);
      callback->Release();
    }
    lock.lock();
  }
}

HRESULT OutputUnit::setAudioCallback(IDeckLinkAudioOutputCallback* callback) {
  const bool scenarioFails = fails("SetAudioCallback");
  IDeckLinkAudioOutputCallback* old = nullptr;
  if (!scenarioFails) {
    if (callback) callback->AddRef();
    std::lock_guard<std::mutex> lock(mu_);
    old = std::exchange(audioCallback_, callback);
  }
  if (old) old->Release();
  record("audioCallback", {{"set", callback != nullptr}, {"result", scenarioFails ? "fail" : "ok"}});
  return scenarioFails ? E_FAIL : S_OK;
}

HRESULT OutputUnit::enableAudio(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                uint32_t channels, BMDAudioOutputStreamType streamType) {
  const bool scenarioFails = fails("EnableAudioOutput");
  HRESULT hr = S_OK;
  {
    std::unique_lock<std::mutex> lock(mu_);
    if (scenarioFails || audioOn_) {
      hr = E_FAIL;
    } else if (sampleRate != bmdAudioSampleRate48kHz ||
               sampleType != bmdAudioSampleType16bitInteger || !channelCountAccepted(channels) ||
               streamType != bmdAudioOutputStreamContinuous) {
      hr = E_INVALIDARG;  // what real cards accept, in the one sample format simulated
    } else {
      audioOn_ = true;
      channels_ = channels;
      // The ring's size, each write and each block are multiples of the channel count, so a sample
      // frame is never split.
      ring_.assign(static_cast<size_t>(kSoundCapacity) * channels, 0);
      ringHead_ = ringCount_ = 0;
      // Sound enabled during playback counts its blocks from now; otherwise start launches the
      // thread.
      if (playing_ && !startSound(cardNow())) {
        audioOn_ = false;
        hr = E_OUTOFMEMORY;
      }
    }
  }
  record("enableAudio", {{"sampleRate", sampleRate},
                         {"sampleType", sampleType},
                         {"channels", channels},
                         {"streamType", streamType},
                         {"result", outcome(hr, scenarioFails)}});
  return hr;
}

HRESULT OutputUnit::disableAudio() {
  const bool scenarioFails = fails("DisableAudioOutput");
  if (!scenarioFails) {
    std::unique_lock<std::mutex> lock(mu_);
    if (audioOn_) {
      // The sound thread must stop before the ring is emptied: its loop takes a remainder by
      // ring_.size(), which is zero afterwards.
      stopThreads(lock, false, true);
      audioOn_ = false;
      ring_.clear();
      ring_.shrink_to_fit();
      ringHead_ = ringCount_ = 0;
    }
  }
  record("disableAudio", {{"result", scenarioFails ? "fail" : "ok"}});
  return scenarioFails ? E_FAIL : S_OK;
}

// Checks only that sound is on. The audio callback is not called here, and scheduleAudio does not
// ask for a preroll.
HRESULT OutputUnit::beginAudioPreroll() {
  const bool scenarioFails = fails("BeginAudioPreroll");
  HRESULT hr = scenarioFails ? E_FAIL : S_OK;
  if (hr == S_OK) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!audioOn_) hr = E_FAIL;
  }
  record("audioPreroll", {{"phase", "begin"}, {"result", outcome(hr, scenarioFails)}});
  return hr;
}

HRESULT OutputUnit::endAudioPreroll() {
  const bool scenarioFails = fails("EndAudioPreroll");
  HRESULT hr = scenarioFails ? E_FAIL : S_OK;
  if (hr == S_OK) {
    std::lock_guard<std::mutex> lock(mu_);
    if (!audioOn_) hr = E_FAIL;
  }
  record("audioPreroll", {{"phase", "end"}, {"result", outcome(hr, scenarioFails)}});
  return hr;
}

// Takes part of an offer when the ring is short of room: on 2 channels with room for 120 samples,
// 100 sample frames offered give 60 written. A full ring gives S_OK with 0 written, so the host
// must look at the count and not only at the result.
HRESULT OutputUnit::scheduleAudio(const void* buffer, uint32_t sampleFrames, uint32_t* written) {
  if (written) *written = 0;
  if (fails("ScheduleAudioSamples")) return E_FAIL;
  if (!buffer && sampleFrames != 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mu_);
  if (!audioOn_) return E_FAIL;
  // The card takes what fits in its buffer; the rest is not written.
  const size_t room = ring_.size() - ringCount_;
  const size_t samples = std::min(static_cast<size_t>(sampleFrames) * channels_, room);
  if (samples == 0) return S_OK;
  const auto* from = static_cast<const int16_t*>(buffer);
  const size_t tail = (ringHead_ + ringCount_) % ring_.size();
  const size_t first = std::min(samples, ring_.size() - tail);
  std::memcpy(ring_.data() + tail, from, first * 2);
  std::memcpy(ring_.data(), from + first, (samples - first) * 2);
  ringCount_ += samples;
  if (written) *written = static_cast<uint32_t>(samples / channels_);
  return S_OK;
}

HRESULT OutputUnit::bufferedAudio(uint32_t* sampleFrames) {
  if (!sampleFrames) return E_INVALIDARG;
  *sampleFrames = 0;
  if (fails("GetBufferedAudioSampleFrameCount")) return E_FAIL;
  std::lock_guard<std::mutex> lock(mu_);
  // With sound off the answer is 0 and S_OK, and channels_ is not divided by.
  if (audioOn_) *sampleFrames = static_cast<uint32_t>(ringCount_ / channels_);
  return S_OK;
}

// --- The clock calls ----------------------------------------------------------------------

HRESULT OutputUnit::streamTime(BMDTimeScale scale, BMDTimeValue* streamTime, double* speed) {
  if (!streamTime || !speed) return E_INVALIDARG;
  *streamTime = 0;
  *speed = 0;
  if (fails("GetScheduledStreamTime")) return E_FAIL;
  if (scale <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mu_);
  if (!playing_) return S_OK;
  // Where the timeline started, plus the card time since, both in the asked scale.
  const __int128 elapsed = cardNow() - playStartCardNs_;
  // A start time of 1001 at scale 30000 and half a second played give 32002 when asked at scale
  // 60000: 2002 for the start and 30000 for the time since. Dividing once at the end keeps
  // rounding to a single step.
  const __int128 num =
      (static_cast<__int128>(playStartTime_) * kNsPerSecond + elapsed * playStartScale_) * scale;
  const __int128 den = static_cast<__int128>(playStartScale_) * kNsPerSecond;
  __int128 q = num / den;
  // Division rounds toward zero, so a negative time with a remainder is moved down by one: -1 / 3
  // becomes -1, not 0. Times before zero thus round the same way as those after it.
  if (num % den != 0 && num < 0) --q;
  *streamTime = static_cast<BMDTimeValue>(q);
  *speed = 1.0;
  return S_OK;
}

HRESULT OutputUnit::hardwareClock(BMDTimeScale scale, BMDTimeValue* hardwareTime,
                                  BMDTimeValue* timeInFrame, BMDTimeValue* ticksPerFrame) {
  if (!hardwareTime || !timeInFrame || !ticksPerFrame) return E_INVALIDARG;
  *hardwareTime = *timeInFrame = *ticksPerFrame = 0;
  if (fails("GetHardwareReferenceClock")) return E_FAIL;
  if (scale <= 0) return E_INVALIDARG;
  std::lock_guard<std::mutex> lock(mu_);
  if (!videoOn_) return E_FAIL;  // the clock counts frames of the enabled mode
  // Read once, so that the time and the place in the frame belong to the same moment.
  const int64_t now = cardNow();
  // Frames are counted from the last start of playback (from the card's epoch before one).
  const int64_t frame = slotOf(now - gridCardNs_, kNsPerSecond, frameDuration_, timeScale_);
  // The place in the frame is measured from this start. The ticks per frame are rounded down: a
  // frame of 1001/30000 at scale 1,000,000 gives 33366.
  const int64_t frameStart = gridCardNs_ + slotStartNs(frame, frameDuration_, timeScale_);
  *hardwareTime = nsInScale(now, scale);
  *timeInFrame = nsInScale(now - frameStart, scale);
  *ticksPerFrame =
      static_cast<BMDTimeValue>(static_cast<__int128>(frameDuration_) * scale / timeScale_);
  return S_OK;
}

HRESULT OutputUnit::completionTimestamp(IDeckLinkVideoFrame* frame, BMDTimeScale scale,
                                        BMDTimeValue* timestamp) {
  if (!timestamp) return E_INVALIDARG;
  *timestamp = 0;
  if (fails("GetFrameCompletionReferenceTimestamp")) return E_FAIL;
  auto* ours = dynamic_cast<SimOutputFrame*>(frame);
  if (!ours || ours->maker() != this || scale <= 0) return E_INVALIDARG;
  // Dropped and flushed frames carry a time as well. A frame scheduled again keeps its earlier
  // time until it next completes.
  const std::optional<int64_t> completed = ours->completedCardNs();
  if (!completed) return E_FAIL;  // not completed yet
  *timestamp = nsInScale(*completed, scale);
  return S_OK;
}

HRESULT OutputUnit::referenceStatus(BMDReferenceStatus* status) {
  if (!status) return E_INVALIDARG;
  *status = 0;
  if (fails("GetReferenceStatus")) return E_FAIL;
  *status = timing_.reference;
  return S_OK;
}

// The lookup and the making happen under one lock, so two interfaces opened at the same moment
// cannot end up with different units.
std::shared_ptr<OutputUnit> outputUnit(Machine& machine, int card) {
  CardState& state = machine.state(card);
  std::lock_guard<std::mutex> lock(state.mu);
  if (!state.output) state.output = std::make_shared<OutputUnit>(machine, card);
  return state.output;
}

}  // namespace cardsim
