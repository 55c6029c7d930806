/*
 * Starts one reader process and gives the writer a feed to it; a bridge must first report that it
 * is running. For the shared-memory path the order is picture file, child, status reader, then
 * feed, since the child inherits the file's descriptor and the status lines come from the child's
 * output. A session that failed to start has no feed, so feed() may be used only after ok(). The
 * destructor ends the reader if end() was not called.
 */
#include "reader_session.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <thread>

namespace bench {

namespace {

ChildSpec bridgeSpec(const Programs& programs, const ModeSize& mode, int pictureFd, const std::string& record,
                     bool sync) {
  ChildSpec spec;
  spec.args = {programs.bridge, "--run", "--device", "0", "--mode", mode.code, "--channels",
               std::to_string(kSoundChannels)};
  if (sync) spec.args.push_back("--sync");
  if (pictureFd >= 0) {
    spec.args.push_back("--picture-fd");
    spec.args.push_back(std::to_string(pictureFd));
    spec.inheritFd = pictureFd;
  }
  spec.env["LD_LIBRARY_PATH"] = programs.cardsimDir;
  // Values set in the benchmark's own environment must not reach the simulated driver.
  spec.unset = {"CARDSIM_SCENARIO", "CARDSIM_RECORD"};
  if (!record.empty()) spec.env["CARDSIM_RECORD"] = record;
  spec.captureOutput = true;
  return spec;
}

}  // namespace

ReaderSession::ReaderSession(const Programs& programs, const ModeSize& mode, Path path,
                             const std::string& record, bool sync) {
  if (path == Path::Floor) {
    ChildSpec spec;
    spec.args = {programs.self, "--floor-reader", std::to_string(mode.frameBytes())};
    child_ = startChild(spec);
    feed_ = pipeFeed(child_.in, mode.frameBytes());
    return;
  }
  if (path == Path::Shm) {
    std::string error;
    slots_ = host::SlotFile::create(mode.frameBytes(), programs.slots, &error);
    if (!slots_) {
      std::fprintf(stderr, "bench_ingest: %s\n", error.c_str());
      std::exit(1);
    }
  }
  child_ = startChild(bridgeSpec(programs, mode, slots_ ? slots_->fd() : -1, record, sync));
  status_ = std::make_unique<BridgeStatus>(child_.out);
  if (!status_->waitRunning(std::chrono::seconds(10))) {
    // Ending first reads the remaining output, so otherLines() holds all the bridge said; it also
    // keeps the destructor from ending the child again.
    end(0);
    failure_ = "the bridge did not start: " + status_->otherLines();
    while (!failure_.empty() && failure_.back() == '\n') failure_.pop_back();
    return;
  }
  if (slots_) {
    // Every page of every slot made once (a pattern, not zeroes), so a run starts from
    // memory that exists.
    uint8_t* memory = slots_->memory();
    for (uint64_t i = 0; i < slots_->bytes(); ++i) memory[i] = static_cast<uint8_t>(i * 13);
    feed_ = slotFeed(child_.in, *slots_, *status_);
  } else {
    feed_ = pipeFeed(child_.in, mode.frameBytes());
  }
}

ReaderSession::~ReaderSession() {
  if (!ended_) end(0);
}

Ended ReaderSession::end(double holdSeconds) {
  ended_ = true;
  if (holdSeconds > 0) std::this_thread::sleep_for(std::chrono::duration<double>(holdSeconds));
  const Ended ended = endChild(child_);
  // Comes after endChild() because the output has no end while the reader still runs.
  if (status_) status_->finish();
  return ended;
}

}  // namespace bench
