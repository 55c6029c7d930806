// What one run of bench_ingest is made of: the playout mode, the way pictures reach the
// bridge, how fast they are sent, and where the programs live.
//
// Promises: plain values only; every run of the benchmark describes itself with these.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace bench {

inline constexpr uint32_t kSoundRate = 48000;  // sample frames a second

struct ModeSize {
  const char* code;   // the bridge's --mode
  const char* label;  // as printed
  int width, height;
  double fps = 60;    // pictures a second (the simulated card's frame periods are exact)

  size_t frameBytes() const { return static_cast<size_t>(width) * height * 4; }
  double periodNs() const { return 1e9 / fps; }
  // One frame's share of the sound (whole sample frames at the modes used here).
  uint32_t soundFramesPerPicture() const { return static_cast<uint32_t>(kSoundRate / fps); }
};

inline constexpr ModeSize kHd = {"Hp60", "1920x1080", 1920, 1080};
inline constexpr ModeSize kUhd = {"4k60", "3840x2160", 3840, 2160};
// Only in the latency runs of a picture a frame, beside kHd.
inline constexpr ModeSize kHd50 = {"Hp50", "1920x1080", 1920, 1080, 50};
inline constexpr double kFps = 60.0;                      // kHd and kUhd
inline constexpr uint32_t kSoundChannels = 2;
inline constexpr uint32_t kSoundFramesPerPicture = 800;   // 48 kHz at 60 pictures a second

// Floor: a plain reader of the same packets, the cost of the pipe alone.
// Stdin: PlayVideo packets into cardbridge. Shm: slots of a shared picture file, named by
// PlaySlot packets.
enum class Path { Floor, Stdin, Shm };
// Flood: as fast as the reader takes them (for Shm, as fast as slots come free).
// Paced: 60 pictures a second, as a host sends them.
enum class Load { Flood, Paced };

const char* pathName(Path path);
const char* loadName(Load load);

struct Programs {
  std::string bridge;      // cardbridge to run
  std::string cardsimDir;  // folder of the simulated driver library
  std::string self;        // this benchmark, for the floor reader
  uint32_t slots = 8;      // picture slots of the shared-memory path
};

}  // namespace bench
