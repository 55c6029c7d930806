// Cost of the playout's sound resampler (cardbridge/playout/sound_resampler.h): one second
// of 48 kHz sound per iteration, made in blocks of kBlock output frames as a card's request
// would take them, each block's input handed in as inputFramesFor says. Stereo and 8
// channels, at ratio 1 (the exact passthrough), at fixed ratios a clock's drift and more
// away, and at a ratio set anew for every block (wandering within +-300 ppm).
//
// Figures, from the benchmark thread's processor time (on a shared machine the wall clock
// mostly measures the others): the table's time is processor time per second of sound and
// frames/s output frames per processor second; the summary after it gives processor ns per
// output frame (all channels) and the processor time as a share of the sound's own duration.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <numbers>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cardbridge/playout/sound_resampler.h"

using namespace cardbridge;

namespace {

constexpr size_t kRate = 48000;
constexpr size_t kBlock = 480;  // 10 ms, the block the simulated card takes

// The ratio of each block: fixed, or (when `wander`) moving around 1 by up to 300 ppm.
void resampleOneSecond(benchmark::State& state, uint32_t channels, double ratio, bool wander) {
  std::vector<int16_t> in(2 * kRate * channels);
  std::mt19937 rng(3);
  std::uniform_int_distribution<int> any(-20000, 20000);
  for (int16_t& s : in) s = static_cast<int16_t>(any(rng));
  std::vector<int16_t> out(kBlock * channels);
  SoundResampler r(channels);
  r.setRatio(ratio);
  size_t at = 0, block = 0;
  for (auto _ : state) {
    for (size_t done = 0; done < kRate; done += kBlock, ++block) {
      if (wander) r.setRatio(1.0 + 300e-6 * std::sin(2 * std::numbers::pi * block / 500.0));
      const size_t need = r.inputFramesFor(kBlock);
      if (at + need > in.size() / channels) at = 0;  // the input's content does not matter
      size_t consumed = 0;
      r.process(in.data() + at * channels, need, out.data(), kBlock, &consumed);
      at += consumed;
      benchmark::DoNotOptimize(out.data());
      benchmark::ClobberMemory();
    }
  }
  state.counters["frames/s"] =
      benchmark::Counter(kRate, benchmark::Counter::kIsIterationInvariantRate);
}

// Prints the usual table and keeps each benchmark's frames per second for the summary (with
// --benchmark_repetitions, the median).
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("frames/s");
      if (run.error_occurred || it == run.counters.end()) continue;
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        framesPerSecond[name] = it->second.value;
        fromMedian.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !fromMedian.count(name)) {
        framesPerSecond[name] = it->second.value;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> framesPerSecond;
  std::set<std::string> fromMedian;
};

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;
  struct Case {
    const char* name;
    double ratio;
    bool wander;
  };
  const Case cases[] = {
      {"ratio_1_exact", 1.0, false}, {"ratio_1.0001", 1.0001, false}, {"ratio_0.997", 0.997, false},
      {"ratio_1.003", 1.003, false}, {"ratio_wandering", 1.0, true},
  };
  for (uint32_t channels : {2u, 8u}) {
    for (const Case& c : cases) {
      const std::string name = std::to_string(channels) + "ch/" + c.name;
      benchmark::RegisterBenchmark(name.c_str(), [channels, c](benchmark::State& state) {
        resampleOneSecond(state, channels, c.ratio, c.wander);
      })->Unit(benchmark::kMillisecond);
    }
  }
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);
  std::printf("\nSummary, processor time per output frame and per second of %zu Hz sound:\n",
              kRate);
  for (const auto& [name, rate] : reporter.framesPerSecond) {
    if (rate <= 0) continue;
    std::printf("  %-22s %8.1f ns/frame  %6.3f %% of real time\n", name.c_str(), 1e9 / rate,
                100.0 * static_cast<double>(kRate) / rate);
  }
  benchmark::Shutdown();
  return 0;
}
