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

  std::map<std::string, int64_t> firstShown;
  std::ifstream record(recordPath);
  for (std::string line; std::getline(record, line);) {
    const auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("event", "") != "frame") continue;
    const std::string result = j.value("result", "");
    if (result == "late") ++f.late;
    if (result == "dropped") ++f.dropped;
    if (!j.value("shown", false) || !j.contains("checksum")) continue;
    const std::string sum = j["checksum"];
    if (!firstShown.count(sum)) firstShown[sum] = j["ns"];
  }
  std::remove(recordPath);

  const double period = 1e9 / kFps;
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
