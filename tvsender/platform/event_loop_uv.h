// The main event loop on libuv's default loop: the main queue (posting from any thread
// through an async handle), delayed work and repeating timers. This machine's side of the
// main queue, delayed work and timers that platform.h offers; signal sources and the
// application run on it too.
//
// Promises: instance() is first called on the main thread (by the application object);
// run() runs on the main thread and does not return while the queue handle lives.
#pragma once

#include <uv.h>

#include <functional>

namespace tvsender::platform {

class EventLoop {
 public:
  static EventLoop& instance();

  uv_loop_t* loop() { return loop_; }
  // Any thread.
  void post(std::function<void()> work);
  void postAfter(double seconds, std::function<void()> work);
  // Main thread.
  void repeat(double interval, std::function<void()> tick);
  void run();

 private:
  EventLoop();
  static void drain(uv_async_t* handle);

  uv_loop_t* loop_;
  uv_async_t async_;
};

}  // namespace tvsender::platform
