/*
 * Lends one stored picture to the driver through COM reference counting. The creator's reference
 * and those added by QueryInterface and AddRef are each given back through Release, and the last
 * one deletes the object, whose destructor passes the picture to letGo.
 */
#include "cardbridge/playout/picture_buffer.h"

#include <utility>

namespace cardbridge {

PictureBuffer::PictureBuffer(Picture picture, base::Mutex& releaseLock)
    : picture_(std::move(picture)), releaseLock_(releaseLock) {}

// Whoever makes the last Release must not hold releaseLock_, since letGo may take it.
PictureBuffer::~PictureBuffer() { letGo(picture_, releaseLock_); }

HRESULT PictureBuffer::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  // IUnknown resolves to the same face each time, as COM identity requires.
  if (iid == IID_IUnknown || iid == IID_IDeckLinkVideoBuffer) {
    *object = static_cast<IDeckLinkVideoBuffer*>(this);
  } else if (iid == IID_IDeckLinkVideoBuffer_v15_3_1) {
    *object = static_cast<IDeckLinkVideoBuffer_v15_3_1*>(this);
  } else {
    *object = nullptr;
    return E_NOINTERFACE;
  }
  AddRef();
  return S_OK;
}

ULONG PictureBuffer::AddRef() { return refs_.fetch_add(1, std::memory_order_relaxed) + 1; }

ULONG PictureBuffer::Release() {
  // A count of 1 gives left 0. Being a local, left can still be returned after the object is
  // deleted.
  const ULONG left = refs_.fetch_sub(1, std::memory_order_acq_rel) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT PictureBuffer::GetBytes(void** buffer) {
  if (!buffer) return E_INVALIDARG;
  // The card only reads output frames; StartAccess refuses anyone who would write.
  *buffer = const_cast<uint8_t*>(picture_->data());
  return S_OK;
}

HRESULT PictureBuffer::GetSize(uint64_t* size) {
  if (!size) return E_INVALIDARG;
  *size = picture_->size();
  return S_OK;
}

HRESULT PictureBuffer::StartAccess(BMDBufferAccessFlags flags) {
  return (flags & bmdBufferAccessWrite) ? E_ACCESSDENIED : S_OK;
}

HRESULT PictureBuffer::EndAccess(BMDBufferAccessFlags) { return S_OK; }

}  // namespace cardbridge
