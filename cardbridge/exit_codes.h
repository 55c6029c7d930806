// The process exit codes of cardbridge, by outcome. The host tells results apart by
// these numbers alone, so they never change meaning.
#pragma once

namespace cardbridge {

enum ExitCode : int {
  kExitOk = 0,       // normal end, and --list whatever it found
  kExitUsage = 1,    // no mode flag on the command line
  kExitRefused = 2,  // the card refused: cannot play out or capture, format not offered,
                     // would not open or start
  kExitGone = 3,     // the card is not there (bad device number, no card, no card API)
                     // or went away while running
  kExitPictureFile = 4,  // --picture-fd named a file that is not a usable picture file
};

}  // namespace cardbridge
