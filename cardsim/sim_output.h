// A card's output interface (IDeckLinkOutput), in the current (0) and the 15.3.1 (1)
// revision; both behave the same.
//
// Promises: DoesSupportVideoMode says supported only for one of the card's modes marked
// playable as BGRA, with pixel format 'BGRA' and conversion 'none', and records each call;
// GetDisplayModeIterator hands out a new iterator over the card's modes (or fails, as the
// scenario says). The playout methods drive the card's one OutputUnit (sim_output_unit.h),
// shared by every output interface taken from the card.
#pragma once

#include <memory>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/com_object.h"
#include "cardsim/sim_card.h"
#include "cardsim/sim_output_unit.h"

namespace cardsim {

// Has no playout state of its own: two interfaces taken from one card, even in different
// revisions, reach the same OutputUnit, so video enabled through one is already in use for the
// other.
template <int Revision>
class SimOutput final : public ComObject<UnimplementedOutput<Revision>> {
 public:
  // link_ must be initialised before unit_, whose initialiser asks it for the machine and the
  // card's index. Members are initialised in the order they are declared at the end of the class,
  // so that order must stay.
  explicit SimOutput(SimCard* card)
      : link_(card, Revision == 0 ? Face::Output : Face::OutputOlder),
        unit_(outputUnit(link_.machine(), link_.card().index())) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    // Passes on the interface id of its own revision, since the two revisions are distinct
    // interfaces to a host.
    return this->answerQuery(
        iid, Revision == 0 ? IID_IDeckLinkOutput : IID_IDeckLinkOutput_v15_3_1, object);
  }

  // Listing.
  HRESULT DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                               BMDPixelFormat pixelFormat, BMDVideoOutputConversionMode conversion,
                               BMDSupportedVideoModeFlags flags, BMDDisplayMode* actualMode,
                               bool* supported) override;
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) override;

  // Playout.
  HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) override;
  HRESULT DisableVideoOutput() override;
  HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                           BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                           IDeckLinkMutableVideoFrame** frame) override;
  HRESULT CreateVideoFrameWithBuffer(int32_t width, int32_t height, int32_t rowBytes,
                                     BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                     typename UnimplementedOutput<Revision>::VideoBuffer* buffer,
                                     IDeckLinkMutableVideoFrame** frame) override;
  // Takes only frames made by a simulated output; null or a foreign frame gives E_INVALIDARG.
  // displayDuration is not used: a picture stays up until another takes its place.
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                             BMDTimeValue displayDuration, BMDTimeScale timeScale) override;
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) override;
  HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) override;
  HRESULT EnableAudioOutput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                            uint32_t channelCount, BMDAudioOutputStreamType streamType) override;
  HRESULT DisableAudioOutput() override;
  HRESULT BeginAudioPreroll() override;
  HRESULT EndAudioPreroll() override;
  // Success does not mean that everything was taken: the host has to read sampleFramesWritten and
  // offer the rest again later.
  HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount, BMDTimeValue streamTime,
                               BMDTimeScale timeScale, uint32_t* sampleFramesWritten) override;
  HRESULT GetBufferedAudioSampleFrameCount(uint32_t* sampleFrameCount) override;
  // Needs enabled video, and a speed of exactly 1.0.
  HRESULT StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,
                                 double playbackSpeed) override;
  // Playback ends at once; stopPlaybackAtTime is only recorded. The call waits for the playout
  // threads unless it is made from one of them, so a host must not hold a lock that its callbacks
  // need.
  HRESULT StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime, BMDTimeValue* actualStopTime,
                                BMDTimeScale timeScale) override;

  // The card's clock.
  HRESULT GetScheduledStreamTime(BMDTimeScale desiredTimeScale, BMDTimeValue* streamTime,
                                 double* playbackSpeed) override {
    return unit_->streamTime(desiredTimeScale, streamTime, playbackSpeed);
  }
  HRESULT GetReferenceStatus(BMDReferenceStatus* referenceStatus) override {
    return unit_->referenceStatus(referenceStatus);
  }
  // Needs video enabled but not playback, unlike GetScheduledStreamTime, which answers time 0 and
  // speed 0 while nothing plays.
  HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale, BMDTimeValue* hardwareTime,
                                    BMDTimeValue* timeInFrame,
                                    BMDTimeValue* ticksPerFrame) override {
    return unit_->hardwareClock(desiredTimeScale, hardwareTime, timeInFrame, ticksPerFrame);
  }
  // Takes only frames that this card's unit made, and gives E_FAIL until the frame has completed
  // once.
  HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame* frame,
                                               BMDTimeScale desiredTimeScale,
                                               BMDTimeValue* frameCompletionTimestamp) override {
    return unit_->completionTimestamp(frame, desiredTimeScale, frameCompletionTimestamp);
  }

 private:
  CardLink link_;
  // The card's state keeps a reference too, so letting go of this interface does not by itself end
  // playout.
  const std::shared_ptr<OutputUnit> unit_;
};

// Keeps including files from instantiating the class implicitly; sim_output.cpp holds the
// instantiations.
extern template class SimOutput<0>;
extern template class SimOutput<1>;

}  // namespace cardsim
