// Where `pack` keeps pictures between reading them and sending them: memory of its own
// that the output pipe may borrow (PictureRing), or the slots of a shared-memory file that
// the bridge reads (SlotStore).
//
// Promises of every store: pictures go out whole and in the order they were read; a read
// goes straight into the memory the picture is later sent from, so no picture is copied
// on its way through; memory stays bounded, and a store without room says how to wait for
// it, or that it will never come.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>

namespace host {

class PictureStore {
 public:
  virtual ~PictureStore() = default;

  // True when a read may go in now; first takes back whatever memory has been let go of.
  virtual bool hasRoom() = 0;
  // One read from `fd` of at most `most` bytes into the picture being filled (repeated
  // only when interrupted). Returns bytes read, 0 at end of file, -1 on an error (errno
  // set; EAGAIN when a non-blocking descriptor had nothing after all). Only with room.
  virtual long readFrom(int fd, size_t most) = 0;
  // A whole picture has been read and not sent.
  virtual bool pictureReady() const = 0;
  // Bytes read and not sent: whole pictures and the part of the next.
  virtual uint64_t unsentBytes() const = 0;
  // Sends the oldest whole picture as its packet. False with `error` set when the output
  // failed.
  virtual bool sendPicture(std::string* error) = 0;

  // How to wait for room when there is none: a descriptor that turns readable when room
  // may have come (-1: none) and a timeout in milliseconds (-1: none).
  struct RoomWait {
    int fd = -1;
    int timeoutMs = -1;
  };
  virtual RoomWait roomWait() const = 0;
  // Called after the wait's descriptor turned readable.
  virtual void woken() {}
  // When there is no room: why none will ever come, or nothing while it still may.
  virtual std::optional<std::string> neverRoom() { return std::nullopt; }
};

}  // namespace host
