// The owner watch's view of the host: the host process itself, taken hold of once, so that
// neither an unreaped dead host (a zombie) nor another process that later gets the same
// number passes for it.
//
// Promises: watchOwner() takes hold of the process when it is called; gone() is true once
// that process has ended (a zombie counts as ended), and stays true. Where the platform
// offers no hold on a process (an old kernel, a number that names no single process such
// as 0 or a negative one), gone() is the plain probe: kill(pid, 0) fails. Main thread only.
#pragma once

#include <sys/types.h>

#include <memory>

namespace tvsender {

class OwnerWatch {
 public:
  virtual ~OwnerWatch() = default;
  virtual bool gone() = 0;
};

std::unique_ptr<OwnerWatch> watchOwner(pid_t pid);

// For the platform sides (owner_watch.cpp): a process already ended when it was looked for,
// and the plain probe where no hold can be had.
std::unique_ptr<OwnerWatch> endedOwner();
std::unique_ptr<OwnerWatch> probedOwner(pid_t pid);

}  // namespace tvsender
