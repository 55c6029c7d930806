// The C driver on its own, loaded into this process the way the bridge loads it: the cards
// and modes it lists in the revisions of its generation, playout over buffers the caller
// provides (a path the bridge does not take yet), capture with its one format change, and
// the checks that end a run when a call comes with a wrong argument or through a slot
// nobody should call. CDRIVER_GENERATION picks the generation for the whole process; ctest
// runs every test under both.
#include <dlfcn.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstring>
#include <fstream>
#include <functional>
#include <mutex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/cdriver/abi.h"
#include "tests/cdriver/fnv.h"

namespace {

using namespace std::chrono_literals;

// Matches the driver's own choice for an unset variable, \"16\" and \"15\". Any other text counts
// as the newer generation here, though the catalogue makes the driver itself refuse it.
bool current() {
  const char* text = std::getenv("CDRIVER_GENERATION");
  return !text || std::string(text) != "15";
}

// ---------------------------------------------------------------------------
// The driver, loaded once per process, with a record file of its own
// ---------------------------------------------------------------------------

struct Driver {
  // The folder and the record file inside it belong to this process alone, so test processes that
  // ctest runs side by side do not mix their records.
  std::string folder;
  std::string record;
  // Stays null when the library or its entry point cannot be found; each test asserts it first,
  // before anything calls through it.
  void* (*entry)() = nullptr;

  Driver() {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char pattern[] = "/tmp/cdriver-test-XXXXXX";
    folder = ::mkdtemp(pattern) ? pattern : "/tmp";
    record = folder + "/record.txt";
    ::setenv("CDRIVER_RECORD", record.c_str(), 1);
    // The record's path is put in the environment before the library is loaded, so the driver
    // finds it however early it looks. RTLD_NOW brings an unresolved symbol to light here instead
    // of in the middle of a test.
    void* library = ::dlopen(CDRIVER_LIBRARY, RTLD_NOW | RTLD_LOCAL);
    if (library) {
      entry = reinterpret_cast<void* (*)()>(::dlsym(library, "CreateDeckLinkIteratorInstance_0004"));
    }
  }
  ~Driver() {
    ::unlink(record.c_str());
    ::rmdir(folder.c_str());
  }

  // Reads the file afresh on each call, so the result holds what has been recorded up to now. A
  // file that is not there yet gives an empty list.
  std::vector<std::string> lines() const {
    std::vector<std::string> all;
    std::ifstream in(record);
    for (std::string line; std::getline(in, line);) all.push_back(line);
    return all;
  }
};

// Built on the first call and shared by all tests of the process, so the record file grows from
// test to test; a test that reads it has to remember where its own part began.
Driver& driver() {
  static Driver loaded;
  return loaded;
}

template <class Slots>
const Slots* slotsOf(void* object) {
  // An interface pointer points at an object whose first word is the address of its table. The
  // type asked for is not checked, so the caller must name the table that matches the interface.
  return *static_cast<const Slots* const*>(object);
}

// Works for any object here because Release sits in the same place in every table, as part of
// IUnknown. The count that remains is returned, which lets a test check that it held the last
// reference.
ULONG release(void* object) { return slotsOf<cd_unknown_slots>(object)->Release(object); }

// Takes two hexadecimal digits per byte and steps over the dashes, keeping the order of the text:
// \"5F227C95-39D7\" begins with the bytes 5F 22 7C 95 39 D7. The text must be complete, as its
// length is not checked.
cd_iid iid(const char* text) {
  cd_iid id{};
  int at = 0;
  for (int byte = 0; byte < 16; ++byte) {
    if (text[at] == '-') ++at;
    id.bytes[byte] = static_cast<unsigned char>(std::stoi(std::string(text + at, 2), nullptr, 16));
    at += 2;
  }
  return id;
}

// Each interface has a different id in each revision. The tests ask for both, expecting the one of
// the running generation to be answered and the other refused.
const char* const kOutputIid = "5F227C95-39D7-46C7-8B7D-9C81795FBBE4";
const char* const kOutput15Iid = "1A8077F1-9FE2-4533-8147-2294305E253F";
const char* const kInputIid = "6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B";
const char* const kInput15Iid = "4095DB82-E294-4B8C-AAA8-3B9E80C49336";
const char* const kAttributesIid = "F47551D7-AD22-47AF-BCFD-6BE88AA879D9";
const char* const kAttributes15Iid = "17D4BF8E-4911-473A-80A0-731CF6FF345B";
const char* const kConfigurationIid = "5A68FFD4-1C12-4EDE-A6D2-45451D385FC1";
const char* const kConfiguration15Iid = "912F634B-2D4E-40A4-8AAB-8D80B73F1289";
const char* const kBufferIid = "81F03D70-DE13-4B17-873A-C8AC9689C682";
const char* const kBuffer15Iid = "CCB4B64A-5C86-4E02-B778-885D352709FE";

// Tests that are not about revisions ask through these, so that the same test body runs under
// either generation.
const char* outputIid() { return current() ? kOutputIid : kOutput15Iid; }
const char* inputIid() { return current() ? kInputIid : kInput15Iid; }
const char* bufferIid() { return current() ? kBufferIid : kBuffer15Iid; }

// Asks `object` for `iidText`; the result and what came back.
std::pair<HRESULT, void*> query(void* object, const char* iidText) {
  void* out = reinterpret_cast<void*>(0x1);  // a query must overwrite it either way
  const HRESULT result = slotsOf<cd_unknown_slots>(object)->QueryInterface(object, iid(iidText), &out);
  return {result, out};
}

// Packs four characters with the first in the highest byte: \"Hp30\" becomes 0x48703330. The array
// length in the parameter lets only four-character literals compile, and the casts by way of
// uint8_t keep a negative char from spreading its sign bits.
constexpr uint32_t code(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 | static_cast<uint8_t>(c[3]);
}

// The card at `index` of a fresh iterator, which is released again.
void* card(int index) {
  // For index 1 the iterator yields card 0, which is released, then card 1, which is kept. The
  // card has to outlive the iterator, since the caller gets it after the iterator is gone.
  void* iterator = driver().entry();
  void* found = nullptr;
  for (int i = 0; i <= index; ++i) {
    if (found) release(found);
    found = nullptr;
    EXPECT_EQ(slotsOf<cd_iterator_slots>(iterator)->Next(iterator, &found), CD_S_OK);
  }
  release(iterator);
  return found;
}

std::string takeText(const char* text) {
  // The driver hands over ownership of its texts, so the copy is made before the original is
  // freed. A null text turns into a visible marker, and free accepts the null.
  std::string copy = text ? text : "(none)";
  std::free(const_cast<char*>(text));
  return copy;
}

// Polls every 5 ms. The condition is tested before the deadline, so it gets at least one look, and
// a condition that already holds costs no wait. The callbacks change the counters from other
// threads, so `done` must read atomics or take a lock.
template <class F>
bool waitFor(F done, std::chrono::milliseconds timeout = 10s) {
  const auto deadline = std::chrono::steady_clock::now() + timeout;
  while (!done()) {
    if (std::chrono::steady_clock::now() > deadline) return false;
    std::this_thread::sleep_for(5ms);
  }
  return true;
}

// ---------------------------------------------------------------------------
// Listing
// ---------------------------------------------------------------------------

struct ModeSeen {
  // The mode's four-character code as text, which makes a mismatch readable. `supported` is the
  // driver's answer for playing the mode as 8-bit BGRA.
  std::string id;
  bool supported;
  std::string name;
  long width, height;
  int64_t duration, scale;
  uint32_t dominance;
  // Comparing all members lets a test check a card's whole mode list, order included, with one
  // EXPECT_EQ.
  bool operator==(const ModeSeen&) const = default;
};

// googletest prints through this operator when two lists differ. The stream is set back to decimal
// at the end, so that the numbers printed next do not come out in hexadecimal.
std::ostream& operator<<(std::ostream& out, const ModeSeen& m) {
  return out << m.id << " " << m.supported << " " << m.name << " " << m.width << "x" << m.height
             << " " << m.duration << "/" << m.scale << " " << std::hex << m.dominance << std::dec;
}

// Walks the mode iterator to its end and notes everything the driver says of each mode. The newer
// output table type serves for both generations here, so the entries used have to sit in the same
// slots in both.
std::vector<ModeSeen> modesOf(void* output) {
  const auto* out = slotsOf<cd_output_slots>(output);
  void* iterator = nullptr;
  EXPECT_EQ(out->GetDisplayModeIterator(output, &iterator), CD_S_OK);
  std::vector<ModeSeen> seen;
  for (;;) {
    // Starts from a value that is not null, so the check at the end of the list proves that the
    // driver cleared it.
    void* mode = reinterpret_cast<void*>(0x1);
    const HRESULT next = slotsOf<cd_mode_iterator_slots>(iterator)->Next(iterator, &mode);
    if (next != CD_S_OK) {
      EXPECT_EQ(next, CD_S_FALSE);
      EXPECT_EQ(mode, nullptr);
      break;
    }
    const auto* m = slotsOf<cd_display_mode_slots>(mode);
    ModeSeen s;
    const uint32_t c = m->GetDisplayMode(mode);
    // Unpacks the code from the highest byte down, the reverse of code(): 0x48703330 gives
    // \"Hp30\".
    s.id = {static_cast<char>(c >> 24), static_cast<char>(c >> 16), static_cast<char>(c >> 8),
            static_cast<char>(c)};
    uint32_t actual = 0;
    bool supported = false;
    // A mode that cannot be played still answers S_OK; the refusal is in `supported`. That is how
    // 2160p60 comes to be listed with false.
    EXPECT_EQ(out->DoesSupportVideoMode(output, 0, c, code("BGRA"), code("none"), 0, &actual,
                                        &supported),
              CD_S_OK);
    s.supported = supported;
    const char* name = nullptr;
    EXPECT_EQ(m->GetName(mode, &name), CD_S_OK);
    s.name = takeText(name);
    s.width = m->GetWidth(mode);
    s.height = m->GetHeight(mode);
    EXPECT_EQ(m->GetFrameRate(mode, &s.duration, &s.scale), CD_S_OK);
    s.dominance = m->GetFieldDominance(mode);
    // Zero left means that the iterator handed over the sole reference and kept none.
    EXPECT_EQ(release(mode), 0u);
    seen.push_back(s);
  }
  EXPECT_EQ(release(iterator), 0u);
  return seen;
}

TEST(CDriverTest, ListsTwoCardsInTheRevisionsOfItsGeneration) {
  ASSERT_NE(driver().entry, nullptr) << dlerror();
  void* iterator = driver().entry();
  ASSERT_NE(iterator, nullptr);
  const uint32_t prog = code("prog");
  // In the order the iterator must yield them. Frame durations and time scales are compared as
  // given and not as a quotient, so 1001/24000 has to come back as exactly those two numbers.
  const std::vector<ModeSeen> duplexModes = {
      {"Hp30", true, "1080p30", 1920, 1080, 1000, 30000, prog},
      {"4k60", false, "2160p60", 3840, 2160, 1000, 60000, prog},
      {"hp50", true, "720p50", 1280, 720, 1000, 50000, prog},
      {"Hi50", true, "1080i50", 1920, 1080, 1000, 25000, code("uppr")},
      {"23ps", true, "1080p23.98", 1920, 1080, 1001, 24000, prog},
  };
  // What one card should answer: its name with the special characters intact, its I/O bits,
  // whether it captures, and its modes.
  struct Expected {
    std::string name;
    int64_t io;
    bool input;
    std::vector<ModeSeen> modes;
  };
  const std::vector<Expected> cards = {
      {"C Driver Duplex", 3, true, duplexModes},
      {"C \"Driver\" \\ Out\tOnly", 2, false, {duplexModes[2], duplexModes[1], duplexModes[4]}},
  };
  for (const Expected& want : cards) {
    // Filled with a wrong address on purpose: if Next answered S_OK without writing, the calls
    // below would not pass for a card.
    void* c = reinterpret_cast<void*>(0x1);
    ASSERT_EQ(slotsOf<cd_iterator_slots>(iterator)->Next(iterator, &c), CD_S_OK);
    const char* name = nullptr;
    EXPECT_EQ(slotsOf<cd_decklink_slots>(c)->GetDisplayName(c, &name), CD_S_OK);
    EXPECT_EQ(takeText(name), want.name);

    // Only the generation's revisions are offered; a refusal clears the out-parameter.
    for (const auto& [iidText, offered] : std::vector<std::pair<const char*, bool>>{
             {kAttributesIid, current()},
             {kAttributes15Iid, !current()},
             {kConfigurationIid, current()},
             {kConfiguration15Iid, !current()},
             {kOutputIid, current()},
             {kOutput15Iid, !current()},
             {kInputIid, current() && want.input},
             {kInput15Iid, !current() && want.input},
             {"00000000-0000-0000-0000-000000000000", false},
         }) {
      const auto [result, face] = query(c, iidText);
      EXPECT_EQ(result, offered ? CD_S_OK : CD_E_NOINTERFACE) << iidText;
      if (offered) {
        ASSERT_NE(face, nullptr);
        // One reference is left, the one from Next, because the query counted its own on the same
        // card. A count kept per face would not give this number.
        EXPECT_EQ(release(face), 1u) << iidText;
      } else {
        EXPECT_EQ(face, nullptr) << iidText;
      }
    }
    const auto [attributesResult, attributes] =
        query(c, current() ? kAttributesIid : kAttributes15Iid);
    ASSERT_EQ(attributesResult, CD_S_OK);
    int64_t io = -1;
    // The same table type reads both revisions, which works as long as GetInt sits in the same
    // slot in each.
    EXPECT_EQ(slotsOf<cd_attributes_slots>(attributes)->GetInt(attributes, code("vios"), &io),
              CD_S_OK);
    EXPECT_EQ(io, want.io);
    release(attributes);

    const auto [outputResult, output] = query(c, outputIid());
    ASSERT_EQ(outputResult, CD_S_OK);
    EXPECT_EQ(modesOf(output), want.modes);
    release(output);
    // The card goes here, which proves that neither the queries nor the mode iterator left a
    // reference behind.
    EXPECT_EQ(release(c), 0u);
  }
  void* end = reinterpret_cast<void*>(0x1);
  // The end of the list is S_FALSE, which is not an error code, so a caller that tests for failure
  // alone would go on with a null card.
  EXPECT_EQ(slotsOf<cd_iterator_slots>(iterator)->Next(iterator, &end), CD_S_FALSE);
  EXPECT_EQ(end, nullptr);
  EXPECT_EQ(release(iterator), 0u);
}

// ---------------------------------------------------------------------------
// Playout over the caller's buffers
// ---------------------------------------------------------------------------

[[noreturn]] void callerTrap(void*) {
  // The driver must let go of the caller's objects through Release. Reaching a destructor entry
  // ends the process, as these objects live on the test's stack and cannot be deleted.
  std::fprintf(stderr, "test: the driver called a destructor entry of a caller's object\n");
  std::abort();
}

// A pixel buffer of the caller's, in the revision of the generation.
struct CallerBuffer {
  // The table pointer has to stay the first member, because the address of this object is what the
  // driver takes for the interface pointer.
  const void* slots;
  // Starts with the test's own reference. The count is watched and nothing more: reaching zero
  // frees nothing. It is atomic because the driver's threads count on it as well.
  std::atomic<ULONG> refs{1};
  // Accesses begun and not yet ended; back at 0 once the driver has paired each StartAccess with
  // an EndAccess.
  std::atomic<int> open{0};
  std::vector<uint8_t> bytes;

  static CallerBuffer* of(void* self) { return static_cast<CallerBuffer*>(self); }
  // Offers no other interface and clears the out-parameter, as COM asks of a refusal.
  static HRESULT queryInterface(void*, cd_iid, void** out) {
    *out = nullptr;
    return CD_E_NOINTERFACE;
  }
  static ULONG addRef(void* self) { return ++of(self)->refs; }
  static ULONG release(void* self) { return --of(self)->refs; }
  // Gives out the pixels while an access is open and fails otherwise, so a driver that read
  // without StartAccess would get no picture to record.
  static HRESULT getBytes(void* self, void** out) {
    *out = of(self)->open > 0 ? of(self)->bytes.data() : nullptr;
    return *out ? CD_S_OK : CD_E_FAIL;
  }
  static HRESULT getSize(void* self, uint64_t* size) {
    *size = of(self)->bytes.size();
    return CD_S_OK;
  }
  static HRESULT startAccess(void* self, uint32_t) {
    ++of(self)->open;
    return CD_S_OK;
  }
  static HRESULT endAccess(void* self, uint32_t) {
    --of(self)->open;
    return CD_S_OK;
  }
  // The entries are given by position, so their order must follow the table type. The older
  // revision has no GetSize, which moves StartAccess and EndAccess one slot forward.
  static constexpr cd_buffer_slots kSlots16 = {queryInterface, addRef, release, getBytes, getSize,
                                               startAccess, endAccess, callerTrap, callerTrap};
  static constexpr cd_buffer15_slots kSlots15 = {queryInterface, addRef, release, getBytes,
                                                 startAccess, endAccess, callerTrap, callerTrap};

  // Each buffer is filled with a single byte value, so two buffers give two different checksums
  // and the record can tell which one was shown.
  CallerBuffer(size_t size, uint8_t fill)
      : slots(current() ? static_cast<const void*>(&kSlots16) : static_cast<const void*>(&kSlots15)),
        bytes(size, fill) {}
};

struct Player;

// The sound face of a player: a second object pointer into it, as the bridge's second base.
struct SoundFace {
  // The table comes first, then the way back to the player, since the driver passes the address of
  // this small object and not that of the player.
  const cd_audio_output_callback_slots* slots;
  Player* player;
};

// Plays the bridge's part: the driver's completion callback feeds the next frame, which keeps the
// number of scheduled frames steady. Both faces count on the same `refs`. The test's thread sets
// everything up before playback starts; afterwards it reads the atomics, and the plain members
// belong to the callbacks until the stop has returned.
struct Player {
  const cd_video_output_callback_slots* slots = &kVideo;
  SoundFace sound{&kSound, this};
  std::atomic<ULONG> refs{1};
  void* output = nullptr;
  // Taken in turn: even frames show the first buffer, odd ones the second.
  CallerBuffer* buffers[2] = {nullptr, nullptr};
  // Set by the test before it stops the card. From then on a completion schedules nothing more,
  // and a refused frame no longer counts as an error.
  std::atomic<bool> stopping{false};
  std::atomic<int> completed{0};
  std::atomic<int> hasStopped{0};
  std::atomic<int> soundCalls{0};
  int64_t next = 0;  // the driver calls back on one thread
  // When set, each completed frame's completion timestamp, in ns (read on that thread).
  bool stamp = false;
  // Not guarded by a lock: the completion callback appends, and the test reads it after
  // StopScheduledPlayback has returned.
  std::vector<int64_t> stamps;

  static Player* of(void* self) { return static_cast<Player*>(self); }
  // The sound table's calls arrive with the address of the SoundFace, so casting it to Player as
  // of() does would read the wrong memory.
  static Player* ofSound(void* self) { return static_cast<SoundFace*>(self)->player; }
  static HRESULT queryInterface(void*, cd_iid, void** out) {
    *out = nullptr;
    return CD_E_NOINTERFACE;
  }
  static ULONG addRef(void* self) { return ++of(self)->refs; }
  static ULONG release(void* self) { return --of(self)->refs; }
  static ULONG soundAddRef(void* self) { return ++ofSound(self)->refs; }
  static ULONG soundRelease(void* self) { return --ofSound(self)->refs; }

  // Called by the test's thread before the start and from completions after it, so the two do not
  // meet on `next`. Frame n is shown at n x 1000 in units of 1/30000 s: frame 3 at 3000, a tenth
  // of a second in.
  void scheduleNext() {
    const auto* out = slotsOf<cd_output_slots>(output);
    void* frame = nullptr;
    EXPECT_EQ(out->CreateVideoFrameWithBuffer(output, 1920, 1080, 1920 * 4, code("BGRA"), 0,
                                              buffers[next % 2], &frame),
              CD_S_OK);
    const HRESULT scheduled = out->ScheduleVideoFrame(output, frame, next * 1000, 1000, 30000);
    // A stop that began while this completion ran may refuse the frame; the test sets
    // `stopping` before it stops the card, so a refusal always finds it set.
    if (!stopping) {
      EXPECT_EQ(scheduled, CD_S_OK);
    }
    // The number advances even when the frame was refused. The test's reference is then given up
    // at once, so the driver has to hold its own until the frame is completed.
    ++next;
    ::release(frame);
  }
  static HRESULT completedFrame(void* self, void* frame, uint32_t result) {
    Player* p = of(self);
    // Checks that what comes back is a usable frame of the size that was scheduled.
    EXPECT_EQ(slotsOf<cd_mutable_frame_slots>(frame)->GetWidth(frame), 1920);
    // Asked inside the callback, while the frame is certainly alive. The stamp is stored before
    // `completed` goes up, so a test that sees ten completions knows that ten stamps were taken.
    if (result == CD_FRAME_COMPLETED && p->stamp) {
      int64_t at = -1;
      EXPECT_EQ(slotsOf<cd_output_slots>(p->output)
                    ->GetFrameCompletionReferenceTimestamp(p->output, frame, 1000000000, &at),
                CD_S_OK);
      p->stamps.push_back(at);
    }
    // Frames that come back with another result, such as those a stop hands back unshown, are left
    // out, so the counter can be compared with the frames in the record.
    if (result == CD_FRAME_COMPLETED) ++p->completed;
    if (!p->stopping) p->scheduleNext();
    return CD_S_OK;
  }
  static HRESULT playbackStopped(void* self) {
    ++of(self)->hasStopped;
    return CD_S_OK;
  }
  static HRESULT renderSound(void* self, bool preroll) {
    // The test fills the sound buffer itself between BeginAudioPreroll and EndAudioPreroll, so a
    // request for preroll sound is not expected.
    EXPECT_FALSE(preroll);
    ++ofSound(self)->soundCalls;
    return CD_S_OK;
  }
  static constexpr cd_video_output_callback_slots kVideo = {queryInterface, addRef, release,
                                                            completedFrame, playbackStopped};
  static constexpr cd_audio_output_callback_slots kSound = {queryInterface, soundAddRef,
                                                            soundRelease, renderSound};
};

TEST(CDriverThreadsTest, PlaysFramesOverTheCallersBuffersAndBufferedSound) {
  ASSERT_NE(driver().entry, nullptr);
  // The record is shared by all tests of the process; lines before this point may belong to an
  // earlier test.
  const size_t recordBefore = driver().lines().size();
  void* duplex = card(0);
  const auto [result, output] = query(duplex, outputIid());
  ASSERT_EQ(result, CD_S_OK);
  const auto* out = slotsOf<cd_output_slots>(output);

  // Declared before the player and the frames that use them. The driver reads this memory
  // directly, so it has to stay in place until playout is over and the frames are gone.
  CallerBuffer red(1920 * 1080 * 4, 0x40);
  CallerBuffer blue(1920 * 1080 * 4, 0xC0);
  Player player;
  player.output = output;
  player.buffers[0] = &red;
  player.buffers[1] = &blue;
  void* soundFace = &player.sound;

  EXPECT_EQ(out->SetScheduledFrameCompletionCallback(output, &player), CD_S_OK);
  EXPECT_EQ(out->SetAudioCallback(output, soundFace), CD_S_OK);
  EXPECT_EQ(player.refs.load(), 3u);  // the driver holds both faces
  ASSERT_EQ(out->EnableVideoOutput(output, code("Hp30"), 0), CD_S_OK);
  ASSERT_EQ(out->EnableAudioOutput(output, 48000, 16, 2, 0), CD_S_OK);
  // Four frames wait before playback starts, and each completion adds one, so the card has about
  // 133 ms in hand if a callback is late.
  for (int i = 0; i < 4; ++i) player.scheduleNext();

  // 4800 sample frames of two channels, a tenth of a second at 48 kHz. The samples are not zero,
  // so the record can tell them from silence.
  std::vector<int16_t> sound(4800 * 2);
  for (size_t i = 0; i < sound.size(); ++i) sound[i] = static_cast<int16_t>(i % 2 ? -1000 : 1000);
  uint32_t written = 0;
  ASSERT_EQ(out->BeginAudioPreroll(output), CD_S_OK);
  ASSERT_EQ(out->ScheduleAudioSamples(output, sound.data(), 4800, 0, 0, &written), CD_S_OK);
  EXPECT_EQ(written, 4800u);
  uint32_t buffered = 0;
  EXPECT_EQ(out->GetBufferedAudioSampleFrameCount(output, &buffered), CD_S_OK);
  // Nothing is consumed before playback starts, so the whole amount is still buffered.
  EXPECT_EQ(buffered, 4800u);
  ASSERT_EQ(out->EndAudioPreroll(output), CD_S_OK);

  ASSERT_EQ(out->StartScheduledPlayback(output, 0, 30000, 1.0), CD_S_OK);
  // Eight frames at 30 per second take about 0.27 s, far below the ten seconds waitFor allows, so
  // a loaded machine still has time.
  EXPECT_TRUE(waitFor([&] { return player.completed >= 8 && player.soundCalls >= 4; }));
  // Has to come before the stop. In the other order a completion running during the stop could
  // have its frame refused while the flag was still false, and scheduleNext would report an error.
  player.stopping = true;
  EXPECT_EQ(out->StopScheduledPlayback(output, 0, nullptr, 0), CD_S_OK);
  // Read straight after the stop with no waiting: the stopped callback must have come, and just
  // once, by the time StopScheduledPlayback returns.
  EXPECT_EQ(player.hasStopped.load(), 1);
  const int completed = player.completed;
  // Three frame durations at 30 frames per second, enough for a playout still running to complete
  // another frame and give itself away.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(player.completed.load(), completed) << "a frame was completed after the stop returned";

  EXPECT_EQ(out->DisableVideoOutput(output), CD_S_OK);
  EXPECT_EQ(out->DisableAudioOutput(output), CD_S_OK);
  EXPECT_EQ(out->SetScheduledFrameCompletionCallback(output, nullptr), CD_S_OK);
  EXPECT_EQ(out->SetAudioCallback(output, nullptr), CD_S_OK);
  // Clearing both callbacks gives back the driver's two references; from here on the player may go
  // out of scope.
  EXPECT_EQ(player.refs.load(), 1u);
  release(output);
  EXPECT_EQ(release(duplex), 0u);
  // Every frame made over a buffer has gone, and with it its reference and any access.
  EXPECT_EQ(red.refs.load(), 1u);
  EXPECT_EQ(blue.refs.load(), 1u);
  EXPECT_EQ(red.open.load(), 0);
  EXPECT_EQ(blue.open.load(), 0);

  // The record shows each frame with its own buffer's picture, and the sound played.
  char redSum[17], blueSum[17];
  // Sixteen hexadecimal digits and the terminating zero make up the 17 characters. The zero
  // padding matters because the sums are compared as text.
  std::snprintf(redSum, sizeof redSum, "%016llx",
                static_cast<unsigned long long>(cd_fnv1a64(CD_FNV_START, red.bytes.data(), red.bytes.size())));
  std::snprintf(blueSum, sizeof blueSum, "%016llx",
                static_cast<unsigned long long>(cd_fnv1a64(CD_FNV_START, blue.bytes.data(), blue.bytes.size())));
  int shown = 0;
  int64_t soundFrames = 0;
  bool stoppedLine = false;
  const std::vector<std::string> lines = driver().lines();
  for (size_t at = recordBefore; at < lines.size(); ++at) {
    const std::string& line = lines[at];
    std::istringstream words(line);
    std::string event;
    // The first word names the event. Lines of other kinds are passed over, so new events in the
    // record do not disturb this check.
    words >> event;
    if (event == "frame") {
      int64_t index = -1;
      std::string sum, kind;
      words >> index >> sum >> kind;
      // Frame numbers must run from 0 without a gap or a repeat. Together with the checksum this
      // shows that frame n was drawn from buffer n % 2.
      EXPECT_EQ(index, shown) << line;
      EXPECT_EQ(sum, index % 2 ? blueSum : redSum) << line;
      EXPECT_EQ(kind, "picture") << line;
      ++shown;
    } else if (event == "audio") {
      int64_t frames = 0;
      std::string sum, kind;
      words >> frames >> sum >> kind;
      EXPECT_EQ(kind, "sound") << line;
      soundFrames += frames;
    } else if (event == "playback-stopped") {
      stoppedLine = true;
    }
  }
  // As many pictures were shown as completions were reported: none skipped and none reported
  // twice.
  EXPECT_EQ(shown, completed);
  EXPECT_GT(soundFrames, 0);
  // The sound was scheduled once, so more than 4800 sample frames marked as sound would mean that
  // some were played again.
  EXPECT_LE(soundFrames, 4800);
  EXPECT_TRUE(stoppedLine);
}

// ---------------------------------------------------------------------------
// Capture
// ---------------------------------------------------------------------------

struct Capturer {
  // Must stay the first member, as for the other callback objects. The frame counters are atomic
  // because the test polls them while the capture thread counts.
  const cd_input_callback_slots* slots = &kSlots;
  std::atomic<ULONG> refs{1};
  void* input = nullptr;
  std::atomic<int> frames1080{0};
  std::atomic<int> frames720{0};
  std::atomic<int> changes{0};
  // Guards `sound` and `problems`, which the capture thread fills.
  std::mutex mu;
  std::vector<int16_t> sound;
  std::vector<std::string> problems;

  static Capturer* of(void* self) { return static_cast<Capturer*>(self); }
  static HRESULT queryInterface(void*, cd_iid, void** out) {
    *out = nullptr;
    return CD_E_NOINTERFACE;
  }
  static ULONG addRef(void* self) { return ++of(self)->refs; }
  static ULONG release(void* self) { return --of(self)->refs; }

  void problem(const std::string& text) {
    std::lock_guard<std::mutex> lock(mu);
    // The list stops at ten entries, so something wrong in every frame does not bury the first
    // findings.
    if (problems.size() < 10) problems.push_back(text);
  }

  static HRESULT formatChanged(void* self, uint32_t events, void* mode, uint32_t flags) {
    Capturer* c = of(self);
    const uint32_t newMode = slotsOf<cd_display_mode_slots>(mode)->GetDisplayMode(mode);
    // A change of display mode alone is event 1, and flag 1 is the detected YCbCr 4:2:2 signal. A
    // mismatch is noted and the callback goes on, because the driver ends the run on any result
    // but 0.
    if (events != 1 || flags != 1 || newMode != code("hp50")) c->problem("format change");
    const auto* in = slotsOf<cd_input_slots>(c->input);
    // As the bridge does: re-open the input in the new mode from inside the callback.
    in->PauseStreams(c->input);
    if (in->EnableVideoInput(c->input, newMode, code("2vuy"), 1) != CD_S_OK) c->problem("re-enable");
    in->FlushStreams(c->input);
    if (in->StartStreams(c->input) != CD_S_OK) c->problem("restart");
    // Counted after the re-opening, so a reader that sees the change also finds the input running
    // in its new mode.
    ++c->changes;
    return CD_S_OK;
  }

  static HRESULT frameArrived(void* self, void* frame, void* packet) {
    Capturer* c = of(self);
    const auto* f = slotsOf<cd_input_frame_slots>(frame);
    const long width = f->GetWidth(frame);
    const long height = f->GetHeight(frame);
    const long rowBytes = f->GetRowBytes(frame);
    // 2vuy takes two bytes per pixel and the driver adds 128 bytes of padding: 3968 bytes for a
    // row of 1920 pixels, 2688 for 1280. The padding catches a reader that takes rows to be
    // tightly packed.
    if (f->GetFlags(frame) != 0 || f->GetPixelFormat(frame) != code("2vuy") ||
        rowBytes != width * 2 + 128) {
      c->problem("frame shape " + std::to_string(width) + "x" + std::to_string(height));
    }
    (width == 1920 ? c->frames1080 : c->frames720)++;
    c->checkBars(frame, width, height, rowBytes);

    // Relies on sound input being enabled, since the capture thread passes no packet otherwise.
    const auto* p = slotsOf<cd_audio_packet_slots>(packet);
    void* bytes = nullptr;
    if (p->GetBytes(packet, &bytes) == CD_S_OK && bytes) {
      const long n = p->GetSampleFrameCount(packet);
      std::lock_guard<std::mutex> lock(c->mu);
      const auto* samples = static_cast<const int16_t*>(bytes);
      // Copied out, as the driver releases the packet when the callback returns. Each sample frame
      // is a left and a right sample, hence n x 2.
      c->sound.insert(c->sound.end(), samples, samples + n * 2);
    }
    return CD_S_OK;
  }

  // Four bars (white, red, green, blue) across the top half, black below, 0xEE padding.
  void checkBars(void* frame, long width, long height, long rowBytes) {
    void* buffer = nullptr;
    if (slotsOf<cd_unknown_slots>(frame)->QueryInterface(frame, iid(bufferIid()), &buffer) !=
        CD_S_OK) {
      problem("no buffer");
      // Without a buffer there is nothing to compare; the problem already noted fails the test.
      return;
    }
    // The access calls sit in different slots in the two revisions.
    void* bytes = nullptr;
    if (current()) {
      const auto* b = slotsOf<cd_buffer_slots>(buffer);
      b->StartAccess(buffer, CD_ACCESS_READ);
      b->GetBytes(buffer, &bytes);
    } else {
      const auto* b = slotsOf<cd_buffer15_slots>(buffer);
      b->StartAccess(buffer, CD_ACCESS_READ);
      b->GetBytes(buffer, &bytes);
    }
    // Each entry is one pair of pixels as Cb, Y, Cr, Y. White and black have neutral chroma at 128
    // and differ in luma, 235 against 16.
    const uint8_t want[5][4] = {
        {128, 235, 128, 235}, {102, 63, 240, 63}, {42, 173, 26, 173}, {240, 32, 118, 32},
        {128, 16, 128, 16}};
    const auto* pixels = static_cast<const uint8_t*>(bytes);
    for (int bar = 0; bar < 5; ++bar) {
      // At 1920x1080 the bars are sampled at x = 240, 720, 1200 and 1680 on row 270, the middle of
      // each, and black at x = 960 on row 810, away from any edge.
      const long y = bar < 4 ? height / 4 : height * 3 / 4;
      const long x = bar < 4 ? (width / 4) * bar + width / 8 : width / 2;
      // Two neighbouring pixels share four bytes, so x is rounded down to an even number; starting
      // at an odd one would read the second half of one pair and the first half of the next.
      const uint8_t* pair = pixels + y * rowBytes + (x & ~1L) * 2;
      if (std::memcmp(pair, want[bar], 4) != 0) problem("bar " + std::to_string(bar));
    }
    // The last byte of the first row lies behind the visible pixels: at 1920 pixels it is byte
    // 3967, while the picture ends at 3839.
    if (pixels[rowBytes - 1] != 0xEE) problem("padding");
    if (current()) {
      slotsOf<cd_buffer_slots>(buffer)->EndAccess(buffer, CD_ACCESS_READ);
    } else {
      slotsOf<cd_buffer15_slots>(buffer)->EndAccess(buffer, CD_ACCESS_READ);
    }
    ::release(buffer);
  }

  static constexpr cd_input_callback_slots kSlots = {queryInterface, addRef, release,
                                                     formatChanged, frameArrived};
};

TEST(CDriverThreadsTest, DeliversBarsAndSoundAndSwitchesFormatOnce) {
  ASSERT_NE(driver().entry, nullptr);
  void* duplex = card(0);
  const auto [result, input] = query(duplex, inputIid());
  ASSERT_EQ(result, CD_S_OK);
  const auto* in = slotsOf<cd_input_slots>(input);
  Capturer capturer;
  capturer.input = input;

  EXPECT_EQ(in->SetCallback(input, &capturer), CD_S_OK);
  // The test's own reference and the one the card took for its callback.
  EXPECT_EQ(capturer.refs.load(), 2u);
  ASSERT_EQ(in->EnableVideoInput(input, code("Hp30"), code("2vuy"), 1), CD_S_OK);
  ASSERT_EQ(in->EnableAudioInput(input, 48000, 16, 2), CD_S_OK);
  ASSERT_EQ(in->StartStreams(input), CD_S_OK);
  // Five frames of the second mode show that delivery went on after the re-opening and did not
  // merely begin.
  EXPECT_TRUE(waitFor([&] { return capturer.frames720 >= 5; }));
  EXPECT_EQ(in->StopStreams(input), CD_S_OK);
  const int delivered = capturer.frames1080 + capturer.frames720;
  // At 50 frames per second 100 ms has room for five more frames, so a capture thread that
  // outlived the stop would be noticed.
  std::this_thread::sleep_for(100ms);
  EXPECT_EQ(capturer.frames1080.load() + capturer.frames720.load(), delivered)
      << "a frame arrived after the stop returned";
  EXPECT_EQ(in->DisableVideoInput(input), CD_S_OK);
  EXPECT_EQ(in->DisableAudioInput(input), CD_S_OK);
  EXPECT_EQ(in->SetCallback(input, nullptr), CD_S_OK);
  EXPECT_EQ(capturer.refs.load(), 1u);
  release(input);
  EXPECT_EQ(release(duplex), 0u);

  // The sixth tick of the first mode carries the format change in place of a frame, so exactly
  // five frames arrive at this size.
  EXPECT_EQ(capturer.frames1080.load(), 5);
  EXPECT_EQ(capturer.changes.load(), 1);
  // Read without the lock: the capture thread ended with StopStreams. Comparing with an empty list
  // prints the problems found, if there are any.
  EXPECT_EQ(capturer.problems, std::vector<std::string>{});
  // Sound: 1600 sample frames per 1080p30 frame, 960 per 720p50 frame, one unbroken pattern.
  const size_t frames = capturer.sound.size() / 2;
  // 48000 / 30 is 1600 and 48000 / 50 is 960. With eight frames of the second mode, say, 8000 +
  // 7680 = 15680 sample frames are expected.
  EXPECT_EQ(frames, 5u * 1600 + static_cast<size_t>(capturer.frames720) * 960);
  for (size_t i = 0; i < frames; ++i) {
    // The pattern depends on the position alone and wraps at 16 bits: at sample frame 1000 the
    // left value is 37000 - 65536 = -28536 and the right one 4232. A lost, repeated or swapped
    // sample therefore shows, across the format change as well.
    const auto left = static_cast<int16_t>(static_cast<uint16_t>(i * 37));
    const auto right = static_cast<int16_t>(static_cast<uint16_t>(i * 37 + 32768));
    if (capturer.sound[2 * i] != left || capturer.sound[2 * i + 1] != right) {
      ADD_FAILURE() << "sound differs at sample frame " << i;
      break;
    }
  }
}

// ---------------------------------------------------------------------------
// The card's clock
// ---------------------------------------------------------------------------

int64_t hostNs() {
  // The test compares the card's clock with this one, so both have to follow the host's monotonic
  // clock; a wall clock could jump between two readings.
  return std::chrono::duration_cast<std::chrono::nanoseconds>(
             std::chrono::steady_clock::now().time_since_epoch())
      .count();
}

// A card time read at some host instant within [before, after], the tightest of a few.
struct Bracketed {
  int64_t before, value, after;
};
template <class Read>
Bracketed bracketed(Read read) {
  // The widest possible interval, so the first reading replaces it.
  Bracketed best{0, 0, INT64_MAX};
  for (int i = 0; i < 100; ++i) {
    Bracketed b{hostNs(), 0, 0};
    EXPECT_EQ(read(&b.value), CD_S_OK);
    b.after = hostNs();
    // The thread may be suspended between the two host readings, which widens the interval.
    // Keeping the narrowest of a hundred leaves a reading that was hardly disturbed.
    if (b.after - b.before < best.after - best.before) best = b;
  }
  return best;
}

// The card time between two readings is what the host time between them allows at `ppm`.
testing::AssertionResult ranAt(double ppm, const Bracketed& a, const Bracketed& b) {
  // The least the clock may have moved runs from the end of the first bracket to the start of the
  // second, the most from the start of the first to the end of the second. The 2 ns allow for the
  // rounding of the two readings.
  const double rate = 1 + ppm * 1e-6, moved = static_cast<double>(b.value - a.value);
  const double least = static_cast<double>(b.before - a.after) * rate - 2;
  const double most = static_cast<double>(b.after - a.before) * rate + 2;
  if (moved >= least && moved <= most) return testing::AssertionSuccess();
  return testing::AssertionFailure() << "card time moved " << moved << " ns; " << least << " to "
                                     << most << " allowed";
}

// The card a fresh iterator hands out first, made with the clock `ppm` and `fail` ask for.
void* cardWithClock(const char* ppm, const char* fail) {
  ::setenv("CDRIVER_CLOCK_PPM", ppm, 1);
  ::setenv("CDRIVER_CLOCK_FAIL", fail, 1);
  // The card keeps the settings it was made with, so the variables can be taken away at once and
  // cards made by later tests run at the host's rate.
  void* made = card(0);
  ::unsetenv("CDRIVER_CLOCK_PPM");
  ::unsetenv("CDRIVER_CLOCK_FAIL");
  return made;
}

// What a capture callback sees of each frame's times.
struct ClockCapturer {
  const cd_input_callback_slots* slots = &kSlots;
  std::atomic<ULONG> refs{1};
  std::mutex mu;
  struct Times {
    // The results are kept beside the values, so the same object serves the test where each call
    // answers and the one where each fails.
    HRESULT stream, hardware, packet;
    // Stream times are in units of 1/30000 s, arrival times in nanoseconds and packet times in
    // sample frames.
    int64_t streamTime, streamDuration, arrivedNs, arrivedDuration, packetTime, sampleFrames;
  };
  std::vector<Times> frames;

  static ClockCapturer* of(void* self) { return static_cast<ClockCapturer*>(self); }
  static HRESULT queryInterface(void*, cd_iid, void** out) {
    *out = nullptr;
    return CD_E_NOINTERFACE;
  }
  static ULONG addRef(void* self) { return ++of(self)->refs; }
  static ULONG release(void* self) { return --of(self)->refs; }
  // Unlike Capturer it does not re-open the input, so capture stays in the first mode and the
  // frames before and after the change are equally far apart.
  static HRESULT formatChanged(void*, uint32_t, void*, uint32_t) { return CD_S_OK; }
  static HRESULT frameArrived(void* self, void* frame, void* packet) {
    // Zeroed first: when a call fails, the values it was to fill hold 0 and not leftovers.
    Times t{};
    const auto* f = slotsOf<cd_input_frame_slots>(frame);
    t.stream = f->GetStreamTime(frame, &t.streamTime, &t.streamDuration, 30000);
    t.hardware = f->GetHardwareReferenceTimestamp(frame, 1000000000, &t.arrivedNs, &t.arrivedDuration);
    const auto* p = slotsOf<cd_audio_packet_slots>(packet);
    t.packet = p->GetPacketTime(packet, &t.packetTime, 48000);
    t.sampleFrames = p->GetSampleFrameCount(packet);
    std::lock_guard<std::mutex> lock(of(self)->mu);
    of(self)->frames.push_back(t);
    return CD_S_OK;
  }
  // Takes the lock because the vector may be moved in memory by a push on the capture thread while
  // its size is read.
  size_t count() {
    std::lock_guard<std::mutex> lock(mu);
    return frames.size();
  }
  static constexpr cd_input_callback_slots kSlots = {queryInterface, addRef, release,
                                                     formatChanged, frameArrived};
};

TEST(CDriverClockThreadsTest, ClockCallsAnswerOnACardClockOffTheHosts) {
  ASSERT_NE(driver().entry, nullptr);
  // 1000 parts per million is well above what the measurement blurs: over 0.3 s the card gains 0.3
  // ms on the host. The empty failure setting means that the calls answer.
  void* duplex = cardWithClock("1000", "");
  void* output = query(duplex, outputIid()).second;
  void* input = query(duplex, inputIid()).second;
  const auto* out = slotsOf<cd_output_slots>(output);
  const auto* in = slotsOf<cd_input_slots>(input);
  int64_t a = 0, b = 0, c = 0;
  double speed = -1;
  // The clock call also reports the place within a frame, which needs a mode, so it is refused
  // until video is enabled.
  EXPECT_EQ(out->GetHardwareReferenceClock(output, 1000000000, &a, &b, &c), CD_E_ACCESSDENIED)
      << "no frames to count before video is enabled";
  EXPECT_EQ(in->GetHardwareReferenceClock(input, 1000000000, &a, &b, &c), CD_E_ACCESSDENIED);
  uint32_t status = 99;
  EXPECT_EQ(out->GetReferenceStatus(output, &status), CD_S_OK);
  EXPECT_EQ(status, 1u) << "no reference input";
  EXPECT_EQ(out->GetScheduledStreamTime(output, 30000, &a, &speed), CD_S_OK);
  EXPECT_EQ(a, 0);
  // Before playback starts the timeline stands still at 0.
  EXPECT_EQ(speed, 0.0);

  // Playout: the timeline and the hardware clock run 1000 ppm fast; frames complete one
  // frame apart on the card's clock.
  CallerBuffer red(1920 * 1080 * 4, 0x40), blue(1920 * 1080 * 4, 0xC0);
  Player player;
  player.output = output;
  player.buffers[0] = &red;
  player.buffers[1] = &blue;
  // Has to be set before the start, as the driver's thread reads it without a lock.
  player.stamp = true;
  ASSERT_EQ(out->SetScheduledFrameCompletionCallback(output, &player), CD_S_OK);
  ASSERT_EQ(out->EnableVideoOutput(output, code("Hp30"), 0), CD_S_OK);
  for (int i = 0; i < 4; ++i) player.scheduleNext();
  ASSERT_EQ(out->StartScheduledPlayback(output, 0, 30000, 1.0), CD_S_OK);
  auto streamNs = [&](int64_t* ns) {
    double s = 0;
    const HRESULT hr = out->GetScheduledStreamTime(output, 1000000000, ns, &s);
    EXPECT_EQ(s, 1.0);
    return hr;
  };
  auto hardwareNs = [&](int64_t* ns) {
    int64_t inFrame = 0, perFrame = 0;
    const HRESULT hr = out->GetHardwareReferenceClock(output, 1000000000, ns, &inFrame, &perFrame);
    // 1000 / 30000 s in nanoseconds, rounded down. The time within the frame has to stay below it.
    EXPECT_EQ(perFrame, 33333333);
    EXPECT_LT(inFrame, perFrame);
    return hr;
  };
  // One reading of each clock near the start and one after ten completions; the distance between
  // them is what ranAt judges.
  const Bracketed stream0 = bracketed(streamNs), hardware0 = bracketed(hardwareNs);
  ASSERT_TRUE(waitFor([&] { return player.completed >= 10; }));
  const Bracketed stream1 = bracketed(streamNs), hardware1 = bracketed(hardwareNs);
  player.stopping = true;
  EXPECT_EQ(out->StopScheduledPlayback(output, 0, nullptr, 0), CD_S_OK);
  EXPECT_TRUE(ranAt(1000, stream0, stream1));
  EXPECT_TRUE(ranAt(1000, hardware0, hardware1));
  ASSERT_GE(player.stamps.size(), 10u);
  for (size_t k = 0; k < player.stamps.size(); ++k) {
    // Multiplied before dividing, so that rounding does not add up: three frames are 100,000,000
    // ns, where three rounded frames would give 99,999,999.
    EXPECT_EQ(player.stamps[k] - player.stamps[0], static_cast<int64_t>(k) * 1000000000 / 30)
        << "frame " << k;
  }
  EXPECT_EQ(out->DisableVideoOutput(output), CD_S_OK);
  EXPECT_EQ(out->SetScheduledFrameCompletionCallback(output, nullptr), CD_S_OK);

  // Capture: frames one frame apart on the card's clock, each with its place on the
  // stream's timeline, and its sound's.
  ClockCapturer capturer;
  ASSERT_EQ(in->SetCallback(input, &capturer), CD_S_OK);
  // Format detection is on, so this run includes the tick that brings the change in place of the
  // sixth frame.
  ASSERT_EQ(in->EnableVideoInput(input, code("Hp30"), code("2vuy"), 1), CD_S_OK);
  ASSERT_EQ(in->EnableAudioInput(input, 48000, 16, 2), CD_S_OK);
  ASSERT_EQ(in->StartStreams(input), CD_S_OK);
  auto inputNs = [&](int64_t* ns) {
    int64_t inFrame = 0, perFrame = 0;
    return in->GetHardwareReferenceClock(input, 1000000000, ns, &inFrame, &perFrame);
  };
  const Bracketed input0 = bracketed(inputNs);
  // Ten frames reach past that tick, so the gap it leaves is among the steps checked below.
  ASSERT_TRUE(waitFor([&] { return capturer.count() >= 10; }));
  const Bracketed input1 = bracketed(inputNs);
  EXPECT_EQ(in->StopStreams(input), CD_S_OK);
  EXPECT_EQ(in->SetCallback(input, nullptr), CD_S_OK);
  EXPECT_TRUE(ranAt(1000, input0, input1));
  int64_t samples = 0;
  int stepsOnGrid = 0;
  // The stop has returned, so the frames can be read without the lock.
  for (size_t k = 0; k < capturer.frames.size(); ++k) {
    SCOPED_TRACE(k);
    const ClockCapturer::Times& t = capturer.frames[k];
    ASSERT_EQ(t.stream, CD_S_OK);
    ASSERT_EQ(t.hardware, CD_S_OK);
    ASSERT_EQ(t.packet, CD_S_OK);
    // The stream counts delivered frames and not ticks: the frame after the format change is
    // number 5 at 5000, although twice the usual time has passed before it.
    EXPECT_EQ(t.streamTime, static_cast<int64_t>(k) * 1000);
    EXPECT_EQ(t.streamDuration, 1000);
    EXPECT_EQ(t.arrivedDuration, 33333333);
    // A packet begins where the earlier ones ended: 0, 1600, 3200 and so on.
    EXPECT_EQ(t.packetTime, samples);
    samples += t.sampleFrames;
    // One frame on; two across the tick that brought the format change instead. A thread
    // that a busy machine held back more than a frame picks up from the card's now, more
    // than two frames on, instead of delivering a burst.
    if (k > 0) {
      const int64_t step = t.arrivedNs - capturer.frames[k - 1].arrivedNs;
      const bool onGrid = step == 33333333 || (k == 5 && step == 2 * 33333333);
      // The capture thread adds a rounded 33,333,333 ns per tick, so an undisturbed step is exact,
      // and the step across the change is exactly 66,666,666.
      EXPECT_TRUE(onGrid || step > 2 * 33333333) << step;
      if (onGrid) ++stepsOnGrid;
    }
  }
  // Every step could pass as a late one on a very slow machine; this asks for at least one that
  // proves the frame spacing.
  EXPECT_GT(stepsOnGrid, 0) << "no two frames a frame apart on the card's clock";
  release(input);
  release(output);
  EXPECT_EQ(release(duplex), 0u);
}

TEST(CDriverClockThreadsTest, ClockCallsFailWhenAsked) {
  ASSERT_NE(driver().entry, nullptr);
  // An empty offset counts as 0, so the failing calls are the one thing out of the ordinary on
  // this card.
  void* duplex = cardWithClock("", "1");
  void* output = query(duplex, outputIid()).second;
  void* input = query(duplex, inputIid()).second;
  const auto* out = slotsOf<cd_output_slots>(output);
  const auto* in = slotsOf<cd_input_slots>(input);
  // Without a mode the hardware clock would be refused for that reason, and the test could not
  // tell it from the failure it asked for.
  ASSERT_EQ(out->EnableVideoOutput(output, code("Hp30"), 0), CD_S_OK);
  int64_t a = 0, b = 0, c = 0;
  double speed = 0;
  uint32_t status = 0;
  EXPECT_EQ(out->GetScheduledStreamTime(output, 30000, &a, &speed), CD_E_FAIL);
  EXPECT_EQ(out->GetReferenceStatus(output, &status), CD_E_FAIL);
  EXPECT_EQ(out->GetHardwareReferenceClock(output, 30000, &a, &b, &c), CD_E_FAIL);
  void* frame = nullptr;
  // Making frames is not a clock call and must go on working. The frame was never scheduled, but
  // the failure asked for is what has to come back.
  ASSERT_EQ(out->CreateVideoFrame(output, 1920, 1080, 1920 * 4, code("BGRA"), 0, &frame), CD_S_OK);
  EXPECT_EQ(out->GetFrameCompletionReferenceTimestamp(output, frame, 30000, &a), CD_E_FAIL);
  release(frame);
  EXPECT_EQ(out->DisableVideoOutput(output), CD_S_OK);

  ClockCapturer capturer;
  ASSERT_EQ(in->SetCallback(input, &capturer), CD_S_OK);
  ASSERT_EQ(in->EnableVideoInput(input, code("Hp30"), code("2vuy"), 1), CD_S_OK);
  ASSERT_EQ(in->EnableAudioInput(input, 48000, 16, 2), CD_S_OK);
  EXPECT_EQ(in->GetHardwareReferenceClock(input, 30000, &a, &b, &c), CD_E_FAIL);
  ASSERT_EQ(in->StartStreams(input), CD_S_OK);
  // Frames keep arriving although their times cannot be read: the failure concerns the answers,
  // while the card's clock goes on pacing capture.
  ASSERT_TRUE(waitFor([&] { return capturer.count() >= 2; }));
  EXPECT_EQ(in->StopStreams(input), CD_S_OK);
  EXPECT_EQ(in->SetCallback(input, nullptr), CD_S_OK);
  // Each frame carries the failure in all three of its times, the sound packet's included.
  for (const ClockCapturer::Times& t : capturer.frames) {
    EXPECT_EQ(t.stream, CD_E_FAIL);
    EXPECT_EQ(t.hardware, CD_E_FAIL);
    EXPECT_EQ(t.packet, CD_E_FAIL);
  }
  release(input);
  release(output);
  EXPECT_EQ(release(duplex), 0u);
}

// ---------------------------------------------------------------------------
// Checks that end the run
// ---------------------------------------------------------------------------

// `text` as a regular expression that matches exactly it.
std::string literally(const std::string& text) {
  std::string out;
  for (char c : text) {
    if (std::strchr("\\^$.|?*+()[]{}", c)) out += '\\';
    out += c;
  }
  return out;
}

// The suite's name ends in DeathTest because googletest runs such suites before the others, when
// no test has left threads running in the process that is about to be split.
TEST(CDriverDeathTest, WrongArgumentsAndSlotsEndTheRunWithTheirReason) {
  ASSERT_NE(driver().entry, nullptr);
  // Traps name the revision of the table they sit in, so their expected text depends on the
  // generation. Checks inside shared methods use the plain interface name in both.
  const std::string output = current() ? "IDeckLinkOutput" : "IDeckLinkOutput_v15_3_1";
  const std::string buffer = current() ? "IDeckLinkVideoBuffer" : "IDeckLinkVideoBuffer_v15_3_1";

  struct Case {
    std::string message;  // what follows "cdriver: "
    // Gets the card and its two faces, each with its own reference. A call may leave things
    // unreleased, as its process ends with it.
    std::function<void(void* card, void* output, void* input)> call;
  };
  auto out = [](void* o) { return slotsOf<cd_output_slots>(o); };
  auto in = [](void* i) { return slotsOf<cd_input_slots>(i); };
  const std::vector<Case> cases = {
      {"IDeckLinkOutput::DoesSupportVideoMode with pixel format '2vuy' (0x32767579); 'BGRA' expected",
       [&](void*, void* o, void*) {
         uint32_t actual = 0;
         bool supported = false;
         out(o)->DoesSupportVideoMode(o, 0, code("Hp30"), code("2vuy"), code("none"), 0, &actual,
                                      &supported);
       }},
      {"IDeckLinkOutput::DoesSupportVideoMode asked about 'pal ' (0x70616C20), a mode this card "
       "never listed",
       [&](void*, void* o, void*) {
         uint32_t actual = 0;
         bool supported = false;
         out(o)->DoesSupportVideoMode(o, 0, code("pal "), code("BGRA"), code("none"), 0, &actual,
                                      &supported);
       }},
      {"IDeckLinkOutput::EnableVideoOutput with flags 0x1; 0 expected",
       [&](void*, void* o, void*) { out(o)->EnableVideoOutput(o, code("Hp30"), 1); }},
      {"IDeckLinkOutput::CreateVideoFrame of 1920x1080 with 3840 row bytes; BGRA rows are width x 4",
       [&](void*, void* o, void*) {
         // 3840 is two bytes per pixel; a row of 1920 BGRA pixels needs 7680.
         void* frame = nullptr;
         out(o)->CreateVideoFrame(o, 1920, 1080, 3840, code("BGRA"), 0, &frame);
       }},
      {"IDeckLinkOutput::ScheduleAudioSamples at stream time 5 in 1/48000 s; continuous sound is "
       "scheduled at 0 in 0",
       [&](void*, void* o, void*) {
         int16_t samples[4] = {};
         uint32_t written = 0;
         out(o)->ScheduleAudioSamples(o, samples, 2, 5, 48000, &written);
       }},
      {"IDeckLinkOutput::StartScheduledPlayback(0, 30000, 2); (0, 30000, 1.0) expected",
       [&](void*, void* o, void*) {
         // Video is enabled first, so the speed of 2.0 is the one thing wrong with the start.
         out(o)->EnableVideoOutput(o, code("Hp30"), 0);
         out(o)->StartScheduledPlayback(o, 0, 30000, 2.0);
       }},
      {"IDeckLinkOutput::ScheduleVideoFrame given 0x1234567, which is not a frame this card made",
       [&](void*, void* o, void*) {
         // Nothing lies at this address, so the driver has to recognise its own frames without
         // reading through the pointer.
         out(o)->ScheduleVideoFrame(o, reinterpret_cast<void*>(0x1234567), 0, 1000, 30000);
       }},
      {"unexpected call to " + output + "::GetDisplayMode",
       [&](void*, void* o, void*) { out(o)->GetDisplayMode(o); }},
      {"unexpected call to " + output + "::~" + output + " (deleting destructor)",
       [&](void*, void* o, void*) { out(o)->destroyDeleting(o); }},
      {"IDeckLinkInput::EnableVideoInput with flags 0x0; 1 (format detection) expected",
       [&](void*, void*, void* i) { in(i)->EnableVideoInput(i, code("Hp30"), code("2vuy"), 0); }},
      {"IDeckLinkInput::EnableAudioInput(48000, 32, 2); (48000, 16, 2) expected",
       [&](void*, void*, void* i) { in(i)->EnableAudioInput(i, 48000, 32, 2); }},
      {"IDeckLinkProfileAttributes::GetInt asked for 'vicn' (0x7669636E); only 'vios' is read",
       [&](void* c, void*, void*) {
         // 'vicn' is a configuration setting; asking the attributes for it is the kind of mix-up
         // this check is there to catch.
         void* attributes = query(c, current() ? kAttributesIid : kAttributes15Iid).second;
         int64_t value = 0;
         slotsOf<cd_attributes_slots>(attributes)->GetInt(attributes, code("vicn"), &value);
       }},
      {"IDeckLink::GetDisplayName name: out-parameter is (nil), not a place to write to",
       [&](void* c, void*, void*) { slotsOf<cd_decklink_slots>(c)->GetDisplayName(c, nullptr); }},
      {"IDeckLink::QueryInterface out: out-parameter is 0x2, not a place to write to",
       [&](void* c, void*, void*) {
         // An address this low cannot be a variable of the caller, so it has to be reported before
         // anything is written there.
         slotsOf<cd_unknown_slots>(c)->QueryInterface(c, iid(kOutputIid),
                                                      reinterpret_cast<void**>(0x2));
       }},
      {buffer + "::GetBytes called before StartAccess",
       [&](void*, void* o, void*) {
         void* frame = nullptr;
         // The shape is right, 64 x 4 = 256 bytes a row, so the frame is made and the missing
         // StartAccess is what ends the run.
         out(o)->CreateVideoFrame(o, 64, 32, 256, code("BGRA"), 0, &frame);
         void* pixels = query(frame, bufferIid()).second;
         void* bytes = nullptr;
         slotsOf<cd_buffer_slots>(pixels)->GetBytes(pixels, &bytes);  // slot 3 in both
       }},
  };
  for (const Case& c : cases) {
    // A fresh card for each case, so no case depends on what another one enabled.
    void* duplex = card(0);
    void* o = query(duplex, outputIid()).second;
    void* i = query(duplex, inputIid()).second;
    // The call runs in a child process, so the card here is untouched by it and is released as
    // usual below. The newline closes the pattern, so a message that went on with further text
    // would not match.
    EXPECT_DEATH(c.call(duplex, o, i), "cdriver: " + literally(c.message) + "\n") << c.message;
    release(i);
    release(o);
    release(duplex);
  }
}

}  // namespace
