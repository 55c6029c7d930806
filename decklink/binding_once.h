// The process's one look-up of the card driver, shared by both platforms' binding files.
//
// Promises: bindCardApi(where) runs once, on first use from any thread; every caller sees
// its result.
#pragma once

#include <mutex>

#include "decklink/binding.h"

namespace decklink_binding {

inline const CardApiBinding& processBinding(const char* where) {
  static std::once_flag once;
  static CardApiBinding found;
  std::call_once(once, [where] { found = bindCardApi(where); });
  return found;
}

}  // namespace decklink_binding
