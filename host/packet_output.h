// The way out for the bridge's input packets: the one writer of their headers (the input
// header of wire/packet_format.h before each payload), plain writes, and pictures whose
// pages are lent to the output pipe instead of copied into it.
//
// Promises: a packet's header and payload go out together, the header announcing exactly
// the payload's bytes; bytes go out in the order the calls come, each call delivers all its bytes or
// fails (errno set, the system's text in `error`), and a descriptor that would block is
// waited on, never taken as an error. `writeLent` hands the pages of its bytes to the pipe
// (pipe_pages.h: vmsplice(2) on Linux) when the output is a pipe, lending is allowed and
// the system can lend; when the output is not a pipe, the system has no way to lend
// (macOS), or it refuses (EINVAL, ENOSYS, EBADF), it writes the bytes instead, and so does
// every later call.
//
// Lent bytes are read by the reader straight out of the caller's memory, so the caller
// must leave them unchanged until the pipe no longer holds them: the byte that went out
// as number p of the stream (`written()` just after it) has left the pipe once
// `written() - held() >= p`. Nothing is lent with SPLICE_F_GIFT: the pages stay the
// caller's. A reader that passes the pages on with splice(2) instead of reading them
// takes them out of this pipe without being done with them; `--copy` is for that reader.
#pragma once

#include <sys/types.h>
#include <sys/uio.h>

#include <cstddef>
#include <cstdint>
#include <string>

#include "host/pipe_pages.h"

namespace host {

class PacketOutput {
 public:
  // The call that lends pages; the system's (pipe_pages.h) unless a test stands in for it.
  using Lender = PageLender;

  // `mayLend` false: plain writes only.
  PacketOutput(int fd, bool mayLend, Lender lender = nullptr);

  // The most pieces a packet's payload may come in.
  static constexpr int kMostPayloadPieces = 3;

  // One packet of `type` whose payload is the `count` pieces (their lengths add up to at
  // most UINT32_MAX), header and payload copied into the output in one go.
  bool writePacket(uint32_t type, const iovec* payload, int count, std::string* error);
  bool writePacket(uint32_t type, const void* payload, size_t n, std::string* error);
  // One packet whose payload's pages are lent when they can be (writeLent).
  bool writeLentPacket(uint32_t type, const void* payload, size_t n, std::string* error);
  // The header alone of a packet of `type` announcing `length` payload bytes, which the
  // caller writes next (for payloads no buffer should hold).
  bool writeHeader(uint32_t type, uint32_t length, std::string* error);

  // Copies all bytes of `count` pieces into the output; the pieces are advanced.
  bool write(iovec* pieces, int count, std::string* error);
  bool write(const void* data, size_t n, std::string* error);
  // Lends the pages of `data` when it can, otherwise writes it.
  bool writeLent(const void* data, size_t n, std::string* error);

  bool lends() const { return lending_; }
  uint64_t written() const { return written_; }
  uint64_t lentBytes() const { return lent_; }
  // Bytes written that the reader has not taken out of the pipe yet (FIONREAD, which never
  // exceeds the pipe's capacity). Only meaningful while the output is a pipe; `written()`
  // when the system cannot tell, so nothing counts as taken.
  uint64_t held() const;
  // The most the pipe can be made to hold by this process or its reader without special
  // rights: its current capacity or the system's largest unprivileged size, whichever is
  // more. 0 when the output is not a pipe or the system cannot tell (pipe_pages.h).
  uint64_t largestCapacity() const { return largest_; }
  // The pipe's capacity now (pipe_pages.h); 0 when it cannot be told.
  uint64_t capacity() const;

 private:
  bool waitWritable(std::string* error);

  int fd_;
  bool lending_ = false;
  Lender lender_;
  uint64_t largest_ = 0;
  uint64_t written_ = 0;
  uint64_t lent_ = 0;
};

}  // namespace host
