#include "latency_run.h"

#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <map>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

#include "reader_session.h"

namespace bench {

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

constexpr int64_t kSpacingNs = 55'000'000;
constexpr uint32_t kSoundFramesPerSpacing = 2640;  // 55 ms at 48 kHz

std::string checksumText(const uint8_t* picture, size_t bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(XXH3_64bits(picture, bytes)));
  return text;
}

}  // namespace

LatencyFigures runLatency(const Programs& programs, const ModeSize& mode, Path path,
                          double seconds) {
  LatencyFigures f;
  char recordPath[] = "/tmp/bench_ingest_record_XXXXXX";
  const int fd = ::mkstemp(recordPath);
  if (fd < 0) {
    f.failure = "no record file";
    return f;
  }
  ::close(fd);

  std::map<std::string, int64_t> handedOver;  // checksum -> when its packet was written
  {
    ReaderSession session(programs, mode, path, recordPath);
    if (!session.ok()) {
      std::remove(recordPath);
      f.failure = session.failure();
      return f;
    }
    const int64_t start = nowNs();
    for (uint64_t k = 0; nowNs() - start < static_cast<int64_t>(seconds * 1e9); ++k) {
      std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(start + k * kSpacingNs)));
      uint8_t* picture = session.feed().next();
      if (!picture) {
        f.failure = session.feed().failure();
        break;
      }
      std::memcpy(picture, &k, sizeof k);
      const std::string sum = checksumText(picture, mode.frameBytes());
      if (!session.feed().send(kSoundFramesPerSpacing)) {
        f.failure = session.feed().failure();
        break;
      }
      handedOver[sum] = nowNs();
    }
    // Long enough for the last picture to reach the screen.
    session.end(0.2);
  }

  // When each picture was first shown: the start of the frame period in which the card
  // wrote the frame's line, on the grid of its clock (slot n starts n periods after the
  // clock started). A line comes after the card has checksummed the frame, a few
  // milliseconds into the period; when checksumming takes longer than a period the card
  // runs behind its clock, and how far behind is kept as a figure of its own.
  struct Shown {
    std::string sum;
    int64_t slot, written;
  };
  std::vector<Shown> shownFrames;
  int64_t origin = -1, startSlot = 0;  // the clock's start: at most its "start" line's time
  std::ifstream record(recordPath);
  for (std::string line; std::getline(record, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    const std::string event = j.value("event", "");
    if (event == "start" && j.value("result", "") == "ok" && origin < 0) {
      origin = j["ns"];
      startSlot = static_cast<int64_t>(j.value("startTime", 0.0) * kFps / j.value("timeScale", 1.0));
    }
    if (event != "frame") continue;
    const std::string result = j.value("result", "");
    if (result == "late") ++f.late;
    if (result == "dropped") ++f.dropped;
    if (j.value("shown", false) && j.contains("checksum")) {
      shownFrames.push_back({j["checksum"], j.value("index", int64_t{0}), j["ns"]});
    }
  }
  std::remove(recordPath);
  const double period = 1e9 / kFps;
  // No frame is written before its slot starts, so each one bounds the clock's start too.
  for (const Shown& s : shownFrames) {
    if (origin >= 0) origin = std::min(origin, s.written - static_cast<int64_t>((s.slot - startSlot) * period));
  }
  std::map<std::string, int64_t> firstShown;
  std::vector<double> behind;
  for (const Shown& s : shownFrames) {
    int64_t shown = s.written;
    if (origin >= 0) {
      shown = origin + static_cast<int64_t>(static_cast<int64_t>((s.written - origin) / period) * period);
      behind.push_back((s.written - origin) / period - static_cast<double>(s.slot - startSlot));
    }
    if (!firstShown.count(s.sum)) firstShown[s.sum] = shown;
  }
  if (!behind.empty()) {
    std::sort(behind.begin(), behind.end());
    f.cardBehind = behind[behind.size() / 2];
  }

  std::vector<double> periods;
  for (const auto& [sum, at] : handedOver) {
    const auto it = firstShown.find(sum);
    if (it != firstShown.end()) periods.push_back((it->second - at) / period);
  }
  f.sent = handedOver.size();
  f.seen = periods.size();
  if (!periods.empty()) {
    std::sort(periods.begin(), periods.end());
    f.median = periods[periods.size() / 2];
    f.worst = periods.back();
  }
  return f;
}

}  // namespace bench
