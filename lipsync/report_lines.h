// The lines `lipsync measure` writes: one JSON object per line, times in milliseconds on
// the capture's clock (capture_timeline.h), two decimals.
//
//   {"pictureMs":1020.00,"soundMs":1030.00,"offsetMs":10.00,"offsetFrames":0.50}
//   {"pictureMs":2020.00,"soundMs":null}          a flash without a click
//   {"pictureMs":null,"soundMs":3030.00}          a click without a flash
//   {"summary":true,"mode":"1080p60","frameMs":16.67,"pairs":12,"flashesAlone":0,
//    "clicksAlone":0,"firstMs":10.00,"medianMs":10.00,"worstMs":12.00,"minMs":8.00,
//    "maxMs":12.00,"earlyMedianMs":10.00,"lateMedianMs":10.00,"driftMs":0.00,
//    "withinFrame":true}
//
// (the summary shown wrapped). offsetMs is sound time less picture time: positive when
// the sound comes late. withinFrame: there is a pair and every pair's offset is within
// one picture period either way. Without pairs the eight figures are null.
//
// Promises: pure; the texts carry no newline; "mode" is copied as the capture's status
// gave it (already JSON text).
#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "lipsync/offset_summary.h"
#include "lipsync/pairing.h"

namespace lipsync {

// `period`: one picture period in sample frames (48 kHz), for offsetFrames.
std::string pairingLine(const Pairing& pairing, double period);

struct SummaryFacts {
  std::string mode;
  double frameMs = 0;
  uint64_t flashesAlone = 0;
  uint64_t clicksAlone = 0;
  size_t pairs = 0;
  std::optional<OffsetFigures> figures;
};
std::string summaryLine(const SummaryFacts& facts);

}  // namespace lipsync
