// The card's input clock: from StartStreams on, one frame per frame duration of the mode
// the input is enabled in, on the card's own clock (card_clock.h), each handed to the
// bridge's input callback with that frame's share of the sound and its times. After
// CD_CAPTURE_SWITCH_AFTER frames of another mode, and only when format detection is on,
// the signal changes to cd_capture_second_mode once: the callback hears of it instead of
// getting a frame, and re-opens the input from there. While the streams are paused
// nothing is delivered.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "capture.h"
#include "card.h"
#include "card_clock.h"
#include "clock.h"
#include "com.h"
#include "fail.h"
#include "frames.h"
#include "modes.h"
#include "pattern.h"
#include "record.h"

static int64_t periodNs(const struct cd_mode* mode) {
  return mode->frameDuration * 1000000000 / mode->timeScale;
}

static void checkResult(HRESULT result, const char* what) {
  if (result != CD_S_OK) {
    cd_fail("%s returned 0x%08X; the bridge's callbacks always answer 0", what, (unsigned)result);
  }
}

static void offerFormatChange(void* callback) {
  const struct cd_mode* mode = cd_mode_find(cd_capture_second_mode);
  cd_record("format-change %s", cd_code(mode->code).text);
  if (!callback) return;
  void* displayMode = cd_display_mode_new(mode);
  checkResult(CD_SLOTS_OF(callback, cd_input_callback_slots)
                  ->VideoInputFormatChanged(callback, CD_FORMAT_CHANGED_DISPLAY_MODE, displayMode,
                                            CD_DETECTED_YCBCR422),
              "IDeckLinkInputCallback::VideoInputFormatChanged");
  cd_release(displayMode);
}

// `cardNs`: the card's time at which the frame arrived.
static void deliverFrame(struct cd_capture* capture, const struct cd_mode* mode, bool sound,
                         void* callback, int64_t cardNs) {
  if (capture->pictureMode != mode) {
    free(capture->picture);
    capture->picture = cd_bars_picture(mode, &capture->pictureRowBytes);
    capture->pictureMode = mode;
  }
  const long rowBytes = capture->pictureRowBytes;
  const size_t size = (size_t)rowBytes * (size_t)mode->height;
  unsigned char* picture = malloc(size);
  if (!picture) cd_fail("out of memory for a captured picture");
  memcpy(picture, capture->picture, size);
  struct cd_frame* frame =
      cd_input_frame_new(capture->card->generation, mode, picture, rowBytes);
  frame->streamIndex = capture->streamFrames++;
  frame->arrivedCardNs = cardNs;
  frame->clockFails = capture->card->clock.fails;

  // This frame's share of 48 kHz sound, the remainder carried to the next frame.
  capture->soundRest += (int64_t)48000 * mode->frameDuration;
  const long sampleFrames = (long)(capture->soundRest / mode->timeScale);
  capture->soundRest -= (int64_t)sampleFrames * mode->timeScale;
  void* packet = NULL;
  if (sound) {
    int16_t* samples = malloc((size_t)sampleFrames * 2 * sizeof(int16_t));
    if (!samples) cd_fail("out of memory for captured sound");
    cd_sound_pattern(samples, capture->soundFrames, sampleFrames);
    capture->soundFrames += (uint64_t)sampleFrames;
    packet = cd_audio_packet_new(samples, sampleFrames, capture->streamSound,
                                 capture->card->clock.fails);
    capture->streamSound += sampleFrames;
  }
  cd_record("input-frame %llu %s %ldx%ld sound=%ld", (unsigned long long)capture->delivered,
            cd_code(mode->code).text, mode->width, mode->height, sound ? sampleFrames : 0L);
  ++capture->delivered;
  if (callback) {
    checkResult(CD_SLOTS_OF(callback, cd_input_callback_slots)
                    ->VideoInputFrameArrived(callback, frame, packet),
                "IDeckLinkInputCallback::VideoInputFrameArrived");
  }
  if (packet) cd_release(packet);
  cd_frame_release(frame);
}

void* cd_capture_thread(void* arg) {
  struct cd_capture* capture = arg;
  const struct cd_card_clock* clock = &capture->card->clock;
  pthread_mutex_lock(&capture->mu);
  capture->streamFrames = 0;
  capture->streamSound = 0;
  capture->originCardNs = cd_clock_card_ns(clock, cd_now_ns());
  int64_t next = capture->originCardNs + periodNs(capture->mode);  // on the card's clock
  for (;;) {
    // Wait for the next frame's time, or for the streams to resume or stop.
    while (!capture->stopping) {
      if (capture->paused) {
        pthread_cond_wait(&capture->wake, &capture->mu);
        if (!capture->paused) {
          capture->originCardNs = cd_clock_card_ns(clock, cd_now_ns());
          next = capture->originCardNs + periodNs(capture->mode);
        }
        continue;
      }
      const int64_t dueNs = cd_clock_host_ns(clock, next);
      const struct timespec deadline = {.tv_sec = dueNs / 1000000000,
                                        .tv_nsec = dueNs % 1000000000};
      if (pthread_cond_timedwait(&capture->wake, &capture->mu, &deadline) == ETIMEDOUT) break;
    }
    if (capture->stopping) break;

    const struct cd_mode* mode = capture->mode;
    const bool sound = capture->sound;
    const bool detection = (capture->flags & CD_INPUT_FORMAT_DETECTION) != 0;
    void* callback = capture->callback;
    if (callback) cd_add_ref(callback);
    pthread_mutex_unlock(&capture->mu);

    if (!capture->switched && detection && capture->delivered == CD_CAPTURE_SWITCH_AFTER &&
        mode->code != cd_capture_second_mode) {
      capture->switched = true;
      offerFormatChange(callback);
    } else {
      deliverFrame(capture, mode, sound, callback, next);
    }
    if (callback) cd_release(callback);

    pthread_mutex_lock(&capture->mu);
    // The next frame in the mode the input is in now; a thread that fell far behind picks
    // up from now instead of delivering a burst.
    next += periodNs(capture->mode);
    const int64_t now = cd_clock_card_ns(clock, cd_now_ns());
    if (next < now - periodNs(capture->mode)) next = now;
  }
  pthread_mutex_unlock(&capture->mu);
  return NULL;
}
