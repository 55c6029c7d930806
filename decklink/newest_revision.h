// The revision ladder for an interface the driver offers in two revisions (the current one
// and the 15.3.1 one): the current revision is asked for first, the older one only when
// the current one is not offered, as a 15.x driver offers only the older.
//
// Promises: `use` is called at most once, with a ComRef that holds the first revision the
// object offers (its type says which; a query that succeeds without an object counts as
// not offered), and nothing is called when neither is. Returns whether one was offered.
#pragma once

#include "decklink/com_ref.h"
#include "decklink/decklink_api.h"

template <typename Current, typename Older, typename Object, typename Use>
bool withNewestRevision(Object* object, const IID& currentIid, const IID& olderIid, Use&& use) {
  void* raw = nullptr;
  if (object->QueryInterface(currentIid, &raw) == S_OK && raw) {
    use(ComRef<Current>(static_cast<Current*>(raw)));
    return true;
  }
  raw = nullptr;
  if (object->QueryInterface(olderIid, &raw) == S_OK && raw) {
    use(ComRef<Older>(static_cast<Older*>(raw)));
    return true;
  }
  return false;
}
