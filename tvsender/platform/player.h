// The media player and its items.
//
// Promises: a player plays at most one current item, on the AirPlay route the user picked
// in the route list (external playback) or silently on this machine. Items start loading
// their address once a player has them; their status changes and external playback's
// (and the notifications for them) come on the main queue on macOS, where AVFoundation
// serialises them by default, and on a background thread in the stand-in. Methods are
// called on the main thread, where AVFoundation wants its objects used; a notice's
// handler may read the observed item's status() and errorDescription() on the thread that
// brought the notice. Settings are plain stores; play/pause/seek take effect
// asynchronously.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "tvsender/platform/media_time.h"
#include "tvsender/platform/observation.h"

namespace tvsender::platform {

enum class PlayerItemStatus { Unknown = 0, ReadyToPlay = 1, Failed = 2 };

class PlayerItem {
 public:
  virtual ~PlayerItem() = default;

  virtual void setPreferredForwardBufferDuration(double seconds) = 0;
  virtual void setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) = 0;
  virtual void setConfiguredTimeOffsetFromLive(MediaTime offset) = 0;

  virtual PlayerItemStatus status() const = 0;
  // The localized description of the item's error; nothing when the item carries none.
  virtual std::optional<std::string> errorDescription() const = 0;
  // In time order; the last range ends at the live edge of a live stream.
  virtual std::vector<TimeRange> seekableTimeRanges() const = 0;

  // Observes `status`. The handler receives the observed item.
  virtual Observation observeStatus(unsigned options,
                                    std::function<void(const std::shared_ptr<PlayerItem>&)> handler) = 0;
};

class Player {
 public:
  virtual ~Player() = default;

  virtual void setAllowsExternalPlayback(bool allow) = 0;
  virtual void setAutomaticallyWaitsToMinimizeStalling(bool wait) = 0;
  virtual void setVolume(float volume) = 0;
  virtual float volume() const = 0;

  virtual void replaceCurrentItem(std::shared_ptr<PlayerItem> item) = 0;
  virtual std::shared_ptr<PlayerItem> currentItem() const = 0;
  virtual void play() = 0;
  virtual void pause() = 0;
  virtual MediaTime currentTime() const = 0;
  // Seeks with the default tolerance.
  virtual void seek(MediaTime to) = 0;

  virtual bool isExternalPlaybackActive() const = 0;
  // Observes `isExternalPlaybackActive`. The handler receives the observed player.
  virtual Observation observeExternalPlaybackActive(
      unsigned options, std::function<void(const std::shared_ptr<Player>&)> handler) = 0;
};

}  // namespace tvsender::platform
