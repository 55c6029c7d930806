/*
 * Starts one reader, pushes pictures through its feed under the chosen load and collects what that
 * cost. flood() and paced() fill in the picture count and rate, and return false once the feed
 * gives up. runIngest() samples processor time on either side of them, ends the session, and only
 * then reads the bridge's counters.
 */
#include "ingest_run.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <thread>

#include "reader_session.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

void stamp(uint8_t* picture, uint64_t count) { std::memcpy(picture, &count, sizeof count); }

// Writes as fast as the reader takes pictures; false with the feed's failure text.
bool flood(PictureFeed& feed, double seconds, RunFigures& f) {
  const int64_t start = nowNs();
  const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
  while (nowNs() < end) {
    uint8_t* picture = feed.next();
    if (!picture) return false;
    stamp(picture, f.pictures);
    if (!feed.send(kSoundFramesPerPicture)) return false;
    ++f.pictures;
  }
  // The clock is read again here because the last picture may finish after the planned end; its
  // time belongs in the rate.
  f.picturesPerSecond = f.pictures / ((nowNs() - start) / 1e9);
  return true;
}

// A picture every 1/60 s, each started as soon as it is due and the feed has room for it.
bool paced(PictureFeed& feed, double seconds, RunFigures& f) {
  const int64_t start = nowNs();
  const uint64_t count = static_cast<uint64_t>(seconds * kFps);
  int64_t first = 0, last = 0, worstLag = 0;
  for (uint64_t k = 0; k < count; ++k) {
    // Counted from the start and not from the previous picture, so neither rounding nor one late
    // picture shifts the rest: picture 3 is due 50 ms after the start whatever happened to picture
    // 2.
    const int64_t due = start + static_cast<int64_t>(k * 1e9 / kFps);
    std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(due)));
    uint8_t* picture = feed.next();
    if (!picture) return false;
    const int64_t at = nowNs();
    // Taken after next(), so time spent waiting for a free slot counts as lag too.
    worstLag = std::max(worstLag, at - due);
    if (k == 0) first = at;
    last = at;
    stamp(picture, k);
    if (!feed.send(kSoundFramesPerPicture)) return false;
    ++f.pictures;
  }
  // 600 pictures span 599 intervals, hence count - 1; a single picture has no interval and gives
  // 0.
  f.picturesPerSecond = last > first ? (count - 1) / ((last - first) / 1e9) : 0;
  f.worstLagMs = worstLag / 1e6;
  return true;
}

}  // namespace

RunFigures runIngest(const Programs& programs, const ModeSize& mode, Path path,
                     Load load, double seconds) {
  RunFigures f;
  ReaderSession session(programs, mode, path);
  if (!session.ok()) {
    f.failure = session.failure();
    return f;
  }
  const double cpuBefore = cpuSecondsSoFar(session.pid());
  const int64_t start = nowNs();
  const bool wentThrough =
      load == Load::Flood ? flood(session.feed(), seconds, f) : paced(session.feed(), seconds, f);
  const double cpuAfter = cpuSecondsSoFar(session.pid());
  const double wall = (nowNs() - start) / 1e9;
  if (!wentThrough) f.failure = session.feed().failure();
  f.cpuPerSecond = (cpuAfter - cpuBefore) / wall;

  // The floor reader reports no drops, so it is ended without the wait. end() also calls finish()
  // on the status, which is why the counters are read after it.
  const Ended ended = session.end(path == Path::Floor ? 0 : 2.2);
  f.peakKiB = ended.maxRssKiB;
  f.exitStatus = ended.status;
  if (const BridgeStatus* status = session.status()) {
    f.dropped = status->dropped();
    f.warnings = status->warnings();
  }
  return f;
}

}  // namespace bench
