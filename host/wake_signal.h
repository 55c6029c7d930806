// A descriptor one thread makes readable to wake another that waits on it with poll(2),
// among other descriptors. Two sides: an eventfd(2) counter (wake_signal_linux.cpp) and a
// non-blocking pipe (wake_signal_macos.cpp, where eventfd does not exist).
//
// Promises: fd() turns readable after notify() and stays readable until drain(); notify()
// and drain() never block and may be called from any thread; a notify() before or during
// a drain() may be taken by that drain(), never lost otherwise. The descriptors are closed
// on exec and closed with the object. The constructor throws std::system_error when the
// system gives no descriptor.
#pragma once

namespace host {

class WakeSignal {
 public:
  WakeSignal();
  ~WakeSignal();
  WakeSignal(const WakeSignal&) = delete;
  WakeSignal& operator=(const WakeSignal&) = delete;

  int fd() const { return read_; }
  void notify();
  void drain();

 private:
  int read_ = -1;
  int write_ = -1;  // the same as read_ where one descriptor does both
};

}  // namespace host
