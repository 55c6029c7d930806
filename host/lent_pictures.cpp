#include "host/lent_pictures.h"

#include <sys/mman.h>

#include <unistd.h>

#include <new>

#include "wire/packet_format.h"

namespace host {

// Why reading into a lent slot again is safe. The reader of a lent picture reads it out of
// this memory, so its bytes must stay as they are until they have left the pipe. A pipe is
// first in, first out, and holds the last held() bytes written to it: FIONREAD counts them
// under the pipe's lock, and a read takes bytes out only once it has copied them. A picture
// whose last byte went out as stream byte e has therefore left the pipe for good once
// written() - held() >= e. Slots are taken back only then, and reads go only into slots
// taken back. (held() never exceeds the pipe's capacity, so this is never later than "a
// capacity's worth of bytes has been written after it".)
//
// Why room always comes back. A pipe holds at most its capacity in bytes (it counts pages,
// each holding a page of bytes or less), so at most ceil(capacity / frameBytes) lent
// pictures are still in it. Beyond the read-ahead there are that many slots for the
// largest capacity the pipe can be given without special rights, and a picture is lent only
// while the pipe is no larger; so with every slot sent, one has left the pipe and can be
// taken back. A reader with special rights that makes the pipe larger still gets copies
// from then on, and the pictures lent before are waited for with a short timeout.

std::unique_ptr<LentPictures> LentPictures::make(uint64_t frameBytes, uint32_t aheadPictures,
                                                 PacketOutput& out) {
  uint32_t lendSlots = 0;
  if (out.lends() && frameBytes >= kLendMinBytes) {
    lendSlots = static_cast<uint32_t>((out.largestCapacity() + frameBytes - 1) / frameBytes);
  }
  const uint32_t count = (aheadPictures == 0 ? 1 : aheadPictures) + lendSlots;
  const uint64_t bytes = count * frameBytes;
  // Straight from the system, so pages never used never occupy memory.
  // Half a page off the page grid: a copy between two addresses a whole number of pages
  // apart runs far slower on common processors (each load seems to depend on the store
  // just before it), and the input's and the output's pipe pages are on the grid. About a
  // third less time for pack measured with 2160p pictures.
  const uint64_t page = static_cast<uint64_t>(::sysconf(_SC_PAGESIZE));
  void* memory = ::mmap(nullptr, bytes + page, PROT_READ | PROT_WRITE,
                        MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
  if (memory == MAP_FAILED) throw std::bad_alloc();
  return std::unique_ptr<LentPictures>(new LentPictures(static_cast<uint8_t*>(memory),
                                                        bytes + page, page / 2, frameBytes,
                                                        count, lendSlots, out));
}

LentPictures::LentPictures(uint8_t* memory, uint64_t bytes, uint64_t offset, uint64_t frameBytes,
                           uint32_t count, uint32_t lendSlots, PacketOutput& out)
    : PictureSlots(memory + offset, frameBytes, count),
      memory_(memory),
      bytes_(bytes),
      lendSlots_(lendSlots),
      out_(out) {}

LentPictures::~LentPictures() {
  // Pages the pipe still holds stay alive until the reader is done with them.
  ::munmap(memory_, bytes_);
}

void LentPictures::collect() {
  if (lent_.empty()) return;
  const uint64_t left = out_.written() - out_.held();
  while (!lent_.empty() && lent_.front().streamEnd <= left) {
    release(lent_.front().slot);
    lent_.pop_front();
  }
}

bool LentPictures::send(uint32_t index, std::string* error) {
  uint8_t* picture = slot(index);
  const size_t n = static_cast<size_t>(frameBytes());
  const uint64_t lentBefore = out_.lentBytes();
  // Lent only while the pipe is within the size the slots were counted for.
  const bool lend = lendSlots_ > 0 && out_.lends() && out_.capacity() <= lendSlots_ * frameBytes();
  if (lend ? !out_.writeLentPacket(wire::kPlayVideo, picture, n, error)
           : !out_.writePacket(wire::kPlayVideo, picture, n, error)) {
    return false;
  }
  if (out_.lentBytes() == lentBefore) {
    release(index);  // copied out: nothing refers to the slot any more
  } else {
    lent_.push_back({index, out_.written()});
    ++lentPictures_;
  }
  return true;
}

PictureStore::RoomWait LentPictures::roomWait() const {
  // With a picture ready, room comes by sending it. Otherwise only lent pictures the pipe
  // still holds can be keeping every slot busy, and no event says when the reader has
  // taken them: look again shortly.
  RoomWait wait;
  if (!pictureReady() && !lent_.empty()) wait.timeoutMs = 1;
  return wait;
}

}  // namespace host
