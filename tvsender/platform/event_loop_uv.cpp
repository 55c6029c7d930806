#include "tvsender/platform/event_loop_uv.h"

#include <cmath>
#include <deque>

#include "base/mutex.h"

namespace tvsender::platform {
namespace {

base::Mutex gQueueMu;
std::deque<std::function<void()>>* const gQueue PT_GUARDED_BY(gQueueMu) =
    new std::deque<std::function<void()>>;

struct TimerWork {
  uv_timer_t handle;
  std::function<void()> work;
  bool repeating = false;
};

uint64_t toMs(double seconds) {
  if (!(seconds > 0)) return 0;
  return static_cast<uint64_t>(std::llround(seconds * 1000.0));
}

void onTimer(uv_timer_t* handle) {
  auto* timer = static_cast<TimerWork*>(handle->data);
  // The work may end the process; a one-shot timer is closed first so nothing leaks
  // whichever way it goes.
  if (!timer->repeating) {
    std::function<void()> work = std::move(timer->work);
    uv_close(reinterpret_cast<uv_handle_t*>(handle),
             [](uv_handle_t* h) { delete static_cast<TimerWork*>(h->data); });
    work();
  } else {
    timer->work();
  }
}

void startTimer(uv_loop_t* loop, uint64_t delayMs, uint64_t repeatMs, std::function<void()> work) {
  auto* timer = new TimerWork;
  timer->work = std::move(work);
  timer->repeating = repeatMs > 0;
  uv_timer_init(loop, &timer->handle);
  timer->handle.data = timer;
  uv_timer_start(&timer->handle, onTimer, delayMs, repeatMs);
}

}  // namespace

EventLoop& EventLoop::instance() {
  static EventLoop* loop = new EventLoop;  // lives as long as the process
  return *loop;
}

EventLoop::EventLoop() : loop_(uv_default_loop()) {
  uv_async_init(loop_, &async_, &EventLoop::drain);
}

void EventLoop::drain(uv_async_t*) {
  std::deque<std::function<void()>> batch;
  {
    base::MutexLock lock(gQueueMu);
    batch.swap(*gQueue);
  }
  // Work posted while this batch runs wakes the loop again and runs in the next batch,
  // after this one: the queue stays first-in first-out.
  for (auto& work : batch) work();
}

void EventLoop::post(std::function<void()> work) {
  {
    base::MutexLock lock(gQueueMu);
    gQueue->push_back(std::move(work));
  }
  uv_async_send(&async_);
}

void EventLoop::postAfter(double seconds, std::function<void()> work) {
  // The delay counts from now, not from when the main thread gets to it.
  uint64_t due = uv_hrtime() + toMs(seconds) * 1000000ull;
  post([this, due, work = std::move(work)]() mutable {
    uint64_t now = uv_hrtime();
    uint64_t delayMs = due > now ? (due - now + 999999) / 1000000 : 0;
    startTimer(loop_, delayMs, 0, std::move(work));
  });
}

void EventLoop::repeat(double interval, std::function<void()> tick) {
  uint64_t ms = toMs(interval);
  if (ms == 0) ms = 1;
  startTimer(loop_, ms, ms, std::move(tick));
}

void EventLoop::run() { uv_run(loop_, UV_RUN_DEFAULT); }

}  // namespace tvsender::platform
