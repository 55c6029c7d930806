// The command line of the real program: usage, the order in which modes win, the forms
// that are not options, value options and number parsing. Device and mode choices are
// observed through the errors the chosen mode reports.
#include <gtest/gtest.h>

#include "tests/cardbridge/bridge_process.h"

namespace {

using bridge::withCards;
using bridge::withDefaultCards;
using bridge::withoutCardApi;
using bridge::runBridge;

const std::string kUsage =
    "usage: cardbridge --list | --run --device N --mode ID [--channels 2] | --capture "
    "--device N\n";

// Card 0 plays out only, card 1 captures only; each offers 1080p30 and 'pal '.
const std::string kTwoCards = R"({"cards": [
  {"name": "Out", "input": "none", "modes": [{"code": "Hp30"}, {"code": "pal "}]},
  {"name": "In", "output": "none"}
]})";

const std::string kNotConnected = "{\"state\":\"error\",\"error\":\"That device is not connected.\"}\n";
const std::string kCannotPlayOut = "{\"state\":\"error\",\"error\":\"This device cannot play out.\"}\n";
const std::string kNoFormat =
    "{\"state\":\"error\",\"error\":\"This device cannot play that format.\"}\n";

TEST(CommandLineProcessTest, UsageWhenNoModeFlag) {
  const std::vector<std::vector<std::string>> cases = {
      {},
      {"--device", "1"},
      {"--LIST"},
      {"--list=1"},
      {"-list"},
      {"--Run", "--capture=1", "-c"},
      {"--device", "--list"},  // the value option takes --list as its value
      {"--mode", "--run", "--connection", "--capture"},
      {"--sync"},  // a flag of --run, not a mode
      {""},
  };
  for (const auto& args : cases) {
    std::string shown;
    for (const auto& a : args) shown += "[" + a + "]";
    const auto result = runBridge(withCards(args, kTwoCards));
    EXPECT_EQ(result.exitCode, 1) << shown;
    EXPECT_EQ(result.err, kUsage) << shown;
    EXPECT_EQ(result.out, "") << shown;
  }
}

TEST(CommandLineProcessTest, ListWinsOverRunAndRunOverCapture) {
  const std::string doc = runBridge(withCards({"--list"}, kTwoCards)).out;
  ASSERT_EQ(doc.rfind("{\"ok\":true,", 0), 0u) << doc;
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--capture", "--run", "--list"}, {"--list", "--capture"}, {"--run", "--list"},
           {"--list", "--list", "stray"}, {"--sync", "--list"}}) {
    const auto result = runBridge(withCards(args, kTwoCards));
    EXPECT_EQ(result.exitCode, 0);
    EXPECT_EQ(result.out, doc);
    EXPECT_EQ(result.err, "");
  }
  // Playout answers with a text line where capture would have sent a packet.
  for (const auto& args : std::vector<std::vector<std::string>>{
           {"--capture", "--run", "--device", "-1"}, {"--run", "--device", "-1", "--capture"},
           {"--run", "--sync", "--device", "-1"}}) {
    const auto result = runBridge(withCards(args, kTwoCards));
    EXPECT_EQ(result.exitCode, 3);
    EXPECT_EQ(result.out, kNotConnected);
    EXPECT_EQ(result.err, "");
  }
}

TEST(CommandLineProcessTest, DeviceAndModeValues) {
  struct Case {
    std::vector<std::string> args;
    int exitCode;
    std::string out;
  };
  const std::vector<Case> cases = {
      // Number parsing: no digits is 0, trailing text is ignored, signs count.
      {{"--run", "--device", "abc"}, 2, kNoFormat},
      {{"--run", "--device", "1x"}, 2, kCannotPlayOut},
      {{"--run", "--device", " +1"}, 2, kCannotPlayOut},
      {{"--run", "--device", "-1"}, 3, kNotConnected},
      {{"--run", "--device", "2"}, 3, kNotConnected},
      {{"--run", "--device", "4294967297"}, 2, kCannotPlayOut},  // wraps to 1
      // The later value wins; a value option at the end has no value and changes nothing.
      {{"--run", "--device", "0", "--device", "1"}, 2, kCannotPlayOut},
      {{"--run", "--device", "1", "--device", "0"}, 2, kNoFormat},
      {{"--run", "--device"}, 2, kNoFormat},
      {{"--device", "1", "--run", "--device"}, 2, kCannotPlayOut},
      {{"--run", "--mode"}, 2, kNoFormat},
      // Mode identifiers are four bytes, case-sensitive; anything else matches nothing.
      {{"--run", "--mode", "hp30"}, 2, kNoFormat},
      {{"--run", "--mode", "Hp3"}, 2, kNoFormat},
      {{"--run", "--mode", "Hp300"}, 2, kNoFormat},
      {{"--run", "--mode", "pal"}, 2, kNoFormat},
      {{"--run", "--mode", ""}, 2, kNoFormat},
      // --mode and --channels mean nothing to capture: the card still cannot capture.
      {{"--capture", "--mode", "Hp30", "--channels", "0"}, 3,
       testsupport::statusPacketBytes("{\"state\":\"error\",\"error\":\"That device is not connected or "
                            "cannot capture.\"}")},
  };
  for (const Case& c : cases) {
    std::string shown;
    for (const auto& a : c.args) shown += "[" + a + "]";
    const auto result = runBridge(withCards(c.args, kTwoCards));
    EXPECT_EQ(result.exitCode, c.exitCode) << shown;
    EXPECT_EQ(result.out, c.out) << shown;
    EXPECT_EQ(result.err, "") << shown;
  }
}

// The four bytes of --mode name the card's mode code: these pass the format check.
TEST(CommandLineProcessTest, OfferedModesPassTheFormatCheck) {
  for (const std::string mode : {"Hp30", "pal "}) {
    const auto result =
        runBridge(withCards({"--run", "--mode", mode, "--device", "0"}, kTwoCards));
    EXPECT_NE(result.out, kNoFormat) << mode;
    EXPECT_EQ(result.err, "") << mode;
  }
}

// A host that starts the bridge with a standard stream closed: the bridge puts /dev/null
// there before anything is opened, so the card driver's record file (opened later, and
// so given the lowest free number) never receives packets or status lines. Every line of
// the record stays one of the driver's own events.
TEST(CommandLineProcessTest, ClosedStandardStreamsAtStart) {
  using namespace std::chrono_literals;
  struct Case {
    const char* what;
    std::vector<std::string> args;
    int closed;
    const char* lastEvent;  // the record's last event: the mode ran to its end
  };
  const std::vector<Case> cases = {
      {"--capture, output closed", {"--capture"}, 1, "setCallback"},
      {"--run, output closed", {"--run", "--mode", "Hp30"}, 1, "audioCallback"},
      {"--list, output closed", {"--list"}, 1, "released"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    testsupport::ChildOptions options;
    options.closedFds = {c.closed};
    bridge::BridgeProcess process(c.args, std::nullopt, options);
    bridge::Ended ended;
    if (c.args[0] == "--list") {
      ended = process.wait();
    } else {
      // Running long enough for pictures and sound to flow, then stopped by the host.
      EXPECT_TRUE(process.waitForRecord(
          [](const std::vector<nlohmann::json>& record) {
            size_t frames = 0;
            for (const auto& line : record) {
              const std::string event = line.value("event", "");
              frames += event == "inputFrame" || event == "frame";
            }
            return frames >= 10;
          }));
      ended = process.stop();
    }
    EXPECT_EQ(ended.result.exitCode, 0);
    EXPECT_EQ(ended.result.err, "");
    ASSERT_FALSE(ended.record.empty());
    for (const nlohmann::json& line : ended.record) {
      ASSERT_TRUE(line.is_object() && line.contains("event")) << line;
    }
    EXPECT_EQ(ended.record.back().value("event", ""), c.lastEvent) << ended.record.back();
  }
}

}  // namespace
