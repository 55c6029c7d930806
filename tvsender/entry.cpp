#include "tvsender/entry.h"

#include <memory>

#include "base/autorelease_pool.h"
#include "tvsender/controller.h"
#include "tvsender/exit_codes.h"
#include "tvsender/launch_args.h"
#include "tvsender/say.h"
#include "tvsender/status_texts.h"

namespace tvsender {

int runEntry(platform::Platform& platform, const std::vector<std::string>& args) {
  platform::Application* app = nullptr;
  // The controller lives as long as the process: this frame never returns while the
  // application runs.
  std::shared_ptr<Controller> ctl;
  {
    // What set-up makes before the event loop runs is made in a pool of its own; the loop
    // brings its own pools.
    base::AutoreleasePool pool;
    std::optional<LaunchArgs> parsed = parseLaunchArgs(args);
    if (!parsed) {
      // Nothing else exists yet, and nothing else is created on this path.
      say(refusedStatus());
      return kExitRefused;
    }
    app = &platform.sharedApplication();
    ctl = std::make_shared<Controller>(platform, parsed->url, parsed->owner, parsed->anchor);
    app->setDelegate(ctl);
    app->setActivationPolicy(platform::ActivationPolicy::Accessory);
  }
  app->run();
  return kExitOk;
}

}  // namespace tvsender
