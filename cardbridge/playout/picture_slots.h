// The slots of a picture file (picture_file.h) as pictures, and the host's side of their
// bookkeeping: which slots the bridge still holds, and the status lines that hand them back.
//
// A slot is held from the PlaySlot packet that names it until it is no longer the latest
// picture and no frame the card holds shows it; then one free line (wire::freeLine) says
// the host may write it again. Every slot starts free, without a line.
//
// Promises: taking a slot never waits on standard output: the free lines are written by a
// thread of this object's own, so the card's threads, which let go of frames, never wait on
// the host (when the system refuses that thread, the lines are written where the slot comes
// free instead). A slot comes free once per hold however many references it had; a slot that
// is taken again while still held gets a warning line (the host may have written into a
// picture being shown) and one free line when the last hold goes. A slot number beyond the
// file gets a warning line and is not taken. After stop() returns no line is written,
// whatever is let go later. Pictures keep the mapping and the bookkeeping alive, so they
// may outlive this object.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <string_view>

#include "cardbridge/playout/picture.h"
#include "cardbridge/playout/picture_file.h"

namespace cardbridge {

class PictureSlots {
 public:
  using Status = std::function<void(std::string_view)>;

  // `status` writes one line; it is called from this object's thread and from take().
  PictureSlots(std::shared_ptr<const PictureFile> file, Status status);
  ~PictureSlots();
  PictureSlots(const PictureSlots&) = delete;
  PictureSlots& operator=(const PictureSlots&) = delete;

  uint32_t count() const;
  // The picture in `slot`, held until its last reference goes; none when there is no such
  // slot. Main thread.
  Picture take(uint32_t slot);
  // Writes the free lines that are due and ends the writer thread. Main thread, once.
  void stop();

  struct Book;  // shared with the pictures

 private:
  std::shared_ptr<const PictureFile> file_;
  std::shared_ptr<Book> book_;
};

}  // namespace cardbridge
