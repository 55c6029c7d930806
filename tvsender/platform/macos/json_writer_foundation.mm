// The JSON writer on NSJSONSerialization, with no writing options (compact output).
//
// NSDictionary keeps no order, so the members go to the writer as one flat array of
// alternating keys and values, and objectFromPairArray turns its text into the object with
// the members in the order given. Booleans go in as NSNumber booleans so that they come
// out as true and false. Whether the writer escapes the solidus is its own business (it
// does by default, as far as anyone can tell); escapeSolidus makes the text come out
// escaped either way, the same as on every other platform.
#import <Foundation/Foundation.h>

#include <algorithm>

#include "tvsender/platform/json_text.h"
#include "tvsender/platform/json_writer.h"

namespace tvsender::platform {
namespace {

// Nothing for text that is not valid UTF-8.
NSString* _Nullable nsString(const std::string& text) {
  return [[NSString alloc] initWithBytes:text.data() length:text.size() encoding:NSUTF8StringEncoding];
}

id _Nullable nsValue(const JsonValue& value) {
  if (const auto* text = std::get_if<std::string>(&value)) return nsString(*text);
  if (const auto* flag = std::get_if<bool>(&value)) return [NSNumber numberWithBool:*flag ? YES : NO];
  return [NSNumber numberWithLongLong:std::get<int64_t>(value)];
}

}  // namespace

std::optional<std::string> writeJson(const JsonObject& object) {
  @autoreleasepool {
    // A key given twice keeps its first place and its last value, as a map would.
    std::vector<std::pair<const std::string*, const JsonValue*>> members;
    for (const auto& [key, value] : object) {
      auto same = std::find_if(members.begin(), members.end(), [&k = key](const auto& m) { return *m.first == k; });
      if (same != members.end()) {
        same->second = &value;
      } else {
        members.push_back({&key, &value});
      }
    }
    if (members.empty()) return std::string("{}");
    std::vector<id> items;
    for (const auto& [key, value] : members) {
      NSString* k = nsString(*key);
      id v = nsValue(*value);
      if (!k || !v) return std::nullopt;
      items.push_back(k);
      items.push_back(v);
    }
    NSArray* array = [NSArray arrayWithObjects:items.data() count:items.size()];
    // dataWithJSONObject: raises rather than refuse; ask first.
    if (![NSJSONSerialization isValidJSONObject:array]) return std::nullopt;
    NSData* data = [NSJSONSerialization dataWithJSONObject:array options:0 error:nil];
    if (!data) return std::nullopt;
    std::optional<std::string> text =
        objectFromPairArray(std::string_view(static_cast<const char*>(data.bytes), data.length));
    if (!text) return std::nullopt;
    return escapeSolidus(*text);
  }
}

}  // namespace tvsender::platform
