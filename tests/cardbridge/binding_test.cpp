#include "decklink/binding.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "decklink/decklink_api.h"

namespace cardbridge {

namespace {

// Many threads reach the binding for the first time together: each must get a working
// iterator (the simulated driver is on the search path when CTest runs this).
TEST(BindingThreadsTest, ConcurrentFirstUseAgrees) {
  const char* path = std::getenv("LD_LIBRARY_PATH");
  const bool driverOnPath = path && std::string(path) == CARDSIM_DIR;

  constexpr int kThreads = 8;
  std::atomic<int> ready{0};
  std::atomic<int> found{0};
  std::vector<std::thread> threads;
  for (int i = 0; i < kThreads; ++i) {
    threads.emplace_back([&] {
      ++ready;
      while (ready.load() < kThreads) std::this_thread::yield();
      for (int round = 0; round < 20; ++round) {
        if (IDeckLinkIterator* iterator = CreateDeckLinkIteratorInstance()) {
          ++found;
          iterator->Release();
        }
      }
    });
  }
  for (auto& t : threads) t.join();
  EXPECT_EQ(found.load(), driverOnPath ? kThreads * 20 : 0);
}

// One look-up per kind of library: the simulated driver is there, the rest are not what a
// host can use, and only the one the loader finds but cannot bind is refused.
TEST(BindingTest, TellsMissingFromRefused) {
  struct Case {
    std::string where;
    CardApi state;
  };
  const Case cases[] = {
      {std::string(CARDSIM_DIR) + "/libDeckLinkAPI.so", CardApi::Present},
      {std::string(REFUSED_DRIVER_DIR) + "/libDeckLinkAPI.so", CardApi::Refused},
      {std::string(NO_ENTRY_DRIVER_DIR) + "/libDeckLinkAPI.so", CardApi::Missing},
      {std::string(NO_ENTRY_DRIVER_DIR) + "/libNothingHere.so", CardApi::Missing},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.where);
    const CardApiBinding found = bindCardApi(c.where.c_str());
    EXPECT_EQ(found.state, c.state);
    EXPECT_EQ(found.entry != nullptr, c.state == CardApi::Present);
  }
}

}  // namespace

}  // namespace cardbridge
