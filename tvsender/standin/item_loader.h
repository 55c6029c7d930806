// The default world's item loading: each player item's address is fetched for real
// through libcurl (http, https and file; redirects followed between http and https;
// loopback never through a proxy), one item at a time, on a loader thread of its own.
//
// Promises: load() may be called from any thread; the first call starts the thread. An
// item becomes ready once its whole content, or its first MiB, has arrived, and failed
// with the transfer's own error text otherwise; its status changes are notified on the
// loader thread. An item abandoned before or while it loads gives up (journalled once the
// transfer has begun) and changes no status.
#pragma once

#include <deque>
#include <memory>

#include "base/mutex.h"

namespace tvsender::standin {

class PlayerItem;

class ItemLoader {
 public:
  static ItemLoader& instance();

  // Queues `item`; the queue holds it weakly.
  void load(const std::shared_ptr<PlayerItem>& item) EXCLUDES(mu_);

 private:
  ItemLoader();
  void loop() EXCLUDES(mu_);

  base::Mutex mu_;
  base::CondVar wake_;
  std::deque<std::weak_ptr<PlayerItem>> queue_ GUARDED_BY(mu_);
};

}  // namespace tvsender::standin
