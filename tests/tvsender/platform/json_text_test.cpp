#include "tvsender/platform/json_text.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

namespace tvsender::platform {
namespace {

TEST(EscapeSolidus, EscapesEachUnescapedSolidusOnce) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {R"({"a":"x"})", R"({"a":"x"})"},
      {R"({"a/b":"http://h/p"})", R"({"a\/b":"http:\/\/h\/p"})"},
      // A writer that escaped already comes out unchanged.
      {R"({"a\/b":"http:\/\/h\/p"})", R"({"a\/b":"http:\/\/h\/p"})"},
      // An escaped backslash before a solidus: the solidus is not escaped yet.
      {R"({"e":"\\/"})", R"({"e":"\\\/"})"},
      {R"({"e":"\\\/"})", R"({"e":"\\\/"})"},
      {R"({"e":"\"/\u002f"})", R"({"e":"\"\/\u002f"})"},
      {"{\"e\":\"caf\xc3\xa9/\xe2\x9c\x93\"}", "{\"e\":\"caf\xc3\xa9\\/\xe2\x9c\x93\"}"},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(escapeSolidus(c.in), c.out) << c.in;
    EXPECT_EQ(nlohmann::json::parse(escapeSolidus(c.in)), nlohmann::json::parse(c.in)) << c.in;
  }
}

TEST(ObjectFromPairArray, KeepsTheOrderAndRefusesWhatIsNotPairs) {
  struct Case {
    std::string in;
    std::optional<std::string> out;
  };
  const Case cases[] = {
      {R"([])", "{}"},
      {R"(["state","ready","pid",4242])", R"({"state":"ready","pid":4242})"},
      {R"(["routes",false])", R"({"routes":false})"},
      {R"(["z",true,"a",-1,"m",null])", R"({"z":true,"a":-1,"m":null})"},
      // Commas, colons, quotes and brackets inside strings are text, not structure.
      {R"(["a,b","c:d,\"e\",[f]","\\",",\\\""])", R"({"a,b":"c:d,\"e\",[f]","\\":",\\\""})"},
      {R"(["k"])", std::nullopt},                  // a key without a value
      {R"(["k",1,"j"])", std::nullopt},
      {R"([1,2])", std::nullopt},                  // a key that is not a string
      {R"(["k",[1]])", std::nullopt},              // not a scalar
      {R"(["k",{"a":1}])", std::nullopt},
      {R"(["k",1,])", std::nullopt},
      {R"(["k","open])", std::nullopt},
      {R"({"k":1})", std::nullopt},
      {"", std::nullopt},
  };
  for (const Case& c : cases) {
    std::optional<std::string> got = objectFromPairArray(c.in);
    EXPECT_EQ(got, c.out) << c.in;
    if (got) {
      EXPECT_TRUE(nlohmann::json::accept(*got)) << *got;
    }
  }
}

}  // namespace
}  // namespace tvsender::platform
