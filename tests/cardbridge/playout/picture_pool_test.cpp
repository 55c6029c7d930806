// The packet loop's picture pool: a picture is read into again only once nobody else holds
// it (also against a card thread that takes and lets go of frames meanwhile), a slot is
// never kept and goes outside the playout lock, the replaced pictures kept stay within
// kKeptPictures, and nothing is allocated once the pictures needed exist.
//
// Its own binary: it counts allocations by replacing the global operator new.
#include "cardbridge/playout/picture_pool.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <cstdlib>
#include <memory>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "tests/cardbridge/playout/noting_picture.h"

namespace {

thread_local long gAllocations = 0;  // operator new calls on this thread

void* counted(std::size_t n, std::size_t alignment) {
  ++gAllocations;
  const std::size_t size = ((n == 0 ? 1 : n) + alignment - 1) / alignment * alignment;
  if (void* p = std::aligned_alloc(alignment, size)) return p;
  throw std::bad_alloc();
}

}  // namespace

void* operator new(std::size_t n) { return counted(n, alignof(std::max_align_t)); }
void* operator new(std::size_t n, std::align_val_t a) {
  return counted(n, static_cast<std::size_t>(a));
}
void operator delete(void* p) noexcept { std::free(p); }
void operator delete(void* p, std::size_t) noexcept { std::free(p); }
void operator delete(void* p, std::align_val_t) noexcept { std::free(p); }
void operator delete(void* p, std::size_t, std::align_val_t) noexcept { std::free(p); }

namespace cardbridge {

namespace {

constexpr size_t kBytes = 4096;  // below the size that goes to pages of its own

// The pool with the part of the shared state it meets: the latest picture, stored and
// taken as the packet loop and the card's frames do, under the lock.
struct PoolRig {
  // Reads a picture of `fill` bytes and stores it, as the loop does.
  void nextPicture(uint8_t fill) {
    PayloadBytes& bytes = pool.readInto();
    bytes.assign(kBytes, fill);
    pool.takeBack(store(pool.handOut()));
  }
  Picture store(Picture picture) {
    base::MutexLock lock(mu);
    std::swap(latest, picture);
    return picture;
  }
  // A reference to the latest picture, as a card frame takes one.
  Picture frameOfLatest() {
    base::MutexLock lock(mu);
    return latest;
  }

  base::Mutex mu;
  Picture latest;
  PicturePool pool{mu};
};

std::vector<uint8_t> bytesOf(const Picture& picture) {
  return std::vector<uint8_t>(picture->data(), picture->data() + picture->size());
}

TEST(PicturePoolTest, PictureIsReadIntoAgainOnlyOnceFree) {
  PoolRig rig;
  rig.nextPicture('a');
  Picture frame = rig.frameOfLatest();
  const std::weak_ptr<const PictureBytes> first = frame;
  for (uint8_t fill = 'b'; fill < 'j'; ++fill) {
    rig.nextPicture(fill);
    EXPECT_NE(rig.latest, frame) << "read into while a frame shows it";
  }
  EXPECT_EQ(bytesOf(frame), std::vector<uint8_t>(kBytes, 'a'));

  letGo(frame, rig.mu);
  bool again = false;
  for (uint8_t fill = 'j'; fill < 'l'; ++fill) {
    rig.nextPicture(fill);
    again = again || rig.latest == first.lock();
  }
  EXPECT_TRUE(again) << "the free picture is read into again";
}

TEST(PicturePoolTest, SlotsAreNeverKeptAndGoOutsideTheLock) {
  PoolRig rig;
  rig.nextPicture('a');
  const std::weak_ptr<const PictureBytes> ours = rig.latest;
  int lockedAtEnd = -1;
  // Two slots in a row: the first replaces our picture, the second the first slot.
  for (int i = 0; i < 2; ++i) {
    rig.pool.takeBack(rig.store(std::make_shared<NotingPicture>(rig.mu, false, &lockedAtEnd)));
  }
  EXPECT_EQ(lockedAtEnd, 0) << "the replaced slot went outside the lock";
  EXPECT_EQ(rig.pool.kept(), 1u) << "only our picture";

  lockedAtEnd = -1;
  rig.nextPicture('b');
  EXPECT_EQ(rig.latest, ours.lock()) << "ours is free again once a slot replaced it";
  EXPECT_EQ(lockedAtEnd, 0);
  EXPECT_EQ(rig.pool.kept(), 0u);
}

TEST(PicturePoolTest, KeptPicturesStayBounded) {
  PoolRig rig;
  std::vector<Picture> frames;  // a driver that holds many frames
  for (int i = 0; i < 10; ++i) {
    rig.nextPicture(static_cast<uint8_t>(i));
    frames.push_back(rig.frameOfLatest());
  }
  EXPECT_EQ(rig.pool.kept(), 9u) << "pictures still shown are kept";

  {
    base::MutexLock lock(rig.mu);
    frames.clear();
  }
  for (int i = 0; i < 3; ++i) {
    rig.nextPicture('z');
    EXPECT_EQ(rig.pool.kept(), kKeptPictures);
  }
}

// Four frames in flight, as a card keeps them: once the pictures they need exist, reading
// and storing pictures allocates nothing.
TEST(PicturePoolTest, NothingAllocatedOncePicturesExist) {
  PoolRig rig;
  std::array<Picture, 4> inFlight;
  const auto showNext = [&](int i) {
    rig.nextPicture(static_cast<uint8_t>(i));
    Picture frame = rig.frameOfLatest();
    base::MutexLock lock(rig.mu);
    std::swap(inFlight[static_cast<size_t>(i) % inFlight.size()], frame);
    frame.reset();  // the card lets go of its oldest frame, under the lock
  };
  for (int i = 0; i < 8; ++i) showNext(i);
  const long before = gAllocations;
  for (int i = 8; i < 200; ++i) showNext(i);
  EXPECT_EQ(gAllocations - before, 0);

  base::MutexLock lock(rig.mu);
  for (Picture& frame : inFlight) frame.reset();
}

// The loop reads pictures while a card thread keeps frames of the latest one in flight and
// reads them through: a picture a frame holds never changes (and ThreadSanitizer sees no
// write to it while it is read).
TEST(PicturePoolThreadsTest, FramesNeverSeeTheirPictureChange) {
  PoolRig rig;
  rig.nextPicture(0);
  std::atomic<bool> done{false};
  std::atomic<int> changed{0};
  std::thread card([&] {
    std::array<Picture, 4> inFlight;
    std::array<uint8_t, 4> fills{};
    for (size_t i = 0; !done.load(); ++i) {
      const size_t at = i % inFlight.size();
      if (inFlight[at] && bytesOf(inFlight[at]) != std::vector<uint8_t>(kBytes, fills[at])) {
        changed.fetch_add(1);
      }
      Picture frame = rig.frameOfLatest();
      fills[at] = frame->data()[0];
      base::MutexLock lock(rig.mu);
      std::swap(inFlight[at], frame);
      frame.reset();
    }
    base::MutexLock lock(rig.mu);
    for (Picture& frame : inFlight) frame.reset();
  });
  for (int i = 1; i < 3000; ++i) rig.nextPicture(static_cast<uint8_t>(i));
  done.store(true);
  card.join();
  EXPECT_EQ(changed.load(), 0);
  EXPECT_LE(rig.pool.kept(), kKeptPictures);
}

}  // namespace

}  // namespace cardbridge
