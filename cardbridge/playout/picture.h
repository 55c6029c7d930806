// Pictures as the playout keeps them: immutable bytes of one frame of 8-bit BGRA, shared by
// whoever shows them. The packet loop stores the latest one, every card frame scheduled
// while it is fresh holds a reference to it, and the bytes stay where they are until the
// last reference goes.
//
// Promises: the bytes of a Picture never change while anyone holds it (heap pictures are
// read into only while nobody else holds them; shared-memory slots may be rewritten by a
// careless host, which changes what is shown and nothing else). Letting go of a picture the
// packet loop may read into again happens under the playout lock (playout_state.h), so a
// picture seen free under the lock was finished with before; letting go of any other kind
// happens outside it, since the last hold on a slot may write a status line, and no status
// line is ever written under the playout lock (letGo).
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "cardbridge/payload_bytes.h"

namespace cardbridge {

class PictureBytes {
 public:
  virtual ~PictureBytes() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
  // Whether the packet loop reads new bytes into this picture once nobody else holds it.
  virtual bool readIntoAgain() const { return false; }
};

using Picture = std::shared_ptr<const PictureBytes>;

// Lets go of `picture` (which may be empty): under `playoutLock` when the packet loop may
// read into it again, outside it otherwise. The caller must not hold the lock.
void letGo(Picture& picture, base::Mutex& playoutLock) EXCLUDES(playoutLock);

// A picture read from standard input into memory of our own. The packet loop reads into
// `bytes` only while it holds the one reference (picture_pool.h).
class HeapPicture final : public PictureBytes {
 public:
  explicit HeapPicture(PayloadBytes bytes = {}) : bytes(std::move(bytes)) {}
  const uint8_t* data() const override { return bytes.data(); }
  size_t size() const override { return bytes.size(); }
  bool readIntoAgain() const override { return true; }

  PayloadBytes bytes;
};

// One read-only picture of `size` zero bytes (black, alpha 0). Its pages are never touched,
// so it costs address space, not memory. Null when the system refuses the mapping.
Picture blackPicture(size_t size);

}  // namespace cardbridge
