// The one way the macOS side turns a text into an NSURL, shared by the URL parser and the
// player's items so that both take the same texts.
//
// Promises: nil for a text that is not a URL as it stands; never percent-encodes.
// Objective-C++ only.
#pragma once

#import <Foundation/Foundation.h>

NS_ASSUME_NONNULL_BEGIN

namespace tvsender::platform {

NSURL* _Nullable strictURL(NSString* text);

}  // namespace tvsender::platform

NS_ASSUME_NONNULL_END
