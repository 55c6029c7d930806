/*
 * Player and item setters mostly just write a journal entry. Installing an item queues its load on
 * the main loop, and the outcome comes back through changeStatus, which stores it, journals it and
 * notifies observers. Times and seekable ranges come from the simulated world, not from fields
 * here. Each object's mutex covers its own fields and is released before journalling or notifying.
 */
#include "tvsender/standin/player.h"

#include "tvsender/platform/event_loop_uv.h"
#include "tvsender/standin/item_loader.h"
#include "tvsender/standin/journal.h"

namespace tvsender::standin {

// ---- player items

void PlayerItem::setPreferredForwardBufferDuration(double seconds) {
  journal({{"call", "item.setPreferredForwardBufferDuration"}, {"item", id_}, {"seconds", seconds}});
}

void PlayerItem::setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) {
  journal({{"call", "item.setAutomaticallyPreservesTimeOffsetFromLive"}, {"item", id_}, {"value", preserve}});
}

void PlayerItem::setConfiguredTimeOffsetFromLive(platform::MediaTime offset) {
  Json entry{{"call", "item.setConfiguredTimeOffsetFromLive"}, {"item", id_}};
  entry["time"] = toJson(offset);
  journal(entry);
}

platform::PlayerItemStatus PlayerItem::status() const {
  base::MutexLock lock(mu_);
  return status_;
}

std::optional<std::string> PlayerItem::errorDescription() const {
  base::MutexLock lock(mu_);
  return error_;
}

std::vector<platform::TimeRange> PlayerItem::seekableTimeRanges() const { return world().seekable(); }

platform::Observation PlayerItem::observeStatus(
    unsigned options, std::function<void(const std::shared_ptr<platform::PlayerItem>&)> handler) {
  journal({{"call", "item.observeStatus"}, {"item", id_}, {"options", options}});
  // shared_from_this() throws std::bad_weak_ptr unless a shared_ptr already owns the item.
  return statusObservers_.add(options, std::move(handler), shared_from_this());
}

// Repeats are not filtered: setting the same status twice journals and notifies twice.
void PlayerItem::changeStatus(platform::PlayerItemStatus status, std::optional<std::string> error) {
  {
    base::MutexLock lock(mu_);
    status_ = status;
    // Replaced together with the status, so passing nullopt clears an earlier error.
    error_ = error;
  }
  Json entry{{"event", "item.status"}, {"item", id_}, {"status", static_cast<int>(status)}};
  if (error) entry["error"] = *error;
  journal(entry);
  // Runs with mu_ released, because a handler may call status(), which takes the same mutex.
  statusObservers_.notify(shared_from_this());
}

// ---- the player

void Player::setAllowsExternalPlayback(bool allow) {
  journal({{"call", "player.setAllowsExternalPlayback"}, {"value", allow}});
}

void Player::setAutomaticallyWaitsToMinimizeStalling(bool wait) {
  journal({{"call", "player.setAutomaticallyWaitsToMinimizeStalling"}, {"value", wait}});
}

void Player::setVolume(float volume) {
  {
    base::MutexLock lock(mu_);
    volume_ = volume;
  }
  journal({{"call", "player.setVolume"}, {"value", volume}});
}

float Player::volume() const {
  base::MutexLock lock(mu_);
  return volume_;
}

void Player::replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) {
  // A null item, or one of another class, becomes null here: the player is emptied and the entry
  // records null.
  auto next = std::dynamic_pointer_cast<PlayerItem>(item);
  std::shared_ptr<PlayerItem> previous;
  {
    base::MutexLock lock(mu_);
    previous = std::move(item_);
    item_ = next;
  }
  // Reinstalling the current item must not abandon it, since nothing clears the flag and its load
  // would give up.
  if (previous && previous != next) previous->abandon();
  Json entry{{"call", "player.replaceCurrentItem"}};
  // Both branches are made Json because int and nullptr share no common type.
  entry["item"] = next ? Json(next->id()) : Json(nullptr);
  journal(entry);
  // As on the real platform, an item starts loading only once a player has it, and not
  // before the main thread has finished what it is doing: whoever installs an item and
  // then observes it in the same main-thread turn sees every change.
  if (next) {
    // Held weakly so that queued work does not keep a dropped item alive. If A and then B are
    // installed in one main-thread turn, A is already abandoned when its work runs, and only B
    // goes on to load.
    std::weak_ptr<PlayerItem> weak = next;
    platform::EventLoop::instance().post([weak] {
      auto item = weak.lock();
      if (!item || item->isAbandoned()) return;
      // A scripted world plays its script on the item; the default world loads it.
      if (!world().scriptItem(item)) ItemLoader::instance().load(item);
    });
  }
}

std::shared_ptr<platform::PlayerItem> Player::currentItem() const { return standinItem(); }

std::shared_ptr<PlayerItem> Player::standinItem() const {
  base::MutexLock lock(mu_);
  return item_;
}

// Only journalled: no playing or paused state is kept.
void Player::play() { journal({{"call", "player.play"}}); }

void Player::pause() { journal({{"call", "player.pause"}}); }

platform::MediaTime Player::currentTime() const { return world().currentTime(); }

void Player::seek(platform::MediaTime to) {
  Json entry{{"call", "player.seek"}};
  entry["time"] = toJson(to);
  journal(entry);
  world().setCurrentTime(to);
}

bool Player::isExternalPlaybackActive() const {
  base::MutexLock lock(mu_);
  return external_;
}

platform::Observation Player::observeExternalPlaybackActive(
    unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> handler) {
  journal({{"call", "player.observeExternalPlaybackActive"}, {"options", options}});
  return externalObservers_.add(options, std::move(handler), shared_from_this());
}

void Player::changeExternalPlayback(bool active) {
  {
    base::MutexLock lock(mu_);
    // Test and set share one hold of the lock, so two threads reporting the same change produce
    // one entry and one notification.
    if (external_ == active) return;
    external_ = active;
  }
  journal({{"event", "externalPlayback"}, {"active", active}});
  externalObservers_.notify(shared_from_this());
}

std::shared_ptr<ControlledItem> Player::currentControlledItem() const { return standinItem(); }

}  // namespace tvsender::standin
