/*
 * Turns a capture stream into result lines in one loop: packets feed the timeline, the markers it
 * yields go to the pairer, and the pairings that have settled are written at once. The timeline's
 * own position is the clock that settles them, so markers must reach the pairer before settle() is
 * called. After the loop come the pairings still open and then the summary, unless a write has
 * failed.
 */
#include "lipsync/measure.h"

#include "host/capture_reader.h"
#include "host/fd_io.h"
#include "lipsync/capture_timeline.h"
#include "lipsync/offset_summary.h"
#include "lipsync/pairing.h"
#include "lipsync/report_lines.h"

namespace lipsync {

namespace {

// How long after its time a flash may be found: its first kFlashSteps pictures unseen and
// the next one's frame read, at 24 pictures a second, with room to spare.
constexpr double kFlashLagMs = 250;

class Reporter {
 public:
  Reporter(int outFd, const CaptureTimeline& timeline) : outFd_(outFd), timeline_(timeline) {}

  bool report(const std::vector<Pairing>& results) {
    for (const Pairing& p : results) {
      if (p.picture && p.sound) {
        // At 48 sample frames per millisecond, a click 480 frames after its flash adds 10, and one
        // 480 frames before it adds -10.
        offsets_.add((*p.sound - *p.picture) / 48.0);
      } else if (p.picture) {
        ++flashesAlone_;
      } else {
        ++clicksAlone_;
      }
      // The pairing is counted before it is written, so pairs() includes one whose line failed.
      if (!line(pairingLine(p, timeline_.period()))) return false;
    }
    return true;
  }

  bool summary() {
    SummaryFacts facts;
    facts.mode = timeline_.mode();
    facts.frameMs = timeline_.period() / 48.0;
    facts.pairs = offsets_.count();
    facts.flashesAlone = flashesAlone_;
    facts.clicksAlone = clicksAlone_;
    facts.figures = offsets_.figures();
    return line(summaryLine(facts));
  }

  size_t pairs() const { return offsets_.count(); }
  const std::string& error() const { return error_; }

 private:
  bool line(std::string text) {
    text += '\n';
    return host::writeAll(outFd_, text.data(), text.size(), &error_);
  }

  int outFd_;
  // Held by reference: the timeline must outlive the reporter, and its period and mode are read as
  // each line is written.
  const CaptureTimeline& timeline_;
  OffsetSummary offsets_;
  uint64_t flashesAlone_ = 0;
  uint64_t clicksAlone_ = 0;
  std::string error_;
};

}  // namespace

MeasureResult measureStream(const MeasureOptions& options, int inFd, int outFd, int statusFd) {
  host::CaptureReader reader(inFd);
  host::CapturePacket packet;
  CaptureTimeline timeline(options.rate);
  // From milliseconds to sample frames: the default window of 400 becomes 19200 and the lag 12000.
  Pairer pairer(options.windowMs * 48, kFlashLagMs * 48);
  Reporter reporter(outFd, timeline);
  MeasureResult result;

  auto outcome = host::CaptureReader::Outcome::End;
  bool written = true;
  // `written` is tested first, so no further packet is read once a write has failed.
  while (written && (outcome = reader.next(packet)) == host::CaptureReader::Outcome::Packet) {
    switch (packet.type) {
      case wire::kCaptureAudio:
        timeline.sound(packet.payload.data(), packet.payload.size());
        break;
      case wire::kCaptureVideo:
        timeline.picture(packet.payload.data(), packet.wordA, packet.wordB);
        break;
      case wire::kStatus: {
        std::string text(packet.payload.begin(), packet.payload.end());
        timeline.status(text);
        text += '\n';
        std::string ignored;
        // A closed status output is no reason to stop measuring.
        host::writeAll(statusFd, text.data(), text.size(), &ignored);
        break;
      }
      default: break;  // the reader delivers no other type
    }
    for (const Marker& m : timeline.take()) {
      m.kind == Marker::Kind::Flash ? pairer.flash(m.at) : pairer.click(m.at);
    }
    written = reporter.report(pairer.settle(static_cast<double>(timeline.position())));
  }
  // Reached after a bad stream too. The summary comes last because reporting finish() still
  // changes its counts and figures.
  written = written && reporter.report(pairer.finish()) && reporter.summary();
  result.pairs = reporter.pairs();
  // When the stream is bad and writing fails as well, the write failure is the one reported.
  if (!written) {
    result.ok = false;
    result.message = "cannot write the results: " + reporter.error();
  } else if (outcome == host::CaptureReader::Outcome::Bad) {
    result.ok = false;
    result.message = reader.problem();
  }
  return result;
}

}  // namespace lipsync
