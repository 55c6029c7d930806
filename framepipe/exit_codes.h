// framepipe's exit codes.
#pragma once

namespace framepipe {

enum ExitCode : int {
  kExitDone = 0,
  kExitFailed = 1,  // bad input, or a file that cannot be read or written
  kExitUsage = 2,
};

}  // namespace framepipe
