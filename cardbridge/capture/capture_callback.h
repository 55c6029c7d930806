// Capture: the object the card's driver calls while --capture runs. It turns what the
// input delivers into packets on standard output:
// - a detected change of the signal's format re-opens the input in the new display mode
//   and reports the mode as {"state":"signal","mode":...,"width":...,"height":...};
// - every frame call refreshes capLast (the watchdog's sign of life) and passes its sound
//   on as a CaptureAudio packet; frames report the loss and the return of the signal once
//   each ({"state":"nosignal"}, {"state":"signal"}); and at most once every 30 ms a frame
//   with a signal is converted to RGBA and sent as a CaptureVideo packet, halved in both
//   directions when it is wider than 1920 pixels.
//
// Promises: the driver calls the callbacks on one thread, one at a time, and their fields
// are not locked; no callback ever returns a failure. Packets go out whole through the
// sink. Nothing the driver hands in is trusted: a picture whose sizes or row bytes do not
// describe a real picture, or whose packet would not fit the 32-bit length, is not sent,
// and neither is sound with a negative count. Reference counted (1 at creation), answers
// E_NOINTERFACE to every query, destroys itself at 0.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <string_view>
#include <vector>

#include "cardbridge/adapters.h"
#include "decklink/decklink_api.h"

namespace cardbridge {

// Where the capture's packets go and what time it is. The defaults are standard output
// (sendPacket) and the steady clock; tests put in their own.
struct CaptureIo {
  std::function<void(uint32_t type, const void* data, uint32_t length, uint32_t wordA,
                     uint32_t wordB)>
      send;
  std::function<int64_t()> now;
  // The run's last Status packet, after which nothing is sent; none: as `status`.
  std::function<void(std::string_view)> last;

  static CaptureIo standard();
  void status(std::string_view text) const;
  void lastStatus(std::string_view text) const;
};

// Pictures closer together than this are dropped (their sound is still sent).
inline constexpr int64_t kCaptureVideoGapNs = 30'000'000;

class Capture final : public IDeckLinkInputCallback {
 public:
  // `input` is the adapter the callbacks re-open; not owned, it must outlive the object.
  Capture(InIf& input, int64_t createdNs, CaptureIo io = CaptureIo::standard());

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                  IDeckLinkDisplayMode* newMode,
                                  BMDDetectedVideoInputFormatFlags detectedFlags) override;
  HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                 IDeckLinkAudioInputPacket* audioPacket) override;

 private:
  ~Capture() override = default;

  void sendPicture(IDeckLinkVideoInputFrame* frame);
  // `buffer`: the frame's pixel buffer in either revision, held by the caller.
  template <class Buffer>
  void convertAndSend(IDeckLinkVideoInputFrame* frame, Buffer* buffer);

  InIf& input_;
  std::atomic<uint32_t> refs_{1};
  int64_t lastVideo_;           // when the last CaptureVideo packet was prepared
  bool noSignal_ = true;        // the signal state last reported
  std::vector<uint8_t> rgba_;   // the latest picture, reused frame to frame
  const CaptureIo io_;
};

}  // namespace cardbridge
