#include "tvsender/owner_watch.h"

#include <signal.h>

namespace tvsender {
namespace {

class EndedWatch : public OwnerWatch {
 public:
  bool gone() override { return true; }
};

class ProbeWatch : public OwnerWatch {
 public:
  explicit ProbeWatch(pid_t pid) : pid_(pid) {}
  // Signal 0 only asks whether the process exists and may be signalled.
  bool gone() override { return kill(pid_, 0) != 0; }

 private:
  const pid_t pid_;
};

}  // namespace

std::unique_ptr<OwnerWatch> endedOwner() { return std::make_unique<EndedWatch>(); }

std::unique_ptr<OwnerWatch> probedOwner(pid_t pid) { return std::make_unique<ProbeWatch>(pid); }

}  // namespace tvsender
