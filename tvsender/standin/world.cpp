/*
 * Builds the simulated world from an optional JSON file, then lets scripts and a polled control
 * file change it while the process runs. start() launches one detached thread, whose timed queue
 * carries both the scripted item changes and the control polling, so these never overlap. State
 * shared between threads sits under mu_, which is released before any registered object is called,
 * because such an object may call back into the world. Window closes and main-thread holds are
 * posted to the event loop instead. Malformed world files end the process, while control lines
 * that fail to parse are journalled and skipped.
 */
#include "tvsender/standin/world.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

#include "tvsender/platform/event_loop_uv.h"

namespace tvsender::standin {
namespace {

using Clock = std::chrono::steady_clock;
// The same scale as the initial currentTime_ in world.h.
constexpr int32_t kTimescale = 600;
// Counted from the end of one poll to the next, so a slow operation delays the reading of later
// ones.
constexpr double kControlPollSeconds = 0.02;

[[noreturn]] void badWorld(const std::string& why) {
  std::fprintf(stderr, "tvsender stand-in: bad world file: %s\n", why.c_str());
  std::_Exit(70);
}

platform::MediaTime secondsToTime(double s) { return platform::timeFromSeconds(s, kTimescale); }

// A range without "start" or "duration" throws. In the world file that ends the process; in a
// setSeekable operation it is journalled and the old ranges stay.
std::vector<platform::TimeRange> parseRanges(const Json& ranges) {
  std::vector<platform::TimeRange> out;
  for (const auto& r : ranges)
    out.push_back({secondsToTime(r.at("start").get<double>()), secondsToTime(r.at("duration").get<double>())});
  return out;
}

platform::PlayerItemStatus parseStatus(const std::string& name) {
  if (name == "failed") return platform::PlayerItemStatus::Failed;
  if (name == "ready") return platform::PlayerItemStatus::ReadyToPlay;
  if (name == "unknown") return platform::PlayerItemStatus::Unknown;
  throw std::runtime_error("unknown item status \"" + name + "\"");
}

// An absent key and an explicit null both give nothing; a value that is not a string throws.
std::optional<std::string> optionalText(const Json& object, const char* key) {
  auto it = object.find(key);
  if (it == object.end() || it->is_null()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

World& World::instance() {
  static World* world = new World;  // lives as long as the process; threads use it to the end
  return *world;
}

WorldAccess& world() { return World::instance(); }

World::World() {
  screens_ = {{0, 0, 1440, 900}};
  // Read before the early return below, so the control channel also works in the default world.
  if (const char* control = std::getenv("TVSENDER_CONTROL")) controlPath_ = control;
  const char* path = std::getenv("TVSENDER_WORLD");
  // Without a world file the defaults stand and scripts_ stays unset, which makes scriptItem()
  // answer false.
  if (!path || !*path) return;
  std::ifstream in(path);
  if (!in) badWorld(std::string("cannot read ") + path);
  try {
    Json world = Json::parse(in);
    if (world.contains("screens")) {
      screens_.clear();
      for (const auto& s : world["screens"])
        screens_.push_back({s.at("x").get<double>(), s.at("y").get<double>(), s.at("width").get<double>(),
                            s.at("height").get<double>()});
    }
    devices_ = world.value("devices", 0);
    externalAtStart_ = world.value("externalPlayback", false);
    launchDelay_ = world.value("launchDelay", 0.0);
    if (world.contains("seekable")) seekable_ = parseRanges(world["seekable"]);
    if (world.contains("currentTime")) currentTime_ = secondsToTime(world["currentTime"].get<double>());
    if (world.contains("items")) {
      std::vector<ItemScript> scripts;
      for (const auto& s : world["items"]) {
        ItemScript script;
        script.repeat = s.value("repeat", 1);
        for (const auto& e : s.at("events"))
          script.events.push_back({e.value("after", 0.0), parseStatus(e.at("status").get<std::string>()),
                                   optionalText(e, "error")});
        scripts.push_back(std::move(script));
      }
      // scriptItem() indexes the list without checking its size, so an empty list must not get
      // past here.
      if (scripts.empty()) badWorld("\"items\" is empty");
      scripts_ = std::move(scripts);
    }
  } catch (const std::exception& e) {
    badWorld(e.what());
  }
  Json screens = Json::array();
  for (const auto& s : screens_) screens.push_back(toJson(s));
  journal({{"event", "world"}, {"screens", screens}, {"devices", devices_}, {"scripted", scripts_.has_value()}});
}

void World::start() {
  if (started_) return;
  started_ = true;
  // Detaching is possible because the world is never destroyed. Work queued before this point
  // waits in timed_ and runs once it is due and the thread is up.
  std::thread([this] { backgroundLoop(); }).detach();
  // The first poll is queued rather than called, which keeps controlOffset_ and controlPartial_ on
  // the world's thread and lets them go without a lock.
  if (!controlPath_.empty()) later(0, [this] { pollControl(); });
}

// Entries with the same due time run in the order they were added, as a multimap keeps equal keys
// in insertion order.
void World::later(double seconds, std::function<void()> work) {
  auto due = Clock::now() + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(seconds));
  {
    base::MutexLock lock(mu_);
    timed_.emplace(due, std::move(work));
  }
  // The thread may be sleeping towards a later deadline. If it waits for an entry 5 seconds away
  // and one due in 0.1 arrives, it must wake to look at the front again.
  wake_.notifyAll();
}

void World::backgroundLoop() {
  base::MutexLock lock(mu_);
  for (;;) {
    if (timed_.empty()) {
      // Both waits go back to the top of the loop, so a spurious wake-up only causes another look
      // at the queue.
      wake_.wait(mu_);
      continue;
    }
    auto first = timed_.begin();
    if (first->first > Clock::now()) {
      wake_.waitUntil(mu_, first->first);
      continue;
    }
    // Taken out and erased while the lock is still held: once it is released, later() may change
    // the map.
    std::function<void()> work = std::move(first->second);
    timed_.erase(first);
    lock.unlock();
    work();
    lock.lock();
  }
}

void World::pollControl() {
  // Opened afresh on each poll, so the file may appear after the start; until then the open fails
  // and the next poll tries again.
  int fd = open(controlPath_.c_str(), O_RDONLY | O_CLOEXEC);
  if (fd >= 0) {
    char buffer[4096];
    for (;;) {
      // Reading continues at the saved offset, so each poll sees only what was appended since the
      // last one.
      ssize_t n = pread(fd, buffer, sizeof buffer, controlOffset_);
      if (n <= 0) break;
      controlOffset_ += n;
      controlPartial_.append(buffer, static_cast<size_t>(n));
    }
    close(fd);
  }
  size_t newline;
  // Only complete lines are applied. If a poll reads {"op":"le and the next reads ave"} with its
  // newline, the first piece waits in controlPartial_ until the line is whole.
  while ((newline = controlPartial_.find('\n')) != std::string::npos) {
    std::string line = controlPartial_.substr(0, newline);
    controlPartial_.erase(0, newline + 1);
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    Json op;
    try {
      op = Json::parse(line);
    } catch (const Json::exception&) {
      journal({{"event", "control.unreadable"}, {"line", line}});
      continue;
    }
    apply(op, line);
  }
  later(kControlPollSeconds, [this] { pollControl(); });
}

void World::apply(const Json& op, const std::string& line) {
  // JSON that is not an object, such as a bare 5, gets an empty name and ends up as
  // control.unknown.
  std::string name = op.is_object() ? op.value("op", "") : "";
  journal({{"event", "control"}, {"op", op}});
  std::shared_ptr<ControlledPlayer> player;
  {
    base::MutexLock lock(mu_);
    // The strong reference keeps the player alive through the operation, after the lock is gone.
    player = player_.lock();
  }
  try {
    if (name == "addDevice") {
      changeDevices(1);
    } else if (name == "removeDevice") {
      changeDevices(-1);
    } else if (name == "pick") {
      const char* refused = nullptr;
      {
        base::MutexLock lock(mu_);
        // A refusal leaves the list as it was: with no devices, a pick is refused but the list
        // stays open, so addDevice followed by another pick can succeed.
        if (!listOpen_) refused = "the route list is not open";
        else if (devices_ == 0) refused = "no AirPlay device";
        else listOpen_ = false;
      }
      if (refused || !player) {
        journal({{"event", "pick.refused"}, {"reason", refused ? refused : "no player"}});
        return;
      }
      player->changeExternalPlayback(true);
    } else if (name == "leave") {
      if (player) player->changeExternalPlayback(false);
    } else if (name == "failItem" || name == "readyItem") {
      std::shared_ptr<ControlledItem> item = player ? player->currentControlledItem() : nullptr;
      if (!item) {
        journal({{"event", "control.noItem"}});
        return;
      }
      if (name == "failItem") {
        item->changeStatus(platform::PlayerItemStatus::Failed, optionalText(op, "error"));
      } else {
        item->changeStatus(platform::PlayerItemStatus::ReadyToPlay, std::nullopt);
      }
    } else if (name == "setSeekable") {
      // Parsed before locking, so a bad range throws with seekable_ untouched.
      auto ranges = parseRanges(op.at("ranges"));
      base::MutexLock lock(mu_);
      seekable_ = std::move(ranges);
    } else if (name == "setCurrentTime") {
      setCurrentTime(secondsToTime(op.at("seconds").get<double>()));
    } else if (name == "holdMain") {
      {
        base::MutexLock lock(holdMu_);
        // Set before the block is posted. If releaseMain comes before the loop reaches that block,
        // it finds held_ false and returns without waiting.
        held_ = true;
      }
      // The main thread is kept busy, as a long piece of work or a nested loop keeps it.
      platform::EventLoop::instance().post([this] {
        journal({{"event", "main.held"}});
        base::MutexLock lock(holdMu_);
        while (held_) holdWake_.wait(holdMu_);
      });
    } else if (name == "releaseMain") {
      {
        base::MutexLock lock(holdMu_);
        held_ = false;
      }
      holdWake_.notifyAll();
    } else if (name == "closeWindow") {
      std::weak_ptr<ControlledWindow> window;
      {
        base::MutexLock lock(mu_);
        window = window_;
      }
      // Holds the window weakly: one destroyed before the loop gets here is skipped. While the
      // main thread is held, the close waits too.
      platform::EventLoop::instance().post([window] {
        if (auto w = window.lock()) w->close();
      });
    } else {
      journal({{"event", "control.unknown"}, {"line", line}});
    }
  } catch (const std::exception& e) {
    journal({{"event", "control.unreadable"}, {"line", line}, {"why", e.what()}});
  }
}

// Detectors are collected as strong references under the lock and called after it, since they may
// ask hasRoutes(). They hear of every operation, even without a change of routes: going from 1 to
// 2 devices passes true, true, and a removal at 0 stays at 0 and passes false, false.
void World::changeDevices(int delta) {
  bool had, has;
  int count;
  std::vector<std::shared_ptr<ControlledDetector>> detectors;
  {
    base::MutexLock lock(mu_);
    had = devices_ > 0;
    devices_ = std::max(0, devices_ + delta);
    has = devices_ > 0;
    count = devices_;
    for (const auto& weak : detectors_)
      if (auto d = weak.lock()) detectors.push_back(d);
  }
  // The journal is a file: written outside the lock, like every other entry.
  journal({{"event", "devices"}, {"count", count}});
  for (const auto& d : detectors) d->devicesChanged(had, has);
}

void World::setPlayer(std::weak_ptr<ControlledPlayer> player) {
  base::MutexLock lock(mu_);
  player_ = std::move(player);
}

void World::addDetector(std::weak_ptr<ControlledDetector> detector) {
  base::MutexLock lock(mu_);
  detectors_.push_back(std::move(detector));
}

void World::setWindow(std::weak_ptr<ControlledWindow> window) {
  base::MutexLock lock(mu_);
  window_ = std::move(window);
}

// With two scripts of repeat 2 and 1, the first two items get the first script, and the third and
// all later ones get the second. A repeat below 1 still serves one item.
bool World::scriptItem(std::weak_ptr<ControlledItem> item) {
  if (!scripts_) return false;
  ItemScript script;
  {
    base::MutexLock lock(mu_);
    script = (*scripts_)[nextScript_];
    // Each entry serves `repeat` items in turn; the last one serves all the rest.
    if (++nextScriptRepeat_ >= script.repeat && nextScript_ + 1 < scripts_->size()) {
      ++nextScript_;
      nextScriptRepeat_ = 0;
    }
  }
  for (const ItemEvent& event : script.events) {
    // Each delay counts from this call, not from the previous event: delays of 1 and 3 fire 1 and
    // 3 seconds from now. An item gone or abandoned by then is left alone.
    later(event.after, [item, event] {
      auto it = item.lock();
      if (it && !it->isAbandoned()) it->changeStatus(event.status, event.error);
    });
  }
  return true;
}

void World::openRouteList() {
  int devices;
  {
    base::MutexLock lock(mu_);
    listOpen_ = true;
    devices = devices_;
  }
  journal({{"event", "routeList.opened"}, {"devices", devices}});
}

bool World::hasRoutes() const {
  base::MutexLock lock(mu_);
  return devices_ > 0;
}

// Returns a copy, so a later setSeekable does not alter what the caller holds.
std::vector<platform::TimeRange> World::seekable() const {
  base::MutexLock lock(mu_);
  return seekable_;
}

platform::MediaTime World::currentTime() const {
  base::MutexLock lock(mu_);
  return currentTime_;
}

void World::setCurrentTime(platform::MediaTime time) {
  base::MutexLock lock(mu_);
  currentTime_ = time;
}

}  // namespace tvsender::standin
