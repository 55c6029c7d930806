// The video frames a simulated output hands out (IDeckLinkMutableVideoFrame), with their
// pixel buffer in the current and the 15.3.1 revision, and the pool their memory comes from.
//
// Promises: a frame is one object with three faces sharing one atomic reference count; its
// pixel memory (row bytes x height) is returned to the pool when the last reference goes.
// QueryInterface offers the buffer revisions the frame was made with, and IUnknown. GetBytes
// gives the memory only between StartAccess and EndAccess, as the driver requires; a frame
// remembers whether anyone took its memory for writing. The pool is safe from any thread
// and keeps only a few spare buffers, so a long run at 2160p does not touch fresh pages for
// every frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/scenario.h"

namespace cardsim {

class FramePool {
 public:
  // Memory for `bytes` bytes, recycled when a spare of that size exists; its content is
  // whatever it held before. Null when it cannot be had.
  std::unique_ptr<uint8_t[]> take(size_t bytes);
  void give(std::unique_ptr<uint8_t[]> memory, size_t bytes);

 private:
  static constexpr size_t kSpares = 2;
  std::mutex mu_;
  size_t bytes_ = 0;  // the size of the spares kept
  std::vector<std::unique_ptr<uint8_t[]>> spares_;
};

struct FrameFaults {
  Revisions buffers = Revisions::Current;  // which buffer revisions QueryInterface offers
  bool failStartAccess = false;
  bool failGetBytes = false;
};

class SimOutputFrame final : public UnimplementedMutableVideoFrame,
                             public IDeckLinkVideoBuffer,
                             public IDeckLinkVideoBuffer_v15_3_1 {
 public:
  // Null when the memory cannot be had.
  static SimOutputFrame* make(std::shared_ptr<FramePool> pool, int32_t width, int32_t height,
                              int32_t rowBytes, BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                              FrameFaults faults);

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  long GetWidth() override { return width_; }
  long GetHeight() override { return height_; }
  long GetRowBytes() override { return rowBytes_; }
  BMDPixelFormat GetPixelFormat() override { return pixelFormat_; }
  BMDFrameFlags GetFlags() override { return flags_.load(); }
  HRESULT SetFlags(BMDFrameFlags flags) override;

  HRESULT GetSize(uint64_t* size) override;
  HRESULT StartAccess(BMDBufferAccessFlags flags) override;
  HRESULT EndAccess(BMDBufferAccessFlags flags) override;
  HRESULT GetBytes(void** buffer) override;

  // For the output itself, once the frame is scheduled.
  const uint8_t* pixels() const { return memory_.get(); }
  size_t size() const { return size_; }
  bool written() const { return written_.load(); }

 private:
  SimOutputFrame(std::shared_ptr<FramePool> pool, std::unique_ptr<uint8_t[]> memory,
                 int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,
                 BMDFrameFlags flags, FrameFaults faults);
  ~SimOutputFrame() override;

  const std::shared_ptr<FramePool> pool_;
  std::unique_ptr<uint8_t[]> memory_;
  const size_t size_;
  const int32_t width_, height_, rowBytes_;
  const BMDPixelFormat pixelFormat_;
  std::atomic<BMDFrameFlags> flags_;
  const FrameFaults faults_;
  std::atomic<uint32_t> refs_{1};
  std::atomic<int> writers_{0};  // write accesses open
  std::atomic<int> accesses_{0};
  std::atomic<bool> written_{false};
};

}  // namespace cardsim
