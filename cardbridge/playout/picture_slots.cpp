#include "cardbridge/playout/picture_slots.h"

#include <deque>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <vector>

#include "base/mutex.h"
#include "wire/slot_format.h"

namespace cardbridge {

struct PictureSlots::Book {
  Book(uint32_t slots, Status status)
      : holds(slots, 0), queued(slots, false), status(std::move(status)) {}

  // Called whenever one hold on `slot` goes, from any thread.
  void release(uint32_t slot) EXCLUDES(mu) {
    base::MutexLock lock(mu);
    if (--holds[slot] != 0 || stopped) return;
    if (!writerRunning) {
      lock.unlock();
      status(wire::freeLine(slot));
      return;
    }
    // A host that reads slowly gets one line per slot however often it came free meanwhile.
    if (queued[slot]) return;
    queued[slot] = true;
    due.push_back(slot);
    wake.notifyOne();
  }

  void writeLoop() EXCLUDES(mu) {
    base::MutexLock lock(mu);
    for (;;) {
      while (due.empty() && !stopping) wake.wait(mu);
      if (due.empty()) return;  // stopping, and nothing left to say
      std::deque<uint32_t> now;
      for (uint32_t slot : due) {
        queued[slot] = false;
        if (holds[slot] == 0) now.push_back(slot);  // else taken again meanwhile
      }
      due.clear();
      lock.unlock();
      for (uint32_t slot : now) status(wire::freeLine(slot));
      lock.lock();
    }
  }

  base::Mutex mu;
  base::CondVar wake;
  std::vector<uint32_t> holds GUARDED_BY(mu);  // holds per slot; 0 is free
  std::deque<uint32_t> due GUARDED_BY(mu);     // slots come free, not yet reported
  std::vector<bool> queued GUARDED_BY(mu);     // the slot is in `due`: it is there at most once
  bool stopping GUARDED_BY(mu) = false;        // the writer is to end once `due` is empty
  bool stopped GUARDED_BY(mu) = false;         // no more lines
  bool writerRunning GUARDED_BY(mu) = false;
  std::thread writer;
  Status status;
};

namespace {

class SlotPicture final : public PictureBytes {
 public:
  SlotPicture(std::shared_ptr<const PictureFile> file, std::shared_ptr<PictureSlots::Book> book,
              uint32_t slot)
      : file_(std::move(file)), book_(std::move(book)), slot_(slot) {}
  ~SlotPicture() override { book_->release(slot_); }

  const uint8_t* data() const override { return file_->slot(slot_); }
  size_t size() const override { return static_cast<size_t>(file_->frameBytes()); }

 private:
  std::shared_ptr<const PictureFile> file_;
  std::shared_ptr<PictureSlots::Book> book_;
  uint32_t slot_;
};

}  // namespace

PictureSlots::PictureSlots(std::shared_ptr<const PictureFile> file, Status status)
    : file_(std::move(file)), book_(std::make_shared<Book>(file_->slots(), std::move(status))) {
  try {
    book_->writer = std::thread([book = book_.get()] { book->writeLoop(); });
    book_->writerRunning = true;
  } catch (const std::system_error&) {
    // Lines are then written by whoever lets go of a slot.
  }
}

PictureSlots::~PictureSlots() { stop(); }

uint32_t PictureSlots::count() const { return file_->slots(); }

Picture PictureSlots::take(uint32_t slot) {
  if (slot >= file_->slots()) {
    book_->status("{\"state\":\"warning\",\"warning\":\"There is no picture slot " +
                  std::to_string(slot) + ".\"}");
    return nullptr;
  }
  bool early = false;
  {
    base::MutexLock lock(book_->mu);
    early = book_->holds[slot]++ != 0;
  }
  if (early) {
    book_->status("{\"state\":\"warning\",\"warning\":\"Picture slot " + std::to_string(slot) +
                  " was sent again before it was free.\"}");
  }
  try {
    return std::make_shared<SlotPicture>(file_, book_, slot);
  } catch (const std::bad_alloc&) {
    book_->release(slot);
    return nullptr;
  }
}

void PictureSlots::stop() {
  {
    base::MutexLock lock(book_->mu);
    if (book_->stopped) return;
    book_->stopping = true;
    book_->wake.notifyOne();
  }
  if (book_->writer.joinable()) book_->writer.join();
  base::MutexLock lock(book_->mu);
  book_->stopped = true;
}

}  // namespace cardbridge
