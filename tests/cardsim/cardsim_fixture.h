// What the cardsim tests share: the library loaded with dlopen from the build folder (as
// the bridge loads it, so only its exported entry is reachable), scenario and record files
// named through the environment, and small owning handles for the objects it hands out.
#pragma once

#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "decklink/decklink_api.h"

namespace cardsim_test {

// The library's handle and entry; the library stays loaded for the whole test run.
void* libraryHandle();
CreateIteratorEntry entry();

// One reference to a card API object, released when the handle goes.
template <class T>
class Ref {
 public:
  Ref() = default;
  explicit Ref(T* object) : object_(object) {}
  Ref(Ref&& other) noexcept : object_(other.object_) { other.object_ = nullptr; }
  Ref& operator=(Ref&& other) noexcept {
    std::swap(object_, other.object_);
    return *this;
  }
  ~Ref() { reset(); }
  void reset() {
    if (object_) object_->Release();
    object_ = nullptr;
  }
  T* get() const { return object_; }
  T* operator->() const { return object_; }
  T** out() {
    reset();
    return &object_;
  }
  explicit operator bool() const { return object_ != nullptr; }

 private:
  T* object_ = nullptr;
};

// Asks `object` for `iid`; `result` receives the status.
template <class T>
Ref<T> query(IUnknown* object, const IID& iid, HRESULT* result = nullptr) {
  void* out = reinterpret_cast<void*>(uintptr_t{1});  // must be overwritten
  const HRESULT hr = object->QueryInterface(iid, &out);
  if (result) *result = hr;
  EXPECT_TRUE(hr == S_OK || out == nullptr) << "a refused query must hand out null";
  return Ref<T>(static_cast<T*>(out));
}

// The text of a platform string, which is released.
std::string takeText(PlatformString string);

// Every card the library's iterator yields, in order.
std::vector<Ref<IDeckLink>> allCards();

// Writes a scenario file and names it in CARDSIM_SCENARIO until destroyed.
class ScenarioFile {
 public:
  explicit ScenarioFile(const std::string& text);
  explicit ScenarioFile(const char* text) : ScenarioFile(std::string(text)) {}
  explicit ScenarioFile(const nlohmann::json& scenario) : ScenarioFile(scenario.dump()) {}
  ~ScenarioFile();
  const std::string& path() const { return path_; }
  void rewrite(const std::string& text);

 private:
  std::string path_;
};

// A scenario the library must refuse: with `text` as the scenario, the iterator entry
// gives nothing and standard error holds exactly the scenario's path and `reason`.
void expectRefused(const std::string& text, const std::string& reason);

// Names a fresh record file in CARDSIM_RECORD until destroyed; read by
// tests/support/card_record.h, the card having finished each line.
class RecordFile {
 public:
  RecordFile();
  ~RecordFile();
  const std::string& path() const { return path_; }
  std::vector<std::string> rawLines() const;
  std::vector<nlohmann::json> lines() const;  // fails the test on a line that is not JSON
  // The lines of one event, without the "pid" and "ns" fields.
  std::vector<nlohmann::json> events(const std::string& event) const;

 private:
  std::string path_;
};

// A unique path in the test's temporary folder.
std::string tempPath(const std::string& stem);

// Every test starts without a scenario or a record named in the environment.
class CardsimTest : public ::testing::Test {
 protected:
  void SetUp() override;
};

}  // namespace cardsim_test

namespace cardsim_test {

// One display mode as the output's iterator and DoesSupportVideoMode report it.
struct ModeSeen {
  uint32_t code = 0;
  HRESULT nameResult = E_FAIL;
  std::string name;  // "<none>" when GetName gave no string
  long width = 0;
  long height = 0;
  HRESULT rateResult = E_FAIL;
  int64_t frameDuration = -99;
  int64_t timeScale = -99;
  uint32_t field = 0;
  bool bgra = false;  // supported as BGRA without conversion
};

// The modes of an output interface (either revision), in iterator order.
template <class Output>
std::vector<ModeSeen> modesOf(Output* output) {
  std::vector<ModeSeen> seen;
  Ref<IDeckLinkDisplayModeIterator> iterator;
  EXPECT_EQ(output->GetDisplayModeIterator(iterator.out()), S_OK);
  if (!iterator) return seen;
  Ref<IDeckLinkDisplayMode> mode;
  while (iterator->Next(mode.out()) == S_OK) {
    ModeSeen m;
    m.code = mode->GetDisplayMode();
    PlatformString name = nullptr;
    m.nameResult = mode->GetName(&name);
    m.name = takeText(name);
    m.width = mode->GetWidth();
    m.height = mode->GetHeight();
    m.rateResult = mode->GetFrameRate(&m.frameDuration, &m.timeScale);
    m.field = mode->GetFieldDominance();
    EXPECT_EQ(output->DoesSupportVideoMode(bmdVideoConnectionUnspecified, m.code,
                                           bmdFormat8BitBGRA, bmdNoVideoOutputConversion, 0,
                                           nullptr, &m.bgra),
              S_OK);
    seen.push_back(m);
  }
  return seen;
}

// The display name a card gives, with the call's status.
inline std::string displayName(IDeckLink* card, HRESULT* result = nullptr) {
  PlatformString name = reinterpret_cast<PlatformString>(uintptr_t{1});
  const HRESULT hr = card->GetDisplayName(&name);
  if (result) *result = hr;
  if (hr != S_OK) {
    EXPECT_EQ(name, nullptr);
    return "<failed>";
  }
  return takeText(name);
}

}  // namespace cardsim_test
