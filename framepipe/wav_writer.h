// Writing captured sound as a WAV file: 2 channels, signed 16-bit, 48000 Hz.
//
// Promises: the file always starts with a 44-byte header; `finish` patches its two sizes
// to the sound actually written. On a destination that cannot seek (a pipe), the header
// carries the customary "unknown length" sizes (0xFFFFFFFF) instead and is not patched.
// A WAV file cannot describe more than `maxDataBytes` of sound (about 6.2 hours); sound
// beyond that is refused with an error, never wrapped into a wrong header.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace framepipe {

inline constexpr uint32_t kWavHeaderBytes = 44;
// The largest whole number of 4-byte sample frames whose RIFF size (data + 36) fits 32 bits.
inline constexpr uint64_t kWavMaxDataBytes = (0xFFFFFFFFull - 36) / 4 * 4;

class WavWriter {
 public:
  explicit WavWriter(uint64_t maxDataBytes = kWavMaxDataBytes) : maxData_(maxDataBytes) {}
  ~WavWriter();
  WavWriter(const WavWriter&) = delete;
  WavWriter& operator=(const WavWriter&) = delete;

  // Creates or empties `path` ("-": standard output) and writes the header.
  bool open(const std::string& path, std::string* error);
  // Appends sample bytes.
  bool append(const uint8_t* data, size_t n, std::string* error);
  // Patches the header and closes the file. Safe to call once the file is open.
  bool finish(std::string* error);

  uint64_t dataBytes() const { return data_; }

 private:
  int fd_ = -1;
  bool ownsFd_ = false;
  bool seekable_ = false;
  int64_t start_ = 0;  // where the header begins (standard output may be a file part-way)
  uint64_t data_ = 0;
  uint64_t maxData_;
};

// The 44 header bytes for `dataBytes` of sound.
void wavHeader(uint8_t (&out)[kWavHeaderBytes], uint32_t riffSize, uint32_t dataSize);

}  // namespace framepipe
