// framepipe's exit codes. With `pack --slots` the bridge's own exit status is passed on
// when the stream went through (bridge_run.h).
#pragma once

namespace framepipe {

enum ExitCode : int {
  kExitDone = 0,
  kExitFailed = 1,  // bad input, or a file that cannot be read or written
  kExitUsage = 2,
};

}  // namespace framepipe
