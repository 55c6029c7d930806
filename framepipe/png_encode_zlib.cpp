// PNG through zlib alone: the chunks are simple enough to write by hand, and zlib does
// the compression and the checksums (PNG's CRC-32 is zlib's crc32).
#include <zlib.h>

#include <array>
#include <vector>

#include "framepipe/png_encode.h"

namespace framepipe {

namespace {

// IDAT chunks of at most this many bytes; zlib fills one and it goes out.
constexpr size_t kChunkBytes = size_t{64} << 10;

void putBigEndian(uint8_t* at, uint32_t value) {
  at[0] = static_cast<uint8_t>(value >> 24);
  at[1] = static_cast<uint8_t>(value >> 16);
  at[2] = static_cast<uint8_t>(value >> 8);
  at[3] = static_cast<uint8_t>(value);
}

// One chunk: length, type, data, CRC of type and data.
bool writeChunk(std::FILE* file, const char (&type)[5], const uint8_t* data, size_t n) {
  uint8_t head[8];
  putBigEndian(head, static_cast<uint32_t>(n));
  for (int i = 0; i < 4; ++i) head[4 + i] = static_cast<uint8_t>(type[i]);
  uLong crc = crc32(0L, head + 4, 4);
  if (n > 0) crc = crc32(crc, data, static_cast<uInt>(n));
  uint8_t tail[4];
  putBigEndian(tail, static_cast<uint32_t>(crc));
  return std::fwrite(head, 1, sizeof head, file) == sizeof head &&
         (n == 0 || std::fwrite(data, 1, n, file) == n) &&
         std::fwrite(tail, 1, sizeof tail, file) == sizeof tail;
}

// Feeds `n` bytes to the stream (nothing more with `flush` Z_FINISH) and writes out every
// full chunk; with Z_FINISH also the last, partial one.
bool deflateInto(std::FILE* file, z_stream& stream, std::vector<uint8_t>& chunk,
                 const uint8_t* data, size_t n, int flush, std::string* failure) {
  stream.next_in = const_cast<Bytef*>(data);
  stream.avail_in = static_cast<uInt>(n);
  for (;;) {
    const int result = deflate(&stream, flush);
    if (result == Z_STREAM_ERROR) {
      *failure = "compression failed";
      return false;
    }
    const size_t filled = chunk.size() - stream.avail_out;
    const bool finished = result == Z_STREAM_END;
    if (stream.avail_out == 0 || (finished && filled > 0)) {
      if (!writeChunk(file, "IDAT", chunk.data(), filled)) {
        *failure = "write failed";
        return false;
      }
      stream.next_out = chunk.data();
      stream.avail_out = static_cast<uInt>(chunk.size());
      if (!finished) continue;
    }
    if (finished || (flush == Z_NO_FLUSH && stream.avail_in == 0)) return true;
  }
}

}  // namespace

bool encodePng(std::FILE* file, const uint8_t* rgba, uint32_t width, uint32_t height,
               std::string* failure) {
  static constexpr uint8_t kSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1a, '\n'};
  // Width, height, 8 bits, colour type 6 (RGBA), deflate, adaptive filters, no interlace.
  std::array<uint8_t, 13> header{};
  putBigEndian(header.data(), width);
  putBigEndian(header.data() + 4, height);
  header[8] = 8;
  header[9] = 6;
  if (std::fwrite(kSignature, 1, sizeof kSignature, file) != sizeof kSignature ||
      !writeChunk(file, "IHDR", header.data(), header.size())) {
    *failure = "write failed";
    return false;
  }

  z_stream stream{};
  if (deflateInit(&stream, 1) != Z_OK) {
    *failure = "out of memory";
    return false;
  }
  std::vector<uint8_t> chunk(kChunkBytes);
  stream.next_out = chunk.data();
  stream.avail_out = static_cast<uInt>(chunk.size());
  const size_t stride = size_t{width} * 4;
  // Each row starts with its filter type. Always 0 ("none"): the bytes differ from
  // libpng's choice, the picture read back does not.
  static constexpr uint8_t kNoFilter = 0;
  bool good = true;
  for (uint32_t y = 0; good && y < height; ++y) {
    good = deflateInto(file, stream, chunk, &kNoFilter, 1, Z_NO_FLUSH, failure) &&
           deflateInto(file, stream, chunk, rgba + stride * y, stride, Z_NO_FLUSH, failure);
  }
  good = good && deflateInto(file, stream, chunk, nullptr, 0, Z_FINISH, failure);
  deflateEnd(&stream);
  if (!good) return false;
  if (!writeChunk(file, "IEND", nullptr, 0)) {
    *failure = "write failed";
    return false;
  }
  return true;
}

}  // namespace framepipe
