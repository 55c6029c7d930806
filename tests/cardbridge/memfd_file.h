// A shared-memory file for --picture-fd, written through an ordinary descriptor: either as
// a host makes it (host::createPictureFile), or a memfd of any size with the seals the test
// asks for, to make the files a host should not. Inherited by children (no close-on-exec),
// closed when the object goes.
#pragma once

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cstdint>
#include <string>

#include "host/picture_file_create.h"

namespace memfd_file {

// A file of `slots` pictures of `frameBytes` bytes, made as a host makes it.
struct HostMade {
  uint64_t frameBytes;
  uint32_t slots;
};

struct MemFile {
  explicit MemFile(HostMade made) {
    std::string error;
    fd = host::createPictureFile(made.frameBytes, made.slots, host::OnExec::kInherit, &error);
    EXPECT_GE(fd, 0) << error;
  }
  // `sealable` false makes a file that can carry no seals at all.
  MemFile(uint64_t size, int seals, bool sealable = true)
      : fd(memfd_create("pictures", sealable ? MFD_ALLOW_SEALING : 0)) {
    EXPECT_GE(fd, 0);
    EXPECT_EQ(ftruncate(fd, static_cast<off_t>(size)), 0);
    if (seals != 0) {
      EXPECT_EQ(fcntl(fd, F_ADD_SEALS, seals), 0);
    }
  }
  ~MemFile() { close(fd); }
  MemFile(const MemFile&) = delete;
  MemFile& operator=(const MemFile&) = delete;

  void write(uint64_t offset, const std::string& bytes) const {
    ASSERT_EQ(pwrite(fd, bytes.data(), bytes.size(), static_cast<off_t>(offset)),
              static_cast<ssize_t>(bytes.size()));
  }

  int fd;
};

}  // namespace memfd_file
