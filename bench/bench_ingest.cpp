// bench_ingest: how pictures reach the simulated card through `cardbridge --run`, three ways
// side by side in one run, at 1920x1080 (Hp60) and 3840x2160 (4k60), with stereo sound:
//
//   floor   a plain reader of the same packets (frame-sized reads into frame-sized buffers
//           from a pipe widened to the system maximum, as the bridge reads): the pipe alone
//   stdin   the bridge fed PlayVideo packets on standard input
//   shm     the bridge fed PlaySlot packets naming slots of a sealed shared picture file,
//           each slot written again once the bridge reports it free
//
// each flooded and paced at 60 pictures a second: pictures per second taken, the reader's
// processor seconds per second, the writer's worst lag, late or dropped frames, peak
// resident memory, and for the bridge picture-to-screen latency through the card's record.
// Then the bridge fed oversized packets, and a summary against the targets.
//
// With --frame-latency, only the latency of a host writing a picture a frame, the default
// playout against --sync at 60 and 50 pictures a second (frame_latency.h).
//
// Usage: bench_ingest [options], see kUsage below.
#include <signal.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "cardbridge/playout/input_bound.h"
#include "figures_table.h"
#include "floor_reader.h"
#include "frame_latency.h"
#include "ingest_run.h"
#include "ingest_setup.h"
#include "latency_run.h"
#include "oversized_run.h"
#include "wire/picture_file_format.h"

namespace {

using namespace bench;

// Peak memory beside the input side's own bound: the program, the driver, the threads.
constexpr double kProcessMarginMiB = 64.0;
// The oversized runs play with the bridge's default of two sound channels.
constexpr uint32_t kOversizedChannels = 2;

constexpr const char* kUsage =
    "usage: bench_ingest [--seconds S] [--slots N] [--paths floor,stdin,shm] [--modes Hp60,4k60]\n"
    "                    [--bridge PATH] [--old-bridge PATH] [--no-oversized] [--frame-latency [--phases N]]\n"
    "  --seconds S       flood runs last S seconds, paced and latency runs 2 S (default 3)\n"
    "  --slots N         picture slots of the shared-memory path (default 8)\n"
    "  --paths, --modes  only these\n"
    "  --bridge PATH     the cardbridge to measure (default: the one built beside this)\n"
    "  --old-bridge PATH also run the standard-input rows with this cardbridge, as \"stdin (old)\",\n"
    "                    with the simulated driver of its own build (the cardsim folder beside its folder)\n"
    "  --no-oversized    leave out the oversized packets\n"
    "  --frame-latency   only the latency of a picture a frame, default and --sync, at 60 and 50 pictures\n"
    "                    a second, through the bridge paths of --paths (runs of 2 S each)\n"
    "  --phases N        points of the card's frame period the writes start at (default 8)\n";

struct Options {
  double seconds = 3;
  bool oversized = true;
  bool frameLatency = false;
  int phases = 8;
  std::string oldBridge;
  std::vector<Path> paths = {Path::Floor, Path::Stdin, Path::Shm};
  std::vector<const ModeSize*> modes = {&kHd, &kUhd};
  Programs programs;
};

bool listed(const std::string& list, const char* name) {
  return ("," + list + ",").find(std::string(",") + name + ",") != std::string::npos;
}

bool parse(int argc, char** argv, Options* o) {
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    if (arg == "--no-oversized") {
      o->oversized = false;
      continue;
    }
    if (arg == "--frame-latency") {
      o->frameLatency = true;
      continue;
    }
    if (i + 1 >= argc) return false;
    const std::string value = argv[++i];
    if (arg == "--seconds") {
      o->seconds = std::atof(value.c_str());
    } else if (arg == "--phases") {
      o->phases = std::atoi(value.c_str());
    } else if (arg == "--slots") {
      o->programs.slots = static_cast<uint32_t>(std::atoi(value.c_str()));
    } else if (arg == "--bridge") {
      o->programs.bridge = value;
    } else if (arg == "--old-bridge") {
      o->oldBridge = value;
    } else if (arg == "--paths") {
      o->paths.clear();
      for (Path p : {Path::Floor, Path::Stdin, Path::Shm}) {
        if (listed(value, pathName(p))) o->paths.push_back(p);
      }
    } else if (arg == "--modes") {
      o->modes.clear();
      for (const ModeSize* m : {&kHd, &kUhd}) {
        if (listed(value, m->code)) o->modes.push_back(m);
      }
    } else {
      return false;
    }
  }
  return o->seconds > 0 && o->phases > 0 && wire::usableSlotCount(o->programs.slots);
}

bool wanted(const Options& o, Path path) {
  for (Path p : o.paths) {
    if (p == path) return true;
  }
  return false;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc == 3 && std::strcmp(argv[1], "--floor-reader") == 0) {
    return runFloorReader(std::strtoull(argv[2], nullptr, 10));
  }
  Options o;
  o.programs.bridge = CARDBRIDGE_BIN;
  o.programs.cardsimDir = CARDSIM_DIR;
  if (!parse(argc, argv, &o)) {
    std::fputs(kUsage, stderr);
    return 2;
  }
  ::signal(SIGPIPE, SIG_IGN);
  char self[4096];
  const ssize_t n = ::readlink("/proc/self/exe", self, sizeof self - 1);
  if (n <= 0) return 1;
  self[n] = '\0';
  o.programs.self = self;

  if (o.frameLatency) {
    std::printf("bench_ingest: bridge %s, %u picture slots; latency of a picture a frame, %d phases, %g s a run, "
                "stereo sound with every picture\n",
                o.programs.bridge.c_str(), o.programs.slots, o.phases, 2 * o.seconds);
    std::fflush(stdout);
    printFrameLatency(runFrameLatency(o.programs, o.paths, o.phases, 2 * o.seconds));
    return 0;
  }

  std::printf("bench_ingest: bridge %s, %u picture slots; flood %g s, paced %g s, stereo sound with every picture\n\n",
              o.programs.bridge.c_str(), o.programs.slots, o.seconds, 2 * o.seconds);
  std::fflush(stdout);

  struct Runner {
    std::string label;
    Path path;
    Programs programs;
  };
  std::vector<Runner> runners;
  for (Path p : o.paths) runners.push_back({pathName(p), p, o.programs});
  if (!o.oldBridge.empty()) {
    Programs old = o.programs;
    old.bridge = o.oldBridge;
    old.cardsimDir = o.oldBridge.substr(0, o.oldBridge.rfind('/')) + "/../cardsim";
    runners.push_back({"stdin (old)", Path::Stdin, old});
  }

  std::vector<Row> rows;
  for (const ModeSize* mode : o.modes) {
    for (Load load : {Load::Flood, Load::Paced}) {
      for (const Runner& r : runners) {
        const double seconds = load == Load::Flood ? o.seconds : 2 * o.seconds;
        rows.push_back({r.label, r.path, mode, load, runIngest(r.programs, *mode, r.path, load, seconds), {}});
        std::fprintf(stderr, "  done: %s %s %s\n", r.label.c_str(), mode->label, loadName(load));
      }
    }
    for (Row& row : rows) {
      if (row.mode != mode || row.load != Load::Paced || row.path == Path::Floor) continue;
      for (const Runner& r : runners) {
        if (r.label == row.label) row.latency = runLatency(r.programs, *mode, row.path, 2 * o.seconds);
      }
      std::fprintf(stderr, "  done: latency %s %s\n", row.label.c_str(), mode->label);
    }
  }
  printTable(rows);

  if (o.oversized && wanted(o, Path::Stdin)) {
    std::printf("\noversized packets (1 GiB picture, 256 MiB of sound, 512 MiB of an unknown type, two frames' "
                "worth) between pictures, standard input:\n");
    for (const ModeSize* mode : o.modes) {
      const double bound =
          cardbridge::inputBound(mode->frameBytes(), kOversizedChannels, false).total() / 1048576.0 +
          kProcessMarginMiB;
      std::printf("- %s: peak resident memory %.1f MiB (bound %.1f MiB)\n", mode->label,
                  oversizedPeakKiB(o.programs, *mode) / 1024.0, bound);
    }
  }
  printSummary(rows);
  return 0;
}
