// How a writer of the benchmark hands pictures over, the same for every run: ask for the
// memory of the next picture, put the picture there, send it with a picture's worth of
// sound.
//
//   pipe feed:  one frame-sized buffer, sent whole as a PlayVideo packet (to the bridge or
//               to the floor reader);
//   slot feed:  a free slot of the shared picture file, named by a PlaySlot packet; slots
//               come back through the bridge's free lines.
//
// Promises: next() gives a frame of the mode to write into, or nullptr when the reader has
// gone or (slot feed) no slot came free within three seconds; failure() then says which.
// A slot feed only ever sends a slot it holds as free: all of them at the start, and each
// one again once a free line named it after it was sent. Lines naming a slot not in
// flight are ignored. One thread uses a feed.
#pragma once

#include <cstdint>
#include <memory>
#include <string>

namespace host {
class SlotFile;
}

namespace bench {

class BridgeStatus;

class PictureFeed {
 public:
  virtual ~PictureFeed() = default;
  virtual uint8_t* next() = 0;
  // Sends the picture next() gave, then `soundFrames` stereo sample frames of sound (none
  // when 0). False when the reader has gone.
  virtual bool send(uint32_t soundFrames) = 0;
  virtual const std::string& failure() const = 0;
};

std::unique_ptr<PictureFeed> pipeFeed(int fd, size_t frameBytes);
std::unique_ptr<PictureFeed> slotFeed(int fd, host::SlotFile& slots, BridgeStatus& status);

}  // namespace bench
