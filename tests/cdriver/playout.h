// The playout state one card's output keeps, shared by the output's methods (output.c) and
// the thread that plays scheduled frames and buffered sound out (playout_thread.c).
//
// Promises: every field below `mu` is read and written only with `mu` held, except
// `sums`, which only the playout thread touches. Nothing of the bridge is called with
// `mu` held, apart from AddRef on a callback object while taking it for a call.
#pragma once

#include <pthread.h>
#include <stdbool.h>
#include <stdint.h>

#include "catalogue.h"
#include "frames.h"

struct cd_card;

// Sound the card buffers at most, in sample frames (two seconds at 48 kHz).
#define CD_SOUND_BUFFER_FRAMES 96000u

struct cd_playout {
  struct cd_card* card;
  pthread_mutex_t mu;
  pthread_cond_t wake;  // on the monotonic clock; signalled when playback is to stop
  const struct cd_mode* mode;  // video output is enabled in this mode; NULL: disabled
  uint32_t channels;           // sound output channels; 0: disabled
  bool prerolling;
  void* videoCallback;  // IDeckLinkVideoOutputCallback, one reference of the card's, or NULL
  void* audioCallback;  // IDeckLinkAudioOutputCallback, likewise
  struct cd_frame* queue;  // scheduled frames, earliest display time first
  int16_t* sound;          // ring of CD_SOUND_BUFFER_FRAMES sample frames
  size_t soundStart;
  size_t soundCount;
  bool running;   // the playout thread exists
  bool stopping;  // the playout thread is asked to end
  pthread_t thread;
  int64_t startCardNs;  // the card's time at StartScheduledPlayback (0 before the first)
  uint64_t soundDue;    // sample frames that were due by the last tick
  struct cd_sum_scratch sums;
};

// The body of the playout thread; `arg` is the struct cd_playout.
void* cd_playout_thread(void* arg);
