// IDeckLinkOutput and IDeckLinkOutput_v15_3_1: what the bridge asks of a card's output,
// checked against the arguments it is meant to pass, and the playout state it changes.
#include "output.h"

#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "card.h"
#include "card_clock.h"
#include "clock.h"
#include "com.h"
#include "fail.h"
#include "frames.h"
#include "modes.h"
#include "playout.h"
#include "record.h"

// Implements the method table for a card's playout side and owns the state behind it.
// EnableVideoOutput fixes the mode, frames are created to fit it and ScheduleVideoFrame links them
// into a queue sorted by display time, while sound samples go into a ring buffer.
// StartScheduledPlayback then launches the playout thread, which shares the cd_playout with these
// methods under one mutex until StopScheduledPlayback joins it. Arguments outside the expected set
// go to cd_fail, whereas calls made in the wrong state are recorded and refused with an error
// code.
static struct cd_playout* playoutOf(void* self) { return cd_card_of(self)->playout; }

// ---------------------------------------------------------------------------
// Modes
// ---------------------------------------------------------------------------

static HRESULT doesSupportVideoMode(void* self, uint32_t connection, uint32_t mode,
                                    uint32_t pixelFormat, uint32_t conversion, uint32_t flags,
                                    uint32_t* actualMode, bool* supported) {
  // The checks accept one exact set of arguments: unspecified connection, BGRA, no conversion and
  // no flags. Any other value is a failure of the caller, not an unsupported mode.
  if (connection != 0) {
    cd_fail("IDeckLinkOutput::DoesSupportVideoMode with connection %u; 0 (unspecified) expected",
            connection);
  }
  if (pixelFormat != CD_FORMAT_BGRA) {
    cd_fail("IDeckLinkOutput::DoesSupportVideoMode with pixel format '%s' (0x%08X); 'BGRA' expected",
            cd_code(pixelFormat).text, pixelFormat);
  }
  if (conversion != CD_NO_OUTPUT_CONVERSION) {
    cd_fail("IDeckLinkOutput::DoesSupportVideoMode with conversion '%s' (0x%08X); 'none' expected",
            cd_code(conversion).text, conversion);
  }
  if (flags != 0) {
    cd_fail("IDeckLinkOutput::DoesSupportVideoMode with flags 0x%X; 0 expected", flags);
  }
  cd_check_out(actualMode, "IDeckLinkOutput::DoesSupportVideoMode actualMode");
  cd_check_out(supported, "IDeckLinkOutput::DoesSupportVideoMode supported");
  // Two different negatives are kept apart. A mode the card never listed is a failure, while a
  // listed mode that cannot play BGRA is a normal answer: supported is false, actualMode is 0 and
  // the call still returns CD_S_OK.
  const struct cd_mode* found = cd_card_mode(cd_card_of(self)->desc, mode);
  if (!found) {
    cd_fail("IDeckLinkOutput::DoesSupportVideoMode asked about '%s' (0x%08X), a mode this card "
            "never listed",
            cd_code(mode).text, mode);
  }
  *supported = found->bgra;
  *actualMode = found->bgra ? mode : 0;
  return CD_S_OK;
}

static HRESULT getDisplayModeIterator(void* self, void** iterator) {
  // The result pointer is checked before the iterator is created, because the new object is stored
  // through it at once. The caller then owns the iterator's first reference.
  cd_check_out(iterator, "IDeckLinkOutput::GetDisplayModeIterator iterator");
  *iterator = cd_mode_iterator_new(cd_card_of(self)->desc);
  return CD_S_OK;
}

// ---------------------------------------------------------------------------
// Video
// ---------------------------------------------------------------------------

static HRESULT enableVideoOutput(void* self, uint32_t mode, uint32_t flags) {
  if (flags != 0) cd_fail("IDeckLinkOutput::EnableVideoOutput with flags 0x%X; 0 expected", flags);
  const struct cd_mode* found = cd_card_mode(cd_card_of(self)->desc, mode);
  // Here a listed mode without BGRA is a failure too, since DoesSupportVideoMode would already
  // have answered false for it.
  if (!found || !found->bgra) {
    cd_fail("IDeckLinkOutput::EnableVideoOutput in '%s' (0x%08X), which this card does not play "
            "as BGRA",
            cd_code(mode).text, mode);
  }
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // A non-null mode is the mark of enabled video output. A second enable is refused even for the
  // same mode, so changing modes takes a DisableVideoOutput first.
  const bool busy = playout->mode != NULL;
  if (!busy) playout->mode = found;
  pthread_mutex_unlock(&playout->mu);
  if (busy) {
    cd_record("enable-video-output %s refused (already enabled)", cd_code(mode).text);
    return CD_E_ACCESSDENIED;
  }
  cd_record("enable-video-output %s", cd_code(mode).text);
  return CD_S_OK;
}

static HRESULT disableVideoOutput(void* self) {
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // Playback has to be stopped first. Otherwise the mode and the queue would be taken away while
  // the playout thread is still working with them.
  if (playout->running) {
    pthread_mutex_unlock(&playout->mu);
    cd_record("disable-video-output refused (playing)");
    return CD_E_ACCESSDENIED;
  }
  // The whole queue is detached under the mutex and released after unlocking, so no frame's
  // release runs with the mutex held. Clearing the mode in the same step lets EnableVideoOutput
  // succeed again.
  struct cd_frame* left = playout->queue;
  playout->queue = NULL;
  playout->mode = NULL;
  pthread_mutex_unlock(&playout->mu);
  while (left) {
    // The link is read before the release, because dropping the queue's reference may free the
    // frame that holds it.
    struct cd_frame* next = left->next;
    cd_frame_release(left);
    left = next;
  }
  cd_record("disable-video-output");
  return CD_S_OK;
}

// Shared checks for both ways of creating a frame; the method name is passed in so that the
// failure message names the call that was really made.
static void checkFrameShape(void* self, const char* method, int32_t width, int32_t height,
                            int32_t rowBytes, uint32_t pixelFormat, uint32_t flags) {
  if (pixelFormat != CD_FORMAT_BGRA) {
    cd_fail("IDeckLinkOutput::%s with pixel format '%s' (0x%08X); 'BGRA' expected", method,
            cd_code(pixelFormat).text, pixelFormat);
  }
  if (flags != 0) cd_fail("IDeckLinkOutput::%s with frame flags 0x%X; 0 expected", method, flags);
  // Rows must be packed with no padding: 1920 pixels need exactly 7680 bytes. The product is
  // computed in 64 bits because a large width, say 600000000, times 4 would overflow an int32_t.
  if (width <= 0 || height <= 0 || (int64_t)rowBytes != (int64_t)width * 4) {
    cd_fail("IDeckLinkOutput::%s of %dx%d with %d row bytes; BGRA rows are width x 4", method,
            width, height, rowBytes);
  }
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  const struct cd_mode* mode = playout->mode;
  pthread_mutex_unlock(&playout->mu);
  // The size is compared with the mode only when one is enabled, so frames may be created before
  // EnableVideoOutput. ScheduleVideoFrame checks the size again for that reason.
  if (mode && (width != mode->width || height != mode->height)) {
    cd_fail("IDeckLinkOutput::%s of %dx%d while the output runs '%s' at %ldx%ld", method, width,
            height, cd_code(mode->code).text, mode->width, mode->height);
  }
}

// The card's generation is handed to the new frame, because it decides which interface revision
// the frame offers. Unlike the variant with a caller's buffer, this call leaves no entry in the
// record.
static HRESULT createVideoFrame(void* self, int32_t width, int32_t height, int32_t rowBytes,
                                uint32_t pixelFormat, uint32_t flags, void** frame) {
  cd_check_out(frame, "IDeckLinkOutput::CreateVideoFrame frame");
  checkFrameShape(self, "CreateVideoFrame", width, height, rowBytes, pixelFormat, flags);
  *frame = cd_output_frame_new(cd_card_of(self)->generation, width, height, rowBytes, pixelFormat);
  return CD_S_OK;
}

// The shape rules are the same as for CreateVideoFrame, but the pixels live in the buffer object
// the caller supplies. That buffer is an input, yet it gets the same pointer check as the result.
static HRESULT createVideoFrameWithBuffer(void* self, int32_t width, int32_t height,
                                          int32_t rowBytes, uint32_t pixelFormat, uint32_t flags,
                                          void* buffer, void** frame) {
  cd_check_out(frame, "IDeckLinkOutput::CreateVideoFrameWithBuffer frame");
  cd_check_out(buffer, "IDeckLinkOutput::CreateVideoFrameWithBuffer buffer");
  checkFrameShape(self, "CreateVideoFrameWithBuffer", width, height, rowBytes, pixelFormat, flags);
  *frame = cd_output_frame_over(cd_card_of(self)->generation, width, height, rowBytes, pixelFormat,
                                buffer);
  cd_record("frame-with-buffer %dx%d", width, height);
  return CD_S_OK;
}

static HRESULT scheduleVideoFrame(void* self, void* object, int64_t displayTime,
                                  int64_t displayDuration, int64_t timeScale) {
  // Maps the interface pointer back to the card's own frame structure. A null result means the
  // object was not created by this driver, and nothing below could read its fields.
  struct cd_frame* frame = cd_output_frame_from(object);
  if (!frame) {
    cd_fail("IDeckLinkOutput::ScheduleVideoFrame given %p, which is not a frame this card made",
            object);
  }
  // A frame must be closed for access before it is handed over, as otherwise the caller could
  // still be writing pixels while they are played.
  if (atomic_load(&frame->accessDepth) != 0) {
    cd_fail("IDeckLinkOutput::ScheduleVideoFrame of a frame whose buffer is still open");
  }
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  const struct cd_mode* mode = playout->mode;
  if (!mode) cd_fail("IDeckLinkOutput::ScheduleVideoFrame while video output is disabled");
  // Time scale and duration must equal the mode's, and the display time must fall on a frame
  // boundary. With a duration of 1000 in 1/25000 s, time 3000 is frame 3 and is accepted, while
  // 3500 is a failure.
  if (timeScale != mode->timeScale || displayDuration != mode->frameDuration || displayTime < 0 ||
      displayTime % mode->frameDuration != 0) {
    cd_fail("IDeckLinkOutput::ScheduleVideoFrame at %lld for %lld in 1/%lld s; the mode's frames "
            "last %lld in 1/%lld s",
            (long long)displayTime, (long long)displayDuration, (long long)timeScale,
            (long long)mode->frameDuration, (long long)mode->timeScale);
  }
  // Catches frames that were created before the output was enabled, or under an earlier mode, and
  // do not fit the present one.
  if (frame->width != mode->width || frame->height != mode->height) {
    cd_fail("IDeckLinkOutput::ScheduleVideoFrame of a %ldx%ld frame in a %ldx%ld mode",
            frame->width, frame->height, mode->width, mode->height);
  }
  // Scheduling can race with a stop, so this is an ordinary refusal and takes no reference to the
  // frame. It comes after the checks, so wrong arguments fail even while stopping.
  if (playout->stopping) {
    pthread_mutex_unlock(&playout->mu);
    cd_record("schedule-refused %lld", (long long)(displayTime / displayDuration));
    return CD_E_ACCESSDENIED;
  }
  // Walks the links rather than the frames, so that inserting at the head needs no special case.
  // With 0, 1000 and 3000 queued, a frame for 2000 stops at the link inside the 1000 frame, which
  // still points to 3000.
  struct cd_frame** at = &playout->queue;
  while (*at && (*at)->displayTime < displayTime) at = &(*at)->next;
  // The walk stops at the first time that is not earlier, so an equal time can only be found right
  // here. Display times in the queue are therefore unique and strictly rising.
  if (*at == frame || (*at && (*at)->displayTime == displayTime)) {
    cd_fail("IDeckLinkOutput::ScheduleVideoFrame: frame %lld is scheduled twice",
            (long long)(displayTime / displayDuration));
  }
  // Looks for the same frame elsewhere in the queue under another time. This must happen before
  // its fields are written: a frame has a single next link, and linking it twice would cut or loop
  // the list.
  for (const struct cd_frame* queued = playout->queue; queued; queued = queued->next) {
    if (queued == frame) cd_fail("IDeckLinkOutput::ScheduleVideoFrame of a frame already scheduled");
  }
  // The queue holds its own reference, so the caller may release the frame straight after
  // scheduling. DisableVideoOutput and cd_playout_free drop this reference for frames that are
  // still queued.
  cd_frame_add_ref(frame);
  frame->displayTime = displayTime;
  frame->next = *at;
  *at = frame;
  pthread_mutex_unlock(&playout->mu);
  return CD_S_OK;
}

// Replaces a callback the card holds: takes a reference to the new one, drops the old one.
static void replaceCallback(struct cd_playout* playout, void** slot, void* callback,
                            const char* what) {
  ULONG refs = 0;
  // Taking the new reference first keeps the object alive when the callback being set is the one
  // already held. A null callback simply clears the slot.
  if (callback) refs = cd_add_ref(callback);
  pthread_mutex_lock(&playout->mu);
  void* old = *slot;
  *slot = callback;
  pthread_mutex_unlock(&playout->mu);
  if (callback) {
    cd_record("%s set refs=%lu", what, refs);
  } else {
    cd_record("%s none", what);
  }
  // The old callback is dropped outside the mutex, since its last release may run code that is not
  // the driver's and could call back into the output.
  if (old) cd_release(old);
}

static HRESULT setScheduledFrameCompletionCallback(void* self, void* callback) {
  struct cd_playout* playout = playoutOf(self);
  // The slot is passed by address so that one helper serves both the video and the audio callback,
  // each with its own name in the record.
  replaceCallback(playout, &playout->videoCallback, callback, "video-callback");
  return CD_S_OK;
}

// ---------------------------------------------------------------------------
// Sound
// ---------------------------------------------------------------------------

static HRESULT enableAudioOutput(void* self, uint32_t sampleRate, uint32_t sampleType,
                                 uint32_t channels, uint32_t streamType) {
  if (sampleRate != CD_SAMPLE_RATE_48K || sampleType != CD_SAMPLE_TYPE_16BIT ||
      streamType != CD_AUDIO_CONTINUOUS) {
    cd_fail("IDeckLinkOutput::EnableAudioOutput(%u, %u, %u, %u); 48000 Hz, 16-bit, continuous (0) "
            "expected",
            sampleRate, sampleType, channels, streamType);
  }
  // An unsupported channel count is answered with an error code instead of a failure, so a caller
  // may try a count and fall back to another.
  if (channels != 2 && channels != 8 && channels != 16) {
    cd_record("enable-audio-output %u refused", channels);
    return CD_E_INVALIDARG;
  }
  struct cd_playout* playout = playoutOf(self);
  // Allocated before locking, to keep the mutex hold short, and sized by the channel count: one
  // sample frame of 8 channels takes 16 bytes.
  int16_t* sound = malloc((size_t)CD_SOUND_BUFFER_FRAMES * channels * sizeof(int16_t));
  if (!sound) cd_fail("out of memory for the sound buffer");
  pthread_mutex_lock(&playout->mu);
  // A non-zero channel count marks sound output as enabled. The count, the buffer and the ring
  // position are set together under the mutex, so no other holder of it sees a buffer with the
  // wrong layout.
  const bool busy = playout->channels != 0;
  if (!busy) {
    playout->channels = channels;
    playout->sound = sound;
    playout->soundStart = 0;
    playout->soundCount = 0;
  }
  pthread_mutex_unlock(&playout->mu);
  if (busy) {
    // Sound was already enabled, so the new buffer was never stored and still belongs to this
    // call.
    free(sound);
    cd_record("enable-audio-output %u refused (already enabled)", channels);
    return CD_E_ACCESSDENIED;
  }
  cd_record("enable-audio-output %u", channels);
  return CD_S_OK;
}

static HRESULT disableAudioOutput(void* self) {
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // The buffer is detached under the mutex and freed afterwards, so other holders of the mutex see
  // either a live buffer or zero channels. When sound is already disabled this frees a null
  // pointer, which is harmless, and succeeds.
  int16_t* sound = playout->sound;
  playout->sound = NULL;
  playout->channels = 0;
  playout->soundCount = 0;
  // Ends an open preroll too, so an EndAudioPreroll after this call counts as unmatched and fails.
  playout->prerolling = false;
  pthread_mutex_unlock(&playout->mu);
  free(sound);
  cd_record("disable-audio-output");
  return CD_S_OK;
}

static HRESULT beginAudioPreroll(void* self) {
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // Preroll depends on sound output alone; neither video output nor playback has to be on.
  // Beginning twice is allowed and leaves the flag set.
  const bool enabled = playout->channels != 0;
  if (enabled) playout->prerolling = true;
  pthread_mutex_unlock(&playout->mu);
  if (!enabled) {
    cd_record("audio-preroll refused (sound output disabled)");
    return CD_E_ACCESSDENIED;
  }
  cd_record("audio-preroll begin");
  return CD_S_OK;
}

static HRESULT endAudioPreroll(void* self) {
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // An end without a begin is treated as a wrong call, not as a state to refuse. One end closes
  // the preroll however many times it was begun.
  if (!playout->prerolling) cd_fail("IDeckLinkOutput::EndAudioPreroll without BeginAudioPreroll");
  playout->prerolling = false;
  const size_t buffered = playout->soundCount;
  pthread_mutex_unlock(&playout->mu);
  cd_record("audio-preroll end buffered=%zu", buffered);
  return CD_S_OK;
}

static HRESULT scheduleAudioSamples(void* self, void* buffer, uint32_t sampleFrames,
                                    int64_t streamTime, int64_t timeScale, uint32_t* written) {
  // Sound is one continuous stream: samples are played in the order they arrive, so the caller
  // gives no position and both values must be zero.
  if (streamTime != 0 || timeScale != 0) {
    cd_fail("IDeckLinkOutput::ScheduleAudioSamples at stream time %lld in 1/%lld s; continuous "
            "sound is scheduled at 0 in 0",
            (long long)streamTime, (long long)timeScale);
  }
  cd_check_out(written, "IDeckLinkOutput::ScheduleAudioSamples written");
  // The source pointer matters only when there is something to copy, so an empty request may pass
  // null.
  if (sampleFrames > 0) cd_check_out(buffer, "IDeckLinkOutput::ScheduleAudioSamples buffer");
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  const uint32_t channels = playout->channels;
  if (channels == 0) {
    // Refused calls still report zero frames written, so a caller that looks only at the count
    // does not skip samples.
    pthread_mutex_unlock(&playout->mu);
    cd_record("schedule-audio refused (sound output disabled)");
    *written = 0;
    return CD_E_ACCESSDENIED;
  }
  // Taking no more than the free room keeps soundCount within the buffer, so this subtraction does
  // not wrap. With room for 100 frames, a request for 300 stores 100, reports 100 and returns
  // CD_S_OK; the caller has to offer the rest again.
  const size_t room = CD_SOUND_BUFFER_FRAMES - playout->soundCount;
  const size_t take = sampleFrames < room ? sampleFrames : room;
  const int16_t* from = buffer;
  for (size_t i = 0; i < take; ++i) {
    // Finds the slot after the last buffered frame, wrapping at the end. In a ring of 10 frames
    // starting at 8 with 1 buffered, the next two frames go to 9 and then 0. Copying one sample
    // frame at a time means the wrap never splits a frame's channels.
    const size_t at = (playout->soundStart + playout->soundCount + i) % CD_SOUND_BUFFER_FRAMES;
    memcpy(&playout->sound[at * channels], &from[i * channels], channels * sizeof(int16_t));
  }
  playout->soundCount += take;
  pthread_mutex_unlock(&playout->mu);
  *written = (uint32_t)take;
  return CD_S_OK;
}

static HRESULT getBufferedAudioSampleFrameCount(void* self, uint32_t* count) {
  cd_check_out(count, "IDeckLinkOutput::GetBufferedAudioSampleFrameCount count");
  struct cd_playout* playout = playoutOf(self);
  // Counts sample frames, not single samples, and gives zero when sound output is disabled,
  // because disabling resets the count.
  pthread_mutex_lock(&playout->mu);
  *count = (uint32_t)playout->soundCount;
  pthread_mutex_unlock(&playout->mu);
  return CD_S_OK;
}

static HRESULT setAudioCallback(void* self, void* callback) {
  struct cd_playout* playout = playoutOf(self);
  // The callback is independent of EnableAudioOutput: it may be set before sound is enabled, and
  // DisableAudioOutput does not drop it.
  replaceCallback(playout, &playout->audioCallback, callback, "audio-callback");
  return CD_S_OK;
}

// ---------------------------------------------------------------------------
// Playback
// ---------------------------------------------------------------------------

static HRESULT startScheduledPlayback(void* self, int64_t startTime, int64_t timeScale,
                                      double speed) {
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  const struct cd_mode* mode = playout->mode;
  if (!mode) cd_fail("IDeckLinkOutput::StartScheduledPlayback while video output is disabled");
  // Playback always begins at time 0, in the mode's own time scale and at normal speed.
  // GetScheduledStreamTime relies on that zero start and adds no offset.
  if (startTime != 0 || timeScale != mode->timeScale || speed != 1.0) {
    cd_fail("IDeckLinkOutput::StartScheduledPlayback(%lld, %lld, %g); (0, %lld, 1.0) expected",
            (long long)startTime, (long long)timeScale, speed, (long long)mode->timeScale);
  }
  if (playout->running) {
    pthread_mutex_unlock(&playout->mu);
    cd_record("start-playback refused (already playing)");
    return CD_E_ACCESSDENIED;
  }
  // Counted for the record only; starting with an empty queue is allowed.
  size_t queued = 0;
  for (const struct cd_frame* f = playout->queue; f; f = f->next) ++queued;
  playout->running = true;
  playout->stopping = false;
  // The card time of the start is the zero point for GetScheduledStreamTime and for the frame
  // count in GetHardwareReferenceClock. It is set before the thread exists, so the thread finds it
  // ready.
  playout->startCardNs = cd_clock_card_ns(&cd_card_of(self)->clock, cd_now_ns());
  playout->soundDue = 0;
  // Written before the thread is created, so the start comes ahead of the thread's own entries in
  // the record.
  cd_record("start-playback %s queued=%zu buffered=%zu", cd_code(mode->code).text, queued,
            playout->soundCount);
  // Created with the mutex held, so a StopScheduledPlayback that sees running set also finds the
  // thread handle stored.
  if (pthread_create(&playout->thread, NULL, cd_playout_thread, playout) != 0) {
    cd_fail("the playout thread could not be started");
  }
  pthread_mutex_unlock(&playout->mu);
  return CD_S_OK;
}

static HRESULT stopScheduledPlayback(void* self, int64_t stopAt, int64_t* actualStop,
                                     int64_t timeScale) {
  if (stopAt != 0 || timeScale != 0) {
    cd_fail("IDeckLinkOutput::StopScheduledPlayback(%lld, %p, %lld); (0, none, 0) expected",
            (long long)stopAt, (void*)actualStop, (long long)timeScale);
  }
  // The actual stop time is optional: null is accepted, and any other pointer is checked before
  // use.
  if (actualStop) cd_check_out(actualStop, "IDeckLinkOutput::StopScheduledPlayback actualStop");
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // Stopping an idle output succeeds and is merely recorded. The stop time is not written in this
  // case.
  if (!playout->running) {
    pthread_mutex_unlock(&playout->mu);
    cd_record("stop-playback (not playing)");
    return CD_S_OK;
  }
  // Joining the current thread can never succeed, so a stop from inside a playout callback is
  // reported before the join is tried.
  if (pthread_equal(playout->thread, pthread_self())) {
    cd_fail("IDeckLinkOutput::StopScheduledPlayback called from a playout callback");
  }
  // From this point ScheduleVideoFrame refuses new frames and GetScheduledStreamTime reports a
  // stopped stream, even though the thread may still be finishing.
  playout->stopping = true;
  pthread_cond_broadcast(&playout->wake);
  const pthread_t thread = playout->thread;
  pthread_mutex_unlock(&playout->mu);
  // The mutex is free during the join, because the thread may need it to see the stopping flag and
  // leave.
  pthread_join(thread, NULL);
  pthread_mutex_lock(&playout->mu);
  // Cleared only after the join, so StartScheduledPlayback and DisableVideoOutput keep refusing
  // while the old thread is alive. The mode is kept, so playback can be started again without
  // enabling video output anew.
  playout->running = false;
  playout->stopping = false;
  pthread_mutex_unlock(&playout->mu);
  if (actualStop) *actualStop = 0;
  cd_record("stop-playback");
  return CD_S_OK;
}

// ---------------------------------------------------------------------------
// The card's clock
// ---------------------------------------------------------------------------

static void checkScale(const char* method, int64_t timeScale) {
  // Zero or less cannot be a number of ticks per second, so it is rejected before any time is
  // converted.
  if (timeScale <= 0) {
    cd_fail("IDeckLinkOutput::%s in 1/%lld s; a positive time scale expected", method,
            (long long)timeScale);
  }
}

static HRESULT getScheduledStreamTime(void* self, int64_t timeScale, int64_t* streamTime,
                                      double* speed) {
  cd_check_out(streamTime, "IDeckLinkOutput::GetScheduledStreamTime streamTime");
  cd_check_out(speed, "IDeckLinkOutput::GetScheduledStreamTime speed");
  checkScale("GetScheduledStreamTime", timeScale);
  const struct cd_card_clock* clock = &cd_card_of(self)->clock;
  // The simulated clock failure is answered before either result is written, so the caller's
  // variables keep their old values.
  if (clock->fails) return CD_E_FAIL;
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // A stream being stopped already counts as stopped. The flags and the start time are read under
  // one lock, so they belong to the same run; the elapsed time is ignored when nothing plays.
  const bool playing = playout->running && !playout->stopping;
  const int64_t since = cd_clock_card_ns(clock, cd_now_ns()) - playout->startCardNs;
  pthread_mutex_unlock(&playout->mu);
  // Playback always starts at time 0 (StartScheduledPlayback checks it).
  *streamTime = playing ? cd_clock_in_scale(since, timeScale) : 0;
  *speed = playing ? 1.0 : 0.0;
  return CD_S_OK;
}

static HRESULT getReferenceStatus(void* self, uint32_t* status) {
  cd_check_out(status, "IDeckLinkOutput::GetReferenceStatus status");
  // The only other answer is that no reference is supported, whatever the output is doing.
  if (cd_card_of(self)->clock.fails) return CD_E_FAIL;
  *status = CD_REFERENCE_NOT_SUPPORTED;
  return CD_S_OK;
}

static HRESULT getHardwareReferenceClock(void* self, int64_t timeScale, int64_t* hardwareTime,
                                         int64_t* timeInFrame, int64_t* ticksPerFrame) {
  cd_check_out(hardwareTime, "IDeckLinkOutput::GetHardwareReferenceClock hardwareTime");
  cd_check_out(timeInFrame, "IDeckLinkOutput::GetHardwareReferenceClock timeInFrame");
  cd_check_out(ticksPerFrame, "IDeckLinkOutput::GetHardwareReferenceClock ticksPerFrame");
  checkScale("GetHardwareReferenceClock", timeScale);
  const struct cd_card_clock* clock = &cd_card_of(self)->clock;
  if (clock->fails) return CD_E_FAIL;
  struct cd_playout* playout = playoutOf(self);
  pthread_mutex_lock(&playout->mu);
  // An enabled mode is enough here, as playback need not be running. Before the first start the
  // origin is still 0 from the zeroed state, so frames are then counted from the zero of the
  // card's clock.
  const struct cd_mode* mode = playout->mode;
  const int64_t origin = playout->startCardNs;  // frames count from the last start
  pthread_mutex_unlock(&playout->mu);
  if (!mode) {
    cd_record("hardware-clock refused (video output disabled)");
    return CD_E_ACCESSDENIED;
  }
  const int64_t now = cd_clock_card_ns(clock, cd_now_ns());
  cd_frame_clock(mode, now, origin, timeScale, hardwareTime, timeInFrame, ticksPerFrame);
  return CD_S_OK;
}

static HRESULT getFrameCompletionReferenceTimestamp(void* self, void* object, int64_t timeScale,
                                                    int64_t* timestamp) {
  cd_check_out(timestamp, "IDeckLinkOutput::GetFrameCompletionReferenceTimestamp timestamp");
  checkScale("GetFrameCompletionReferenceTimestamp", timeScale);
  // The frame is identified before the clock failure is considered, so a foreign object is a
  // failure even on a card whose clock does not work.
  struct cd_frame* frame = cd_output_frame_from(object);
  if (!frame) {
    cd_fail("IDeckLinkOutput::GetFrameCompletionReferenceTimestamp of %p, which is not a frame "
            "this card made",
            object);
  }
  if (cd_card_of(self)->clock.fails) return CD_E_FAIL;
  // The completion time is an atomic field of the frame, so it can be read without the playout
  // mutex.
  const int64_t at = atomic_load(&frame->completedCardNs);
  // CD_NEVER marks a frame without a completion time. It is tested before the conversion, because
  // otherwise the marker itself would be scaled and returned as if it were a time.
  if (at == CD_NEVER) {
    cd_record("completion-timestamp refused (not completed)");
    return CD_E_ACCESSDENIED;
  }
  *timestamp = cd_clock_in_scale(at, timeScale);
  return CD_S_OK;
}

// ---------------------------------------------------------------------------
// The tables
// ---------------------------------------------------------------------------

#define OUTPUT_TRAPS(prefix, iface)                                                   \
  CD_TRAP(prefix##GetDisplayMode, iface "::GetDisplayMode")                           \
  CD_TRAP(prefix##SetScreenPreviewCallback, iface "::SetScreenPreviewCallback")       \
  CD_TRAP(prefix##RowBytesForPixelFormat, iface "::RowBytesForPixelFormat")           \
  CD_TRAP(prefix##CreateAncillaryData, iface "::CreateAncillaryData")                 \
  CD_TRAP(prefix##DisplayVideoFrameSync, iface "::DisplayVideoFrameSync")             \
  CD_TRAP(prefix##GetBufferedVideoFrameCount, iface "::GetBufferedVideoFrameCount")   \
  CD_TRAP(prefix##WriteAudioSamplesSync, iface "::WriteAudioSamplesSync")             \
  CD_TRAP(prefix##FlushBufferedAudioSamples, iface "::FlushBufferedAudioSamples")     \
  CD_TRAP(prefix##IsScheduledPlaybackRunning, iface "::IsScheduledPlaybackRunning")   \
  CD_TRAP(prefix##DestroyComplete, iface "::~" iface " (complete-object destructor)") \
  CD_TRAP(prefix##DestroyDeleting, iface "::~" iface " (deleting destructor)")

// Each use defines one trap per unimplemented slot under its own prefix. For example, output15
// gives output15GetDisplayMode, which reports "IDeckLinkOutput_v15_3_1::GetDisplayMode", so a
// trapped call shows which revision was used.
OUTPUT_TRAPS(output16, "IDeckLinkOutput")
OUTPUT_TRAPS(output15, "IDeckLinkOutput_v15_3_1")

#define OUTPUT_TABLE(prefix)                                                  \
  {                                                                           \
    .QueryInterface = cd_face_query, .AddRef = cd_face_add_ref,               \
    .Release = cd_face_release, .DoesSupportVideoMode = doesSupportVideoMode, \
    .GetDisplayMode = prefix##GetDisplayMode,                                 \
    .GetDisplayModeIterator = getDisplayModeIterator,                         \
    .SetScreenPreviewCallback = prefix##SetScreenPreviewCallback,             \
    .EnableVideoOutput = enableVideoOutput,                                   \
    .DisableVideoOutput = disableVideoOutput,                                 \
    .CreateVideoFrame = createVideoFrame,                                     \
    .CreateVideoFrameWithBuffer = createVideoFrameWithBuffer,                 \
    .RowBytesForPixelFormat = prefix##RowBytesForPixelFormat,                 \
    .CreateAncillaryData = prefix##CreateAncillaryData,                       \
    .DisplayVideoFrameSync = prefix##DisplayVideoFrameSync,                   \
    .ScheduleVideoFrame = scheduleVideoFrame,                                 \
    .SetScheduledFrameCompletionCallback = setScheduledFrameCompletionCallback, \
    .GetBufferedVideoFrameCount = prefix##GetBufferedVideoFrameCount,         \
    .EnableAudioOutput = enableAudioOutput,                                   \
    .DisableAudioOutput = disableAudioOutput,                                 \
    .WriteAudioSamplesSync = prefix##WriteAudioSamplesSync,                   \
    .BeginAudioPreroll = beginAudioPreroll,                                   \
    .EndAudioPreroll = endAudioPreroll,                                       \
    .ScheduleAudioSamples = scheduleAudioSamples,                             \
    .GetBufferedAudioSampleFrameCount = getBufferedAudioSampleFrameCount,     \
    .FlushBufferedAudioSamples = prefix##FlushBufferedAudioSamples,           \
    .SetAudioCallback = setAudioCallback,                                     \
    .StartScheduledPlayback = startScheduledPlayback,                         \
    .StopScheduledPlayback = stopScheduledPlayback,                           \
    .IsScheduledPlaybackRunning = prefix##IsScheduledPlaybackRunning,         \
    .GetScheduledStreamTime = getScheduledStreamTime,                         \
    .GetReferenceStatus = getReferenceStatus,                                 \
    .GetHardwareReferenceClock = getHardwareReferenceClock,                   \
    .GetFrameCompletionReferenceTimestamp = getFrameCompletionReferenceTimestamp, \
    .destroyComplete = prefix##DestroyComplete,                               \
    .destroyDeleting = prefix##DestroyDeleting,                               \
  }

// Both revisions take the buffer in slot 10 in their own revision; the frame made over it
// reaches it through the generation's table (frames.c), which matches the revision the
// card offers.
const struct cd_output_slots cd_output_slots16 = OUTPUT_TABLE(output16);
// The two tables differ only in their traps. The shared methods name IDeckLinkOutput in their
// messages, even when reached through this table.
const struct cd_output_slots cd_output_slots15 = OUTPUT_TABLE(output15);

// ---------------------------------------------------------------------------
// The state
// ---------------------------------------------------------------------------

struct cd_playout* cd_playout_new(struct cd_card* card) {
  // Zeroed memory gives the idle state the methods test for: no mode, zero channels, an empty
  // queue, no callbacks and nothing running.
  struct cd_playout* playout = calloc(1, sizeof *playout);
  if (!playout) cd_fail("out of memory for the playout state");
  playout->card = card;
  pthread_mutex_init(&playout->mu, NULL);
  pthread_condattr_t attributes;
  pthread_condattr_init(&attributes);
  // Timed waits on wake follow the monotonic clock, so playout timing does not jump when the wall
  // clock is set. Deadlines for them must be taken from CLOCK_MONOTONIC.
  pthread_condattr_setclock(&attributes, CLOCK_MONOTONIC);
  pthread_cond_init(&playout->wake, &attributes);
  pthread_condattr_destroy(&attributes);
  return playout;
}

void cd_playout_free(struct cd_playout* playout) {
  if (playout->running) {
    // The card goes while it plays: stop as StopScheduledPlayback would.
    pthread_mutex_lock(&playout->mu);
    playout->stopping = true;
    pthread_cond_broadcast(&playout->wake);
    pthread_mutex_unlock(&playout->mu);
    // The last release may come from a callback the playout thread is running. That thread cannot
    // join itself, and freeing the state beneath it would leave it using dead memory, so this is a
    // failure.
    if (pthread_equal(playout->thread, pthread_self())) {
      cd_fail("a card was released for the last time from its own playout callback");
    }
    // Everything below works without the mutex, which is sound only because the thread has ended
    // and the card is going away.
    pthread_join(playout->thread, NULL);
  }
  // Frames still queued hold the references ScheduleVideoFrame took. The next link is saved before
  // each release, as the release may free the frame.
  while (playout->queue) {
    struct cd_frame* next = playout->queue->next;
    cd_frame_release(playout->queue);
    playout->queue = next;
  }
  // The callbacks go after the join, so the playout thread cannot call an object that has just
  // been released.
  if (playout->videoCallback) cd_release(playout->videoCallback);
  if (playout->audioCallback) cd_release(playout->audioCallback);
  free(playout->sound);
  cd_sum_scratch_free(&playout->sums);
  pthread_cond_destroy(&playout->wake);
  pthread_mutex_destroy(&playout->mu);
  free(playout);
}
