#include "tvsender/platform/json_text.h"

namespace tvsender::platform {

std::string escapeSolidus(std::string_view json) {
  std::string out;
  out.reserve(json.size() + 8);
  bool escaped = false;  // the previous character opened an escape sequence
  for (char c : json) {
    if (escaped) {
      escaped = false;
    } else if (c == '\\') {
      escaped = true;
    } else if (c == '/') {
      // Outside an escape a solidus can only stand inside a string in compact text, and
      // the byte 0x2F is never part of a multi-byte UTF-8 sequence.
      out.push_back('\\');
    }
    out.push_back(c);
  }
  return out;
}

std::optional<std::string> objectFromPairArray(std::string_view json) {
  if (json.size() < 2 || json.front() != '[' || json.back() != ']') return std::nullopt;
  std::string_view body = json.substr(1, json.size() - 2);
  std::string out = "{";
  bool inString = false, escaped = false;
  bool atElementStart = true;
  size_t element = 0;  // index of the element being copied
  for (char c : body) {
    if (atElementStart) {
      // Keys (even elements) must be strings; nested arrays and objects are not scalars.
      if ((element % 2 == 0 && c != '"') || c == '[' || c == '{') return std::nullopt;
      atElementStart = false;
    }
    if (inString) {
      if (escaped) {
        escaped = false;
      } else if (c == '\\') {
        escaped = true;
      } else if (c == '"') {
        inString = false;
      }
      out.push_back(c);
      continue;
    }
    if (c == '"') {
      inString = true;
      out.push_back(c);
    } else if (c == ',') {
      out.push_back(element % 2 == 0 ? ':' : ',');
      ++element;
      atElementStart = true;
    } else {
      out.push_back(c);
    }
  }
  if (inString) return std::nullopt;
  if (body.empty()) return std::string("{}");
  // A trailing comma leaves an element that never started; the last element is a value.
  if (atElementStart || element % 2 == 0) return std::nullopt;
  out.push_back('}');
  return out;
}

}  // namespace tvsender::platform
