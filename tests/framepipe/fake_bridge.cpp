// A stand-in for `cardbridge --run --picture-fd FD` that `framepipe pack --slots` starts in
// the process tests. It reads the packets on standard input, checks the picture file and
// reads each named slot, hands slots back with free lines as the bridge does, and records
// what it saw, one line at a time, so a test can compare it with what was sent.
//
//   fake_bridge --size WxH --record FILE [--hold H] [--never-free] [--stop-after K]
//               [--exit CODE] [--die SIGNAL] [--note TEXT] [--long-line N]
//               [--line-after K TEXT]... --picture-fd FD
//
// --hold H keeps the latest H pictures before freeing the oldest (the bridge keeps the
// latest one and those the card still shows). --stop-after K exits after K pictures,
// without freeing or reading further, or is ended there by SIGNAL with --die. --exit CODE
// is the exit status. --note and
// --long-line write one extra status line each after "running" (the long one N bytes).
// --line-after K TEXT writes TEXT as a status line once K pictures have come (0: after
// "running" and the other extra lines), as the bridge writes its clock lines.
//
// Record lines: "args A B C ...", "file seals=S slots=N", "picture SLOT HASH",
// "sound BYTES HASH", "video BYTES" (a picture sent in the stream: should not happen),
// "busy SLOT" (a slot named while this side still held it), "bad slot SLOT".
#include <fcntl.h>
#include <signal.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "wire/packet_format.h"
#include "wire/picture_file_format.h"
#include "wire/slot_format.h"

namespace {

uint64_t fnv(const uint8_t* data, size_t n) {
  uint64_t h = 1469598103934665603ull;
  for (size_t i = 0; i < n; ++i) h = (h ^ data[i]) * 1099511628211ull;
  return h;
}

bool readAll(void* buffer, size_t n) {
  auto* at = static_cast<uint8_t*>(buffer);
  while (n > 0) {
    const ssize_t got = ::read(STDIN_FILENO, at, n);
    if (got <= 0) return false;
    at += got;
    n -= static_cast<size_t>(got);
  }
  return true;
}

void line(const std::string& text) {
  const std::string whole = text + "\n";
  if (::write(STDOUT_FILENO, whole.data(), whole.size()) < 0) std::exit(9);
}

}  // namespace

int main(int argc, char** argv) {
  uint64_t width = 0, height = 0;
  const char* recordPath = nullptr;
  size_t hold = 1, stopAfter = 0, longLine = 0;
  bool neverFree = false;
  int exitCode = 0, die = 0, fd = -1;
  std::string note;
  std::vector<std::pair<size_t, std::string>> later;  // --line-after
  for (int i = 1; i < argc; ++i) {
    const std::string arg = argv[i];
    const char* value = i + 1 < argc ? argv[i + 1] : "";
    if (arg == "--size") {
      std::sscanf(value, "%lux%lu", &width, &height);
      ++i;
    } else if (arg == "--record") {
      recordPath = argv[++i];
    } else if (arg == "--hold") {
      hold = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--never-free") {
      neverFree = true;
    } else if (arg == "--stop-after") {
      stopAfter = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--exit") {
      exitCode = std::atoi(argv[++i]);
    } else if (arg == "--die") {
      die = std::atoi(argv[++i]);
    } else if (arg == "--note") {
      note = argv[++i];
    } else if (arg == "--long-line") {
      longLine = std::strtoul(argv[++i], nullptr, 10);
    } else if (arg == "--line-after" && i + 2 < argc) {
      later.emplace_back(std::strtoul(argv[i + 1], nullptr, 10), argv[i + 2]);
      i += 2;
    } else if (arg == "--picture-fd") {
      fd = std::atoi(argv[++i]);
    }
  }
  FILE* record = recordPath ? std::fopen(recordPath, "w") : nullptr;
  if (!record || width == 0 || fd < 0) return 90;
  std::setvbuf(record, nullptr, _IOLBF, 0);
  std::fprintf(record, "args");
  for (int i = 1; i < argc; ++i) std::fprintf(record, " %s", argv[i]);
  std::fprintf(record, "\n");

  const uint64_t frameBytes = width * height * 4;
  struct stat info {};
  const int seals = ::fcntl(fd, F_GET_SEALS);
  if (::fstat(fd, &info) != 0 || seals < 0) return 91;
  const uint64_t slots = wire::slotsIn(static_cast<uint64_t>(info.st_size), frameBytes);
  std::fprintf(record, "file seals=%d slots=%lu\n", seals, static_cast<unsigned long>(slots));
  void* mapped = ::mmap(nullptr, static_cast<size_t>(info.st_size), PROT_READ, MAP_SHARED, fd, 0);
  if (mapped == MAP_FAILED) return 92;
  const auto* file = static_cast<const uint8_t*>(mapped);

  line("{\"state\":\"running\"}");
  if (!note.empty()) line("{\"state\":\"note\",\"text\":\"" + note + "\"}");
  if (longLine > 0) line("{\"state\":\"note\",\"text\":\"" + std::string(longLine, 'x') + "\"}");
  const auto linesAfter = [&](size_t count) {
    for (const auto& [after, text] : later) {
      if (after == count) line(text);
    }
  };
  linesAfter(0);

  std::deque<uint32_t> held;
  std::vector<bool> isHeld(slots, false);
  size_t pictures = 0;
  size_t shown = 0;  // pictures taken, for --line-after
  uint8_t header[wire::kInHeaderBytes];
  while (readAll(header, sizeof header)) {
    const wire::InHeader in = wire::decodeInHeader(header);
    const uint32_t length = in.length;
    std::vector<uint8_t> payload(length);
    if (!readAll(payload.data(), length)) break;
    const auto named = in.type == wire::kPlaySlot ? wire::decodePlaySlot(payload) : std::nullopt;
    if (in.type == wire::kPlayVideo) {
      std::fprintf(record, "video %u\n", length);
    } else if (in.type == wire::kPlayAudio) {
      std::fprintf(record, "sound %u %016lx\n", length,
                   static_cast<unsigned long>(fnv(payload.data(), length)));
    } else if (named) {
      const uint32_t slot = *named;
      if (slot >= slots) {
        std::fprintf(record, "bad slot %u\n", slot);
        continue;
      }
      if (isHeld[slot]) std::fprintf(record, "busy %u\n", slot);
      std::fprintf(record, "picture %u %016lx\n", slot,
                   static_cast<unsigned long>(fnv(file + wire::slotOffset(slot, frameBytes), frameBytes)));
      held.push_back(slot);
      isHeld[slot] = true;
      if (stopAfter > 0 && ++pictures == stopAfter) {
        if (die != 0) ::raise(die);
        return exitCode;
      }
      while (!neverFree && held.size() > hold) {
        isHeld[held.front()] = false;
        line(wire::freeLine(held.front()));
        held.pop_front();
      }
      ++shown;
      linesAfter(shown);
    }
  }
  line("{\"state\":\"stopped\"}");
  return exitCode;
}
