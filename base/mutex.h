// The project's mutex, its scoped lock and its condition variable: std::mutex and
// std::condition_variable with the lock rules of thread_annotations.h written on them, so
// clang can tell a field read without its lock, a lock taken twice or one never given back.
//
// Promises: the same behaviour and cost as the standard types they wrap. A MutexLock holds
// its mutex from construction to destruction, except between an unlock() and the next
// lock(). CondVar's waits give the mutex up while they wait and hold it again when they
// return, whatever happens (a wait may end without a notice: callers wait in a loop on
// their condition). Not copyable, not movable.
#pragma once

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "base/thread_annotations.h"

namespace base {

class CondVar;

class CAPABILITY("mutex") Mutex {
 public:
  Mutex() = default;
  Mutex(const Mutex&) = delete;
  Mutex& operator=(const Mutex&) = delete;

  void lock() ACQUIRE() { mu_.lock(); }
  void unlock() RELEASE() { mu_.unlock(); }
  // Takes the mutex if nobody holds it; true when it did.
  bool try_lock() TRY_ACQUIRE(true) { return mu_.try_lock(); }

 private:
  friend class CondVar;
  std::mutex mu_;
};

// Holds `mu` for its lifetime. unlock() and lock() give it up and take it again in
// between, for work that must not run under it; the destructor releases it only if held.
class SCOPED_CAPABILITY MutexLock {
 public:
  explicit MutexLock(Mutex& mu) ACQUIRE(mu) : mu_(mu) { mu_.lock(); }
  ~MutexLock() RELEASE() {
    if (held_) mu_.unlock();
  }
  MutexLock(const MutexLock&) = delete;
  MutexLock& operator=(const MutexLock&) = delete;

  void unlock() RELEASE() {
    mu_.unlock();
    held_ = false;
  }
  void lock() ACQUIRE() {
    mu_.lock();
    held_ = true;
  }

 private:
  Mutex& mu_;
  bool held_ = true;
};

class CondVar {
 public:
  CondVar() = default;
  CondVar(const CondVar&) = delete;
  CondVar& operator=(const CondVar&) = delete;

  void notifyOne() noexcept { cv_.notify_one(); }
  void notifyAll() noexcept { cv_.notify_all(); }

  // Gives `mu` up until notified (or woken without a notice), then holds it again.
  void wait(Mutex& mu) REQUIRES(mu) {
    Adopted lock(mu);
    cv_.wait(lock.native);
  }

  // As wait(), but ends at `deadline` at the latest: std::cv_status::timeout when it did.
  template <class Clock, class Duration>
  std::cv_status waitUntil(Mutex& mu, const std::chrono::time_point<Clock, Duration>& deadline)
      REQUIRES(mu) {
    Adopted lock(mu);
    return cv_.wait_until(lock.native, deadline);
  }

 private:
  // The caller's hold on `mu` lent to the standard wait, and handed back (still held) when
  // the wait ends, also by an exception: the caller's lock releases it, not this.
  struct Adopted {
    explicit Adopted(Mutex& mu) : native(mu.mu_, std::adopt_lock) {}
    ~Adopted() { native.release(); }
    std::unique_lock<std::mutex> native;
  };

  std::condition_variable cv_;
};

}  // namespace base
