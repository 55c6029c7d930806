// A simulated card's playout hardware: the output clock, the frames scheduled on it, the
// sound buffer, and the callbacks it makes. Every output interface taken from one card
// (either revision, any number of them) drives the same unit, as they would drive the same
// hardware.
//
// Promises:
// - Video and sound run on the card's clock (card_timing.h), which need not be the host's.
//   Playback's timeline starts at StartScheduledPlayback. Display slot n (one frame of the
//   enabled mode) begins n frame periods later on the card's clock; at that moment the
//   frame scheduled for the slot is shown and completed, from the unit's own video thread. A frame scheduled after its slot
//   began is shown at the next slot and completed late; a frame overtaken by a newer due
//   frame is dropped. When nothing new is due the last frame is held. Stopping flushes what
//   is still scheduled (completion result 3) and then reports that playback stopped, still
//   from the video thread; StopScheduledPlayback returns after both.
// - Sound is drained at 48 kHz of the card's clock in blocks of 10 ms from the unit's own
//   sound thread, silence where the buffer runs dry; whenever the buffer holds less than
//   2400 sample frames after a block the sound callback is asked for more.
// - Each callback comes up to the card's jitter late (at random); the clock is not moved.
// - The clock calls answer on the card's clock: the playback timeline's position, the
//   free-running hardware time within its frames, the hardware time of a frame's latest
//   completion, and the reference input's state.
// - The scenario's "playout" object makes calls fail, completes given frames late or
//   dropped, stalls after a number of completions (no more completions, nothing new shown),
//   makes given frame creations fail and sets which buffer revisions frames offer.
// - Frames made over the caller's pixel buffer read the caller's bytes whenever they are
//   shown (displayed, held, sent down the cable); the record says which frames they were.
// - Every displayed frame, held slot, block of sound and enable, disable, start, stop and
//   callback call goes to the record, frames, held slots and sound with their card time
//   when the card has a clock of its own; checksums are computed only when a record is kept.
// - No lock of the unit is held while it calls a callback or the loopback cable. Callbacks
//   are held with a reference of their own from the moment they are set.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

#include "decklink/decklink_api.h"
#include "cardsim/card_timing.h"
#include "cardsim/com_object.h"
#include "cardsim/record.h"
#include "cardsim/scenario_playout.h"
#include "cardsim/sim_output_frame.h"

namespace cardsim {

class Machine;

class OutputUnit {
 public:
  OutputUnit(Machine& machine, int card);
  ~OutputUnit();
  OutputUnit(const OutputUnit&) = delete;
  OutputUnit& operator=(const OutputUnit&) = delete;

  HRESULT enableVideo(BMDDisplayMode mode, BMDVideoOutputFlags flags);
  HRESULT disableVideo();
  // `revision` is the output interface's (0 current, 1 older): a frame offers the pixel
  // buffer of that revision unless the scenario says otherwise.
  HRESULT createFrame(int revision, int32_t width, int32_t height, int32_t rowBytes,
                      BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                      IDeckLinkMutableVideoFrame** frame);
  // A frame over the caller's pixel buffer: shown by reading the caller's bytes each time.
  // Counted with createFrame for the scenario's createFails.
  HRESULT createFrameOver(CallerBuffer buffer, int32_t width, int32_t height, int32_t rowBytes,
                          BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                          IDeckLinkMutableVideoFrame** frame);
  HRESULT scheduleFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                        BMDTimeValue duration, BMDTimeScale timeScale);
  HRESULT setVideoCallback(IDeckLinkVideoOutputCallback* callback);
  HRESULT setAudioCallback(IDeckLinkAudioOutputCallback* callback);
  HRESULT enableAudio(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                      uint32_t channels, BMDAudioOutputStreamType streamType);
  HRESULT disableAudio();
  HRESULT beginAudioPreroll();
  HRESULT endAudioPreroll();
  HRESULT scheduleAudio(const void* buffer, uint32_t sampleFrames, uint32_t* written);
  HRESULT bufferedAudio(uint32_t* sampleFrames);
  HRESULT start(BMDTimeValue startTime, BMDTimeScale timeScale, double speed);
  HRESULT stop(BMDTimeValue stopAt, BMDTimeValue* actualStopTime, BMDTimeScale timeScale);

  // The clock calls (GetScheduledStreamTime, GetHardwareReferenceClock,
  // GetFrameCompletionReferenceTimestamp, GetReferenceStatus). The hardware clock answers
  // E_FAIL while video is not enabled (it counts frames of the enabled mode); a completion
  // timestamp E_FAIL before the frame's first completion and E_INVALIDARG for a frame this
  // unit did not make.
  HRESULT streamTime(BMDTimeScale scale, BMDTimeValue* streamTime, double* speed);
  HRESULT hardwareClock(BMDTimeScale scale, BMDTimeValue* hardwareTime, BMDTimeValue* timeInFrame,
                        BMDTimeValue* ticksPerFrame);
  HRESULT completionTimestamp(IDeckLinkVideoFrame* frame, BMDTimeScale scale,
                              BMDTimeValue* timestamp);
  HRESULT referenceStatus(BMDReferenceStatus* status);

  static constexpr uint32_t kSoundCapacity = 48000;  // sample frames the card buffers
  static constexpr uint32_t kSoundLowWater = 2400;   // below this it asks for more
  static constexpr uint32_t kSoundBlock = 480;       // sample frames played per 10 ms

 private:
  struct Scheduled {
    ComRef<SimOutputFrame> frame;
    int64_t slot = 0;
    BMDTimeValue time = 0;
    BMDTimeScale scale = 0;
    uint64_t order = 0;  // scheduling order, for frames of one slot
  };
  struct Completion {
    Scheduled scheduled;
    BMDOutputFrameCompletionResult result = bmdOutputFrameCompleted;
    bool shown = false;
    int64_t cardNs = 0;  // when it was completed, on the card's clock
  };

  int64_t cardNow() const;
  // Both start at card time `startCardNs`.
  void videoLoop(uint64_t run, int64_t startCardNs, int64_t startSlot);
  void soundLoop(uint64_t run, int64_t startCardNs);
  bool startSound(int64_t startCardNs);  // with the lock held
  // What the clock does at slot `slot`; called with the lock held.
  std::vector<Completion> dueAt(int64_t slot, bool* held);
  void report(const Completion& done);  // to the record
  void show(SimOutputFrame& frame, int64_t cardNs);  // to the cable, shown from `cardNs` on
  // Ends the running threads and waits for them (the lock is let go meanwhile).
  void stopThreads(std::unique_lock<std::mutex>& lock, bool video, bool sound);
  bool fails(const char* call) const { return playout_.fails(call); }
  void record(const char* event, const RecordFields& fields);
  // The next creation's ordinal, and whether the scenario makes it fail.
  bool creationFails(const char* call, int64_t* ordinal);
  void recordCreation(const char* call, int64_t ordinal, int32_t width, int32_t height,
                      int32_t rowBytes, BMDPixelFormat pixelFormat, HRESULT hr,
                      bool scenarioFails);

  Machine& machine_;
  const int card_;
  const CardTiming& timing_;
  PlayoutScenario playout_;
  const std::shared_ptr<FramePool> pool_ = std::make_shared<FramePool>();

  std::mutex mu_;
  std::condition_variable wake_;
  int64_t framesCreated_ = 0;

  bool videoOn_ = false;
  BMDDisplayMode mode_ = 0;
  int64_t frameDuration_ = 1;
  int64_t timeScale_ = 1;
  std::vector<Scheduled> scheduled_;
  uint64_t scheduleOrder_ = 0;
  IDeckLinkVideoOutputCallback* videoCallback_ = nullptr;
  IDeckLinkAudioOutputCallback* audioCallback_ = nullptr;

  bool playing_ = false;
  uint64_t videoRun_ = 0;  // a loop runs while its run number is current
  uint64_t soundRun_ = 0;
  int64_t playStartCardNs_ = 0;  // the playback timeline's start on the card's clock
  BMDTimeValue playStartTime_ = 0;  // and its place there, as StartScheduledPlayback gave it
  BMDTimeScale playStartScale_ = 1;
  int64_t gridCardNs_ = 0;  // where the output's frames are counted from: the last start
  std::thread videoThread_;
  std::thread soundThread_;
  int64_t completions_ = 0;
  bool stalled_ = false;
  ComRef<SimOutputFrame> shown_;
  int64_t shownSlot_ = 0;

  bool audioOn_ = false;
  uint32_t channels_ = 0;
  std::vector<int16_t> ring_;  // kSoundCapacity sample frames
  size_t ringHead_ = 0;        // in samples
  size_t ringCount_ = 0;       // in samples
};

// The unit of card `card`, made on first use and kept with the card's state.
std::shared_ptr<OutputUnit> outputUnit(Machine& machine, int card);

}  // namespace cardsim
