#include "latency_run.h"

#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <chrono>
#include <cmath>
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

void sleepUntilNs(int64_t ns) { std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(ns))); }

constexpr int64_t kSpacingNs = 55'000'000;
constexpr uint32_t kSoundFramesPerSpacing = 2640;  // 55 ms at 48 kHz
// The first write of a run placed on the card's frames comes at least this long after the
// bridge said it runs, so that the host's first picture is as much on time as the others.
constexpr int64_t kPlacedLeadNs = 100'000'000;

std::string checksumText(const uint8_t* picture, size_t bytes) {
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(XXH3_64bits(picture, bytes)));
  return text;
}

// The card's clock start, from its "start" line: when it was recorded (the clock started
// just before) and the slot it started at.
struct CardStart {
  int64_t ns = 0;
  int64_t slot = 0;
};

std::optional<CardStart> cardStartOf(const nlohmann::json& j, const ModeSize& mode) {
  if (j.value("event", "") != "start" || j.value("result", "") != "ok") return std::nullopt;
  return CardStart{j["ns"].get<int64_t>(),
                   static_cast<int64_t>(j.value("startTime", 0.0) * mode.fps / j.value("timeScale", 1.0))};
}

// The start line of a record being written; the bridge writes it before it says it runs.
std::optional<CardStart> readCardStart(const char* recordPath, const ModeSize& mode) {
  std::ifstream record(recordPath);
  for (std::string line; std::getline(record, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object()) continue;
    if (const auto start = cardStartOf(j, mode)) return start;
  }
  return std::nullopt;
}

}  // namespace

LatencyPlan spreadPlan() { return {static_cast<double>(kSpacingNs), kSoundFramesPerSpacing, false, std::nullopt}; }

LatencyPlan framePlan(const ModeSize& mode, bool sync, double phase) {
  return {mode.periodNs(), mode.soundFramesPerPicture(), sync, phase};
}

LatencyFigures runLatency(const Programs& programs, const ModeSize& mode, Path path,
                          double seconds, const LatencyPlan& plan) {
  LatencyFigures f;
  char recordPath[] = "/tmp/bench_ingest_record_XXXXXX";
  const int fd = ::mkstemp(recordPath);
  if (fd < 0) {
    f.failure = "no record file";
    return f;
  }
  ::close(fd);
  const double period = mode.periodNs();

  struct Write {
    int64_t start, end;
  };
  std::map<std::string, Write> handedOver;  // checksum -> when its packets were written
  {
    ReaderSession session(programs, mode, path, recordPath, plan.sync);
    if (!session.ok()) {
      std::remove(recordPath);
      f.failure = session.failure();
      return f;
    }
    // Write k is due at first + k spacings: from now, or on the card's frames at the phase
    // asked for.
    double first = static_cast<double>(nowNs());
    if (plan.phase) {
      const std::optional<CardStart> start = readCardStart(recordPath, mode);
      if (!start) {
        session.end(0);
        std::remove(recordPath);
        f.failure = "no start line in the card's record";
        return f;
      }
      const double slots = std::ceil((first + kPlacedLeadNs - start->ns) / period);
      first = start->ns + (slots + *plan.phase) * period;
    }
    const auto count = static_cast<uint64_t>(seconds * 1e9 / plan.spacingNs);
    int64_t worstLag = 0;
    for (uint64_t k = 0; k < count; ++k) {
      // The picture is made and checksummed before it is due, so the write starts on time.
      uint8_t* picture = session.feed().next();
      if (!picture) {
        f.failure = session.feed().failure();
        break;
      }
      std::memcpy(picture, &k, sizeof k);
      const std::string sum = checksumText(picture, mode.frameBytes());
      const auto due = static_cast<int64_t>(first + k * plan.spacingNs);
      sleepUntilNs(due);
      const int64_t writeStart = nowNs();
      worstLag = std::max(worstLag, writeStart - due);
      if (!session.feed().send(plan.soundFrames)) {
        f.failure = session.feed().failure();
        break;
      }
      handedOver[sum] = {writeStart, nowNs()};
    }
    f.worstWriteLagMs = worstLag / 1e6;
    // Long enough for the last picture to reach the screen.
    session.end(0.2);
    if (plan.sync && session.status()->otherLines().find("\"sync\":true") == std::string::npos) {
      f.failure = "the bridge did not keep the sound in step (no \"sync\":true)";
    }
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
    if (const auto start = cardStartOf(j, mode); start && origin < 0) {
      origin = start->ns;
      startSlot = start->slot;
    }
    if (j.value("event", "") != "frame") continue;
    const std::string result = j.value("result", "");
    if (result == "late") ++f.late;
    if (result == "dropped") ++f.dropped;
    if (j.value("shown", false) && j.contains("checksum")) {
      shownFrames.push_back({j["checksum"], j.value("index", int64_t{0}), j["ns"]});
    }
  }
  std::remove(recordPath);
  if (!f.failure.empty()) return f;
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

  std::vector<double> writeMs;
  for (const auto& [sum, write] : handedOver) {
    writeMs.push_back((write.end - write.start) / 1e6);
    const auto it = firstShown.find(sum);
    if (it == firstShown.end()) continue;
    f.periods.push_back((it->second - write.end) / period);
    f.fromWriteStart.push_back((it->second - write.start) / period);
  }
  f.sent = handedOver.size();
  f.seen = f.periods.size();
  if (!writeMs.empty()) {
    std::sort(writeMs.begin(), writeMs.end());
    f.medianWriteMs = writeMs[writeMs.size() / 2];
  }
  if (!f.periods.empty()) {
    std::sort(f.periods.begin(), f.periods.end());
    std::sort(f.fromWriteStart.begin(), f.fromWriteStart.end());
    f.median = f.periods[f.periods.size() / 2];
    f.worst = f.periods.back();
  }
  return f;
}

}  // namespace bench
