// The player and its items on AVPlayer and AVPlayerItem. Times cross as CMTime
// (cmtime.h); the observations are key-value observations under the properties' names.
#import <AVFoundation/AVFoundation.h>

#include "base/mutex.h"
#include "tvsender/platform/macos/cmtime.h"
#include "tvsender/platform/macos/nsurl_macos.h"
#include "tvsender/platform/macos/objects_macos.h"
#include "tvsender/platform/macos/observation_macos.h"

namespace tvsender::macos {
namespace {

using platform::MediaTime;
using platform::Observation;

class MacPlayerItem : public platform::PlayerItem, public std::enable_shared_from_this<MacPlayerItem> {
 public:
  explicit MacPlayerItem(AVPlayerItem* item) : item_(item) {}
  AVPlayerItem* avItem() const { return item_; }

  void setPreferredForwardBufferDuration(double seconds) override { item_.preferredForwardBufferDuration = seconds; }
  void setAutomaticallyPreservesTimeOffsetFromLive(bool preserve) override {
    item_.automaticallyPreservesTimeOffsetFromLive = preserve ? YES : NO;
  }
  void setConfiguredTimeOffsetFromLive(MediaTime offset) override {
    item_.configuredTimeOffsetFromLive = platform::toCMTime(offset);
  }

  platform::PlayerItemStatus status() const override {
    switch (item_.status) {
      case AVPlayerItemStatusReadyToPlay:
        return platform::PlayerItemStatus::ReadyToPlay;
      case AVPlayerItemStatusFailed:
        return platform::PlayerItemStatus::Failed;
      default:
        return platform::PlayerItemStatus::Unknown;
    }
  }

  std::optional<std::string> errorDescription() const override {
    @autoreleasepool {
      NSError* error = item_.error;
      const char* text = error ? error.localizedDescription.UTF8String : nullptr;
      if (!text) return std::nullopt;
      return std::string(text);
    }
  }

  std::vector<platform::TimeRange> seekableTimeRanges() const override {
    @autoreleasepool {
      std::vector<platform::TimeRange> ranges;
      NSArray<NSValue*>* values = item_.seekableTimeRanges;
      for (NSUInteger i = 0; i < values.count; ++i) {
        CMTimeRange range = [values objectAtIndex:i].CMTimeRangeValue;
        ranges.push_back({platform::fromCMTime(range.start), platform::fromCMTime(range.duration)});
      }
      return ranges;
    }
  }

  Observation observeStatus(unsigned options,
                            std::function<void(const std::shared_ptr<platform::PlayerItem>&)> handler) override {
    std::shared_ptr<platform::PlayerItem> self = shared_from_this();
    return platform::observeKeyPath(item_, @"status", options, ^{
      handler(self);
    });
  }

 private:
  AVPlayerItem* item_;
};

class MacPlayer : public platform::Player, public std::enable_shared_from_this<MacPlayer> {
 public:
  MacPlayer() : player_([[AVPlayer alloc] init]) {}
  AVPlayer* avPlayer() const { return player_; }

  void setAllowsExternalPlayback(bool allow) override { player_.allowsExternalPlayback = allow ? YES : NO; }
  void setAutomaticallyWaitsToMinimizeStalling(bool wait) override {
    player_.automaticallyWaitsToMinimizeStalling = wait ? YES : NO;
  }
  void setVolume(float volume) override { player_.volume = volume; }
  float volume() const override { return player_.volume; }

  void replaceCurrentItem(std::shared_ptr<platform::PlayerItem> item) override {
    auto* mine = dynamic_cast<MacPlayerItem*>(item.get());
    [player_ replaceCurrentItemWithPlayerItem:mine ? mine->avItem() : nil];
    base::MutexLock lock(mu_);
    current_ = mine ? std::static_pointer_cast<MacPlayerItem>(item) : nullptr;
  }

  std::shared_ptr<platform::PlayerItem> currentItem() const override {
    AVPlayerItem* item = player_.currentItem;
    if (!item) return nullptr;
    {
      // The same object the caster installed, when it is still the player's item.
      base::MutexLock lock(mu_);
      if (current_ && current_->avItem() == item) return current_;
    }
    return std::make_shared<MacPlayerItem>(item);
  }

  void play() override { [player_ play]; }
  void pause() override { [player_ pause]; }
  MediaTime currentTime() const override { return platform::fromCMTime([player_ currentTime]); }
  void seek(MediaTime to) override { [player_ seekToTime:platform::toCMTime(to)]; }

  bool isExternalPlaybackActive() const override { return player_.externalPlaybackActive; }
  Observation observeExternalPlaybackActive(
      unsigned options, std::function<void(const std::shared_ptr<platform::Player>&)> handler) override {
    std::shared_ptr<platform::Player> self = shared_from_this();
    // The property's name, not its getter's (isExternalPlaybackActive).
    return platform::observeKeyPath(player_, @"externalPlaybackActive", options, ^{
      handler(self);
    });
  }

 private:
  AVPlayer* player_;
  mutable base::Mutex mu_;
  std::shared_ptr<MacPlayerItem> current_ GUARDED_BY(mu_);
};

}  // namespace

AVPlayer* _Nullable avPlayerOf(const platform::Player& player) {
  auto* mine = dynamic_cast<const MacPlayer*>(&player);
  return mine ? mine->avPlayer() : nil;
}

std::shared_ptr<platform::Player> makePlayer() { return std::make_shared<MacPlayer>(); }

std::shared_ptr<platform::PlayerItem> makePlayerItem(const platform::Url& url) {
  @autoreleasepool {
    // The text passed the same parser when the caster accepted it, so it parses again.
    NSString* text = [NSString stringWithUTF8String:url.text().c_str()];
    NSURL* address = text ? platform::strictURL(text) : nil;
    if (!address) address = [NSURL URLWithString:@"about:blank"];
    return std::make_shared<MacPlayerItem>([[AVPlayerItem alloc] initWithURL:address]);
  }
}

}  // namespace tvsender::macos
