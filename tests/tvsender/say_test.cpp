/*
 * Checks the exact bytes StatusOut writes to a file descriptor: JSON escaping, nothing for text
 * that is not UTF-8, and whole, ordered lines when several threads write. Each test hands
 * captured() a body, then judges the text read back. A body joins its threads before it returns,
 * since captured() then destroys the StatusOut they use and reads the file.
 */
#include "tvsender/say.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <thread>
#include <vector>

namespace tvsender {
namespace {

// Runs `body` with a status output on a temporary file and returns exactly the bytes
// written.
template <class Body>
std::string captured(Body body) {
  FILE* file = tmpfile();
  {
    StatusOut out(fileno(file));
    body(out);
  }
  std::string text;
  char buffer[65536];
  off_t at = 0;
  // pread takes its own offset, so reading starts at byte 0 wherever the writes left the
  // descriptor's position. End of file (0) and an error (-1) both end the loop.
  for (ssize_t got; (got = pread(fileno(file), buffer, sizeof buffer, at)) > 0; at += got) {
    text.append(buffer, static_cast<size_t>(got));
  }
  fclose(file);
  return text;
}

std::string sayText(const StatusObject& object) {
  return captured([&](StatusOut& out) { out.say(object); });
}

TEST(Say, WritesCompactJsonLines) {
  struct Case {
    StatusObject object;
    std::string expected;
  };
  // Members come out in the order given, state before pid. In the case with an escaped key, the
  // value is two characters, a backslash and a solidus; each gets a backslash of its own, so four
  // are written.
  const Case cases[] = {
      {{{"state", "ready"}, {"pid", int64_t{4242}}}, "{\"state\":\"ready\",\"pid\":4242}\n"},
      {{{"routes", false}}, "{\"routes\":false}\n"},
      {{{"list", true}}, "{\"list\":true}\n"},
      {{{"state", "error"}, {"error", "No stream address given"}},
       "{\"state\":\"error\",\"error\":\"No stream address given\"}\n"},
      // Quotes, backslashes, control characters and the solidus, inside keys and values.
      {{{"error", "say \"hi\"\\ now"}}, "{\"error\":\"say \\\"hi\\\"\\\\ now\"}\n"},
      {{{"error", "a\nb\tc\x01"}}, "{\"error\":\"a\\nb\\tc\\u0001\"}\n"},
      {{{"error", "http://host/a/b"}}, "{\"error\":\"http:\\/\\/host\\/a\\/b\"}\n"},
      {{{"a/b", "\\/"}}, "{\"a\\/b\":\"\\\\\\/\"}\n"},
      {{{"error", "caf\xc3\xa9 \xe2\x9c\x93"}}, "{\"error\":\"caf\xc3\xa9 \xe2\x9c\x93\"}\n"},
  };
  for (const Case& c : cases) {
    std::string text = sayText(c.object);
    EXPECT_EQ(text, c.expected);
    // Whatever the escaping, the line stays valid JSON on one line.
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.find('\n'), text.size() - 1);
    EXPECT_TRUE(nlohmann::json::accept(text)) << text;
  }
}

// The byte ff never occurs in UTF-8, and c3 needs a continuation byte after it. One bad byte, in a
// key or a value, drops the whole line, newline included.
TEST(Say, WritesNothingForTextThatIsNotUtf8) {
  EXPECT_EQ(sayText({{"error", "bad \xff byte"}}), "");
  EXPECT_EQ(sayText({{"bad\xc3", "x"}}), "");
}

TEST(SayThreadsTest, LinesFromManyThreadsStayWhole) {
  constexpr int kThreads = 8, kLines = 300;
  std::string text = captured([&](StatusOut& out) {
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&out, t] {
        // Each thread has its own letter and length, from 200 times a to 459 times h, so a line
        // mixed from two threads fails to parse or to match its payload.
        std::string payload(200 + t * 37, static_cast<char>('a' + t));
        for (int i = 0; i < kLines; ++i) out.say({{"thread", int64_t{t}}, {"text", payload}});
      });
    }
    for (auto& thread : threads) thread.join();
  });
  std::vector<int> counts(kThreads, 0);
  size_t start = 0, lines = 0;
  while (start < text.size()) {
    size_t end = text.find('\n', start);
    ASSERT_NE(end, std::string::npos);
    auto line = nlohmann::json::parse(text.substr(start, end - start));
    int t = line["thread"];
    EXPECT_EQ(line["text"], std::string(200 + t * 37, static_cast<char>('a' + t)));
    ++counts[t];
    ++lines;
    start = end + 1;
  }
  EXPECT_EQ(lines, size_t{kThreads * kLines});
  for (int c : counts) EXPECT_EQ(c, kLines);
}

// The last line ends the output: whatever comes after it, from any thread, is not written.
TEST(SayThreadsTest, NothingFollowsTheLastLine) {
  constexpr int kThreads = 4;
  std::string text = captured([&](StatusOut& out) {
    std::atomic<bool> go{true};
    std::atomic<int> written{0};
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
      threads.emplace_back([&out, &go, &written] {
        while (go.load()) {
          out.say({{"routes", true}});
          ++written;
        }
      });
    }
    while (written.load() < 100) std::this_thread::yield();
    // The threads are still writing here, and go is cleared only after both sayLast calls, so
    // their say() calls can also come after the last line.
    out.sayLast({{"state", "stopped"}});
    out.sayLast({{"state", "stopped"}});
    go.store(false);
    for (auto& thread : threads) thread.join();
    out.say({{"list", true}});
  });
  const std::string last = "{\"state\":\"stopped\"}\n";
  ASSERT_GE(text.size(), last.size());
  EXPECT_EQ(text.substr(text.size() - last.size()), last);
  // The text before the word is 10 characters long, so this first match lies inside the final line
  // and no earlier line holds it.
  EXPECT_EQ(text.find("stopped"), text.size() - last.size() + 10) << "written once";
  EXPECT_EQ(text.rfind("{\"routes\":true}\n", 0), 0u) << "lines before the last one are written";
}

}  // namespace
}  // namespace tvsender
