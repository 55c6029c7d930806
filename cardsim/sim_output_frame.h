// The video frames a simulated output hands out (IDeckLinkMutableVideoFrame), with their
// pixel buffer in the current and the 15.3.1 revision, and the pool their memory comes from;
// or made over a pixel buffer of the caller's (CreateVideoFrameWithBuffer).
//
// Promises: a frame is one object with three faces sharing one atomic reference count; its
// pixel memory (row bytes x height) is returned to the pool when the last reference goes.
// A frame over the caller's buffer holds a reference to that buffer until its own last
// reference goes, and reads the caller's bytes (StartAccess for reading, GetBytes,
// EndAccess) every time the output shows it, as hardware reads them when it sends the
// frame: a buffer changed or released too early shows up in what is displayed (or as a
// fault under a memory checker).
// QueryInterface offers the buffer revisions the frame was made with, and IUnknown. GetBytes
// gives the memory only between StartAccess and EndAccess, as the driver requires; a frame
// remembers whether anyone took its memory for writing, which output made it and the card
// time of its latest completion. The pool is safe from any thread
// and keeps only a few spare buffers, so a long run at 2160p does not touch fresh pages for
// every frame.
#pragma once

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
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

// The caller's pixel buffer, in the revision of the output that was given it; one is set.
struct CallerBuffer {
  IDeckLinkVideoBuffer* current = nullptr;
  IDeckLinkVideoBuffer_v15_3_1* older = nullptr;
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
  // A frame over `buffer` (which gets a reference of the frame's own). Null when memory for
  // the frame cannot be had.
  static SimOutputFrame* makeOver(CallerBuffer buffer, int32_t width, int32_t height,
                                  int32_t rowBytes, BMDPixelFormat pixelFormat,
                                  BMDFrameFlags flags);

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

  // For the output itself, once the frame is scheduled: calls `use` with the frame's
  // pixels (row bytes x height), or with null when the caller's buffer would not open.
  template <class Use>
  void readPixels(Use&& use) const;
  size_t size() const { return size_; }
  // The output that made the frame, set once before the frame is handed out.
  void setMaker(const void* maker) { maker_ = maker; }
  const void* maker() const { return maker_; }
  // The card time of the frame's latest completion; none before the first.
  void noteCompletion(int64_t cardNs) { completedCardNs_.store(cardNs); }
  std::optional<int64_t> completedCardNs() const {
    const int64_t ns = completedCardNs_.load();
    return ns == kNotCompleted ? std::nullopt : std::optional<int64_t>(ns);
  }
  // Its memory was taken for writing, or it came with the caller's picture.
  bool written() const { return caller_.current || caller_.older || written_.load(); }
  bool overCallerBuffer() const { return caller_.current || caller_.older; }

 private:
  SimOutputFrame(std::shared_ptr<FramePool> pool, std::unique_ptr<uint8_t[]> memory,
                 int32_t width, int32_t height, int32_t rowBytes, BMDPixelFormat pixelFormat,
                 BMDFrameFlags flags, FrameFaults faults);
  SimOutputFrame(CallerBuffer buffer, int32_t width, int32_t height, int32_t rowBytes,
                 BMDPixelFormat pixelFormat, BMDFrameFlags flags);
  ~SimOutputFrame() override;

  const CallerBuffer caller_;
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
  static constexpr int64_t kNotCompleted = INT64_MIN;
  const void* maker_ = nullptr;
  std::atomic<int64_t> completedCardNs_{kNotCompleted};
};

template <class Use>
void SimOutputFrame::readPixels(Use&& use) const {
  if (!overCallerBuffer()) {
    use(static_cast<const uint8_t*>(memory_.get()));
    return;
  }
  const auto readThrough = [&](auto* buffer) {
    void* bytes = nullptr;
    if (buffer->StartAccess(bmdBufferAccessRead) != S_OK) {
      use(static_cast<const uint8_t*>(nullptr));
      return;
    }
    if (buffer->GetBytes(&bytes) != S_OK) bytes = nullptr;
    use(static_cast<const uint8_t*>(bytes));
    buffer->EndAccess(bmdBufferAccessRead);
  };
  if (caller_.current) {
    readThrough(caller_.current);
  } else {
    readThrough(caller_.older);
  }
}

}  // namespace cardsim
