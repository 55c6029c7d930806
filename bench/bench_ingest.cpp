// bench_ingest: how the --run side of cardbridge keeps up, measured on the simulated card.
//
//   ingest   bytes per second that `cardbridge --run` takes from a pipe flooded with
//            pictures, against a plain reader process (64 KiB reads, default pipe) fed by
//            the same writer in the same run, at 1920x1080 and 3840x2160 BGRA, 60 frames/s;
//            with the late or dropped frames the bridge reported meanwhile.
//   paced    pictures at 60 a second with stereo sound, as a host sends them (record off),
//            at 1080p and 2160p: processor seconds of the bridge per second of playout,
//            whether it took every picture in time, late or dropped frames reported.
//   memory   peak resident memory of every run, against the bound of 8 frames of the mode
//            plus 64 MiB, also for a run fed oversized packets.
//   latency  frame periods from a picture's arrival (its write completed) to its first
//            display in the card's record, median and worst, at 1080p60.
//
// Usage: bench_ingest [--seconds S] [--rounds N]. It runs the real cardbridge with the
// simulated driver; both paths are compiled in.
#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/uio.h>
#include <sys/wait.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include <nlohmann/json.hpp>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

int64_t nowNs() {
  return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

struct ModeSize {
  const char* code;
  const char* label;
  int width, height;
};
constexpr ModeSize kHd = {"Hp60", "1920x1080", 1920, 1080};
constexpr ModeSize kUhd = {"4k60", "3840x2160", 3840, 2160};
constexpr double kFps = 60.0;

size_t frameBytes(const ModeSize& m) { return static_cast<size_t>(m.width) * m.height * 4; }

std::string header(uint32_t type, uint32_t length) {
  const uint32_t words[4] = {0x424D5246u, type, length, 0};
  std::string bytes(16, '\0');
  std::memcpy(bytes.data(), words, 16);  // little-endian machine
  return bytes;
}

// Writes all of `iov` to `fd`; false when the reader has gone.
bool writeAll(int fd, struct iovec* iov, int count) {
  while (count > 0) {
    ssize_t n = ::writev(fd, iov, count);
    if (n < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    while (count > 0 && static_cast<size_t>(n) >= iov->iov_len) {
      n -= static_cast<ssize_t>(iov->iov_len);
      ++iov;
      --count;
    }
    if (count > 0) {
      iov->iov_base = static_cast<char*>(iov->iov_base) + n;
      iov->iov_len -= static_cast<size_t>(n);
    }
  }
  return true;
}

bool writePacket(int fd, uint32_t type, const void* payload, size_t length) {
  std::string head = header(type, static_cast<uint32_t>(length));
  struct iovec iov[2] = {{head.data(), head.size()}, {const_cast<void*>(payload), length}};
  return writeAll(fd, iov, length ? 2 : 1);
}

// A child whose standard input is the write end we keep and whose standard output we read
// after it ends.
struct Child {
  pid_t pid = -1;
  int in = -1;   // we write
  int out = -1;  // we read
};

Child spawn(const std::vector<std::string>& args, const std::map<std::string, std::string>& env) {
  int in[2], out[2];
  if (::pipe2(in, O_CLOEXEC) != 0 || ::pipe2(out, O_CLOEXEC) != 0) {
    std::perror("pipe");
    std::exit(1);
  }
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_adddup2(&actions, in[0], 0);
  posix_spawn_file_actions_adddup2(&actions, out[1], 1);
  std::vector<std::string> envStore;
  for (char** e = environ; *e; ++e) {
    std::string entry(*e);
    const std::string name = entry.substr(0, entry.find('='));
    if (name == "CARDSIM_SCENARIO" || name == "CARDSIM_RECORD" || env.count(name)) continue;
    envStore.push_back(entry);
  }
  for (const auto& [name, value] : env) envStore.push_back(name + "=" + value);
  std::vector<char*> argv, envp;
  std::vector<std::string> argStore = args;
  for (auto& a : argStore) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : envStore) envp.push_back(e.data());
  envp.push_back(nullptr);
  Child child;
  if (posix_spawn(&child.pid, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
    std::perror("posix_spawn");
    std::exit(1);
  }
  posix_spawn_file_actions_destroy(&actions);
  ::close(in[0]);
  ::close(out[1]);
  child.in = in[1];
  child.out = out[0];
  return child;
}

struct Ended {
  int status = 0;
  double cpuSeconds = 0;
  long maxRssKiB = 0;
  std::string out;
};

Ended finish(Child& child) {
  if (child.in >= 0) ::close(child.in);
  Ended ended;
  char buffer[4096];
  ssize_t n;
  while ((n = ::read(child.out, buffer, sizeof buffer)) > 0) ended.out.append(buffer, static_cast<size_t>(n));
  ::close(child.out);
  struct rusage usage {};
  ::wait4(child.pid, &ended.status, 0, &usage);
  ended.cpuSeconds = usage.ru_utime.tv_sec + usage.ru_utime.tv_usec / 1e6 + usage.ru_stime.tv_sec +
                     usage.ru_stime.tv_usec / 1e6;
  ended.maxRssKiB = usage.ru_maxrss;
  return ended;
}

// Reads the bridge's standard output until its "running" line.
bool waitRunning(Child& child, std::string* seen) {
  char c;
  while (::read(child.out, &c, 1) == 1) {
    seen->push_back(c);
    if (c == '\n') return seen->find("\"running\"") != std::string::npos;
  }
  return false;
}

std::map<std::string, std::string> bridgeEnv(const std::string& record = "") {
  std::map<std::string, std::string> env{{"LD_LIBRARY_PATH", CARDSIM_DIR}};
  if (!record.empty()) env["CARDSIM_RECORD"] = record;
  return env;
}

std::vector<std::string> bridgeArgs(const ModeSize& m, int channels) {
  return {CARDBRIDGE_BIN, "--run", "--device", "0", "--mode", m.code, "--channels", std::to_string(channels)};
}

// The largest "dropped" count the bridge reported.
uint64_t droppedReported(const std::string& out) {
  uint64_t dropped = 0;
  std::istringstream lines(out);
  for (std::string line; std::getline(lines, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (j.is_object() && j.contains("dropped")) dropped = std::max(dropped, j["dropped"].get<uint64_t>());
  }
  return dropped;
}

double limitMiB(const ModeSize& m) { return 8.0 * frameBytes(m) / 1048576.0 + 64.0; }

// --- ingest ------------------------------------------------------------------------------------

// Floods `fd` with pictures for `seconds`; bytes per second written.
double flood(int fd, const ModeSize& m, double seconds) {
  std::vector<uint8_t> picture(frameBytes(m));
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 13);
  const int64_t start = nowNs();
  const int64_t end = start + static_cast<int64_t>(seconds * 1e9);
  uint64_t bytes = 0;
  while (nowNs() < end) {
    if (!writePacket(fd, 1, picture.data(), picture.size())) break;
    bytes += 16 + picture.size();
  }
  return bytes / ((nowNs() - start) / 1e9);
}

struct IngestFigures {
  double plain = 0, bridge = 0;
  uint64_t dropped = 0;
  long rssKiB = 0;
};

IngestFigures ingest(const ModeSize& m, double seconds, const std::string& self) {
  IngestFigures f;
  {
    Child reader = spawn({self, "--plain-reader"}, {});
    f.plain = flood(reader.in, m, seconds);
    finish(reader);
  }
  {
    Child bridge = spawn(bridgeArgs(m, 0), bridgeEnv());
    std::string seen;
    if (!waitRunning(bridge, &seen)) {
      std::fprintf(stderr, "bench_ingest: the bridge did not start: %s\n", seen.c_str());
      std::exit(1);
    }
    f.bridge = flood(bridge.in, m, seconds);
    Ended ended = finish(bridge);
    f.dropped = droppedReported(seen + ended.out);
    f.rssKiB = ended.maxRssKiB;
  }
  return f;
}

int plainReader() {
  std::vector<char> buffer(64 * 1024);
  while (::read(0, buffer.data(), buffer.size()) > 0) {
  }
  return 0;
}

// --- cost --------------------------------------------------------------------------------------

struct CostFigures {
  double cpuPerSecond = 0;
  double picturesPerSecond = 0;  // taken by the bridge, against the 60 sent per second
  double worstLagMs = 0;         // how far the host fell behind its schedule
  long rssKiB = 0;
  uint64_t dropped = 0;
};

// Pictures at 60 a second and stereo sound to match, as a host sends them.
CostFigures paced(const ModeSize& m, double seconds) {
  Child bridge = spawn(bridgeArgs(m, 2), bridgeEnv());
  std::string seen;
  if (!waitRunning(bridge, &seen)) std::exit(1);
  std::vector<uint8_t> picture(frameBytes(m), 0x40);
  std::vector<int16_t> sound(800 * 2, 1000);  // one frame's worth of sound at 48 kHz
  const int64_t start = nowNs();
  const int frames = static_cast<int>(seconds * kFps);
  int64_t worstLag = 0;
  for (int k = 0; k < frames; ++k) {
    const int64_t due = start + static_cast<int64_t>(k * 1e9 / kFps);
    std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(due)));
    worstLag = std::max(worstLag, nowNs() - due);
    picture[0] = static_cast<uint8_t>(k);
    writePacket(bridge.in, 1, picture.data(), picture.size());
    writePacket(bridge.in, 2, sound.data(), sound.size() * 2);
  }
  const double wall = (nowNs() - start) / 1e9;
  Ended ended = finish(bridge);
  CostFigures f;
  f.cpuPerSecond = ended.cpuSeconds / wall;
  f.picturesPerSecond = frames / wall;
  f.worstLagMs = worstLag / 1e6;
  f.rssKiB = ended.maxRssKiB;
  f.dropped = droppedReported(seen + ended.out);
  return f;
}

// Oversized packets mixed with pictures: memory must stay bounded whatever the lengths.
long hostileRss(const ModeSize& m) {
  Child bridge = spawn(bridgeArgs(m, 2), bridgeEnv());
  std::string seen;
  if (!waitRunning(bridge, &seen)) std::exit(1);
  std::vector<uint8_t> chunk(16 << 20, 0x22);
  auto stream = [&](uint32_t type, uint64_t length) {
    std::string head = header(type, static_cast<uint32_t>(length));
    struct iovec iov[1] = {{head.data(), head.size()}};
    writeAll(bridge.in, iov, 1);
    for (uint64_t left = length; left > 0;) {
      const size_t n = static_cast<size_t>(std::min<uint64_t>(left, chunk.size()));
      struct iovec part[1] = {{chunk.data(), n}};
      if (!writeAll(bridge.in, part, 1)) return;
      left -= n;
    }
  };
  std::vector<uint8_t> picture(frameBytes(m), 0x11);
  for (int round = 0; round < 3; ++round) {
    stream(1, 1ull << 30);                  // a 1 GiB "picture"
    stream(2, 256ull << 20);                // 256 MiB of sound in one packet
    stream(9, 512ull << 20);                // an unknown type
    stream(1, frameBytes(m) * 2);           // two frames' worth
    for (int k = 0; k < 30; ++k) writePacket(bridge.in, 1, picture.data(), picture.size());
  }
  return finish(bridge).maxRssKiB;
}

// --- latency -----------------------------------------------------------------------------------

struct LatencyFigures {
  double median = 0, worst = 0;
  size_t pictures = 0, seen = 0;
};

LatencyFigures latency(const ModeSize& m, double seconds) {
  char path[] = "/tmp/bench_ingest_record_XXXXXX";
  const int fd = ::mkstemp(path);
  if (fd >= 0) ::close(fd);
  Child bridge = spawn(bridgeArgs(m, 0), bridgeEnv(path));
  std::string seen;
  if (!waitRunning(bridge, &seen)) std::exit(1);
  std::vector<uint8_t> picture(frameBytes(m));
  for (size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<uint8_t>(i * 7);
  // A new picture every 50 ms (off the frame grid, so arrivals fall anywhere in a period).
  std::map<std::string, int64_t> arrived;  // checksum -> when its write completed
  const int64_t start = nowNs();
  for (int k = 0; nowNs() - start < static_cast<int64_t>(seconds * 1e9); ++k) {
    std::this_thread::sleep_until(Clock::time_point(std::chrono::nanoseconds(start + k * 50'000'000LL)));
    std::memcpy(picture.data(), &k, sizeof k);
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(XXH3_64bits(picture.data(), picture.size())));
    writePacket(bridge.in, 1, picture.data(), picture.size());
    arrived[text] = nowNs();
  }
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  finish(bridge);

  std::map<std::string, int64_t> firstShown;
  std::ifstream record(path);
  for (std::string line; std::getline(record, line);) {
    auto j = nlohmann::json::parse(line, nullptr, false);
    if (!j.is_object() || j.value("event", "") != "frame" || !j.value("shown", false)) continue;
    const std::string sum = j["checksum"];
    if (!firstShown.count(sum)) firstShown[sum] = j["ns"];
  }
  std::remove(path);
  const double period = 1e9 / kFps;
  std::vector<double> periods;
  for (const auto& [sum, at] : arrived) {
    auto it = firstShown.find(sum);
    if (it != firstShown.end()) periods.push_back((it->second - at) / period);
  }
  LatencyFigures f;
  f.pictures = arrived.size();
  f.seen = periods.size();
  if (!periods.empty()) {
    std::sort(periods.begin(), periods.end());
    f.median = periods[periods.size() / 2];
    f.worst = periods.back();
  }
  return f;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc > 1 && std::strcmp(argv[1], "--plain-reader") == 0) return plainReader();
  double seconds = 3;
  int rounds = 2;
  for (int i = 1; i + 1 < argc; i += 2) {
    if (std::strcmp(argv[i], "--seconds") == 0) seconds = std::atof(argv[i + 1]);
    if (std::strcmp(argv[i], "--rounds") == 0) rounds = std::atoi(argv[i + 1]);
  }
  ::signal(SIGPIPE, SIG_IGN);
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';

  std::printf("ingest: cardbridge --run against a plain reader (64 KiB reads, default pipe), %g s each\n", seconds);
  std::printf("%-10s %5s %14s %14s %7s %10s %8s %11s %11s\n", "mode", "round", "plain MB/s",
              "bridge MB/s", "ratio", "frames/s", "dropped", "peak MiB", "bound MiB");
  for (const ModeSize* m : {&kHd, &kUhd}) {
    for (int r = 1; r <= rounds; ++r) {
      const IngestFigures f = ingest(*m, seconds, self);
      std::printf("%-10s %5d %14.0f %14.0f %7.2f %10.1f %8llu %11.1f %11.1f\n", m->label, r, f.plain / 1e6,
                  f.bridge / 1e6, f.bridge / f.plain, f.bridge / (16 + frameBytes(*m)),
                  static_cast<unsigned long long>(f.dropped), f.rssKiB / 1024.0, limitMiB(*m));
      std::fflush(stdout);
    }
  }

  std::printf("\npaced: 60 pictures/s with stereo sound, as a host sends them, record off, %g s\n", 2 * seconds);
  std::printf("%-10s %12s %11s %12s %8s %11s %11s\n", "mode", "cpu s per s", "pictures/s",
              "worst lag ms", "dropped", "peak MiB", "bound MiB");
  for (const ModeSize* m : {&kHd, &kUhd}) {
    const CostFigures c = paced(*m, 2 * seconds);
    std::printf("%-10s %12.3f %11.1f %12.1f %8llu %11.1f %11.1f\n", m->label, c.cpuPerSecond,
                c.picturesPerSecond, c.worstLagMs, static_cast<unsigned long long>(c.dropped),
                c.rssKiB / 1024.0, limitMiB(*m));
    std::fflush(stdout);
  }
  std::printf("\noversized packets (1 GiB picture, 256 MiB of sound, 512 MiB of an unknown type, "
              "two frames' worth) between pictures:\n");
  for (const ModeSize* m : {&kHd, &kUhd}) {
    std::printf("  %s: peak resident memory %.1f MiB (bound %.1f MiB)\n", m->label,
                hostileRss(*m) / 1024.0, limitMiB(*m));
    std::fflush(stdout);
  }

  const LatencyFigures l = latency(kHd, 2 * seconds);
  std::printf("\nlatency: 1920x1080 at 60 frames/s, a new picture every 50 ms, %zu sent, %zu seen\n",
              l.pictures, l.seen);
  std::printf("  frame periods from arrival to first display: median %.2f, worst %.2f (bound 5)\n",
              l.median, l.worst);
  return 0;
}
