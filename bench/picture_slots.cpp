/*
 * Creates the sealed memory file that holds all picture slots and, on request, maps it for
 * writing. Creation and mapping are separate steps, so the descriptor can be passed to a child
 * before this process has touched the pages.
 */
#include "picture_slots.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>

namespace bench {

namespace {

[[noreturn]] void fail(const char* what) {
  std::perror(what);
  std::exit(1);
}

}  // namespace

PictureSlots::PictureSlots(size_t frameBytes, uint32_t count) : frameBytes_(frameBytes), count_(count) {
  fd_ = ::memfd_create("bench-pictures", MFD_CLOEXEC | MFD_ALLOW_SEALING);
  if (fd_ < 0) fail("bench_ingest: memfd_create");
  if (::ftruncate(fd_, static_cast<off_t>(frameBytes * count)) != 0) fail("bench_ingest: ftruncate");
  // Sealing has to follow ftruncate, since the grow seal would refuse the sizing.
  if (::fcntl(fd_, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_SEAL) != 0) fail("bench_ingest: F_ADD_SEALS");
}

PictureSlots::~PictureSlots() {
  if (base_) ::munmap(base_, frameBytes_ * count_);
  ::close(fd_);
}

// Must run before slot() is used, and only once, because a second call would lose track of the
// first mapping.
void PictureSlots::map() {
  void* p = ::mmap(nullptr, frameBytes_ * count_, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, 0);
  if (p == MAP_FAILED) fail("bench_ingest: mmap of the picture file");
  base_ = static_cast<uint8_t*>(p);
  for (size_t i = 0; i < frameBytes_ * count_; ++i) base_[i] = static_cast<uint8_t>(i * 13);
}

}  // namespace bench
