#include "cardbridge/playout/picture_pool.h"

#include <cstddef>
#include <utility>

namespace cardbridge {

PicturePool::PicturePool(base::Mutex& playoutLock, size_t waiting)
    : lock_(playoutLock), keep_(kKeptPictures + waiting) {
  // Room for every picture kept and the one replaced next, so keeping them allocates
  // nothing while the card lets go of its frames at its pace.
  kept_.reserve(keep_ + 2);
}

PicturePool::~PicturePool() {
  {
    base::MutexLock lock(lock_);
    latest_.reset();  // still the shared state's picture
    for (std::shared_ptr<HeapPicture>& picture : kept_) {
      if (picture.use_count() != 1) picture.reset();  // a frame still shows it
    }
  }
  // Free pictures: nobody else holds them, so their memory goes back outside the lock.
  kept_.clear();
  spare_.reset();
}

bool PicturePool::isKept(const Picture& picture) const {
  for (const std::shared_ptr<HeapPicture>& kept : kept_) {
    if (kept == picture) return true;
  }
  return false;
}

PayloadBytes& PicturePool::readInto() {
  if (!spare_) {
    {
      base::MutexLock lock(lock_);
      for (std::shared_ptr<HeapPicture>& kept : kept_) {
        // Every other holder lets go under this lock: a count of one means finished with.
        if (kept.use_count() == 1) {
          spare_ = std::move(kept);
          std::swap(kept, kept_.back());
          kept_.pop_back();
          break;
        }
      }
    }
    if (!spare_) spare_ = std::make_shared<HeapPicture>();
  }
  return spare_->bytes;
}

Picture PicturePool::handOut() {
  if (latest_) kept_.push_back(std::move(latest_));  // replaced by the store that follows
  latest_ = std::move(spare_);
  return latest_;
}

void PicturePool::takeBack(Picture replaced) {
  size_t keep = 0;
  {
    base::MutexLock lock(lock_);
    // A picture of the file took the place of ours.
    if (latest_ && replaced == latest_) kept_.push_back(std::move(latest_));
    // Ours: the pool keeps its own hold, so this is never the last one.
    if (replaced && isKept(replaced)) replaced.reset();
    // Free ones beyond keep_ go to the end, to be let go below.
    keep = kept_.size();
    for (size_t i = 0; i < keep && keep > keep_;) {
      if (kept_[i].use_count() == 1) {
        std::swap(kept_[i], kept_[--keep]);
      } else {
        ++i;
      }
    }
  }
  // Outside the lock: free pictures nobody else holds, and a slot, whose last hold may
  // write a status line.
  kept_.erase(kept_.begin() + static_cast<std::ptrdiff_t>(keep), kept_.end());
  replaced.reset();
}

}  // namespace cardbridge
