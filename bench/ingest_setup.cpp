/*
 * Gives the short lower-case name of a path or load, "?" for a path outside the enumerators.
 */
#include "ingest_setup.h"

namespace bench {

const char* pathName(Path path) {
  switch (path) {
    case Path::Floor: return "floor";
    case Path::Stdin: return "stdin";
    case Path::Shm: return "shm";
  }
  return "?";
}

const char* loadName(Load load) { return load == Load::Flood ? "flood" : "paced"; }

}  // namespace bench
