// The record file: the events of a listing and of configuration, their exact fields, and
// whole lines from many threads and from two processes sharing one file.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <set>
#include <thread>

#include "tests/cardsim/cardsim_fixture.h"

namespace cardsim_test {
namespace {

using RecordTest = CardsimTest;
using nlohmann::json;

// Asks the card's output in one revision whether it plays 4k30; false when not offered.
template <class Output>
bool askSupport(IDeckLink* card, const IID& iid) {
  // The reference lives only in this local, so it is dropped on return and the record shows
  // "released" before the caller's next query.
  auto output = query<Output>(card, iid);
  if (!output) return false;
  bool supported = false;
  // Neither the call's result nor `supported` reaches the caller. A true return says only that
  // this revision is offered, and that is what the caller's fallback to the older one depends on.
  output->DoesSupportVideoMode(0, fourcc("4k30"), bmdFormat8BitBGRA, bmdNoVideoOutputConversion,
                               0, nullptr, &supported);
  return true;
}

TEST_F(RecordTest, ListingAndConfigurationAreRecorded) {
  // Card 0 lists 4k30 without BGRA, so the support question is answered false there. Card 1 offers
  // only the older output and the previous configuration and has no attributes, which gives the
  // "none" results in the expected list.
  ScenarioFile scenario(R"({"cards": [
      {"vios": 3, "modes": [{"code": "Hp30"}, {"code": "4k30", "bgra": false}]},
      {"output": "15.3.1", "attributes": false, "configuration": "previous", "fail": ["GetInt"]}]})");
  RecordFile record;
  {
    auto cards = allCards();
    ASSERT_EQ(cards.size(), 2u);
    for (auto& card : cards) {
      // The pointer is scoped to the if, so the attributes interface is released before the output
      // is queried, and the expected order of lines rests on that.
      if (auto attributes = query<IDeckLinkProfileAttributes>(card.get(), IID_IDeckLinkProfileAttributes)) {
        int64_t vios = -1;
        attributes->GetInt(BMDDeckLinkVideoIOSupport, &vios);
      }
      // Current revision first, the older one only when the current one is not offered.
      if (!askSupport<IDeckLinkOutput>(card.get(), IID_IDeckLinkOutput)) {
        askSupport<IDeckLinkOutput_v15_3_1>(card.get(), IID_IDeckLinkOutput_v15_3_1);
      }
    }
    auto config = query<IDeckLinkConfiguration>(cards[0].get(), IID_IDeckLinkConfiguration);
    ASSERT_TRUE(config);
    config->SetInt(bmdDeckLinkConfigVideoInputConnection, bmdVideoConnectionHDMI);
    HRESULT hr;
    auto previous = query<IDeckLinkConfiguration_v15_3_1>(
        cards[1].get(), IID_IDeckLinkConfiguration_v15_3_1, &hr);
    ASSERT_TRUE(previous);
    previous->SetInt(fourcc("abc "), -5);
    // This asks for an interface that a card does not offer and the record has no short name for,
    // so its line carries "unknown" and the full IID.
    query<IUnknown>(cards[1].get(), IID_IDeckLinkVideoBuffer, &hr);
    // The explicit resets fix the order of the last four "released" lines: previous configuration,
    // configuration, card 1, card 0. Left to scope exit, the order in which the vector destroys
    // its cards would not be guaranteed.
    previous.reset();
    config.reset();
    cards[1].reset();
    cards[0].reset();
  }

  // One entry per recorded line, in call order. `pid` and `ns` differ from run to run, so they are
  // left out here and checked separately in the loop below.
  const json expected[] = {
      {{"card", 0}, {"event", "query"}, {"interface", "attributes"}, {"result", "ok"}},
      {{"card", 0}, {"event", "attribute"}, {"item", "vios"}, {"result", "ok"}, {"value", 3}},
      {{"card", 0}, {"event", "released"}, {"interface", "attributes"}},
      {{"card", 0}, {"event", "query"}, {"interface", "output"}, {"result", "ok"}},
      {{"card", 0}, {"event", "supports"}, {"mode", "4k30"}, {"pixelFormat", "BGRA"},
       {"conversion", "none"}, {"supported", false}, {"result", "ok"}},
      {{"card", 0}, {"event", "released"}, {"interface", "output"}},
      {{"card", 1}, {"event", "query"}, {"interface", "attributes"}, {"result", "none"}},
      {{"card", 1}, {"event", "query"}, {"interface", "output"}, {"result", "none"}},
      {{"card", 1}, {"event", "query"}, {"interface", "output-15.3.1"}, {"result", "ok"}},
      {{"card", 1}, {"event", "supports"}, {"mode", "4k30"}, {"pixelFormat", "BGRA"},
       {"conversion", "none"}, {"supported", true}, {"result", "ok"}},
      {{"card", 1}, {"event", "released"}, {"interface", "output-15.3.1"}},
      {{"card", 0}, {"event", "query"}, {"interface", "configuration"}, {"result", "ok"}},
      {{"card", 0}, {"event", "configure"}, {"item", "vicn"}, {"value", 2},
       {"revision", "current"}, {"result", "ok"}},
      {{"card", 1}, {"event", "query"}, {"interface", "configuration-previous"}, {"result", "ok"}},
      {{"card", 1}, {"event", "configure"}, {"item", "abc "}, {"value", -5},
       {"revision", "previous"}, {"result", "ok"}},
      {{"card", 1}, {"event", "query"}, {"interface", "unknown"},
       {"iid", "81F03D70-DE13-4B17-873A-C8AC9689C682"}, {"result", "none"}},
      {{"card", 1}, {"event", "released"}, {"interface", "configuration-previous"}},
      {{"card", 0}, {"event", "released"}, {"interface", "configuration"}},
      {{"card", 1}, {"event", "released"}, {"interface", "card"}},
      {{"card", 0}, {"event", "released"}, {"interface", "card"}},
  };
  const auto raw = record.rawLines();
  const auto lines = record.lines();
  // This has to be an ASSERT: the loop indexes `raw` and `expected` by the position in `lines`.
  ASSERT_EQ(lines.size(), std::size(expected));
  int64_t lastNs = 0;
  for (size_t i = 0; i < lines.size(); ++i) {
    SCOPED_TRACE(raw[i]);
    json line = lines[i];
    // Key order is part of the format: card, event, the event's fields, pid, ns.
    std::vector<std::string> keys;
    // Plain nlohmann::json sorts object keys, so the order written to the file can only be seen by
    // parsing the raw text again as ordered_json.
    const auto ordered = nlohmann::ordered_json::parse(raw[i]);
    for (const auto& item : ordered.items()) keys.push_back(item.key());
    ASSERT_GE(keys.size(), 4u);
    EXPECT_EQ(keys[0], "card");
    EXPECT_EQ(keys[1], "event");
    // Counted from the end because the number of event fields varies: a "released" line has 5 keys
    // with pid at index 3, a "supports" line has 9 with pid at index 7.
    EXPECT_EQ(keys[keys.size() - 2], "pid");
    EXPECT_EQ(keys.back(), "ns");
    EXPECT_EQ(line["pid"], ::getpid());
    // Equal times are allowed, since two events may fall on the same clock reading; only going
    // backwards is an error.
    EXPECT_GE(line["ns"].get<int64_t>(), lastNs);
    lastNs = line["ns"].get<int64_t>();
    // Removed from the copy once checked, so that the remaining object can be compared whole and
    // an extra or missing field fails the test.
    line.erase("pid");
    line.erase("ns");
    EXPECT_EQ(line, expected[i]);
  }
}

TEST_F(RecordTest, FailingCallsAreRecordedAsFailed) {
  ScenarioFile scenario(R"({"cards": [{"fail": ["GetInt", "SetInt", "DoesSupportVideoMode"]}]})");
  RecordFile record;
  auto cards = allCards();
  ASSERT_EQ(cards.size(), 1u);
  int64_t value = 0;
  // The interface is a temporary that lives until the end of the full expression, long enough for
  // the call made through it.
  query<IDeckLinkProfileAttributes>(cards[0].get(), IID_IDeckLinkProfileAttributes)
      ->GetInt(BMDDeckLinkVideoIOSupport, &value);
  query<IDeckLinkConfiguration>(cards[0].get(), IID_IDeckLinkConfiguration)->SetInt(fourcc("vicn"), 1);
  bool supported = false;
  query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput)
      ->DoesSupportVideoMode(0, bmdModeHD1080p30, bmdFormat8BitBGRA, bmdNoVideoOutputConversion, 0,
                             nullptr, &supported);
  // A failed read has no "value" key at all, whereas the failed write below still records the
  // value it was asked to set.
  EXPECT_EQ(record.events("attribute"),
            std::vector<json>({{{"card", 0}, {"event", "attribute"}, {"item", "vios"}, {"result", "fail"}}}));
  EXPECT_EQ(record.events("configure"),
            std::vector<json>({{{"card", 0}, {"event", "configure"}, {"item", "vicn"}, {"value", 1},
                                {"revision", "current"}, {"result", "fail"}}}));
  EXPECT_EQ(record.events("supports"),
            std::vector<json>({{{"card", 0}, {"event", "supports"}, {"mode", "Hp30"},
                                {"pixelFormat", "BGRA"}, {"conversion", "none"},
                                {"supported", false}, {"result", "fail"}}}));
}

TEST_F(RecordTest, CodesAreWrittenByteForByte) {
  RecordFile record;
  auto cards = allCards();
  ASSERT_FALSE(cards.empty());
  auto output = query<IDeckLinkOutput>(cards[0].get(), IID_IDeckLinkOutput);
  ASSERT_TRUE(output);
  bool supported = false;
  // Codes are written high byte first: 0x00000041 becomes three NUL bytes and 'A', and 0xFF414243
  // becomes the byte FF followed by "ABC".
  output->DoesSupportVideoMode(0, fourcc("pal "), 0x00000041u, 0xFF414243u, 0, nullptr, &supported);
  const auto supports = record.events("supports");
  ASSERT_EQ(supports.size(), 1u);
  EXPECT_EQ(supports[0]["mode"], "pal ");
  // The explicit length is needed because a string built from the bare literal would end at its
  // first NUL and be empty.
  EXPECT_EQ(supports[0]["pixelFormat"], std::string("\0\0\0A", 4));
  // The literal is split because a hex escape takes in every hex digit after it, and A, B and C
  // are hex digits.
  EXPECT_EQ(supports[0]["conversion"], "\xEF\xBF\xBD" "ABC");  // U+FFFD for the stray byte
}

// Sets `count` configuration values 0..count-1 through a configuration of `card`.
void configureMany(IDeckLink* card, int count, int64_t base) {
  auto config = query<IDeckLinkConfiguration>(card, IID_IDeckLinkConfiguration);
  ASSERT_TRUE(config);
  // Values start at `base`, not at 0: base 100000 with count 300 writes 100000 to 100299. Bases
  // 100000 apart keep the writers' values distinct for counts up to 100000.
  for (int i = 0; i < count; ++i) config->SetInt(bmdDeckLinkConfigVideoInputConnection, base + i);
}

// Every configure line holds a distinct value and all of base..base+count-1 of each writer.
void expectWholeLines(const RecordFile& record, int writers, int count) {
  std::set<int64_t> values;
  for (const json& line : record.events("configure")) values.insert(line["value"].get<int64_t>());
  // The set drops duplicates, so a lost or repeated value leaves it too small: 2 writers of 300
  // must give exactly 600.
  EXPECT_EQ(values.size(), static_cast<size_t>(writers * count));
  for (int w = 0; w < writers; ++w) {
    EXPECT_TRUE(values.count(w * 100000)) << w;
    EXPECT_TRUE(values.count(w * 100000 + count - 1)) << w;
  }
}

TEST_F(RecordTest, TwoProcessesShareOneFile) {
  RecordFile record;
  auto cards = allCards();
  ASSERT_FALSE(cards.empty());
  constexpr int kCount = 300;
  // The record file and the cards are set up before the fork, so the child inherits both and the
  // two processes write to the same file.
  const pid_t child = ::fork();
  ASSERT_GE(child, 0);
  // The child leaves through _exit, which runs no destructors or exit handlers, so cleaning up the
  // fixture and reporting the test stay with the parent.
  if (child == 0) {
    configureMany(cards[0].get(), kCount, 100000);
    ::_exit(0);
  }
  configureMany(cards[0].get(), kCount, 0);
  int status = 0;
  // Waiting for the child comes before any reading, so that all of its lines are in the file when
  // they are counted.
  ASSERT_EQ(::waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
  expectWholeLines(record, 2, kCount);
  // The child's lines must carry its own pid; a pid remembered from before the fork would leave
  // only one value in this set.
  std::set<int64_t> pids;
  for (const json& line : record.lines()) pids.insert(line["pid"].get<int64_t>());
  EXPECT_EQ(pids, (std::set<int64_t>{::getpid(), child}));
}

using RecordThreadsTest = CardsimTest;

TEST_F(RecordThreadsTest, LinesFromManyThreadsStayWhole) {
  RecordFile record;
  auto cards = allCards();
  ASSERT_FALSE(cards.empty());
  constexpr int kThreads = 4;
  constexpr int kCount = 300;
  std::vector<std::thread> threads;
  for (int t = 0; t < kThreads; ++t) {
    // `t` is captured by value because it changes while the threads run. The other captures are
    // references, which hold because every thread is joined before the locals go.
    threads.emplace_back([&, t] { configureMany(cards[0].get(), kCount, t * 100000); });
  }
  for (auto& thread : threads) thread.join();
  expectWholeLines(record, kThreads, kCount);
}

}  // namespace
}  // namespace cardsim_test
