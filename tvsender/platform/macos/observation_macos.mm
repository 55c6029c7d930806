#import "tvsender/platform/macos/observation_macos.h"

#include <atomic>

// Distinguishes our registrations from any the observed object's superclasses make.
static char kObserverContext;

@interface TVSKeyValueObserver : NSObject
- (instancetype)initWithObject:(NSObject*)object
                       keyPath:(NSString*)keyPath
                       options:(NSKeyValueObservingOptions)options
                       handler:(void (^)(void))handler;
- (void)invalidate;
@end

@implementation TVSKeyValueObserver {
  NSObject* _object;
  NSString* _keyPath;
  void (^_handler)(void);
  std::atomic<bool> _active;
}

- (instancetype)initWithObject:(NSObject*)object
                       keyPath:(NSString*)keyPath
                       options:(NSKeyValueObservingOptions)options
                       handler:(void (^)(void))handler {
  if ((self = [super init])) {
    _object = object;
    _keyPath = keyPath;
    _handler = handler;
    // Active before registering: the initial notice arrives inside addObserver.
    _active.store(true);
    [_object addObserver:self forKeyPath:_keyPath options:options context:&kObserverContext];
  }
  return self;
}

- (void)observeValueForKeyPath:(NSString*)keyPath
                      ofObject:(id)object
                        change:(NSDictionary<NSKeyValueChangeKey, id>*)change
                       context:(void*)context {
  if (context != &kObserverContext) {
    [super observeValueForKeyPath:keyPath ofObject:object change:change context:context];
    return;
  }
  // Kept for the call: a handler that drops its token would otherwise free this observer
  // and its block while they run.
  TVSKeyValueObserver* keepAlive = self;
  void (^handler)(void) = _handler;
  if (keepAlive->_active.load()) handler();
}

- (void)invalidate {
  if (_active.exchange(false)) {
    [_object removeObserver:self forKeyPath:_keyPath context:&kObserverContext];
  }
}

- (void)dealloc {
  [self invalidate];
}

@end

namespace tvsender::platform {
namespace {

class KeyValueToken : public ObservationToken {
 public:
  explicit KeyValueToken(TVSKeyValueObserver* observer) : observer_(observer) {}
  ~KeyValueToken() override { [observer_ invalidate]; }

 private:
  TVSKeyValueObserver* observer_;
};

}  // namespace

NSKeyValueObservingOptions keyValueOptions(unsigned options) {
  NSKeyValueObservingOptions result = 0;
  if (options & kObserveNew) result |= NSKeyValueObservingOptionNew;
  if (options & kObserveInitial) result |= NSKeyValueObservingOptionInitial;
  return result;
}

Observation observeKeyPath(NSObject* object, NSString* keyPath, unsigned options, void (^handler)(void)) {
  TVSKeyValueObserver* observer = [[TVSKeyValueObserver alloc] initWithObject:object
                                                                      keyPath:keyPath
                                                                      options:keyValueOptions(options)
                                                                      handler:handler];
  return std::make_unique<KeyValueToken>(observer);
}

}  // namespace tvsender::platform
