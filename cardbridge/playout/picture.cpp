/*
 * Supplies an all-zero picture and the routine by which a holder drops its reference, with the
 * picture's own readIntoAgain deciding whether the playout lock is taken.
 */
#include "cardbridge/playout/picture.h"

#include <sys/mman.h>

namespace cardbridge {

namespace {

class MappedZeros final : public PictureBytes {
 public:
  MappedZeros(void* base, size_t size) : base_(base), size_(size) {}
  ~MappedZeros() override { munmap(base_, size_); }
  MappedZeros(const MappedZeros&) = delete;
  MappedZeros& operator=(const MappedZeros&) = delete;

  const uint8_t* data() const override { return static_cast<const uint8_t*>(base_); }
  size_t size() const override { return size_; }

 private:
  void* base_;
  size_t size_;
};

}  // namespace

void letGo(Picture& picture, base::Mutex& playoutLock) {
  // The kind is asked while this hold still keeps the picture alive; an empty one never takes the
  // lock.
  if (picture && picture->readIntoAgain()) {
    base::MutexLock lock(playoutLock);
    picture.reset();
    return;
  }
  picture.reset();
}

Picture blackPicture(size_t size) {
  // mmap refuses a length of zero.
  if (size == 0) return nullptr;
  void* base = mmap(nullptr, size, PROT_READ, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
  if (base == MAP_FAILED) return nullptr;
  return std::make_shared<MappedZeros>(base, size);
}

}  // namespace cardbridge
