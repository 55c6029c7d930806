#include "tvsender/standin/item_loader.h"

#include <curl/curl.h>

#include <string>
#include <thread>

#include "tvsender/standin/journal.h"
#include "tvsender/standin/player.h"

namespace tvsender::standin {
namespace {

// An item counts as loaded once this much of its address has arrived; a live stream
// never ends, and the stand-in has no use for more.
constexpr size_t kLoadedBytes = 1 << 20;

struct Transfer {
  std::shared_ptr<PlayerItem> item;
  size_t received = 0;
  bool enough = false;
};

size_t onData(char*, size_t size, size_t count, void* user) {
  auto* transfer = static_cast<Transfer*>(user);
  transfer->received += size * count;
  if (transfer->received >= kLoadedBytes) {
    transfer->enough = true;
    return 0;  // stops the transfer; counted as loaded below
  }
  return size * count;
}

int onProgress(void* user, curl_off_t, curl_off_t, curl_off_t, curl_off_t) {
  return static_cast<Transfer*>(user)->item->isAbandoned() ? 1 : 0;
}

// Fetches the item's address; the item becomes ready, or failed with the transfer's
// own error text.
void fetch(const std::shared_ptr<PlayerItem>& item) {
  Transfer transfer{item};
  char message[CURL_ERROR_SIZE] = {0};
  CURL* curl = curl_easy_init();
  if (!curl) {
    item->changeStatus(platform::PlayerItemStatus::Failed, std::string("The transfer could not be started"));
    return;
  }
  curl_easy_setopt(curl, CURLOPT_URL, item->url().c_str());
  curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "http,https,file");
  curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
  curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
  curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 5L);
  curl_easy_setopt(curl, CURLOPT_FAILONERROR, 1L);
  curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
  curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 10L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
  curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 20L);
  // Loopback never goes through a proxy, whatever the environment says.
  curl_easy_setopt(curl, CURLOPT_NOPROXY, "localhost,127.0.0.1,::1");
  curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, message);
  curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, onData);
  curl_easy_setopt(curl, CURLOPT_WRITEDATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_XFERINFOFUNCTION, onProgress);
  curl_easy_setopt(curl, CURLOPT_XFERINFODATA, &transfer);
  curl_easy_setopt(curl, CURLOPT_NOPROGRESS, 0L);
  CURLcode rc = curl_easy_perform(curl);
  curl_easy_cleanup(curl);
  if (item->isAbandoned()) {
    journal({{"event", "item.abandoned"}, {"item", item->id()}});
    return;
  }
  if (rc == CURLE_OK || (rc == CURLE_WRITE_ERROR && transfer.enough)) {
    item->changeStatus(platform::PlayerItemStatus::ReadyToPlay, std::nullopt);
  } else {
    item->changeStatus(platform::PlayerItemStatus::Failed,
                       std::string(message[0] ? message : curl_easy_strerror(rc)));
  }
}

}  // namespace

ItemLoader& ItemLoader::instance() {
  static ItemLoader* loader = new ItemLoader;  // lives as long as the process; its thread uses it to the end
  return *loader;
}

ItemLoader::ItemLoader() {
  curl_global_init(CURL_GLOBAL_DEFAULT);
  std::thread([this] { loop(); }).detach();
}

void ItemLoader::load(const std::shared_ptr<PlayerItem>& item) {
  {
    base::MutexLock lock(mu_);
    queue_.push_back(item);
  }
  wake_.notifyAll();
}

void ItemLoader::loop() {
  base::MutexLock lock(mu_);
  for (;;) {
    while (queue_.empty()) wake_.wait(mu_);
    std::shared_ptr<PlayerItem> item = queue_.front().lock();
    queue_.pop_front();
    if (!item || item->isAbandoned()) continue;
    lock.unlock();
    fetch(item);
    item.reset();
    lock.lock();
  }
}

}  // namespace tvsender::standin
