// The capture state one card's input keeps, shared by the input's methods (input.c) and the
// thread that delivers frames and sound (capture_thread.c).
//
// Promises: the fields below `mu` are read and written only with `mu` held; the thread's
// own counters after them only by the thread. The bridge is never called with `mu` held,
// apart from AddRef on its callback while taking it for a call. The input's methods may
// be called from inside a callback, on the capture thread itself (the bridge re-opens the
// input there when the format changes): pausing, re-enabling, flushing and starting again
// work from there; stopping does not.
#pragma once

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>

#include "catalogue.h"

struct cd_card;

struct cd_capture {
  struct cd_card* card;
  pthread_mutex_t mu;
  pthread_cond_t wake;  // on the monotonic clock; signalled on pause, start and stop
  const struct cd_mode* mode;  // video input is enabled in this mode; NULL: disabled
  uint32_t flags;              // the video input flags it was enabled with
  bool sound;                  // sound input is enabled
  void* callback;              // IDeckLinkInputCallback, one reference of the card's, or NULL
  bool running;                // the capture thread exists
  bool paused;
  bool stopping;
  pthread_t thread;
  int64_t originCardNs;  // the card's time the frames are counted from: the last start
  // The capture thread's own.
  uint64_t delivered;    // frames delivered so far
  int64_t streamFrames;  // frames and sample frames delivered since the streams started
  int64_t streamSound;
  uint64_t soundFrames;  // sample frames delivered so far
  int64_t soundRest;     // remainder of 48000 x duration over time scale, carried over
  bool switched;         // the format change has been offered
  unsigned char* picture;              // the bars for `pictureMode`, copied into each frame
  const struct cd_mode* pictureMode;
  long pictureRowBytes;
};

// The body of the capture thread; `arg` is the struct cd_capture.
void* cd_capture_thread(void* arg);
