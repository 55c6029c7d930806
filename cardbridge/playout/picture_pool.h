// PicturePool: the packet loop's pictures of its own (HeapPicture, picture.h): the spare
// one being read into, the one stored as the latest picture, and those it replaced, still
// shown by card frames or free to be read into again. Every picture a store replaces comes
// back here, of whatever kind; pictures of the picture file (slots) are not kept.
//
// Promises: a picture is handed out to be read into only while nobody else holds it, and
// that is told under the playout lock, where every other holder lets go of it (picture.h),
// so a picture found free there was finished with; a free one is always read into again
// before a new one is made, so once two pictures exist and the card lets go of its frames
// nothing more is allocated. Replaced pictures are kept up to kKeptPictures: free ones
// beyond that are let go, those still shown by a frame are kept until they are free. A
// replaced picture that is not one of the pool's (a slot, whose last hold may write a
// status line) is let go outside the lock; one of the pool's that another may still hold
// is let go under it, a free one outside it. The lock is held only for those checks and
// hand-backs, never across a read. The pool itself belongs to the main thread.
#pragma once

#include <cstddef>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "cardbridge/payload_bytes.h"
#include "cardbridge/playout/picture.h"

namespace cardbridge {

// Replaced pictures kept, free or still shown by a card frame: as many as the card can show
// besides the latest (four frames scheduled and one on the screen), and one more for a
// picture that arrives just before the card lets go of an old one. Pictures come free
// again at the card's pace, so keeping them all, free ones included, means a picture is
// almost never read into fresh memory (tens of megabytes of new pages at 2160p); only
// free ones beyond this are let go, when a driver holds more frames than that.
inline constexpr size_t kKeptPictures = 6;

class PicturePool {
 public:
  // `playoutLock` is the lock under which pictures are stored and card frames let go of
  // them (Shared::mu). `waiting`: pictures held besides those the card's frames show (the
  // --sync picture queue), kept on top of kKeptPictures.
  explicit PicturePool(base::Mutex& playoutLock, size_t waiting = 0);
  // Lets go of every picture as the promises say. The caller must not hold the lock.
  ~PicturePool();
  PicturePool(const PicturePool&) = delete;
  PicturePool& operator=(const PicturePool&) = delete;

  // Storage to read the next picture into: the bytes of the spare picture, which is a
  // kept one nobody else holds any more when there is one, else a new one. The same
  // storage until handOut, also when a read into it came to nothing.
  PayloadBytes& readInto() EXCLUDES(lock_);
  // The spare picture, read into, to be stored as the latest picture; the one stored
  // before it counts as replaced from now on. Only after readInto.
  Picture handOut() EXCLUDES(lock_);
  // The picture a store replaced (possibly none), given back right after the store.
  void takeBack(Picture replaced) EXCLUDES(lock_);

  // Replaced pictures kept.
  size_t kept() const { return kept_.size(); }

 private:
  bool isKept(const Picture& picture) const;

  base::Mutex& lock_;
  const size_t keep_;  // replaced pictures kept: kKeptPictures and the waiting ones
  std::shared_ptr<HeapPicture> spare_;              // being read into; nobody else holds it
  std::shared_ptr<HeapPicture> latest_;             // stored as the latest picture
  std::vector<std::shared_ptr<HeapPicture>> kept_;  // replaced: shown by frames, or free
};

}  // namespace cardbridge
