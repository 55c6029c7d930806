/*
 * Streams 16-bit stereo PCM into a WAV destination whose sizes are unknown until the end. Opening
 * writes a provisional header, each append adds samples and advances the byte count, and finishing
 * overwrites the header from that count. Call them in that order; destruction alone closes an
 * owned descriptor but leaves the provisional sizes in place.
 */
#include "framepipe/wav_writer.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

#include "host/fd_io.h"

namespace framepipe {

namespace {

constexpr uint32_t kChannels = 2;
constexpr uint32_t kRate = 48000;
constexpr uint32_t kBits = 16;

// Stores the low byte first whatever the host's byte order, as RIFF requires: 48000 (0xBB80)
// becomes 80 BB 00 00.
void put32(uint8_t* at, uint32_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
  at[2] = static_cast<uint8_t>(v >> 16);
  at[3] = static_cast<uint8_t>(v >> 24);
}

void put16(uint8_t* at, uint16_t v) {
  at[0] = static_cast<uint8_t>(v);
  at[1] = static_cast<uint8_t>(v >> 8);
}

bool pwriteAll(int fd, const uint8_t* data, size_t n, int64_t at, std::string* error) {
  while (n > 0) {
    const ssize_t step = ::pwrite(fd, data, n, at);
    // An interrupted call wrote nothing, so the same range is tried again; short writes advance
    // all three values below.
    if (step < 0 && errno == EINTR) continue;
    if (step < 0) {
      *error = host::errnoText(errno);
      return false;
    }
    data += step;
    at += step;
    n -= static_cast<size_t>(step);
  }
  return true;
}

}  // namespace

void wavHeader(uint8_t (&out)[kWavHeaderBytes], uint32_t riffSize, uint32_t dataSize) {
  std::memcpy(out, "RIFF", 4);
  put32(out + 4, riffSize);
  std::memcpy(out + 8, "WAVEfmt ", 8);
  put32(out + 16, 16);  // size of the format chunk
  put16(out + 20, 1);   // integer PCM
  put16(out + 22, kChannels);
  put32(out + 24, kRate);
  // Bytes per second: 48000 * 2 * 16 / 8 = 192000.
  put32(out + 28, kRate * kChannels * kBits / 8);
  put16(out + 32, kChannels * kBits / 8);
  put16(out + 34, kBits);
  std::memcpy(out + 36, "data", 4);
  put32(out + 40, dataSize);
}

WavWriter::~WavWriter() {
  if (ownsFd_ && fd_ >= 0) ::close(fd_);
}

bool WavWriter::open(const std::string& path, std::string* error) {
  if (path == "-") {
    fd_ = STDOUT_FILENO;
  } else {
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd_ < 0) {
      *error = "cannot create " + path + ": " + host::errnoText(errno);
      return false;
    }
    ownsFd_ = true;
  }
  // Doubles as the seekability test: a pipe fails here and gets the unknown-length header.
  const off_t at = ::lseek(fd_, 0, SEEK_CUR);
  seekable_ = at >= 0;
  start_ = seekable_ ? at : 0;
  uint8_t header[kWavHeaderBytes];
  if (seekable_) {
    // With no sound yet, the RIFF size is the 44 header bytes minus the 8 of the tag and size
    // field.
    wavHeader(header, 36, 0);
  } else {
    wavHeader(header, 0xFFFFFFFFu, 0xFFFFFFFFu);
  }
  std::string why;
  if (!host::writeAll(fd_, header, sizeof header, &why)) {
    *error = "cannot write " + path + ": " + why;
    return false;
  }
  return true;
}

bool WavWriter::append(const uint8_t* data, size_t n, std::string* error) {
  // Subtracting keeps the comparison from overflowing, since data_ never exceeds maxData_.
  if (n > maxData_ - data_) {
    *error = "the sound is longer than a WAV file can hold (" + std::to_string(maxData_) +
             " bytes); the WAV file keeps the first " + std::to_string(data_) + " bytes";
    return false;
  }
  std::string why;
  if (!host::writeAll(fd_, data, n, &why)) {
    *error = "cannot write the WAV file: " + why;
    return false;
  }
  // Counted only after a full write, so a failed append is left out of the final sizes.
  data_ += n;
  return true;
}

bool WavWriter::finish(std::string* error) {
  bool ok = true;
  if (seekable_ && fd_ >= 0) {
    uint8_t header[kWavHeaderBytes];
    wavHeader(header, static_cast<uint32_t>(data_ + 36), static_cast<uint32_t>(data_));
    std::string why;
    // Writes at the remembered start without moving the file position.
    ok = pwriteAll(fd_, header, sizeof header, start_, &why);
    if (!ok) *error = "cannot complete the WAV header: " + why;
  }
  // The close runs even after a failed patch, but testing ok last keeps the first error message.
  if (ownsFd_ && fd_ >= 0 && ::close(fd_) != 0 && ok) {
    *error = "cannot complete the WAV file: " + host::errnoText(errno);
    ok = false;
  }
  // Stops the destructor from closing again and makes a repeated finish do nothing.
  fd_ = -1;
  ownsFd_ = false;
  seekable_ = false;
  return ok;
}

}  // namespace framepipe
