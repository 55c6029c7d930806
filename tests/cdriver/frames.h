// Video frames and sound packets as objects: the frames the bridge fills for playout, the
// frames and sound packets the capture side delivers, and the pixel-buffer interface each
// frame answers in the revision of the process's generation.
//
// Promises: every object starts with one reference and is freed at zero. A frame's pixels
// are reached only between StartAccess and EndAccess with the same flags (input frames
// only for reading); a frame freed with its buffer still open is a failure. Frames the
// bridge creates start out filled with 0xA5 bytes, so one it never wrote is not black.
// Captured frames and sound packets tell their times (stream, and the card's clock) unless
// the card's clock calls are told to fail.
#pragma once

#include <stdatomic.h>
#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

#include "abi.h"
#include "catalogue.h"

struct cd_frame;

struct cd_buffer_face {
  const void* slots;  // IDeckLinkVideoBuffer or IDeckLinkVideoBuffer_v15_3_1
  struct cd_frame* frame;
};

struct cd_frame {
  const void* slots;  // IDeckLinkMutableVideoFrame or IDeckLinkVideoInputFrame
  struct cd_buffer_face buffer;
  atomic_ulong refs;
  bool input;
  int generation;
  long width;
  long height;
  long rowBytes;
  uint32_t pixelFormat;
  uint32_t flags;
  unsigned char* bytes;  // own pixels; NULL when the bridge gave the buffer
  size_t size;
  void* appBuffer;  // the bridge's buffer (one reference), or NULL
  atomic_uint accessFlags;
  atomic_int accessDepth;
  // Playout bookkeeping, under the playout lock.
  int64_t displayTime;
  struct cd_frame* next;
  // The card's time its latest completion tells (CD_NEVER: none yet); any thread.
  atomic_llong completedCardNs;
  // A captured frame's place, set before it is handed out: on the stream's timeline, and
  // the card's time it arrived at.
  int64_t streamIndex;
  int64_t arrivedCardNs;
  const struct cd_mode* mode;
  bool clockFails;  // the card's clock calls answer E_FAIL
  // The list of playout frames alive, under its own lock in frames.c.
  struct cd_frame* livePrevious;
  struct cd_frame* liveNext;
};

// A frame for playout with pixels of its own (CreateVideoFrame).
struct cd_frame* cd_output_frame_new(int generation, long width, long height, long rowBytes,
                                     uint32_t pixelFormat);
// A frame for playout over the bridge's buffer, whose slots are tried out first; takes a
// reference to the buffer.
struct cd_frame* cd_output_frame_over(int generation, long width, long height, long rowBytes,
                                      uint32_t pixelFormat, void* buffer);
// The frame behind an object the bridge passes back, or NULL when it is not a playout
// frame of this driver that is still alive (only the driver's own list is read, never the
// object, which may be anything).
struct cd_frame* cd_output_frame_from(void* object);
// A captured frame; takes over `bytes` (malloc'ed, rowBytes x height).
struct cd_frame* cd_input_frame_new(int generation, const struct cd_mode* mode,
                                    unsigned char* bytes, long rowBytes);

ULONG cd_frame_add_ref(struct cd_frame* frame);
ULONG cd_frame_release(struct cd_frame* frame);

// What summing pictures keeps from frame to frame: a copy buffer of the driver's own, and
// the checksum of an all-zero picture, so black frames are summed once.
struct cd_sum_scratch {
  unsigned char* copy;
  size_t capacity;
  size_t blackSize;
  uint64_t blackSum;
};

// Checksum of the picture (rowBytes x height bytes) and whether every byte is zero. The
// picture is copied out in one go first, so the read of the frame is one checked access
// (a writer still at work shows up under ThreadSanitizer) and the sums run on the copy.
void cd_frame_sum(struct cd_frame* frame, struct cd_sum_scratch* scratch, uint64_t* sum,
                  bool* black);
void cd_sum_scratch_free(struct cd_sum_scratch* scratch);

// A captured sound packet; takes over `samples` (malloc'ed, interleaved 2 x 16-bit).
// `streamSample`: sample frames the streams delivered before it.
void* cd_audio_packet_new(int16_t* samples, long sampleFrames, int64_t streamSample,
                          bool clockFails);

#define CD_NEVER INT64_MIN
