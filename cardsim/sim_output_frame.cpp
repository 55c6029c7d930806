/*
 * Provides the frames a host fills for playout, either with memory of their own or over a buffer
 * the caller brought. Own memory comes from a FramePool and goes back to it when the last
 * reference is released, so a steady stream of equal frames soon stops allocating. The pixels are
 * reached through QueryInterface for a buffer interface, then StartAccess, GetBytes and EndAccess,
 * and the counts of open accesses decide whether GetBytes answers. Faults given at creation can
 * hide an interface or fail these calls.
 */
#include "cardsim/sim_output_frame.h"

#include <new>
#include <utility>

namespace cardsim {

std::unique_ptr<uint8_t[]> FramePool::take(size_t bytes) {
  {
    std::lock_guard<std::mutex> lock(mu_);
    // All spares have the one size in bytes_, so this comparison is enough. The lock ends before
    // the allocation, which need not hold up other threads.
    if (bytes == bytes_ && !spares_.empty()) {
      std::unique_ptr<uint8_t[]> memory = std::move(spares_.back());
      spares_.pop_back();
      return memory;
    }
  }
  // Left uninitialised, as a card's frame memory is: whoever fills the frame writes it all.
  return std::unique_ptr<uint8_t[]>(new (std::nothrow) uint8_t[bytes == 0 ? 1 : bytes]);
}

// Keeps spares of the size last given back. After frames of 7680 x 1080 = 8,294,400 bytes, the
// first one of 5120 x 720 = 3,686,400 frees the old spares. Memory that finds no room is freed
// with the parameter.
void FramePool::give(std::unique_ptr<uint8_t[]> memory, size_t bytes) {
  std::lock_guard<std::mutex> lock(mu_);
  if (bytes != bytes_) {
    spares_.clear();
    bytes_ = bytes;
  }
  if (spares_.size() < kSpares) spares_.push_back(std::move(memory));
}

// Returns null when either the pixels or the frame object cannot be allocated; in the second case
// the unique_ptr frees the pixels. The frame shares the pool, which therefore outlives it.
SimOutputFrame* SimOutputFrame::make(std::shared_ptr<FramePool> pool, int32_t width,
                                     int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,
                                     BMDFrameFlags flags, FrameFaults faults) {
  // Widened before multiplying, so the product is not computed in 32 bits. The constructor repeats
  // the formula, and both must agree because size_ is what the memory is given back under.
  const size_t bytes = static_cast<size_t>(rowBytes) * static_cast<size_t>(height);
  std::unique_ptr<uint8_t[]> memory = pool->take(bytes);
  if (!memory) return nullptr;
  return new (std::nothrow) SimOutputFrame(std::move(pool), std::move(memory), width, height,
                                           rowBytes, pixelFormat, flags, faults);
}

SimOutputFrame::SimOutputFrame(std::shared_ptr<FramePool> pool, std::unique_ptr<uint8_t[]> memory,
                               int32_t width, int32_t height, int32_t rowBytes,
                               BMDPixelFormat pixelFormat, BMDFrameFlags flags, FrameFaults faults)
    : pool_(std::move(pool)), memory_(std::move(memory)),
      size_(static_cast<size_t>(rowBytes) * static_cast<size_t>(height)), width_(width),
      height_(height), rowBytes_(rowBytes), pixelFormat_(pixelFormat), flags_(flags),
      faults_(faults) {}

SimOutputFrame* SimOutputFrame::makeOver(CallerBuffer buffer, int32_t width, int32_t height,
                                         int32_t rowBytes, BMDPixelFormat pixelFormat,
                                         BMDFrameFlags flags) {
  return new (std::nothrow)
      SimOutputFrame(buffer, width, height, rowBytes, pixelFormat, flags);
}

SimOutputFrame::SimOutputFrame(CallerBuffer buffer, int32_t width, int32_t height,
                               int32_t rowBytes, BMDPixelFormat pixelFormat, BMDFrameFlags flags)
    : caller_(buffer), size_(static_cast<size_t>(rowBytes) * static_cast<size_t>(height)),
      width_(width), height_(height), rowBytes_(rowBytes), pixelFormat_(pixelFormat),
      flags_(flags) {
  // Held for the frame's whole life and released in the destructor, so the caller may drop its own
  // reference as soon as the frame exists.
  if (caller_.current) caller_.current->AddRef();
  if (caller_.older) caller_.older->AddRef();
}

SimOutputFrame::~SimOutputFrame() {
  // A frame over a caller's buffer has neither memory nor a pool, so the test also guards pool_.
  if (memory_) pool_->give(std::move(memory_), size_);
  if (caller_.current) caller_.current->Release();
  if (caller_.older) caller_.older->Release();
}

HRESULT SimOutputFrame::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  const bool current = faults_.buffers == Revisions::Current || faults_.buffers == Revisions::Both;
  const bool older = faults_.buffers == Revisions::Older || faults_.buffers == Revisions::Both;
  // The object has several interface bases, each with its own IUnknown; COM identity needs the
  // same pointer every time, so one base is chosen.
  if (iid == IID_IUnknown) {
    *object = static_cast<IDeckLinkMutableVideoFrame*>(this);
  } else if (overCallerBuffer()) {
    // The pixels are the caller's: its buffer answers for them.
    if (iid == IID_IDeckLinkVideoBuffer && caller_.current) {
      // The buffer counts this reference itself, so the AddRef at the end must not run for it.
      return caller_.current->QueryInterface(iid, object);
    }
    if (iid == IID_IDeckLinkVideoBuffer_v15_3_1 && caller_.older) {
      return caller_.older->QueryInterface(iid, object);
    }
    return E_NOINTERFACE;
  } else if (iid == IID_IDeckLinkVideoBuffer && current) {
    *object = static_cast<IDeckLinkVideoBuffer*>(this);
  } else if (iid == IID_IDeckLinkVideoBuffer_v15_3_1 && older) {
    *object = static_cast<IDeckLinkVideoBuffer_v15_3_1*>(this);
  } else {
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG SimOutputFrame::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG SimOutputFrame::Release() {
  // The release half publishes this thread's writes and the acquire half lets the deleting thread
  // see everyone's before the destructor runs.
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT SimOutputFrame::SetFlags(BMDFrameFlags flags) {
  flags_.store(flags);
  return S_OK;
}

HRESULT SimOutputFrame::StartAccess(BMDBufferAccessFlags flags) {
  if (faults_.failStartAccess) return E_FAIL;
  if ((flags & (bmdBufferAccessRead | bmdBufferAccessWrite)) == 0) return E_INVALIDARG;
  // Accesses may overlap, so they are counted. One opened for both reading and writing adds one
  // here and one to the writers.
  accesses_.fetch_add(1);
  if (flags & bmdBufferAccessWrite) writers_.fetch_add(1);
  return S_OK;
}

HRESULT SimOutputFrame::EndAccess(BMDBufferAccessFlags flags) {
  int open = accesses_.load();
  // Testing and lowering in one atomic step keeps the count from going below zero: if two threads
  // end the last access together, the loser reloads 0 and gets E_FAIL.
  do {
    if (open == 0) return E_FAIL;  // not started
  } while (!accesses_.compare_exchange_weak(open, open - 1));
  if (flags & bmdBufferAccessWrite) {
    int writing = writers_.load();
    // Stops at zero, so ending with a write flag that no start had changes nothing.
    while (writing > 0 && !writers_.compare_exchange_weak(writing, writing - 1)) {
    }
  }
  return S_OK;
}

HRESULT SimOutputFrame::GetBytes(void** buffer) {
  if (!buffer) return E_INVALIDARG;
  *buffer = nullptr;
  if (faults_.failGetBytes || accesses_.load() == 0) return E_FAIL;
  // Marks the frame as written when the pointer is handed out during a write access, whether or
  // not any byte changes later.
  if (writers_.load() > 0) written_.store(true);
  *buffer = memory_.get();
  return S_OK;
}

HRESULT SimOutputFrame::GetSize(uint64_t* size) {
  if (!size) return E_INVALIDARG;
  *size = size_;
  return S_OK;
}

}  // namespace cardsim
