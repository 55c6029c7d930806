/*
 * Sends a bridge on the pipe path packets with huge announced lengths, mixed with ordinary
 * pictures, and returns the peak memory it reached. A failed write stops both loops, but the
 * session is still ended and its peak returned.
 */
#include "oversized_run.h"

#include "packet_writer.h"
#include "page_buffer.h"
#include "reader_session.h"
#include "wire/packet_format.h"

namespace bench {

long oversizedPeakKiB(const Programs& programs, const ModeSize& mode) {
  ReaderSession session(programs, mode, Path::Stdin);
  if (!session.ok()) return -1;
  // One 16 MiB piece stands for all payloads: the 1 GiB packet is this piece written 64 times.
  const PageBuffer piece(16 << 20);
  const int fd = session.input();
  bool going = true;
  for (int round = 0; round < 3 && going; ++round) {
    going = writeLongPacket(fd, wire::kPlayVideo, 1ull << 30, piece.data(), piece.size()) &&
            writeLongPacket(fd, wire::kPlayAudio, 256ull << 20, piece.data(), piece.size()) &&
            writeLongPacket(fd, 9, 512ull << 20, piece.data(), piece.size()) &&
            writeLongPacket(fd, wire::kPlayVideo, mode.frameBytes() * 2, piece.data(), piece.size());
    for (int k = 0; k < 30 && going; ++k) {
      uint8_t* picture = session.feed().next();
      going = picture && session.feed().send(0);
    }
  }
  return session.end(0).maxRssKiB;
}

}  // namespace bench
