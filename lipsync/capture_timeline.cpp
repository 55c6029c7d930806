#include "lipsync/capture_timeline.h"

namespace lipsync {

namespace {

// Frames whose sound sizes are averaged for the period: enough to even out the 1601 and
// 1602 sample frames that alternate at 29.97 pictures a second.
constexpr size_t kPeriodFrames = 30;

}  // namespace

CaptureTimeline::CaptureTimeline(std::optional<host::FrameRate> rate) : rate_(rate) {}

void CaptureTimeline::sound(const uint8_t* bytes, size_t length) {
  const size_t frames = length / 4;
  frameStart_ = position_;
  clickFound_.clear();
  clicks_.feed(bytes, frames, position_, &clickFound_);
  for (int64_t at : clickFound_) found_.push_back({Marker::Kind::Click, static_cast<double>(at)});
  position_ += static_cast<int64_t>(frames);
  frameSizes_.push_back(frames);
  frameSizeSum_ += frames;
  if (frameSizes_.size() > kPeriodFrames) {
    frameSizeSum_ -= frameSizes_.front();
    frameSizes_.pop_front();
  }
}

void CaptureTimeline::picture(const uint8_t* rgba, uint32_t width, uint32_t height) {
  ++pictures_;
  if (!frameStart_) {
    ++unplaced_;
    return;
  }
  const double start = static_cast<double>(*frameStart_);
  frameStart_.reset();  // the next picture belongs to another frame
  const std::optional<int> step =
      flashes_.picture(meanBrightness(rgba, size_t{width} * size_t{height}));
  if (step) found_.push_back({Marker::Kind::Flash, start - *step * period()});
}

void CaptureTimeline::status(std::string_view text) {
  constexpr std::string_view key = "\"mode\":\"";
  const size_t at = text.find(key);
  if (at == std::string_view::npos) return;
  // The name as JSON text, up to its closing quote: an escaped quote is part of it.
  const size_t from = at + key.size();
  size_t end = from;
  while (end < text.size() && text[end] != '"') end += text[end] == '\\' ? 2 : 1;
  if (end > text.size()) return;  // cut off inside an escape: no mode to take
  mode_ = std::string(text.substr(from, end - from));
  // The input re-opens in the new mode: its frames bring another amount of sound.
  frameSizes_.clear();
  frameSizeSum_ = 0;
}

std::vector<Marker> CaptureTimeline::take() {
  std::vector<Marker> taken;
  taken.swap(found_);
  return taken;
}

double CaptureTimeline::period() const {
  if (rate_) return 48000.0 * static_cast<double>(rate_->den) / static_cast<double>(rate_->num);
  if (frameSizes_.empty()) return 0;
  return static_cast<double>(frameSizeSum_) / static_cast<double>(frameSizes_.size());
}

}  // namespace lipsync
