// The stand-in's main event loop, built on libuv's default loop: the main queue (posting
// from any thread through an async handle), delayed work and repeating timers.
//
// Promises: instance() is first called on the main thread (by the application object);
// run() runs on the main thread and does not return while the queue handle lives.
#pragma once

#include <uv.h>

#include <functional>

namespace tvsender::standin {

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

}  // namespace tvsender::standin
