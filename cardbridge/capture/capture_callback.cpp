#include "cardbridge/capture/capture_callback.h"

#include <climits>
#include <string>

#include "base/autorelease_pool.h"
#include "cardbridge/capture/heartbeat.h"
#include "cardbridge/channel.h"
#include "cardbridge/convert/rgba_convert.h"
#include "cardbridge/mono_clock.h"
#include "cardbridge/status_texts.h"
#include "cardbridge/text.h"
#include "decklink/newest_revision.h"
#include "wire/packet_format.h"

namespace cardbridge {

CaptureIo CaptureIo::standard() { return CaptureIo{sendPacket, monoNs, sendLastStatus}; }

void CaptureIo::status(std::string_view text) const {
  send(wire::kStatus, text.data(), static_cast<uint32_t>(text.size()), 0, 0);
}

void CaptureIo::lastStatus(std::string_view text) const {
  if (last) {
    last(text);
  } else {
    status(text);
  }
}

Capture::Capture(InIf& input, int64_t createdNs, CaptureIo io)
    : input_(input), lastVideo_(createdNs), io_(std::move(io)) {}

HRESULT Capture::QueryInterface(REFIID, void**) { return E_NOINTERFACE; }

ULONG Capture::AddRef() { return refs_.fetch_add(1) + 1; }

ULONG Capture::Release() {
  const ULONG left = refs_.fetch_sub(1) - 1;
  if (left == 0) delete this;
  return left;
}

HRESULT Capture::VideoInputFormatChanged(BMDVideoInputFormatChangedEvents,
                                         IDeckLinkDisplayMode* newMode,
                                         BMDDetectedVideoInputFormatFlags) {
  const base::AutoreleasePool pool;
  if (!newMode) return S_OK;
  const BMDDisplayMode mode = newMode->GetDisplayMode();
  // The picture stays 8-bit YUV whatever the card detected; the conversion expects it.
  input_.PauseStreams();
  input_.EnableVideoInput(mode, bmdVideoInputEnableFormatDetection);
  input_.FlushStreams();
  input_.StartStreams();

  std::string name = fourccText(mode);
  // A name handed out as none keeps the code, as a failed call does.
  PlatformString text = nullptr;
  if (newMode->GetName(&text) == S_OK && text) {
    name = utf8Text(text);
    releasePlatformString(text);
  }
  std::string status = "{\"state\":\"signal\",\"mode\":\"";
  status += jsonEscape(name);
  status += "\",\"width\":";
  status += std::to_string(newMode->GetWidth());
  status += ",\"height\":";
  status += std::to_string(newMode->GetHeight());
  status += "}";
  io_.status(status);
  return S_OK;
}

HRESULT Capture::VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                        IDeckLinkAudioInputPacket* audioPacket) {
  const base::AutoreleasePool pool;
  // Every call is a sign of life, picture or not.
  capLast.store(io_.now());

  if (audioPacket) {
    void* data = nullptr;
    if (audioPacket->GetBytes(&data) == S_OK && data) {
      // Two channels of 16-bit samples: 4 bytes per sample frame.
      const long frames = audioPacket->GetSampleFrameCount();
      if (frames >= 0 && static_cast<unsigned long>(frames) <= UINT32_MAX / 4) {
        io_.send(wire::kCaptureAudio, data, static_cast<uint32_t>(frames) * 4, 0, 0);
      }
    }
  }
  if (!videoFrame) return S_OK;

  const bool none = (videoFrame->GetFlags() & bmdFrameHasNoInputSource) != 0;
  if (none != noSignal_) {
    noSignal_ = none;
    io_.status(none ? kCaptureNoSignal : kCaptureSignal);
  }
  if (none) return S_OK;

  const int64_t now = io_.now();
  if (now - lastVideo_ < kCaptureVideoGapNs) return S_OK;
  lastVideo_ = now;  // the slot is used up even if nothing can be sent below
  sendPicture(videoFrame);
  return S_OK;
}

void Capture::sendPicture(IDeckLinkVideoInputFrame* frame) {
  withNewestRevision<IDeckLinkVideoBuffer, IDeckLinkVideoBuffer_v15_3_1>(
      frame, IID_IDeckLinkVideoBuffer, IID_IDeckLinkVideoBuffer_v15_3_1,
      [&](auto buffer) { convertAndSend(frame, buffer.get()); });
}

template <class Buffer>
void Capture::convertAndSend(IDeckLinkVideoInputFrame* frame, Buffer* buffer) {
  // Read access is held for the whole conversion.
  buffer->StartAccess(bmdBufferAccessRead);
  void* bytes = nullptr;
  if (buffer->GetBytes(&bytes) != S_OK) bytes = nullptr;

  const long width = frame->GetWidth();
  const long height = frame->GetHeight();
  const long rowBytes = frame->GetRowBytes();
  const int step = width >= 1921 ? 2 : 1;
  const long w = width / step;
  const long h = height / step;
  // Sizes that describe no picture (a side of 0, also after halving), or a packet beyond
  // the 32-bit length, are not sent.
  bool ok = bytes && w > 0 && h > 0 && width <= INT_MAX && height <= INT_MAX &&
            static_cast<unsigned long>(h) <= UINT32_MAX / 4 / static_cast<unsigned long>(w);
  if (ok) {
    rgba_.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    ok = convert2vuyToRgba(static_cast<const uint8_t*>(bytes), rowBytes, static_cast<int>(width),
                           static_cast<int>(height), step, rgba_.data());
  }
  buffer->EndAccess(bmdBufferAccessRead);
  if (ok) {
    io_.send(wire::kCaptureVideo, rgba_.data(), static_cast<uint32_t>(rgba_.size()), static_cast<uint32_t>(w),
            static_cast<uint32_t>(h));
  }
}

}  // namespace cardbridge
