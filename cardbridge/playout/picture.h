// Pictures as the playout keeps them: immutable bytes of one frame of 8-bit BGRA, shared by
// whoever shows them. The packet loop stores the latest one, every card frame scheduled
// while it is fresh holds a reference to it, and the bytes stay where they are until the
// last reference goes.
//
// Promises: the bytes of a Picture never change while anyone holds it (heap pictures are
// read into only while nobody else holds them; shared-memory slots may be rewritten by a
// careless host, which changes what is shown and nothing else). Releasing a reference that
// another thread may be counting on happens under the playout lock (playout_state.h), so a
// picture seen free under the lock was finished with before.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <vector>

#include "cardbridge/payload_bytes.h"

namespace cardbridge {

class PictureBytes {
 public:
  virtual ~PictureBytes() = default;
  virtual const uint8_t* data() const = 0;
  virtual size_t size() const = 0;
};

using Picture = std::shared_ptr<const PictureBytes>;

// A picture read from standard input into memory of our own. The packet loop reads into
// `bytes` only while it holds the one reference.
class HeapPicture final : public PictureBytes {
 public:
  explicit HeapPicture(PayloadBytes bytes = {}) : bytes(std::move(bytes)) {}
  const uint8_t* data() const override { return bytes.data(); }
  size_t size() const override { return bytes.size(); }

  PayloadBytes bytes;
};

// One read-only picture of `size` zero bytes (black, alpha 0). Its pages are never touched,
// so it costs address space, not memory. Null when the system refuses the mapping.
Picture blackPicture(size_t size);

}  // namespace cardbridge
