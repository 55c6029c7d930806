// Key-value observation in the stand-in: a list of handlers for one property of one
// object, notified on whichever thread changed the property.
//
// Promises: notify() calls each live handler outside any lock, so a handler may observe,
// drop tokens or post work freely; a handler whose token is gone is not called.
#pragma once

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>
#include <vector>

#include "base/mutex.h"
#include "tvsender/platform/observation.h"

namespace tvsender::standin {

template <class Subject>
class Observers {
 public:
  using Handler = std::function<void(const std::shared_ptr<Subject>&)>;

  // Registers `handler`; with the initial option it runs once, here, before returning.
  platform::Observation add(unsigned options, Handler handler, const std::shared_ptr<Subject>& subject) {
    auto entry = std::make_shared<Entry>();
    entry->handler = std::move(handler);
    {
      base::MutexLock lock(state_->mu);
      state_->entries.push_back(entry);
    }
    if (options & platform::kObserveInitial) entry->handler(subject);
    return std::make_unique<Token>(state_, entry);
  }

  void notify(const std::shared_ptr<Subject>& subject) {
    std::vector<std::shared_ptr<Entry>> entries;
    {
      base::MutexLock lock(state_->mu);
      entries = state_->entries;
    }
    for (const auto& entry : entries) {
      if (entry->active.load()) entry->handler(subject);
    }
  }

 private:
  struct Entry {
    Handler handler;
    std::atomic<bool> active{true};
  };
  struct State {
    base::Mutex mu;
    std::vector<std::shared_ptr<Entry>> entries GUARDED_BY(mu);
  };
  class Token : public platform::ObservationToken {
   public:
    Token(std::weak_ptr<State> state, std::shared_ptr<Entry> entry)
        : state_(std::move(state)), entry_(std::move(entry)) {}
    ~Token() override {
      entry_->active.store(false);
      if (auto state = state_.lock()) {
        base::MutexLock lock(state->mu);
        auto& list = state->entries;
        list.erase(std::remove(list.begin(), list.end(), entry_), list.end());
      }
    }

   private:
    std::weak_ptr<State> state_;
    std::shared_ptr<Entry> entry_;
  };

  std::shared_ptr<State> state_ = std::make_shared<State>();
};

}  // namespace tvsender::standin
