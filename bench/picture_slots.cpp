/*
 * Makes a shared picture file, then maps and fills it as a separate step. The descriptor exists
 * from construction, but slot() has a base address only once map() has run. The destructor undoes
 * both.
 */
#include "picture_slots.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "wire/picture_file_create.h"

namespace bench {

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

}  // namespace

PictureSlots::PictureSlots(size_t frameBytes, uint32_t count) : frameBytes_(frameBytes), count_(count) {
  std::string error;
  fd_ = wire::createPictureFile(frameBytes, count, wire::OnExec::kClose, &error);
  if (fd_ < 0) {
    std::fprintf(stderr, "bench_ingest: cannot make the picture file: %s\n", error.c_str());
    std::exit(1);
  }
}

PictureSlots::~PictureSlots() {
  // Still null if map() was never called.
  if (base_) ::munmap(base_, wire::pictureFileBytes(frameBytes_, count_));
  ::close(fd_);
}

void PictureSlots::map() {
  const size_t bytes = wire::pictureFileBytes(frameBytes_, count_);
  void* p = ::mmap(nullptr, bytes, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) fail("bench_ingest: mmap of the picture file");
  base_ = static_cast<uint8_t*>(p);
  // The product wraps at 256, so byte 20 gets 260 - 256 = 4.
  for (size_t i = 0; i < bytes; ++i) base_[i] = static_cast<uint8_t>(i * 13);
}

}  // namespace bench
