/*
 * Formats the pairings and the summary as JSON text by plain concatenation, turning sample frames
 * into milliseconds and writing null for a figure that does not exist.
 */
#include "lipsync/report_lines.h"

#include <cmath>
#include <cstdio>

namespace lipsync {

namespace {

std::string fixed2(double value) {
  if (std::abs(value) < 0.005) value = 0;  // no "-0.00"
  char text[48];
  std::snprintf(text, sizeof text, "%.2f", value);
  return text;
}

// 48 sample frames make a millisecond: 48960 gives 1020.00.
std::string msOf(std::optional<double> samples) {
  return samples ? fixed2(*samples / 48.0) : "null";
}

// The member pointer picks the figure, so one null check serves all eight.
std::string figure(const std::optional<OffsetFigures>& f, double OffsetFigures::*field) {
  return f ? fixed2((*f).*field) : "null";
}

}  // namespace

std::string pairingLine(const Pairing& p, double period) {
  std::string line = "{\"pictureMs\":" + msOf(p.picture) + ",\"soundMs\":" + msOf(p.sound);
  // A lone marker gets no offset fields at all, not even null ones.
  if (p.picture && p.sound) {
    const double offset = *p.sound - *p.picture;
    line += ",\"offsetMs\":" + fixed2(offset / 48.0);
    // 480 frames at a period of 960 give 0.50; a period of 0 gives null, not a division by zero.
    line += ",\"offsetFrames\":" + (period > 0 ? fixed2(offset / period) : std::string("null"));
  }
  return line + "}";
}

std::string summaryLine(const SummaryFacts& s) {
  const auto& f = s.figures;
  // `worst` is the largest in size, so this one test covers every pair; without pairs or a frame
  // time the answer is false.
  const bool within = f && s.frameMs > 0 && std::abs(f->worst) <= s.frameMs;
  return "{\"summary\":true,\"mode\":\"" + s.mode + "\",\"frameMs\":" + fixed2(s.frameMs) +
         ",\"pairs\":" + std::to_string(s.pairs) +
         ",\"flashesAlone\":" + std::to_string(s.flashesAlone) +
         ",\"clicksAlone\":" + std::to_string(s.clicksAlone) +
         ",\"firstMs\":" + figure(f, &OffsetFigures::first) +
         ",\"medianMs\":" + figure(f, &OffsetFigures::median) +
         ",\"worstMs\":" + figure(f, &OffsetFigures::worst) +
         ",\"minMs\":" + figure(f, &OffsetFigures::min) +
         ",\"maxMs\":" + figure(f, &OffsetFigures::max) +
         ",\"earlyMedianMs\":" + figure(f, &OffsetFigures::earlyMedian) +
         ",\"lateMedianMs\":" + figure(f, &OffsetFigures::lateMedian) +
         ",\"driftMs\":" + figure(f, &OffsetFigures::drift) +
         ",\"withinFrame\":" + (within ? "true" : "false") + "}";
}

}  // namespace lipsync
