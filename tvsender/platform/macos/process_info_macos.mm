// The process arguments as NSProcessInfo delivers them.
#import <Foundation/Foundation.h>

#include "tvsender/platform/process_info.h"

namespace tvsender::platform {

std::vector<std::string> processArguments(int argc, char** argv) {
  (void)argc;
  (void)argv;
  @autoreleasepool {
    std::vector<std::string> args;
    NSArray<NSString*>* arguments = [NSProcessInfo processInfo].arguments;
    for (NSUInteger i = 0; i < arguments.count; ++i) {
      const char* text = [arguments objectAtIndex:i].UTF8String;
      args.push_back(text ? text : "");
    }
    return args;
  }
}

}  // namespace tvsender::platform
