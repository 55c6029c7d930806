// What a simulated input hands to its callback: video frames (IDeckLinkVideoInputFrame)
// with their pixel buffer in either revision, and sound packets (IDeckLinkAudioInputPacket).
//
// Promises: a frame answers QueryInterface for IUnknown and for the pixel-buffer revisions
// it was made with, each successful query giving a new buffer object that keeps the pixels
// alive; the other revision answers E_NOINTERFACE. A buffer gives its bytes only between
// StartAccess and EndAccess (GetBytes answers E_FAIL with null otherwise, and always for a
// frame made without bytes). Pixels are '2vuy'. A frame tells its place on the capture
// stream's timeline and the input card's time at which it arrived; a sound packet tells its
// place on the stream's timeline. Reference counts follow COM; any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <vector>

#include "decklink/decklink_api.h"
#include "decklink/method_defaults.h"
#include "cardsim/colour_bars.h"
#include "cardsim/com_object.h"
#include "cardsim/scenario.h"

namespace cardsim {

struct InputFrameLook {
  BMDFrameFlags flags = 0;
  Revisions buffer = Revisions::Current;  // which pixel-buffer revisions are offered
  bool bytes = true;                      // false: GetBytes gives nothing
  int64_t streamFrame = 0;                // frames since the streams started
  int64_t frameDuration = 1000;           // of the mode the input is open in
  int64_t timeScale = 30000;
  int64_t arrivedCardNs = 0;              // the input card's time at which it arrived
};

class SimVideoInputFrame final : public ComObject<UnimplementedVideoInputFrame> {
 public:
  SimVideoInputFrame(std::shared_ptr<PictureBuffer> picture, const InputFrameLook& look)
      : picture_(std::move(picture)), look_(look) {}

  HRESULT QueryInterface(REFIID iid, void** object) override;
  long GetWidth() override { return picture_->width; }
  long GetHeight() override { return picture_->height; }
  long GetRowBytes() override { return static_cast<long>(picture_->rowBytes); }
  BMDPixelFormat GetPixelFormat() override { return bmdFormat8BitYUV; }
  BMDFrameFlags GetFlags() override { return look_.flags; }
  HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                        BMDTimeScale timeScale) override;
  HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                        BMDTimeValue* frameDuration) override;

 private:
  const std::shared_ptr<PictureBuffer> picture_;
  const InputFrameLook look_;
};

template <int Revision>
class SimVideoBuffer final : public ComObject<UnimplementedVideoBuffer<Revision>> {
 public:
  SimVideoBuffer(std::shared_ptr<PictureBuffer> picture, bool bytes)
      : picture_(std::move(picture)), bytes_(bytes) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return this->answerQuery(
        iid, Revision == 0 ? IID_IDeckLinkVideoBuffer : IID_IDeckLinkVideoBuffer_v15_3_1, object);
  }
  HRESULT StartAccess(BMDBufferAccessFlags flags) override;
  HRESULT EndAccess(BMDBufferAccessFlags flags) override;
  HRESULT GetBytes(void** buffer) override;

 private:
  const std::shared_ptr<PictureBuffer> picture_;
  const bool bytes_;
  std::atomic<uint32_t> access_{0};  // the access kinds started and not yet ended
};

class SimAudioInputPacket final : public ComObject<UnimplementedAudioInputPacket> {
 public:
  // `streamSample`: sample frames the streams delivered before this packet.
  SimAudioInputPacket(std::vector<uint8_t> bytes, long sampleFrames, int64_t streamSample)
      : bytes_(std::move(bytes)), sampleFrames_(sampleFrames), streamSample_(streamSample) {}

  HRESULT QueryInterface(REFIID iid, void** object) override {
    return answerUnknownOnly(iid, object);
  }
  long GetSampleFrameCount() override { return sampleFrames_; }
  HRESULT GetBytes(void** buffer) override;
  HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) override;

 private:
  std::vector<uint8_t> bytes_;
  const long sampleFrames_;
  const int64_t streamSample_;
};

extern template class SimVideoBuffer<0>;
extern template class SimVideoBuffer<1>;

}  // namespace cardsim
