// Key-value observation tokens on Objective-C objects. Objective-C has no observation call
// that hands back a token, so a small observer object registers itself for one key path,
// forwards each notice to a block and removes itself when its token is dropped.
//
// Promises: the token holds the observed object strongly until it has unregistered, so
// the object never dies while observed. With kObserveInitial the handler runs once before
// observeKeyPath returns; afterwards it runs on the thread that sent the change notice. No
// call starts once the token is gone (one already running may finish). Objective-C++ only.
#pragma once

#import <Foundation/Foundation.h>

#include "tvsender/platform/observation.h"

namespace tvsender::platform {

// `keyPath` is the property's name (for a BOOL with an "is" getter, the name without it).
Observation observeKeyPath(NSObject* object, NSString* keyPath, unsigned options, void (^handler)(void));

// The observation options as key-value observing spells them.
NSKeyValueObservingOptions keyValueOptions(unsigned options);

}  // namespace tvsender::platform
