// The stand-in's player and player items. Each journals what the caster asks of it. An item
// starts loading once a player has made it its current item: scripted by the world file,
// or fetched for real by the item loader (item_loader.h). The player's current time and
// the items' seekable ranges are the simulated stream's; the control channel turns
// AirPlay playback on and off and changes the current item's status.
#pragma once

#include <atomic>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/mutex.h"
#include "tvsender/platform/player.h"
#include "tvsender/standin/observers.h"
#include "tvsender/standin/world_access.h"

namespace tvsender::standin {

class PlayerItem : public platform::PlayerItem,
                   public ControlledItem,
                   public std::enable_shared_from_this<PlayerItem> {
 public:
  PlayerItem(int id, std::string url) : id_(id), url_(std::move(url)) {}

  void setPreferredForwardBufferDuration(double seconds) override;
  void setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) override;
  void setConfiguredTimeOffsetFromLive(platform::MediaTime offset) override;
  platform::PlayerItemStatus status() const override;
  std::optional<std::string> errorDescription() const override;
  std::vector<platform::TimeRange> seekableTimeRanges() const override;
  platform::Observation observeStatus(unsigned options,
                                      std::function<void(const std::shared_ptr<platform::PlayerItem>&)> handler) override;

  int id() const { return id_; }
  const std::string& url() const { return url_; }
  // The world's and the loader's side: changes the status and notifies on the calling
  // thread.
  void changeStatus(platform::PlayerItemStatus status, std::optional<std::string> error) override;
  // Set when the item leaves the player: an unfinished load gives up.
  void abandon() { abandoned_ = true; }
  bool isAbandoned() const override { return abandoned_; }

 private:
  const int id_;
  const std::string url_;
  std::atomic<bool> abandoned_{false};
  mutable base::Mutex mu_;
  platform::PlayerItemStatus status_ GUARDED_BY(mu_) = platform::PlayerItemStatus::Unknown;
  std::optional<std::string> error_ GUARDED_BY(mu_);
  Observers<platform::PlayerItem> statusObservers_;
};

class Player : public platform::Player, public ControlledPlayer, public std::enable_shared_from_this<Player> {
 public:
  explicit Player(bool externalActive) : external_(externalActive) {}

  void setAllowsExternalPlayback(bool allow) override;
  void setAutomaticallyWaitsToMinimizeStalling(bool wait) override;
  void setVolume(float volume) override;
  float volume() const override;
  void replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) override;
  std::shared_ptr<platform::PlayerItem> currentItem() const override;
  void play() override;
  void pause() override;
  platform::MediaTime currentTime() const override;
  void seek(platform::MediaTime to) override;
  bool isExternalPlaybackActive() const override;
  platform::Observation observeExternalPlaybackActive(
      unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> handler) override;

  // The world's side: AirPlay playback starts or ends; notifies on the calling thread.
  void changeExternalPlayback(bool active) override;
  std::shared_ptr<ControlledItem> currentControlledItem() const override;

 private:
  std::shared_ptr<PlayerItem> standinItem() const;

  mutable base::Mutex mu_;
  float volume_ GUARDED_BY(mu_) = 1.0f;
  bool external_ GUARDED_BY(mu_);
  std::shared_ptr<PlayerItem> item_ GUARDED_BY(mu_);
  Observers<platform::Player> externalObservers_;
};

}  // namespace tvsender::standin
