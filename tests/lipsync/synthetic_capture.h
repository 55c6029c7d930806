// A capture stream as cardbridge --capture would write it for the marker stream that
// `lipsync make` plays, with the faults a path through the cards may add: the sound
// shifted against the pictures, pictures passed on only every few frames, pictures of
// another size, greys a little off, a quiet tone under the sound, clicks or flashes
// missing. Input frame k shows played picture k and brings the played sound of frame k's
// span, shifted by `soundDelay`; so the offset a measurement must find is soundDelay.
#pragma once

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "host/frame_rate.h"
#include "lipsync/marker.h"
#include "lipsync/marker_stream.h"
#include "wire/packet_format.h"

namespace lipsync::testing {

struct CaptureScene {
  host::FrameRate rate{50, 1};
  uint64_t every = 50;         // pictures between flashes, as played
  uint64_t frames = 300;       // input frames captured
  int64_t soundDelay = 0;      // sample frames the sound comes after the pictures
  uint64_t cadence = 1;        // a picture is passed on every `cadence` frames ...
  uint64_t phase = 0;          // ... from frame `phase` on
  uint32_t width = 64, height = 36;  // the captured pictures' size
  int levelError = 0;          // added to every grey
  int16_t tone = 0;            // amplitude of a square tone under the sound
  std::set<uint64_t> silentFlashes;  // flashes (counted from 0) whose click is missing
  std::set<uint64_t> darkFlashes;    // flashes (counted from 0) whose pictures stay dark
};

inline std::string outPacket(uint32_t type, const std::string& payload, uint32_t wordA = 0,
                             uint32_t wordB = 0) {
  const auto header = wire::encodeOutHeader(
      wire::OutHeader{wire::kPacketMagic, type, static_cast<uint32_t>(payload.size()), wordA, wordB, 0});
  return std::string(reinterpret_cast<const char*>(header.data()), header.size()) + payload;
}

inline std::string captureStream(const CaptureScene& s) {
  // What was played: each picture's flash step and the whole sound, stereo.
  MarkerStream played(8, 8, s.rate, 2, s.every);
  std::vector<int> steps;  // -1: dark
  std::vector<uint64_t> starts;
  std::vector<int16_t> sound;
  for (uint64_t k = 0; k < s.frames; ++k) {
    const MarkerStream::Picture p = played.next();
    const uint64_t flash = k / s.every - 1;  // the flash this picture belongs to, if any
    starts.push_back(sound.size() / 2);
    sound.insert(sound.end(), p.sound.begin(), p.sound.end());
    if (p.step == 0 && s.silentFlashes.count(flash)) {
      std::fill(sound.end() - static_cast<std::ptrdiff_t>(p.sound.size()), sound.end(), int16_t{0});
    }
    steps.push_back(p.step && !s.darkFlashes.count(flash) ? *p.step : -1);
  }
  starts.push_back(sound.size() / 2);

  std::string out = outPacket(wire::kStatus, R"({"state":"running"})") +
                    outPacket(wire::kStatus, R"({"state":"signal","mode":"Test","width":64,"height":36})");
  for (uint64_t k = 0; k < s.frames; ++k) {
    std::string pcm;
    for (uint64_t i = starts[k]; i < starts[k + 1]; ++i) {
      const int64_t from = static_cast<int64_t>(i) - s.soundDelay;
      for (int c = 0; c < 2; ++c) {
        int v = from >= 0 && from < static_cast<int64_t>(sound.size() / 2) ? sound[from * 2 + c] : 0;
        v += (i / 24) % 2 ? s.tone : -s.tone;
        pcm.push_back(static_cast<char>(v & 0xFF));
        pcm.push_back(static_cast<char>((v >> 8) & 0xFF));
      }
    }
    out += outPacket(wire::kCaptureAudio, pcm);
    if (k < s.phase || (k - s.phase) % s.cadence != 0) continue;
    const int grey = (steps[k] < 0 ? kDarkLevel : flashLevel(steps[k])) + s.levelError;
    std::string rgba(size_t{s.width} * s.height * 4, static_cast<char>(std::clamp(grey, 0, 255)));
    for (size_t i = 3; i < rgba.size(); i += 4) rgba[i] = static_cast<char>(255);
    out += outPacket(wire::kCaptureVideo, rgba, s.width, s.height);
  }
  return out;
}

}  // namespace lipsync::testing
