/*
 * Answers a host's questions about one captured picture or sound packet. The frame hands out
 * separate buffer objects that share its pixels, and a buffer needs StartAccess before GetBytes.
 * Times are worked out on request from stored counts, in the scale the caller names, and rounded
 * down.
 */
#include "cardsim/sim_input_frame.h"

#include "cardsim/output_clock.h"

namespace cardsim {

HRESULT SimVideoInputFrame::QueryInterface(REFIID iid, void** object) {
  if (!object) return E_INVALIDARG;
  *object = nullptr;
  const bool current = look_.buffer == Revisions::Current || look_.buffer == Revisions::Both;
  const bool older = look_.buffer == Revisions::Older || look_.buffer == Revisions::Both;
  if (iid == IID_IUnknown) {
    // The frame hands out itself here, so it adds a reference; the buffer branches create an
    // object that starts with the caller's. Access opened on one buffer doesn't open another.
    AddRef();
    *object = static_cast<IUnknown*>(this);
  } else if (iid == IID_IDeckLinkVideoBuffer && current) {
    *object = static_cast<IDeckLinkVideoBuffer*>(new SimVideoBuffer<0>(picture_, look_.bytes));
  } else if (iid == IID_IDeckLinkVideoBuffer_v15_3_1 && older) {
    *object =
        static_cast<IDeckLinkVideoBuffer_v15_3_1*>(new SimVideoBuffer<1>(picture_, look_.bytes));
  } else {
    return E_NOINTERFACE;
  }
  return S_OK;
}

HRESULT SimVideoInputFrame::GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                                          BMDTimeScale timeScale) {
  if (!frameTime || !frameDuration || timeScale <= 0) return E_INVALIDARG;
  // Multiplies before dividing, in 128 bits, so rounding doesn't add up over frames. With
  // 1001/30000 and scale 1000, frame 3 starts at 100 and lasts 33, though three rounded durations
  // make 99.
  const __int128 unit = static_cast<__int128>(look_.frameDuration) * timeScale;
  *frameTime = static_cast<BMDTimeValue>(unit * look_.streamFrame / look_.timeScale);
  *frameDuration = static_cast<BMDTimeValue>(unit / look_.timeScale);
  return S_OK;
}

HRESULT SimVideoInputFrame::GetHardwareReferenceTimestamp(BMDTimeScale timeScale,
                                                          BMDTimeValue* frameTime,
                                                          BMDTimeValue* frameDuration) {
  if (!frameTime || !frameDuration || timeScale <= 0) return E_INVALIDARG;
  *frameTime = nsInScale(look_.arrivedCardNs, timeScale);
  *frameDuration = static_cast<BMDTimeValue>(
      static_cast<__int128>(look_.frameDuration) * timeScale / look_.timeScale);
  return S_OK;
}

template <int R>
HRESULT SimVideoBuffer<R>::StartAccess(BMDBufferAccessFlags flags) {
  if (flags == 0 || (flags & ~(bmdBufferAccessRead | bmdBufferAccessWrite)) != 0) {
    return E_INVALIDARG;
  }
  // Kinds are bits, not counts: one EndAccess ends a kind that was started twice.
  access_.fetch_or(flags);
  return S_OK;
}

template <int R>
HRESULT SimVideoBuffer<R>::EndAccess(BMDBufferAccessFlags flags) {
  if (flags == 0 || (flags & ~(bmdBufferAccessRead | bmdBufferAccessWrite)) != 0) {
    return E_INVALIDARG;
  }
  // Ending an access that was never started is the caller's mistake; say so.
  const uint32_t before = access_.fetch_and(~flags);
  // The bits are cleared even on E_FAIL: ending read and write when just read was started still
  // ends the read.
  return (before & flags) == flags ? S_OK : E_FAIL;
}

template <int R>
HRESULT SimVideoBuffer<R>::GetBytes(void** buffer) {
  if (!buffer) return E_INVALIDARG;
  *buffer = nullptr;
  // Either access kind is enough. The pointer leads into the shared picture, which the unit may
  // repaint once no frame or buffer holds it.
  if (!bytes_ || access_.load() == 0 || picture_->bytes.empty()) return E_FAIL;
  *buffer = picture_->bytes.data();
  return S_OK;
}

HRESULT SimAudioInputPacket::GetBytes(void** buffer) {
  if (!buffer) return E_INVALIDARG;
  *buffer = bytes_.empty() ? nullptr : bytes_.data();
  return bytes_.empty() ? E_FAIL : S_OK;
}

HRESULT SimAudioInputPacket::GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) {
  // Sample 1601 at scale 1000 gives 33, from 33.35.
  if (!packetTime || timeScale <= 0) return E_INVALIDARG;
  *packetTime = static_cast<BMDTimeValue>(static_cast<__int128>(streamSample_) * timeScale / 48000);
  return S_OK;
}

template class SimVideoBuffer<0>;
template class SimVideoBuffer<1>;

}  // namespace cardsim
