// The process exit codes of tvsender. The host tells a refused start from every orderly
// end by these numbers alone, so they never change meaning.
#pragma once

namespace tvsender {

enum ExitCode : int {
  kExitOk = 0,       // every orderly end: signal 15, the owner gone, the window closed
  kExitRefused = 1,  // the start is refused: no usable stream address
};

}  // namespace tvsender
