// IDeckLinkInput and IDeckLinkInput_v15_3_1: what the bridge asks of a card's input,
// checked against the arguments it is meant to pass, and the capture state it changes.
#include "input.h"

#include <stdlib.h>
#include <time.h>

#include "capture.h"
#include "card.h"
#include "card_clock.h"
#include "clock.h"
#include "com.h"
#include "fail.h"
#include "record.h"

// Implements the method table for a card's capture input and owns the state behind it. Wrong
// arguments go to cd_fail, while calls that arrive in the wrong state get an error code and an
// entry in the record. EnableVideoInput stores the mode, StartStreams needs that mode and launches
// the capture thread, and StopStreams joins the thread again. Methods and thread share one
// cd_capture, whose mutex guards the mode, the running, paused and stopping flags and the
// callback. Interface methods with no implementation here are filled with traps that carry the
// interface's name.
static struct cd_capture* captureOf(void* self) { return cd_card_of(self)->capture; }

static HRESULT enableVideoInput(void* self, uint32_t mode, uint32_t pixelFormat, uint32_t flags) {
  if (pixelFormat != CD_FORMAT_2VUY) {
    cd_fail("IDeckLinkInput::EnableVideoInput with pixel format '%s' (0x%08X); '2vuy' expected",
            cd_code(pixelFormat).text, pixelFormat);
  }
  if (flags != CD_INPUT_FORMAT_DETECTION) {
    cd_fail("IDeckLinkInput::EnableVideoInput with flags 0x%X; 1 (format detection) expected",
            flags);
  }
  // The mode is looked up in the card's own description, so the stored pointer refers to a listed
  // mode. The code below uses the result without another null test and so relies on cd_fail not
  // returning.
  const struct cd_mode* found = cd_card_mode(cd_card_of(self)->desc, mode);
  if (!found) {
    cd_fail("IDeckLinkInput::EnableVideoInput in '%s' (0x%08X), a mode this card never listed",
            cd_code(mode).text, mode);
  }
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // Paused streams do not count as busy, so the mode can be changed between PauseStreams and a
  // resuming StartStreams without ending the thread. While frames are flowing the call is refused
  // and the stored mode stays as it was.
  const bool busy = capture->running && !capture->paused;
  if (!busy) {
    capture->mode = found;
    capture->flags = flags;
  }
  pthread_mutex_unlock(&capture->mu);
  if (busy) {
    cd_record("enable-video-input %s refused (streams running)", cd_code(mode).text);
    return CD_E_ACCESSDENIED;
  }
  cd_record("enable-video-input %s %u", cd_code(mode).text, flags);
  return CD_S_OK;
}

static HRESULT disableVideoInput(void* self) {
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // Stricter than EnableVideoInput: paused streams still count as running here, because the
  // capture thread exists until StopStreams has joined it. Clearing the mode also makes the next
  // StartStreams refuse.
  const bool busy = capture->running;
  if (!busy) capture->mode = NULL;
  pthread_mutex_unlock(&capture->mu);
  if (busy) {
    cd_record("disable-video-input refused (streams running)");
    return CD_E_ACCESSDENIED;
  }
  cd_record("disable-video-input");
  return CD_S_OK;
}

static HRESULT enableAudioInput(void* self, uint32_t sampleRate, uint32_t sampleType,
                                uint32_t channels) {
  if (sampleRate != CD_SAMPLE_RATE_48K || sampleType != CD_SAMPLE_TYPE_16BIT || channels != 2) {
    cd_fail("IDeckLinkInput::EnableAudioInput(%u, %u, %u); (48000, 16, 2) expected", sampleRate,
            sampleType, channels);
  }
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // Sound is a plain flag that may be switched at any time, even while streams run. It is written
  // under the mutex because the capture state is shared with the thread.
  capture->sound = true;
  pthread_mutex_unlock(&capture->mu);
  cd_record("enable-audio-input %u %u %u", sampleRate, sampleType, channels);
  return CD_S_OK;
}

static HRESULT disableAudioInput(void* self) {
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  capture->sound = false;
  pthread_mutex_unlock(&capture->mu);
  cd_record("disable-audio-input");
  return CD_S_OK;
}

static HRESULT startStreams(void* self) {
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // A stored mode is what marks video input as enabled, so without one there is nothing to
  // capture. The test comes first and applies to a resume as well.
  if (!capture->mode) {
    pthread_mutex_unlock(&capture->mu);
    cd_record("start-streams refused (video input disabled)");
    return CD_E_ACCESSDENIED;
  }
  if (capture->running && !capture->paused) {
    pthread_mutex_unlock(&capture->mu);
    cd_record("start-streams refused (already running)");
    return CD_E_ACCESSDENIED;
  }
  // Running here implies paused, as the case above has returned. The existing thread is woken
  // through the condition variable; creating a second one would overwrite the handle that
  // StopStreams joins.
  if (capture->running) {
    capture->paused = false;
    pthread_cond_broadcast(&capture->wake);
    pthread_mutex_unlock(&capture->mu);
    cd_record("start-streams (resumed)");
    return CD_S_OK;
  }
  capture->running = true;
  capture->paused = false;
  capture->stopping = false;
  // Recorded before the thread exists, so this entry precedes whatever the thread itself records.
  cd_record("start-streams");
  // The mutex stays held across the creation, so another caller that sees running set also finds
  // the thread handle already stored.
  if (pthread_create(&capture->thread, NULL, cd_capture_thread, capture) != 0) {
    cd_fail("the capture thread could not be started");
  }
  pthread_mutex_unlock(&capture->mu);
  return CD_S_OK;
}

// Ends the capture thread; `mu` is not held. False when it was not running.
static bool endThread(struct cd_capture* capture) {
  pthread_mutex_lock(&capture->mu);
  if (!capture->running) {
    pthread_mutex_unlock(&capture->mu);
    return false;
  }
  // A thread cannot join itself, so a stop from the input callback, which would run on this
  // thread, is reported instead of hanging in pthread_join.
  if (pthread_equal(capture->thread, pthread_self())) {
    cd_fail("IDeckLinkInput::StopStreams called from the input callback");
  }
  capture->stopping = true;
  pthread_cond_broadcast(&capture->wake);
  // The handle is copied under the mutex, which is then released before the join. Joining with it
  // held would deadlock if the thread needed the mutex to notice the stopping flag.
  const pthread_t thread = capture->thread;
  pthread_mutex_unlock(&capture->mu);
  pthread_join(thread, NULL);
  pthread_mutex_lock(&capture->mu);
  // Running is cleared only once the thread has ended, so until then DisableVideoInput is still
  // refused and StartStreams cannot launch a second thread over the first.
  capture->running = false;
  capture->paused = false;
  capture->stopping = false;
  pthread_mutex_unlock(&capture->mu);
  return true;
}

static HRESULT stopStreams(void* self) {
  // Stopping idle streams is not an error: it returns CD_S_OK, and only the record tells the two
  // cases apart.
  cd_record(endThread(captureOf(self)) ? "stop-streams" : "stop-streams (not running)");
  return CD_S_OK;
}

static HRESULT pauseStreams(void* self) {
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // The flag is copied under the mutex so that the entry written after unlocking describes what
  // this call did. Pausing twice is harmless and records the same entry again.
  const bool running = capture->running;
  if (running) {
    capture->paused = true;
    pthread_cond_broadcast(&capture->wake);
  }
  pthread_mutex_unlock(&capture->mu);
  cd_record(running ? "pause-streams" : "pause-streams (not running)");
  return CD_S_OK;
}

static HRESULT flushStreams(void* self) {
  (void)self;  // frames are delivered as they are made; nothing waits to be flushed
  cd_record("flush-streams");
  return CD_S_OK;
}

static HRESULT getHardwareReferenceClock(void* self, int64_t timeScale, int64_t* hardwareTime,
                                         int64_t* timeInFrame, int64_t* ticksPerFrame) {
  cd_check_out(hardwareTime, "IDeckLinkInput::GetHardwareReferenceClock hardwareTime");
  cd_check_out(timeInFrame, "IDeckLinkInput::GetHardwareReferenceClock timeInFrame");
  cd_check_out(ticksPerFrame, "IDeckLinkInput::GetHardwareReferenceClock ticksPerFrame");
  if (timeScale <= 0) {
    cd_fail("IDeckLinkInput::GetHardwareReferenceClock in 1/%lld s; a positive time scale expected",
            (long long)timeScale);
  }
  const struct cd_card_clock* clock = &cd_card_of(self)->clock;
  // A clock set to fail answers before the capture state is read, and leaves the three results
  // unwritten.
  if (clock->fails) return CD_E_FAIL;
  struct cd_capture* capture = captureOf(self);
  pthread_mutex_lock(&capture->mu);
  // Mode and origin are read in one locked step so that the calculation uses a matching pair.
  // Enabled video input is enough; the streams need not be running.
  const struct cd_mode* mode = capture->mode;
  const int64_t origin = capture->originCardNs;
  pthread_mutex_unlock(&capture->mu);
  if (!mode) {
    cd_record("hardware-clock refused (video input disabled)");
    return CD_E_ACCESSDENIED;
  }
  cd_frame_clock(mode, cd_clock_card_ns(clock, cd_now_ns()), origin, timeScale, hardwareTime,
                 timeInFrame, ticksPerFrame);
  return CD_S_OK;
}

static HRESULT setCallback(void* self, void* callback) {
  struct cd_capture* capture = captureOf(self);
  ULONG refs = 0;
  // The new reference is taken before the old one is dropped. If the same callback is set again,
  // its count goes from 1 to 2 and back to 1, and never reaches zero in between.
  if (callback) refs = cd_add_ref(callback);
  pthread_mutex_lock(&capture->mu);
  void* old = capture->callback;
  capture->callback = callback;
  pthread_mutex_unlock(&capture->mu);
  if (callback) {
    cd_record("input-callback set refs=%lu", refs);
  } else {
    cd_record("input-callback none");
  }
  // Released after unlocking, because the last release may run the callback's own code, which must
  // not find the capture mutex held.
  if (old) cd_release(old);
  return CD_S_OK;
}

// Defines one trap function per unimplemented slot. The prefix is pasted onto the function name
// and the interface text is joined to the message, so input16 with "IDeckLinkInput" gives
// input16GetDisplayMode reporting "IDeckLinkInput::GetDisplayMode". The second argument must be a
// string literal for that joining to work.
#define INPUT_TRAPS(prefix, iface)                                                        \
  CD_TRAP(prefix##DoesSupportVideoMode, iface "::DoesSupportVideoMode")                   \
  CD_TRAP(prefix##GetDisplayMode, iface "::GetDisplayMode")                               \
  CD_TRAP(prefix##GetDisplayModeIterator, iface "::GetDisplayModeIterator")               \
  CD_TRAP(prefix##SetScreenPreviewCallback, iface "::SetScreenPreviewCallback")           \
  CD_TRAP(prefix##EnableVideoInputWithAllocatorProvider,                                  \
          iface "::EnableVideoInputWithAllocatorProvider")                                \
  CD_TRAP(prefix##GetAvailableVideoFrameCount, iface "::GetAvailableVideoFrameCount")     \
  CD_TRAP(prefix##GetAvailableAudioSampleFrameCount,                                      \
          iface "::GetAvailableAudioSampleFrameCount")                                    \
  CD_TRAP(prefix##DestroyComplete, iface "::~" iface " (complete-object destructor)")     \
  CD_TRAP(prefix##DestroyDeleting, iface "::~" iface " (deleting destructor)")

// The traps have to be defined before the tables below, which take their addresses under the same
// prefix.
INPUT_TRAPS(input16, "IDeckLinkInput")
INPUT_TRAPS(input15, "IDeckLinkInput_v15_3_1")

#define INPUT_TABLE(prefix)                                                         \
  {                                                                                 \
    .QueryInterface = cd_face_query, .AddRef = cd_face_add_ref,                     \
    .Release = cd_face_release, .DoesSupportVideoMode = prefix##DoesSupportVideoMode, \
    .GetDisplayMode = prefix##GetDisplayMode,                                       \
    .GetDisplayModeIterator = prefix##GetDisplayModeIterator,                       \
    .SetScreenPreviewCallback = prefix##SetScreenPreviewCallback,                   \
    .EnableVideoInput = enableVideoInput,                                           \
    .EnableVideoInputWithAllocatorProvider =                                        \
        prefix##EnableVideoInputWithAllocatorProvider,                              \
    .DisableVideoInput = disableVideoInput,                                         \
    .GetAvailableVideoFrameCount = prefix##GetAvailableVideoFrameCount,             \
    .EnableAudioInput = enableAudioInput, .DisableAudioInput = disableAudioInput,   \
    .GetAvailableAudioSampleFrameCount = prefix##GetAvailableAudioSampleFrameCount, \
    .StartStreams = startStreams, .StopStreams = stopStreams,                       \
    .PauseStreams = pauseStreams, .FlushStreams = flushStreams,                     \
    .SetCallback = setCallback,                                                     \
    .GetHardwareReferenceClock = getHardwareReferenceClock,                         \
    .destroyComplete = prefix##DestroyComplete,                                     \
    .destroyDeleting = prefix##DestroyDeleting,                                     \
  }

const struct cd_input_slots cd_input_slots16 = INPUT_TABLE(input16);
// The methods implemented above are shared by both tables, so their failure messages say
// IDeckLinkInput even when called through the older revision.
const struct cd_input_slots cd_input_slots15 = INPUT_TABLE(input15);

struct cd_capture* cd_capture_new(struct cd_card* card) {
  // Zeroed memory is the valid starting state: no mode, no callback, no sound and no running
  // thread.
  struct cd_capture* capture = calloc(1, sizeof *capture);
  if (!capture) cd_fail("out of memory for the capture state");
  capture->card = card;
  pthread_mutex_init(&capture->mu, NULL);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Timed waits on this condition variable count against the monotonic clock, so a change of the
  // wall clock cannot stretch or shorten them. Deadlines passed to such waits must come from
  // CLOCK_MONOTONIC too.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&capture->wake, &attributes);
  pthread_condattr_destroy(&attributes);
  return capture;
}

void cd_capture_free(struct cd_capture* capture) {
  // The thread must be gone before anything below is released, since it works on this same state.
  // The result does not matter, as a card that never started simply has nothing to join. If called
  // on the capture thread itself, this ends in the StopStreams failure.
  endThread(capture);
  if (capture->callback) cd_release(capture->callback);
  free(capture->picture);
  pthread_cond_destroy(&capture->wake);
  pthread_mutex_destroy(&capture->mu);
  free(capture);
}
