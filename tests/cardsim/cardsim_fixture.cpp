/*
 * Loads the card library once, resolves its entry and drains the iterator it gives into owned
 * handles. Scenario and record files reach the library through environment variables, so a
 * ScenarioFile or RecordFile has to exist before the entry call that should see it. The variables
 * are process-wide: a second live ScenarioFile takes over the name, and destroying either one
 * leaves none set.
 */
#include "tests/cardsim/cardsim_fixture.h"

#include <dlfcn.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <fstream>

#include "tests/support/card_record.h"

namespace cardsim_test {

void* libraryHandle() {
  static void* const handle = [] {
    // RTLD_NOW makes an unresolved symbol fail here, not in the middle of a test.
    void* h = dlopen(CARDSIM_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (!h) {
      std::fprintf(stderr, "cannot load %s: %s\n", CARDSIM_LIBRARY, dlerror());
      std::abort();
    }
    return h;
  }();
  return handle;
}

CreateIteratorEntry entry() {
  // A missing symbol is cached as null; CardsimTest::SetUp stops the test before its body can call
  // it.
  static const CreateIteratorEntry fn =
      reinterpret_cast<CreateIteratorEntry>(dlsym(libraryHandle(), kCreateIteratorEntryName));
  return fn;
}

std::string takeText(PlatformString string) {
  if (!string) return "<none>";
  std::vector<char> buffer(1 << 16);
  const bool ok = copyPlatformString(string, buffer.data(), buffer.size());
  // Handed out the way the driver does: the receiver frees it (the leak checker and the
  // allocator see a mismatch).
  releasePlatformString(string);
  EXPECT_TRUE(ok);
  return ok ? std::string(buffer.data()) : std::string();
}

std::vector<Ref<IDeckLink>> allCards() {
  std::vector<Ref<IDeckLink>> cards;
  Ref<IDeckLinkIterator> iterator(entry()());
  EXPECT_TRUE(iterator);
  if (!iterator) return cards;
  for (;;) {
    // Seeded with a non-null value, so the null check at the end proves that Next wrote to it.
    IDeckLink* card = reinterpret_cast<IDeckLink*>(uintptr_t{1});
    const HRESULT hr = iterator->Next(&card);
    if (hr != S_OK) {
      EXPECT_EQ(hr, S_FALSE);
      EXPECT_EQ(card, nullptr);
      break;
    }
    EXPECT_NE(card, nullptr);
    // The handle adopts the reference Next gave, with no AddRef, and its destructor releases it.
    cards.emplace_back(card);
  }
  return cards;
}

std::string tempPath(const std::string& stem) {
  static std::atomic<int> counter{0};
  return ::testing::TempDir() + "cardsim_" + std::to_string(::getpid()) + "_" +
         std::to_string(counter++) + "_" + stem;
}

ScenarioFile::ScenarioFile(const std::string& text) : path_(tempPath("scenario.json")) {
  rewrite(text);
  ::setenv("CARDSIM_SCENARIO", path_.c_str(), 1);
}

ScenarioFile::~ScenarioFile() {
  ::unsetenv("CARDSIM_SCENARIO");
  std::remove(path_.c_str());
}

void expectRefused(const std::string& text, const std::string& reason) {
  ScenarioFile scenario(text);
  testing::internal::CaptureStderr();
  IDeckLinkIterator* iterator = entry()();
  const std::string err = testing::internal::GetCapturedStderr();
  EXPECT_EQ(iterator, nullptr);
  if (iterator) iterator->Release();
  EXPECT_EQ(err, "cardsim: scenario " + scenario.path() + ": " + reason + "\n");
}

void ScenarioFile::rewrite(const std::string& text) {
  // The temporary stream closes at the end of this statement, so the text is in the file before a
  // later entry call reads it.
  std::ofstream(path_, std::ios::binary | std::ios::trunc) << text;
}

RecordFile::RecordFile() : path_(tempPath("record.jsonl")) {
  ::setenv("CARDSIM_RECORD", path_.c_str(), 1);
}

RecordFile::~RecordFile() {
  ::unsetenv("CARDSIM_RECORD");
  std::remove(path_.c_str());
}

std::vector<std::string> RecordFile::rawLines() const {
  testsupport::RecordText text = testsupport::readRecordText(path_);
  EXPECT_FALSE(text.cutShort) << "the record's last line has no newline";
  // A member of a local is not moved implicitly; without std::move the lines would be copied.
  return std::move(text.lines);
}

std::vector<nlohmann::json> RecordFile::lines() const {
  return testsupport::parseRecordExpectingJson(rawLines());
}

std::vector<nlohmann::json> RecordFile::events(const std::string& event) const {
  std::vector<nlohmann::json> out = testsupport::recordEvents(lines(), event);
  for (nlohmann::json& line : out) {
    // Erased so that a test can compare the whole line with a fixed JSON object.
    line.erase("pid");
    line.erase("ns");
  }
  return out;
}

void CardsimTest::SetUp() {
  ::unsetenv("CARDSIM_SCENARIO");
  ::unsetenv("CARDSIM_RECORD");
  ASSERT_NE(entry(), nullptr);
}

}  // namespace cardsim_test
