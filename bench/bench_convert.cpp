// Speed of the capture picture conversion: every kernel and the chosen one, on a
// 1920 x 1080 picture at full size and a 3840 x 2160 picture at full size and halved (and
// on eight rows of 1920 pixels, which stay in the cache), with
// libyuv's and libswscale's closest conversions as speed references and a plain copy of the
// output as the memory-speed ceiling. Ends with a summary of the ratios that matter.
//
// Rates are per second of the benchmark thread's processor time: on a machine shared with
// other work, wall-clock time mostly measures the others.
//
// Figures: pixels/s counts output pixels per second (so a halved 3840 x 2160 picture
// counts 1920 x 1080), frames/s whole pictures per second. The libraries' conversions use
// their own (BT.601) matrices; only their speed is of interest. Two ceilings that no
// conversion can beat: a memcpy of the output's size, and the conversion's own memory
// traffic without the arithmetic (each source row read, the output written).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <map>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "cardbridge/convert/rgba_convert.h"

#if defined(HAVE_LIBYUV)
#include <libyuv.h>
#endif
#if defined(HAVE_SWSCALE)
extern "C" {
#include <libavutil/pixfmt.h>
#include <libswscale/swscale.h>
}
#endif

// The conversion under measurement is the bridge's own.
using namespace cardbridge;

namespace {

struct Picture {
  int width;
  int height;
  long rowBytes;
  std::vector<uint8_t> bytes;
};

Picture randomPicture(int width, int height) {
  Picture p{width, height, static_cast<long>(width) * 2, {}};
  p.bytes.resize(static_cast<size_t>(p.rowBytes) * height);
  std::mt19937 rng(42);
  for (uint8_t& b : p.bytes) b = static_cast<uint8_t>(rng());
  return p;
}

// Eight rows of 1920 pixels: source and output stay in the second-level cache, so this
// measures the arithmetic rather than the memory.
const Picture& cached() {
  static const Picture p = randomPicture(1920, 8);
  return p;
}

const Picture& hd() {
  static const Picture p = randomPicture(1920, 1080);
  return p;
}

const Picture& uhd() {
  static const Picture p = randomPicture(3840, 2160);
  return p;
}

struct Case {
  std::string picture;  // "1920x1080/full" and so on
  const Picture* source;
  int step;
  int outWidth() const { return source->width / step; }
  int outHeight() const { return source->height / step; }
  size_t outBytes() const { return static_cast<size_t>(outWidth()) * outHeight() * 4; }
};

// Runs `convert` once per iteration and reports output pixels, frames and bytes per second.
void measure(benchmark::State& state, const Case& c, const std::function<void(uint8_t*)>& convert) {
  std::vector<uint8_t> out(c.outBytes());
  convert(out.data());  // first touch outside the timing
  for (auto _ : state) {
    convert(out.data());
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  const double pixels = static_cast<double>(c.outWidth()) * c.outHeight();
  state.counters["pixels/s"] =
      benchmark::Counter(pixels, benchmark::Counter::kIsIterationInvariantRate);
  state.counters["frames/s"] = benchmark::Counter(1, benchmark::Counter::kIsIterationInvariantRate);
  state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) *
                          static_cast<int64_t>(c.outBytes()));
}

void registerKernel(const Case& c, RgbaKernel kernel, bool chosen) {
  const std::string name = c.picture + "/" + (chosen ? "chosen" : rgbaKernelName(kernel));
  benchmark::RegisterBenchmark(name.c_str(), [c, kernel, chosen](benchmark::State& state) {
    const RgbaKernel used =
        setRgbaKernelMask(chosen ? kAllRgbaKernels : rgbaKernelBit(kernel));
    if (!chosen && used != kernel) {
      state.SkipWithError("this processor does not run this kernel");
      setRgbaKernelMask(kAllRgbaKernels);
      return;
    }
    state.SetLabel(rgbaKernelName(used));
    const Picture& p = *c.source;
    measure(state, c, [&](uint8_t* out) {
      convert2vuyToRgba(p.bytes.data(), p.rowBytes, p.width, p.height, c.step, out);
    });
    setRgbaKernelMask(kAllRgbaKernels);
  })->Unit(benchmark::kMillisecond);
}

void registerMemcpy(const Case& c) {
  benchmark::RegisterBenchmark((c.picture + "/memcpy_of_output").c_str(),
                               [c](benchmark::State& state) {
                                 std::vector<uint8_t> from(c.outBytes(), 1);
                                 measure(state, c, [&](uint8_t* out) {
                                   std::memcpy(out, from.data(), from.size());
                                 });
                               })
      ->Unit(benchmark::kMillisecond);
}

// Reads each converted source row once and writes every output byte, with no arithmetic:
// the memory traffic of the conversion itself.
void registerTrafficFloor(const Case& c) {
  benchmark::RegisterBenchmark(
      (c.picture + "/read_source_write_output").c_str(),
      [c](benchmark::State& state) {
        const Picture& p = *c.source;
        const size_t rowOut = static_cast<size_t>(c.outWidth()) * 4;
        const size_t rowIn = rowOut / 2;  // 2 source bytes per pixel, or 4 per halved pixel
        measure(state, c, [&](uint8_t* out) {
          for (int y = 0; y < c.outHeight(); ++y) {
            const uint8_t* row = p.bytes.data() + static_cast<size_t>(y) * c.step * p.rowBytes;
            uint8_t* o = out + static_cast<size_t>(y) * rowOut;
            std::memcpy(o, row, rowIn * c.step);
            if (c.step == 1) std::memcpy(o + rowIn, row, rowIn);
          }
        });
      })
      ->Unit(benchmark::kMillisecond);
}

#if defined(HAVE_LIBYUV)
void registerLibyuv(const Case& c) {
  const Picture* p = c.source;
  if (c.step == 1) {
    benchmark::RegisterBenchmark((c.picture + "/libyuv_UYVYToARGB").c_str(),
                                 [c, p](benchmark::State& state) {
                                   measure(state, c, [&](uint8_t* out) {
                                     libyuv::UYVYToARGB(p->bytes.data(), p->rowBytes, out,
                                                        p->width * 4, p->width, p->height);
                                   });
                                 })
        ->Unit(benchmark::kMillisecond);
    // The same bytes in our order: ARGB in libyuv's naming is B, G, R, A in memory, and
    // ABGR is R, G, B, A.
    benchmark::RegisterBenchmark((c.picture + "/libyuv_UYVYToARGB+ARGBToABGR").c_str(),
                                 [c, p](benchmark::State& state) {
                                   measure(state, c, [&](uint8_t* out) {
                                     libyuv::UYVYToARGB(p->bytes.data(), p->rowBytes, out,
                                                        p->width * 4, p->width, p->height);
                                     libyuv::ARGBToABGR(out, p->width * 4, out, p->width * 4,
                                                        p->width, p->height);
                                   });
                                 })
        ->Unit(benchmark::kMillisecond);
  } else {
    // Convert the whole picture, then take every second pixel of every second row.
    benchmark::RegisterBenchmark(
        (c.picture + "/libyuv_UYVYToARGB+ARGBScale").c_str(),
        [c, p](benchmark::State& state) {
          std::vector<uint8_t> full(static_cast<size_t>(p->width) * p->height * 4);
          measure(state, c, [&](uint8_t* out) {
            libyuv::UYVYToARGB(p->bytes.data(), p->rowBytes, full.data(), p->width * 4,
                               p->width, p->height);
            libyuv::ARGBScale(full.data(), p->width * 4, p->width, p->height, out,
                              c.outWidth() * 4, c.outWidth(), c.outHeight(),
                              libyuv::kFilterNone);
          });
        })
        ->Unit(benchmark::kMillisecond);
  }
}
#endif

#if defined(HAVE_SWSCALE)
void registerSwscale(const Case& c) {
  const Picture* p = c.source;
  benchmark::RegisterBenchmark(
      (c.picture + "/swscale_UYVY422_to_RGBA").c_str(),
      [c, p](benchmark::State& state) {
        SwsContext* sws =
            sws_getContext(p->width, p->height, AV_PIX_FMT_UYVY422, c.outWidth(), c.outHeight(),
                           AV_PIX_FMT_RGBA, SWS_POINT, nullptr, nullptr, nullptr);
        if (sws == nullptr) {
          state.SkipWithError("sws_getContext failed");
          return;
        }
        measure(state, c, [&](uint8_t* out) {
          const uint8_t* srcPlanes[4] = {p->bytes.data(), nullptr, nullptr, nullptr};
          const int srcStrides[4] = {static_cast<int>(p->rowBytes), 0, 0, 0};
          uint8_t* dstPlanes[4] = {out, nullptr, nullptr, nullptr};
          const int dstStrides[4] = {c.outWidth() * 4, 0, 0, 0};
          sws_scale(sws, srcPlanes, srcStrides, 0, p->height, dstPlanes, dstStrides);
        });
        sws_freeContext(sws);
      })
      ->Unit(benchmark::kMillisecond);
}
#endif

// Prints the usual table and keeps each benchmark's output megapixels per second for the
// summary.
class SummaryReporter : public benchmark::ConsoleReporter {
 public:
  void ReportRuns(const std::vector<Run>& runs) override {
    for (const Run& run : runs) {
      const auto it = run.counters.find("pixels/s");
      if (run.error_occurred || it == run.counters.end()) continue;
      // With --benchmark_repetitions, the median stands for the benchmark.
      const std::string& name = run.run_name.function_name;
      if (run.run_type == Run::RT_Aggregate && run.aggregate_name == "median") {
        mpixPerSecond[name] = it->second.value / 1e6;
        fromMedian.insert(name);
      } else if (run.run_type == Run::RT_Iteration && !fromMedian.count(name)) {
        mpixPerSecond[name] = it->second.value / 1e6;
      }
    }
    ConsoleReporter::ReportRuns(runs);
  }

  std::map<std::string, double> mpixPerSecond;
  std::set<std::string> fromMedian;
};

void printRatio(const SummaryReporter& r, const std::string& ours, const std::string& theirs) {
  const auto a = r.mpixPerSecond.find(ours);
  const auto b = r.mpixPerSecond.find(theirs);
  if (a == r.mpixPerSecond.end() || b == r.mpixPerSecond.end() || b->second <= 0) return;
  std::printf("  %-24s %6.0f  vs  %-45s %6.0f  = %.2fx\n", ours.c_str(), a->second,
              theirs.c_str(), b->second, a->second / b->second);
}

// The chosen kernel must give the reference's bytes, or its figures mean nothing.
bool chosenMatchesReference(const Case& c) {
  const Picture& p = *c.source;
  std::vector<uint8_t> chosen(c.outBytes()), reference(c.outBytes());
  convert2vuyToRgba(p.bytes.data(), p.rowBytes, p.width, p.height, c.step, chosen.data());
  setRgbaKernelMask(0);
  convert2vuyToRgba(p.bytes.data(), p.rowBytes, p.width, p.height, c.step, reference.data());
  setRgbaKernelMask(kAllRgbaKernels);
  return chosen == reference;
}

}  // namespace

int main(int argc, char** argv) {
  benchmark::Initialize(&argc, argv);
  if (benchmark::ReportUnrecognizedArguments(argc, argv)) return 1;

  const std::vector<Case> cases = {
      {"1920x8/full", &cached(), 1},
      {"1920x1080/full", &hd(), 1},
      {"3840x2160/full", &uhd(), 1},
      {"3840x2160/halved", &uhd(), 2},
  };
  for (const Case& c : cases) {
    if (!chosenMatchesReference(c)) {
      std::fprintf(stderr, "%s: the %s kernel differs from the reference\n", c.picture.c_str(),
                   rgbaKernelName(chosenRgbaKernel()));
      return 1;
    }
    registerKernel(c, RgbaKernel::Reference, false);
    registerKernel(c, RgbaKernel::Sse2, false);
    registerKernel(c, RgbaKernel::Avx2, false);
    registerKernel(c, RgbaKernel::Avx512, false);
    registerKernel(c, RgbaKernel::Avx512, true);
#if defined(HAVE_LIBYUV)
    registerLibyuv(c);
#endif
#if defined(HAVE_SWSCALE)
    registerSwscale(c);
#endif
    registerMemcpy(c);
    registerTrafficFloor(c);
  }

  std::printf("chosen kernel: %s (bit-exact with the reference on every picture below)\n",
              rgbaKernelName(chosenRgbaKernel()));
  SummaryReporter reporter;
  benchmark::RunSpecifiedBenchmarks(&reporter);

  std::printf("\nSummary, output megapixels per second (chosen kernel: %s):\n",
              rgbaKernelName(chosenRgbaKernel()));
  for (const Case& c : cases) {
    const std::string chosen = c.picture + "/chosen";
    printRatio(reporter, chosen, c.picture + "/reference");
    if (c.step == 1) {
      printRatio(reporter, chosen, c.picture + "/libyuv_UYVYToARGB");
      printRatio(reporter, chosen, c.picture + "/libyuv_UYVYToARGB+ARGBToABGR");
    } else {
      printRatio(reporter, chosen, c.picture + "/libyuv_UYVYToARGB+ARGBScale");
    }
    printRatio(reporter, chosen, c.picture + "/swscale_UYVY422_to_RGBA");
    printRatio(reporter, chosen, c.picture + "/memcpy_of_output");
    printRatio(reporter, chosen, c.picture + "/read_source_write_output");
  }
  benchmark::Shutdown();
  return 0;
}
