#include "tvsender/entry.h"

#include <memory>

#include "tvsender/controller.h"
#include "tvsender/exit_codes.h"
#include "tvsender/launch_args.h"
#include "tvsender/say.h"

namespace tvsender {

int runEntry(platform::Platform& platform, const std::vector<std::string>& args) {
  std::optional<LaunchArgs> parsed = parseLaunchArgs(args);
  if (!parsed) {
    // Nothing else exists yet, and nothing else is created on this path.
    say({{"state", "error"}, {"error", "No stream address given"}});
    return kExitRefused;
  }
  platform::Application& app = platform.sharedApplication();
  // The controller lives as long as the process: this frame never returns while the
  // application runs.
  auto ctl = std::make_shared<Controller>(platform, parsed->url, parsed->owner, parsed->anchor);
  app.setDelegate(ctl);
  app.setActivationPolicy(platform::ActivationPolicy::Accessory);
  app.run();
  return kExitOk;
}

}  // namespace tvsender
