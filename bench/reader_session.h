// One reader of the benchmark's pictures, running: the bridge (`cardbridge --run` on the
// simulated card 0, sound on, fed through standard input or through the shared picture
// file) or the floor reader, with the feed a writer uses to reach it.
//
// Promises: the reader is forked before any picture memory of this process exists (the
// picture file is made but not mapped, the feed's buffer not yet allocated), so its peak
// memory is its own. A bridge must report running within ten seconds; otherwise the
// session is not ok() and failure() says what the bridge said. The simulated driver gets no
// scenario and records to `record` only when that is not empty. `sync` runs the bridge
// with --sync (the floor reader ignores it).
#pragma once

#include <sys/types.h>

#include <memory>
#include <string>

#include "bridge_status.h"
#include "child_process.h"
#include "ingest_setup.h"
#include "picture_feed.h"
#include "host/slot_file.h"

namespace bench {

class ReaderSession {
 public:
  ReaderSession(const Programs& programs, const ModeSize& mode, Path path,
                const std::string& record = "", bool sync = false);
  ~ReaderSession();
  ReaderSession(const ReaderSession&) = delete;
  ReaderSession& operator=(const ReaderSession&) = delete;

  bool ok() const { return failure_.empty(); }
  const std::string& failure() const { return failure_; }
  PictureFeed& feed() { return *feed_; }
  int input() const { return child_.in; }
  pid_t pid() const { return child_.pid; }

  // Keeps the input open `holdSeconds` longer (the bridge reports dropped frames every two
  // seconds, so a hold of a little more covers the whole run), then closes it and waits for
  // the reader to end. The status lines are read to the end before this returns.
  Ended end(double holdSeconds);
  // The bridge's status figures, after end(); none for the floor reader.
  const BridgeStatus* status() const { return status_.get(); }

 private:
  std::unique_ptr<host::SlotFile> slots_;
  Child child_;
  std::unique_ptr<BridgeStatus> status_;
  std::unique_ptr<PictureFeed> feed_;
  std::string failure_;
  bool ended_ = false;
};

}  // namespace bench
