// Process fuzzer: the real `cardbridge --run` against the simulated card, fed random packet
// streams with random pauses, the way a careless or hostile host might feed it.
//
//   playout_process_fuzz [--seed N] [--seconds S] [--bridge PATH] [--cardsim DIR]
//                        [--no-memory-check]
//
// Runs one case after another for S seconds (default 60; 0: exactly one case). Each case
// has a seed of its own, derived from N (default 1) and printed when it fails, so
// `--seed CASE_SEED --seconds 0` replays that case. A case picks a display mode (a tiny
// one, or 1080p), a channel count, whether standard input is non-blocking, and a stream
// of packets: whole pictures, pictures of other lengths, sound of odd and oversize
// lengths, unknown types, large payloads that must be read through, and sometimes an
// ending that cuts a header or a payload short or a header with a wrong magic. The bytes
// go out in pieces of random sizes with random pauses.
//
// Checked in every case:
//   - the exit status is 0 and standard error stays empty (a sanitizer's report counts);
//   - standard output is nothing but whole lines: the "running" line of the mode first,
//     then only {"dropped":N} lines with N rising, and {"state":"stopped"} last;
//   - the bridge ends only when the input does: it is still running when standard input
//     is closed, except after a wrong magic, where it stops by itself without waiting
//     for the end of the input;
//   - its own peak resident memory (taken through own_peak) stays within that of a run
//     that was sent nothing, plus what the input side may hold (inputBound in
//     cardbridge/playout/input_bound.h), plus a margin for the allocator.
// Exit status: 0 when every case held, 1 at the first case that did not, 2 for a usage
// problem.
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <random>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include "cardbridge/playout/input_bound.h"
#include "tests/support/child_process.h"
#include "tests/support/in_packet.h"
#include "wire/packet_format.h"

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

struct Options {
  uint64_t seed = 1;
  uint64_t seconds = 60;
  std::string bridge = CARDBRIDGE_BIN;
  std::string cardsim = CARDSIM_DIR;
  bool memoryCheck = true;
};

struct Mode {
  const char* code;
  uint32_t width;
  uint32_t height;
  uint64_t frameBytes() const { return uint64_t{width} * height * 4; }
};

// Both on one output-only card. The tiny mode keeps most cases quick; 1080p makes the
// memory bound mean something.
const Mode kModes[] = {{"tiny", 64, 32}, {"Hp30", 1920, 1080}};
const uint32_t kChannels[] = {0, 1, 2, 8};

constexpr const char* kScenario =
    R"({"cards": [{"name": "Fuzz out", "input": "none", "modes": [)"
    R"({"code": "tiny", "width": 64, "height": 32, "frameDuration": 1000, "timeScale": 60000},)"
    R"({"code": "Hp30"}]}]})";

// The bridge's read-through piece: payloads around it take both of its paths.
constexpr uint64_t kPieceBytes = cardbridge::kPieceBytes;
// Room for what the allocator keeps beyond the bytes asked for, and for the timing of the
// card's own frames, which a busy machine overlaps differently from run to run.
constexpr long kMarginKb = 12 * 1024;

uint64_t mix(uint64_t x) {
  x += 0x9E3779B97F4A7C15ull;
  x = (x ^ (x >> 30)) * 0xBF58476D1CE4E5B9ull;
  x = (x ^ (x >> 27)) * 0x94D049BB133111EBull;
  return x ^ (x >> 31);
}

// A header as given (the magic too: a wrong one is one of the cases).
std::string header(uint32_t type, uint32_t length, uint32_t magic = wire::kPacketMagic) {
  return testsupport::inHeader(wire::InHeader{magic, type, length, 0});
}

// What the input side may hold (cardbridge/playout/input_bound.h), in kB.
long inputBoundKb(const Mode& mode, uint32_t channels) {
  return static_cast<long>(cardbridge::inputBound(mode.frameBytes(), channels, false).total() / 1024 + 1);
}

// One packet of a case, or the bytes that end the stream: a header (or part of one) and a
// body of `bodyBytes` bytes made from `bodySeed` while it is written. The body is never
// held whole: the fuzzer stays small, so the bridges it starts (whose peak memory the
// system counts from the moment they are started) do not inherit its size.
struct Item {
  std::string head;
  uint64_t bodyBytes = 0;
  uint64_t bodySeed = 0;
};

// One case: the stream and how it ends.
struct Case {
  uint64_t seed = 0;
  const Mode* mode = nullptr;
  uint32_t channels = 2;
  bool nonBlocking = false;
  bool wrongMagic = false;  // the stream ends with a header whose magic is wrong
  std::vector<Item> items;  // in order
  std::vector<std::string> descriptions;
  std::string describe() const {
    std::string text = std::string("mode ") + mode->code + ", channels " + std::to_string(channels) +
                       (nonBlocking ? ", non-blocking input" : "") + ":";
    for (const std::string& d : descriptions) text += " " + d;
    return text;
  }
};

class Generator {
 public:
  explicit Generator(uint64_t seed) : random_(seed) {}

  uint64_t below(uint64_t n) { return n == 0 ? 0 : random_() % n; }
  bool chance(int percent) { return below(100) < static_cast<uint64_t>(percent); }

  Case make(uint64_t seed) {
    Case c;
    c.seed = seed;
    c.mode = &kModes[chance(75) ? 0 : 1];
    c.channels = kChannels[below(std::size(kChannels))];
    c.nonBlocking = chance(50);
    const uint64_t frame = c.mode->frameBytes();
    const uint64_t count = 1 + below(c.mode->width > 64 ? 12 : 60);
    for (uint64_t i = 0; i < count; ++i) {
      const uint64_t kind = below(100);
      if (kind < 35) {
        add(c, {header(1, static_cast<uint32_t>(frame)), frame, random_()}, "picture");
      } else if (kind < 45) {
        // Close to a frame, empty, or anything up to two frames.
        static const int64_t kDeltas[] = {-1, 1, -4, 4};
        const uint64_t length = chance(50) ? frame + kDeltas[below(4)]
                                           : (chance(20) ? 0 : below(2 * frame + 2));
        add(c, {header(1, static_cast<uint32_t>(length)), length, random_()},
            "picture of " + std::to_string(length));
      } else if (kind < 75) {
        // Sound: short, odd, a second or two, now and then far beyond the ceiling.
        uint64_t length = chance(85) ? below(4 * 9600 + 1) : below(3 * 48000 * 8 * 2 + 1);
        if (chance(20)) length |= 1;
        add(c, {header(2, static_cast<uint32_t>(length)), length, random_()},
            "sound of " + std::to_string(length));
      } else if (kind < 90) {
        static const uint32_t kTypes[] = {0, 3, 4, 5, 7, 255, 0x80000000u, 0xFFFFFFFFu};
        const uint32_t type = kTypes[below(std::size(kTypes))];
        const uint64_t length = below(chance(80) ? 4096 : 3 * kPieceBytes);
        add(c, {header(type, static_cast<uint32_t>(length)), length, random_()},
            "type " + std::to_string(type) + " of " + std::to_string(length));
      } else {
        // A large payload that must be read through, never held: far beyond any frame or
        // the sound ceiling.
        const uint32_t type = chance(50) ? 2 : (chance(50) ? 1 : 9);
        const uint64_t length = 24 * kPieceBytes + below(24 * kPieceBytes);
        add(c, {header(type, static_cast<uint32_t>(length)), length, random_()},
            "large type " + std::to_string(type) + " of " + std::to_string(length));
      }
    }
    // How the stream ends.
    const uint64_t end = below(100);
    if (end < 10) {
      c.wrongMagic = true;
      add(c, {header(1, static_cast<uint32_t>(frame), wire::kPacketMagic + 1), frame, random_()},
          "wrong magic");
      add(c, {header(1, static_cast<uint32_t>(frame)), frame, random_()}, "then a picture");
    } else if (end < 20) {
      add(c, {header(1, static_cast<uint32_t>(frame)).substr(0, 1 + below(15))}, "cut header");
    } else if (end < 30) {
      // A payload announced far beyond what follows: up to 4 GiB - 1.
      const uint32_t length = static_cast<uint32_t>(frame + 1 + below(0xFFFFFFFFull - frame - 1));
      add(c, {header(chance(50) ? 1 : 8, length), below(100000), random_()},
          "payload of " + std::to_string(length) + " cut short");
    }
    return c;
  }

 private:
  void add(Case& c, Item item, std::string description) {
    c.items.push_back(std::move(item));
    c.descriptions.push_back(std::move(description));
  }

  std::mt19937_64 random_;
};

class Fuzzer {
 public:
  explicit Fuzzer(const Options& options) : options_(options) {
    char dir[] = "/tmp/playout-process-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) throw std::runtime_error("mkdtemp failed");
    dir_ = dir;
    scenario_ = dir_ + "/scenario.json";
    record_ = dir_ + "/record.jsonl";
    peak_ = dir_ + "/peak.txt";
    std::FILE* file = std::fopen(scenario_.c_str(), "w");
    if (!file) throw std::runtime_error("cannot write the scenario");
    std::fputs(kScenario, file);
    std::fclose(file);
  }
  ~Fuzzer() {
    ::unlink(scenario_.c_str());
    ::unlink(record_.c_str());
    ::unlink(peak_.c_str());
    ::rmdir(dir_.c_str());
  }

  // The peak memory of a run that is sent nothing, per mode: the highest of a few.
  bool calibrate() {
    for (const Mode& mode : kModes) {
      long peak = 0;
      for (int i = 0; i < 2; ++i) {
        Case idle;
        idle.mode = &mode;
        idle.channels = 2;
        std::string problem;
        const std::optional<testsupport::ChildResult> result = play(idle, &problem);
        if (!result) {
          std::printf("calibration run in %s failed: %s\n", mode.code, problem.c_str());
          return false;
        }
        peak = std::max(peak, result->maxRssKb);
      }
      idlePeakKb_.push_back(peak);
      std::printf("idle peak in %s: %ld kB\n", mode.code, peak);
    }
    return true;
  }

  // Runs one case; an empty text when every check held, else what went wrong.
  std::string run(const Case& c) {
    std::string problem;
    const std::optional<testsupport::ChildResult> result = play(c, &problem);
    if (!result) return problem;
    if (options_.memoryCheck) {
      const long idle = idlePeakKb_[static_cast<size_t>(c.mode - kModes)];
      const long bound = idle + inputBoundKb(*c.mode, c.channels) + kMarginKb;
      if (result->maxRssKb > bound) {
        return "peak memory " + std::to_string(result->maxRssKb) + " kB, beyond the bound of " +
               std::to_string(bound) + " kB (idle run " + std::to_string(idle) + " kB)";
      }
      peakOverIdleKb_ = std::max(peakOverIdleKb_, result->maxRssKb - idle);
    }
    return {};
  }

  long peakOverIdleKb() const { return peakOverIdleKb_; }
  uint64_t bytesWritten() const { return bytesWritten_; }

 private:
  // Plays the case through a bridge; the result when every check of the streams held.
  std::optional<testsupport::ChildResult> play(const Case& c, std::string* problem) {
    ::unlink(record_.c_str());
    ::unlink(peak_.c_str());
    testsupport::ChildOptions child;
    child.args = {"--run", "--device", "0", "--mode", c.mode->code, "--channels",
                  std::to_string(c.channels)};
    // Measured through a small launcher: the peak the system gives for a child started
    // from here would include this process's own high-water mark (own_peak.c says why).
    std::string program = options_.bridge;
    if (options_.memoryCheck) {
      child.args.insert(child.args.begin(), {peak_, options_.bridge});
      program = OWN_PEAK_BIN;
    }
    child.keepStdinOpen = true;
    child.stdinNonBlocking = c.nonBlocking;
    child.unsetEnv = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
    child.env["LD_LIBRARY_PATH"] = options_.cardsim;
    child.env["CARDSIM_SCENARIO"] = scenario_;
    child.env["CARDSIM_RECORD"] = record_;
    testsupport::Child bridge(program, child);
    if (!bridge.waitForText("\n", milliseconds(20000))) {
      *problem = "no first line";
      return std::nullopt;
    }

    std::mt19937_64 random(mix(c.seed));
    auto below = [&](uint64_t n) { return n == 0 ? 0 : random() % n; };
    bool refused = false;
    std::string piece;
    for (const Item& item : c.items) {
      // The body's bytes vary enough to tell pictures apart and are quick to make.
      std::mt19937_64 body(item.bodySeed);
      const uint64_t total = item.head.size() + item.bodyBytes;
      for (uint64_t at = 0; at < total && !refused;) {
        const uint64_t size = std::min<uint64_t>(total - at, 1 + below(below(4) == 0 ? 64 : 4u << 20));
        piece.assign(size, static_cast<char>(item.bodySeed));
        const uint64_t headHere = at < item.head.size() ? std::min(size, item.head.size() - at) : 0;
        if (headHere > 0) std::memcpy(piece.data(), item.head.data() + at, headHere);
        const uint64_t from = std::max<uint64_t>(at + headHere, 1);
        for (uint64_t p = (from + 4092) / 4093 * 4093; p < at + size; p += 4093) {
          piece[p - at] = static_cast<char>(body());
        }
        refused = !bridge.write(piece.data(), piece.size());
        if (!refused) bytesWritten_ += size;
        at += size;
        if (below(8) == 0) std::this_thread::sleep_for(milliseconds(below(40)));
      }
    }
    piece = std::string();
    if (refused && !c.wrongMagic) {
      *problem = "the bridge stopped reading before the input ended";
      return std::nullopt;
    }
    if (c.wrongMagic) {
      // It stops by itself: the input stays open.
      testsupport::ChildResult result = bridge.wait(milliseconds(20000));
      if (!checkStreams(c, result, problem)) return std::nullopt;
      return withOwnPeak(result, problem);
    }
    std::this_thread::sleep_for(milliseconds(below(100)));
    if (bridge.out().find("stopped") != std::string::npos) {
      *problem = "stopped before the input ended";
      return std::nullopt;
    }
    bridge.closeStdin();
    testsupport::ChildResult result = bridge.wait(milliseconds(20000));
    if (!checkStreams(c, result, problem)) return std::nullopt;
    return withOwnPeak(result, problem);
  }

  // The bridge's own peak, as the launcher wrote it, in place of the launcher's.
  std::optional<testsupport::ChildResult> withOwnPeak(testsupport::ChildResult result,
                                                      std::string* problem) const {
    if (!options_.memoryCheck) return result;
    std::FILE* file = std::fopen(peak_.c_str(), "r");
    long kb = -1;
    const bool read = file && std::fscanf(file, "%ld", &kb) == 1 && kb > 0;
    if (file) std::fclose(file);
    if (!read) {
      *problem = "the launcher wrote no peak memory";
      return std::nullopt;
    }
    result.maxRssKb = kb;
    return result;
  }

  static bool checkStreams(const Case& c, const testsupport::ChildResult& result, std::string* problem) {
    if (result.timedOut) {
      *problem = "did not end within 20 s";
      return false;
    }
    if (result.termSignal != 0 || result.exitCode != 0) {
      *problem = "exit status " + std::to_string(result.exitCode) + ", signal " +
                 std::to_string(result.termSignal) + "; output: " + result.out;
      return false;
    }
    if (!result.err.empty()) {
      *problem = "standard error: " + result.err.substr(0, 2000);
      return false;
    }
    if (result.out.empty() || result.out.back() != '\n') {
      *problem = "output not whole lines: " + result.out;
      return false;
    }
    const std::vector<std::string> lines = testsupport::splitLines(result.out);
    const std::string running = "{\"state\":\"running\",\"width\":" + std::to_string(c.mode->width) +
                                ",\"height\":" + std::to_string(c.mode->height) + ",\"audio\":";
    const bool runningOk =
        lines.front() == running + "true}" || lines.front() == running + "false}";
    if (!runningOk || (c.channels == 0 && lines.front() != running + "false}")) {
      *problem = "first line: " + lines.front();
      return false;
    }
    if (lines.size() < 2 || lines.back() != "{\"state\":\"stopped\"}") {
      *problem = "last line: " + lines.back();
      return false;
    }
    unsigned long long dropped = 0;
    for (size_t i = 1; i + 1 < lines.size(); ++i) {
      unsigned long long n = 0;
      char tail = 0;
      if (std::sscanf(lines[i].c_str(), "{\"dropped\":%llu%c", &n, &tail) != 2 || tail != '}' ||
          lines[i] != "{\"dropped\":" + std::to_string(n) + "}" || n <= dropped) {
        *problem = "unexpected line: " + lines[i];
        return false;
      }
      dropped = n;
    }
    return true;
  }

  const Options& options_;
  std::string dir_;
  std::string scenario_;
  std::string record_;
  std::string peak_;
  std::vector<long> idlePeakKb_;
  long peakOverIdleKb_ = 0;
  uint64_t bytesWritten_ = 0;
};

std::optional<uint64_t> number(const char* text) {
  char* end = nullptr;
  errno = 0;
  const unsigned long long value = std::strtoull(text, &end, 10);
  if (errno != 0 || end == text || *end != '\0') return std::nullopt;
  return value;
}

}  // namespace

int main(int argc, char** argv) {
  Options options;
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const bool hasValue = i + 1 < argc;
    if (arg == "--no-memory-check") {
      options.memoryCheck = false;
    } else if (arg == "--seed" && hasValue && number(argv[i + 1])) {
      options.seed = *number(argv[++i]);
    } else if (arg == "--seconds" && hasValue && number(argv[i + 1])) {
      options.seconds = *number(argv[++i]);
    } else if (arg == "--bridge" && hasValue) {
      options.bridge = argv[++i];
    } else if (arg == "--cardsim" && hasValue) {
      options.cardsim = argv[++i];
    } else {
      std::fprintf(stderr,
                   "usage: playout_process_fuzz [--seed N] [--seconds S] [--bridge PATH] "
                   "[--cardsim DIR] [--no-memory-check]\n");
      return 2;
    }
  }
  ::signal(SIGPIPE, SIG_IGN);  // a bridge that stops reading is reported, not fatal
  std::setvbuf(stdout, nullptr, _IOLBF, 0);

  Fuzzer fuzzer(options);
  if (options.memoryCheck && !fuzzer.calibrate()) return 1;
  const auto end = Clock::now() + std::chrono::seconds(options.seconds);
  uint64_t cases = 0;
  do {
    // With --seconds 0 the seed is the case's own, so a printed case seed replays it.
    const uint64_t seed = options.seconds == 0 ? options.seed : mix(options.seed + cases);
    Generator generator(seed);
    const Case c = generator.make(seed);
    const std::string problem = fuzzer.run(c);
    ++cases;
    if (!problem.empty()) {
      std::printf("FINDING in case %llu (replay: --seed %llu --seconds 0)\n  %s\n  stream: %s\n",
                  static_cast<unsigned long long>(cases), static_cast<unsigned long long>(seed),
                  problem.c_str(), c.describe().c_str());
      return 1;
    }
  } while (Clock::now() < end);
  std::printf("%llu cases, %llu bytes written, no finding", static_cast<unsigned long long>(cases),
              static_cast<unsigned long long>(fuzzer.bytesWritten()));
  if (options.memoryCheck) std::printf("; highest peak over the idle run: %ld kB", fuzzer.peakOverIdleKb());
  std::printf("\n");
  return 0;
}
