// PictureBuffer: a stored picture offered to the card as a frame's pixel buffer, so the card
// reads the picture where it is instead of a copy. One object answers as both buffer
// revisions; the output adapter hands the driver the face its revision takes.
//
// Promises: holds its picture from creation until its last reference goes, and lets go of
// it as letGo (picture.h) does: under `releaseLock` (the playout lock) when the packet loop
// may read into it again, so that loop, which checks under that lock whether a picture is
// still held, never reads into memory the card may still read; outside the lock otherwise.
// Reading is all it allows: StartAccess with the write flag answers E_ACCESSDENIED and the
// bytes are never written. The reference count is atomic; the first reference is the
// creator's.
#pragma once

#include <atomic>

#include "base/mutex.h"
#include "cardbridge/playout/picture.h"
#include "decklink/decklink_api.h"

namespace cardbridge {

class PictureBuffer final : public IDeckLinkVideoBuffer, public IDeckLinkVideoBuffer_v15_3_1 {
 public:
  PictureBuffer(Picture picture, base::Mutex& releaseLock);
  PictureBuffer(const PictureBuffer&) = delete;
  PictureBuffer& operator=(const PictureBuffer&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT GetBytes(void** buffer) override;
  HRESULT GetSize(uint64_t* size) override;
  HRESULT StartAccess(BMDBufferAccessFlags flags) override;
  HRESULT EndAccess(BMDBufferAccessFlags flags) override;

 private:
  ~PictureBuffer() override;

  Picture picture_;
  base::Mutex& releaseLock_;
  std::atomic<uint32_t> refs_{1};
};

}  // namespace cardbridge
