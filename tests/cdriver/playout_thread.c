// The card's playout clock: from StartScheduledPlayback on, one tick per frame of the mode,
// on the card's own clock (card_clock.h).
// At each tick the frame due on screen is completed (recorded, then handed back to the
// bridge's video callback), the sound due by then is drained from the card's buffer at
// 48 kHz (recorded), and the bridge's sound callback is asked to top the buffer up. Asked
// to stop, the thread hands back every frame still scheduled as flushed, tells the video
// callback that playback has stopped, and ends; nothing is called back after that.
#include <errno.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

#include "card.h"
#include "card_clock.h"
#include "clock.h"
#include "com.h"
#include "fail.h"
#include "fnv.h"
#include "playout.h"
#include "record.h"

static struct timespec asTimespec(int64_t ns) {
  return (struct timespec){.tv_sec = ns / 1000000000, .tv_nsec = ns % 1000000000};
}

static void checkResult(HRESULT result, const char* what) {
  if (result != CD_S_OK) {
    cd_fail("%s returned 0x%08X; the bridge's callbacks always answer 0", what, (unsigned)result);
  }
}

// Takes a callback for one call, so replacing it meanwhile cannot free it under the call.
static void* takeCallback(void* callback) {
  if (callback) cd_add_ref(callback);
  return callback;
}

// `cardNs`: when the card says the frame was output (its completion timestamp).
static void completeFrame(struct cd_playout* playout, const struct cd_mode* mode, void* callback,
                          struct cd_frame* frame, uint32_t result, int64_t cardNs) {
  const int64_t index = frame->displayTime / mode->frameDuration;
  atomic_store(&frame->completedCardNs, cardNs);
  if (result == CD_FRAME_COMPLETED) {
    uint64_t sum = 0;
    bool black = false;
    cd_frame_sum(frame, &playout->sums, &sum, &black);
    cd_record("frame %lld %016llx %s", (long long)index, (unsigned long long)sum,
              black ? "black" : "picture");
  } else {
    cd_record("flushed %lld", (long long)index);
  }
  if (callback) {
    checkResult(CD_SLOTS_OF(callback, cd_video_output_callback_slots)
                    ->ScheduledFrameCompleted(callback, frame, result),
                "IDeckLinkVideoOutputCallback::ScheduledFrameCompleted");
  }
  cd_frame_release(frame);
}

static void recordSound(const int16_t* samples, size_t sampleFrames, uint32_t channels) {
  const size_t count = sampleFrames * channels;
  bool silent = true;
  for (size_t i = 0; i < count && silent; ++i) silent = samples[i] == 0;
  cd_record("audio %zu %016llx %s", sampleFrames,
            (unsigned long long)cd_fnv1a64(CD_FNV_START, samples, count * sizeof(int16_t)),
            silent ? "silence" : "sound");
}

void* cd_playout_thread(void* arg) {
  struct cd_playout* playout = arg;
  int16_t* drained = NULL;
  size_t drainedCapacity = 0;
  pthread_mutex_lock(&playout->mu);
  const struct cd_mode* mode = playout->mode;
  const struct cd_card_clock* clock = &playout->card->clock;
  const int64_t startCardNs = playout->startCardNs;
  for (int64_t tick = 0;; ++tick) {
    // Frame `tick` leaves the screen one frame duration after it came on.
    const int64_t onCardNs =
        startCardNs + tick * mode->frameDuration * 1000000000 / mode->timeScale;
    const int64_t dueCardNs =
        startCardNs + (tick + 1) * mode->frameDuration * 1000000000 / mode->timeScale;
    const struct timespec deadline = asTimespec(cd_clock_host_ns(clock, dueCardNs));
    while (!playout->stopping &&
           pthread_cond_timedwait(&playout->wake, &playout->mu, &deadline) != ETIMEDOUT) {
    }
    if (playout->stopping) break;

    // The frames due by now, in display order.
    struct cd_frame* shown = NULL;
    struct cd_frame** tail = &shown;
    while (playout->queue && playout->queue->displayTime <= tick * mode->frameDuration) {
      *tail = playout->queue;
      playout->queue = playout->queue->next;
      tail = &(*tail)->next;
      *tail = NULL;
    }

    // The sound due by now, at 48 kHz of the card's clock from the start.
    const uint32_t channels = playout->channels;
    size_t soundTaken = 0;
    const uint64_t soundDue =
        (uint64_t)((cd_clock_card_ns(clock, cd_now_ns()) - startCardNs) * 48 / 1000000);
    if (channels != 0 && soundDue > playout->soundDue) {
      size_t wanted = (size_t)(soundDue - playout->soundDue);
      soundTaken = wanted < playout->soundCount ? wanted : playout->soundCount;
      if (soundTaken * channels > drainedCapacity) {
        drainedCapacity = soundTaken * channels;
        drained = realloc(drained, drainedCapacity * sizeof(int16_t));
        if (!drained) cd_fail("out of memory for played sound");
      }
      for (size_t i = 0; i < soundTaken; ++i) {
        const size_t at = (playout->soundStart + i) % CD_SOUND_BUFFER_FRAMES;
        memcpy(&drained[i * channels], &playout->sound[at * channels], channels * sizeof(int16_t));
      }
      playout->soundStart = (playout->soundStart + soundTaken) % CD_SOUND_BUFFER_FRAMES;
      playout->soundCount -= soundTaken;
    }
    if (soundDue > playout->soundDue) playout->soundDue = soundDue;

    void* video = takeCallback(playout->videoCallback);
    void* audio = channels != 0 ? takeCallback(playout->audioCallback) : NULL;
    pthread_mutex_unlock(&playout->mu);

    if (!shown) cd_record("underrun %lld", (long long)tick);
    while (shown) {
      struct cd_frame* next = shown->next;
      completeFrame(playout, mode, video, shown, CD_FRAME_COMPLETED, onCardNs);
      shown = next;
    }
    if (soundTaken > 0) recordSound(drained, soundTaken, channels);
    if (audio) {
      checkResult(CD_SLOTS_OF(audio, cd_audio_output_callback_slots)->RenderAudioSamples(audio, false),
                  "IDeckLinkAudioOutputCallback::RenderAudioSamples");
      cd_release(audio);
    }
    if (video) cd_release(video);
    pthread_mutex_lock(&playout->mu);
  }

  // Stopping: what is still scheduled goes back as flushed, then playback has stopped.
  struct cd_frame* left = playout->queue;
  playout->queue = NULL;
  void* video = takeCallback(playout->videoCallback);
  pthread_mutex_unlock(&playout->mu);
  const int64_t flushedCardNs = cd_clock_card_ns(clock, cd_now_ns());
  while (left) {
    struct cd_frame* next = left->next;
    completeFrame(playout, mode, video, left, CD_FRAME_FLUSHED, flushedCardNs);
    left = next;
  }
  if (video) {
    checkResult(
        CD_SLOTS_OF(video, cd_video_output_callback_slots)->ScheduledPlaybackHasStopped(video),
        "IDeckLinkVideoOutputCallback::ScheduledPlaybackHasStopped");
    cd_release(video);
  }
  cd_record("playback-stopped");
  free(drained);
  return NULL;
}
