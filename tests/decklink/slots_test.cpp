// The binary shape of our declarations of the card driver's interfaces, checked against
// the slot tables of the driver's documentation (typed in here by hand, not derived from
// the header): every method's slot, the destructor pairs (a probe method declared after an
// interface's table must land right after them), the identifier passed by value, and the
// sizes of the platform types. With the Itanium C++ ABI a pointer to a virtual member
// function holds the byte offset of its slot (plus one on x86-64; doubled adjustment plus
// one on 64-bit ARM).
#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>
#include <type_traits>
#include <vector>

#include "cardbridge/capture/capture_callback.h"
#include "cardbridge/playout/player.h"
#include "tests/cardbridge/fake_playout_output.h"
#include "decklink/decklink_api.h"

namespace {

// The bridge's two callback objects, as the driver sees them.
using cardbridge::Capture;
using cardbridge::Mode;
using cardbridge::Player;
using cardbridge::Shared;
namespace playout_fakes = cardbridge::playout_fakes;

// The two words of a member function pointer, in the order the ABI lays them out. For a function
// that is not virtual, ptr holds the function's address instead of a table offset.
struct MemberPointer {
  uintptr_t ptr;
  ptrdiff_t adj;
};

// The slot a pointer to a virtual member function names, or -1 when it names no slot.
template <class M>
long slotOf(M member) {
  // The layout is copied out bytewise because the language offers no cast from a member pointer to
  // its parts. A compiler whose member pointers have another size stops here instead of yielding
  // wrong slots.
  static_assert(sizeof(M) == sizeof(MemberPointer));
  MemberPointer raw;
  std::memcpy(&raw, &member, sizeof raw);
#if defined(__aarch64__) || defined(__arm__)
  // On ARM the low bit of adj marks a virtual function, since an instruction address may itself
  // use its low bit there. ptr is then the plain byte offset: 24 with 8-byte entries is slot 3.
  if ((raw.adj & 1) == 0) return -1;
  return static_cast<long>(raw.ptr / sizeof(void*));
#else
  // Here the mark sits in ptr itself. Slot 3 is stored as 3 * 8 + 1 = 25, and (25 - 1) / 8 gives 3
  // again; an even value is the address of an ordinary function.
  if ((raw.ptr & 1) == 0) return -1;
  return static_cast<long>((raw.ptr - 1) / sizeof(void*));
#endif
}

// One row of a comparison: expected is the number typed in by hand, actual is what the compiler
// laid out for our declaration.
struct Slot {
  const char* name;
  long expected;
  long actual;
};

// Takes the method's address by name alone, so an overloaded method would not compile here. Naming
// an inherited method through a derived interface is allowed and gives the slot it has in the
// base's table.
#define SLOT(Interface, Method, n) Slot{#Interface "::" #Method, n, slotOf(&Interface::Method)}

// A class that adds one virtual method after an interface's table: it lands on the first
// slot past the interface's destructor pair, or right after its methods when it has none.
template <class Interface>
struct Probe : Interface {
  // No Probe object is ever made: naming the member is enough to learn its slot, so the
  // interface's pure methods need no bodies.
  virtual void probe() {}
};
// Catches what the SLOT rows cannot see: an extra method at the end, or a virtual destructor added
// or left out. An interface whose last method is in slot 3 ends at 4 without a destructor pair and
// at 6 with one.
#define END(Interface, n) \
  Slot{#Interface " (first slot after the table)", n, slotOf(&Probe<Interface>::probe)}

void expectSlots(const std::vector<Slot>& slots) {
  // EXPECT rather than ASSERT, so every wrong row is reported. One method missing in the middle of
  // a table then shows as a run of rows that are all off by one.
  for (const Slot& s : slots) EXPECT_EQ(s.actual, s.expected) << s.name;
}

TEST(SlotsTest, UnknownHasThreeEntriesAndTakesTheIdentifierByValue) {
  // The end at 3 proves that IUnknown declares no virtual destructor. This is why the methods of
  // interfaces derived directly from it start at slot 3.
  expectSlots({SLOT(IUnknown, QueryInterface, 0), SLOT(IUnknown, AddRef, 1),
               SLOT(IUnknown, Release, 2), END(IUnknown, 3)});
  // A slot number says nothing about parameters. Taking the identifier by const reference would
  // keep slot 0 but pass an address where the driver expects the sixteen bytes themselves, so the
  // whole signature is compared.
  static_assert(std::is_same_v<decltype(&IUnknown::QueryInterface),
                               HRESULT (IUnknown::*)(IID, void**)>);
  // Size, alignment and trivial copying together decide how a by-value argument travels. A type
  // with a copy constructor of its own would be passed as the address of a temporary.
  static_assert(sizeof(IID) == 16 && alignof(IID) == 1 && std::is_trivially_copyable_v<IID>);
  // Signed, so that codes with the top bit set, such as 0x80000004, read as negative numbers.
  static_assert(sizeof(HRESULT) == 4 && std::is_signed_v<HRESULT>);
  // slotOf returns its result as long, and the interfaces are called across a binary boundary, so
  // the widths of the basic types must be fixed too.
  static_assert(sizeof(long) == 8 && sizeof(bool) == 1);
#if defined(__APPLE__)
  // The width of ULONG depends on the platform. It is the return type the table calls below use
  // for AddRef and Release.
  static_assert(sizeof(ULONG) == 4);
#else
  static_assert(std::is_same_v<ULONG, unsigned long> && sizeof(ULONG) == 8);
#endif
  // Both are 64-bit; a narrower type would shift or cut what is passed through pointers and
  // arguments.
  static_assert(sizeof(BMDTimeValue) == 8 && sizeof(BMDTimeScale) == 8);
  // is_unsigned is false for an enumeration, so this also requires a plain integer type and not
  // just four bytes.
  static_assert(sizeof(BMDDisplayMode) == 4 && std::is_unsigned_v<BMDDisplayMode>);
}

TEST(SlotsTest, DiscoveryInterfaces) {
  // The first method of each interface is in slot 3, after the three of IUnknown.
  // IDeckLinkIterator ends at 4, directly after Next, while IDeckLinkDisplayModeIterator, also
  // with Next alone, ends at 6 because its destructor pair takes 4 and 5.
  expectSlots({
      SLOT(IDeckLinkIterator, Next, 3), END(IDeckLinkIterator, 4),
      SLOT(IDeckLink, GetModelName, 3), SLOT(IDeckLink, GetDisplayName, 4), END(IDeckLink, 7),
      SLOT(IDeckLinkDisplayModeIterator, Next, 3), END(IDeckLinkDisplayModeIterator, 6),
      SLOT(IDeckLinkDisplayMode, GetName, 3), SLOT(IDeckLinkDisplayMode, GetDisplayMode, 4),
      SLOT(IDeckLinkDisplayMode, GetWidth, 5), SLOT(IDeckLinkDisplayMode, GetHeight, 6),
      SLOT(IDeckLinkDisplayMode, GetFrameRate, 7),
      SLOT(IDeckLinkDisplayMode, GetFieldDominance, 8), SLOT(IDeckLinkDisplayMode, GetFlags, 9),
      END(IDeckLinkDisplayMode, 12),
      SLOT(IDeckLinkTimecode, GetBCD, 3), SLOT(IDeckLinkTimecode, GetComponents, 4),
      SLOT(IDeckLinkTimecode, GetString, 5), SLOT(IDeckLinkTimecode, GetFlags, 6),
      SLOT(IDeckLinkTimecode, GetTimecodeUserBits, 7), END(IDeckLinkTimecode, 10),
  });
}

TEST(SlotsTest, AttributesAndConfigurationBothRevisions) {
  // The revisions differ in ways that move entries. GetStringWithParam shifts the end of the
  // attributes from 9 to 10. In the configuration, the eight WithParam methods take slots 11 to 18
  // and push WriteConfigurationToPreferences from 11 to 19, so a call through the wrong revision
  // would land in SetFlagWithParam.
  expectSlots({
      SLOT(IDeckLinkProfileAttributes, GetFlag, 3), SLOT(IDeckLinkProfileAttributes, GetInt, 4),
      SLOT(IDeckLinkProfileAttributes, GetFloat, 5),
      SLOT(IDeckLinkProfileAttributes, GetString, 6),
      SLOT(IDeckLinkProfileAttributes, GetStringWithParam, 7),
      END(IDeckLinkProfileAttributes, 10),
      SLOT(IDeckLinkProfileAttributes_v15_3_1, GetFlag, 3),
      SLOT(IDeckLinkProfileAttributes_v15_3_1, GetInt, 4),
      SLOT(IDeckLinkProfileAttributes_v15_3_1, GetFloat, 5),
      SLOT(IDeckLinkProfileAttributes_v15_3_1, GetString, 6),
      END(IDeckLinkProfileAttributes_v15_3_1, 9),
      SLOT(IDeckLinkConfiguration, SetFlag, 3), SLOT(IDeckLinkConfiguration, GetFlag, 4),
      SLOT(IDeckLinkConfiguration, SetInt, 5), SLOT(IDeckLinkConfiguration, GetInt, 6),
      SLOT(IDeckLinkConfiguration, SetFloat, 7), SLOT(IDeckLinkConfiguration, GetFloat, 8),
      SLOT(IDeckLinkConfiguration, SetString, 9), SLOT(IDeckLinkConfiguration, GetString, 10),
      SLOT(IDeckLinkConfiguration, SetFlagWithParam, 11),
      SLOT(IDeckLinkConfiguration, GetFlagWithParam, 12),
      SLOT(IDeckLinkConfiguration, SetIntWithParam, 13),
      SLOT(IDeckLinkConfiguration, GetIntWithParam, 14),
      SLOT(IDeckLinkConfiguration, SetFloatWithParam, 15),
      SLOT(IDeckLinkConfiguration, GetFloatWithParam, 16),
      SLOT(IDeckLinkConfiguration, SetStringWithParam, 17),
      SLOT(IDeckLinkConfiguration, GetStringWithParam, 18),
      SLOT(IDeckLinkConfiguration, WriteConfigurationToPreferences, 19),
      END(IDeckLinkConfiguration, 22),
      SLOT(IDeckLinkConfiguration_v15_3_1, SetFlag, 3),
      SLOT(IDeckLinkConfiguration_v15_3_1, GetFlag, 4),
      SLOT(IDeckLinkConfiguration_v15_3_1, SetInt, 5),
      SLOT(IDeckLinkConfiguration_v15_3_1, GetInt, 6),
      SLOT(IDeckLinkConfiguration_v15_3_1, SetFloat, 7),
      SLOT(IDeckLinkConfiguration_v15_3_1, GetFloat, 8),
      SLOT(IDeckLinkConfiguration_v15_3_1, SetString, 9),
      SLOT(IDeckLinkConfiguration_v15_3_1, GetString, 10),
      SLOT(IDeckLinkConfiguration_v15_3_1, WriteConfigurationToPreferences, 11),
      END(IDeckLinkConfiguration_v15_3_1, 14),
  });
}

// The output's table is the same in both revisions; only slot 10's buffer type differs.
template <class Output>
std::vector<Slot> outputSlots() {
  // Listing the rows once holds both revisions to the same numbers. The macro spells the template
  // parameter, so a failing row reads "Output::" for either revision. The last method is in slot
  // 32 and the destructor pair takes 33 and 34, hence the end at 35.
  return {
      SLOT(Output, DoesSupportVideoMode, 3), SLOT(Output, GetDisplayMode, 4),
      SLOT(Output, GetDisplayModeIterator, 5), SLOT(Output, SetScreenPreviewCallback, 6),
      SLOT(Output, EnableVideoOutput, 7), SLOT(Output, DisableVideoOutput, 8),
      SLOT(Output, CreateVideoFrame, 9), SLOT(Output, CreateVideoFrameWithBuffer, 10),
      SLOT(Output, RowBytesForPixelFormat, 11), SLOT(Output, CreateAncillaryData, 12),
      SLOT(Output, DisplayVideoFrameSync, 13), SLOT(Output, ScheduleVideoFrame, 14),
      SLOT(Output, SetScheduledFrameCompletionCallback, 15),
      SLOT(Output, GetBufferedVideoFrameCount, 16), SLOT(Output, EnableAudioOutput, 17),
      SLOT(Output, DisableAudioOutput, 18), SLOT(Output, WriteAudioSamplesSync, 19),
      SLOT(Output, BeginAudioPreroll, 20), SLOT(Output, EndAudioPreroll, 21),
      SLOT(Output, ScheduleAudioSamples, 22), SLOT(Output, GetBufferedAudioSampleFrameCount, 23),
      SLOT(Output, FlushBufferedAudioSamples, 24), SLOT(Output, SetAudioCallback, 25),
      SLOT(Output, StartScheduledPlayback, 26), SLOT(Output, StopScheduledPlayback, 27),
      SLOT(Output, IsScheduledPlaybackRunning, 28), SLOT(Output, GetScheduledStreamTime, 29),
      SLOT(Output, GetReferenceStatus, 30), SLOT(Output, GetHardwareReferenceClock, 31),
      SLOT(Output, GetFrameCompletionReferenceTimestamp, 32), END(Output, 35),
  };
}

// Shared by both input revisions, like the output's rows: methods from slot 3 to 19, the
// destructor pair in 20 and 21, and the end at 22.
template <class Input>
std::vector<Slot> inputSlots() {
  return {
      SLOT(Input, DoesSupportVideoMode, 3), SLOT(Input, GetDisplayMode, 4),
      SLOT(Input, GetDisplayModeIterator, 5), SLOT(Input, SetScreenPreviewCallback, 6),
      SLOT(Input, EnableVideoInput, 7), SLOT(Input, EnableVideoInputWithAllocatorProvider, 8),
      SLOT(Input, DisableVideoInput, 9), SLOT(Input, GetAvailableVideoFrameCount, 10),
      SLOT(Input, EnableAudioInput, 11), SLOT(Input, DisableAudioInput, 12),
      SLOT(Input, GetAvailableAudioSampleFrameCount, 13), SLOT(Input, StartStreams, 14),
      SLOT(Input, StopStreams, 15), SLOT(Input, PauseStreams, 16), SLOT(Input, FlushStreams, 17),
      SLOT(Input, SetCallback, 18), SLOT(Input, GetHardwareReferenceClock, 19), END(Input, 22),
  };
}

TEST(SlotsTest, OutputAndInputBothRevisions) {
  expectSlots(outputSlots<IDeckLinkOutput>());
  expectSlots(outputSlots<IDeckLinkOutput_v15_3_1>());
  expectSlots(inputSlots<IDeckLinkInput>());
  expectSlots(inputSlots<IDeckLinkInput_v15_3_1>());
  // If one revision were merely an alias of the other, the checks above would pass twice on the
  // same type and prove nothing about the second.
  static_assert(!std::is_same_v<IDeckLinkOutput, IDeckLinkOutput_v15_3_1>);
  static_assert(!std::is_same_v<IDeckLinkInput, IDeckLinkInput_v15_3_1>);
}

TEST(SlotsTest, FramesAndBuffers) {
  // The base frame's methods end at slot 9 and its destructor pair takes 10 and 11, so a derived
  // frame's first method is in 12. A derived destructor overrides the base's two entries, which is
  // why the mutable frame ends at 18, right after slot 17. In the buffers, GetSize in slot 4 moves
  // StartAccess from 4 to 5, so the two revisions cannot be called through each other's table.
  expectSlots({
      SLOT(IDeckLinkVideoFrame, GetWidth, 3), SLOT(IDeckLinkVideoFrame, GetHeight, 4),
      SLOT(IDeckLinkVideoFrame, GetRowBytes, 5), SLOT(IDeckLinkVideoFrame, GetPixelFormat, 6),
      SLOT(IDeckLinkVideoFrame, GetFlags, 7), SLOT(IDeckLinkVideoFrame, GetTimecode, 8),
      SLOT(IDeckLinkVideoFrame, GetAncillaryData, 9), END(IDeckLinkVideoFrame, 12),
      // Derived frames start after the base's destructor pair and add none of their own.
      SLOT(IDeckLinkMutableVideoFrame, GetFlags, 7),
      SLOT(IDeckLinkMutableVideoFrame, SetFlags, 12),
      SLOT(IDeckLinkMutableVideoFrame, SetTimecode, 13),
      SLOT(IDeckLinkMutableVideoFrame, SetTimecodeFromComponents, 14),
      SLOT(IDeckLinkMutableVideoFrame, SetAncillaryData, 15),
      SLOT(IDeckLinkMutableVideoFrame, SetTimecodeUserBits, 16),
      SLOT(IDeckLinkMutableVideoFrame, SetInterfaceProvider, 17),
      END(IDeckLinkMutableVideoFrame, 18),
      SLOT(IDeckLinkVideoInputFrame, GetRowBytes, 5),
      SLOT(IDeckLinkVideoInputFrame, GetStreamTime, 12),
      SLOT(IDeckLinkVideoInputFrame, GetHardwareReferenceTimestamp, 13),
      END(IDeckLinkVideoInputFrame, 14),
      SLOT(IDeckLinkVideoBuffer, GetBytes, 3), SLOT(IDeckLinkVideoBuffer, GetSize, 4),
      SLOT(IDeckLinkVideoBuffer, StartAccess, 5), SLOT(IDeckLinkVideoBuffer, EndAccess, 6),
      END(IDeckLinkVideoBuffer, 9),
      SLOT(IDeckLinkVideoBuffer_v15_3_1, GetBytes, 3),
      SLOT(IDeckLinkVideoBuffer_v15_3_1, StartAccess, 4),
      SLOT(IDeckLinkVideoBuffer_v15_3_1, EndAccess, 5), END(IDeckLinkVideoBuffer_v15_3_1, 8),
      SLOT(IDeckLinkAudioInputPacket, GetSampleFrameCount, 3),
      SLOT(IDeckLinkAudioInputPacket, GetBytes, 4),
      SLOT(IDeckLinkAudioInputPacket, GetPacketTime, 5), END(IDeckLinkAudioInputPacket, 8),
  });
}

TEST(SlotsTest, CallbacksAsDeclaredAndAsTheBridgeImplementsThem) {
  // The audio callback ends at 4 and so has no destructor pair, while the video and input
  // callbacks have theirs in 5 and 6. An override keeps the slot of the method it overrides, so
  // Player and Capture must show the numbers of their interfaces.
  expectSlots({
      SLOT(IDeckLinkVideoOutputCallback, ScheduledFrameCompleted, 3),
      SLOT(IDeckLinkVideoOutputCallback, ScheduledPlaybackHasStopped, 4),
      END(IDeckLinkVideoOutputCallback, 7),
      SLOT(IDeckLinkAudioOutputCallback, RenderAudioSamples, 3),
      END(IDeckLinkAudioOutputCallback, 4),
      SLOT(IDeckLinkInputCallback, VideoInputFormatChanged, 3),
      SLOT(IDeckLinkInputCallback, VideoInputFrameArrived, 4), END(IDeckLinkInputCallback, 7),
      // The bridge's own objects, as far as a pointer to member shows them (the sound face
      // of Player is a second base with a table of its own; see the next test).
      SLOT(Player, QueryInterface, 0), SLOT(Player, AddRef, 1), SLOT(Player, Release, 2),
      SLOT(Player, ScheduledFrameCompleted, 3), SLOT(Player, ScheduledPlaybackHasStopped, 4),
      SLOT(Capture, QueryInterface, 0), SLOT(Capture, AddRef, 1), SLOT(Capture, Release, 2),
      SLOT(Capture, VideoInputFormatChanged, 3), SLOT(Capture, VideoInputFrameArrived, 4),
  });
}

// The driver holds plain pointers to the faces it was handed and calls entries of their
// tables by number, as a C caller would.
template <class F>
F entry(void* face, int slot) {
  // The first word of an object with virtual methods points to its table. The face must therefore
  // be the exact base pointer, since each base with its own table has its own first word.
  void** table = *static_cast<void***>(face);
  // The ABI passes the object as a hidden first argument, so an entry can be called as a plain
  // function that takes the face first. For a second base the entry is a small adapter that moves
  // this pointer back to the whole object.
  return reinterpret_cast<F>(table[slot]);
}

// Plays the driver's part: it calls both faces of one Player through raw table entries and checks
// the effects on the shared counters, the fake output and the reference count.
TEST(SlotsTest, TheDriverReachesThePlayerByTableEntries) {
  playout_fakes::FakePlayoutOutput output;
  Shared shared;
  shared.stop.store(true);  // no new frame is scheduled after a completion
  Mode mode;
  mode.width = 16;
  mode.height = 8;
  mode.frameDuration = 1000;
  mode.timeScale = 30000;
  // Made with new and never deleted here, because the last Release ends its life. The clock is
  // fixed at 5000000000, which the completion check below sees as 5000 ms.
  auto* player = new Player(output, mode, 2, shared, [] { return int64_t{5000000000}; });
  // The cast to the interface has to come before the loss of type. Turning the Player pointer
  // straight into void* would give the same address for both faces, and the audio calls would use
  // the video table.
  void* video = static_cast<IDeckLinkVideoOutputCallback*>(player);
  void* audio = static_cast<IDeckLinkAudioOutputCallback*>(player);
  // Stops the test if the faces coincide, since the calls below would then go through the wrong
  // table with the wrong argument types.
  ASSERT_NE(video, audio);

  using Completed = HRESULT (*)(void*, IDeckLinkVideoFrame*, BMDOutputFrameCompletionResult);
  using Render = HRESULT (*)(void*, bool);
  using Count = ULONG (*)(void*);
  using Query = HRESULT (*)(void*, IID, void**);

  // Slot 3 of the video table is ScheduledFrameCompleted. The frame is null, so the result code
  // alone has to produce the drop count and the completion time.
  EXPECT_EQ(entry<Completed>(video, 3)(video, nullptr, bmdOutputFrameDropped), S_OK);
  EXPECT_EQ(shared.dropped.load(), 1u);
  EXPECT_EQ(shared.lastCompletionMs.load(), 5000);
  // Slot 3 again, but in the audio table, where it is RenderAudioSamples. The expected calls show
  // that the player asks how much is buffered before it schedules sound.
  EXPECT_EQ(entry<Render>(audio, 3)(audio, false), S_OK);
  EXPECT_EQ(output.audioCalls, (std::vector<std::string>{"buffered", "schedule 4800"}));
  // Starts out non-null so that the query gets a valid place to write to. The sound face refuses
  // even its own interface's identifier.
  void* object = &output;
  EXPECT_EQ(entry<Query>(audio, 0)(audio, IID_IDeckLinkAudioOutputCallback, &object),
            E_NOINTERFACE);
  // A result of 2 shows that the player starts with one reference and that the refused query took
  // none.
  EXPECT_EQ(entry<Count>(audio, 1)(audio), 2u);
  // Taken and given back through the audio face, with the final release through the video face:
  // both must work on one common count, or the last call would not reach 0.
  EXPECT_EQ(entry<Count>(audio, 2)(audio), 1u);
  EXPECT_EQ(entry<Count>(video, 2)(video), 0u);  // the last reference: the player is gone
}

std::string text(const IID& id) {
  static const char* hex = "0123456789ABCDEF";
  std::string out;
  for (int i = 0; i < 16; ++i) {
    // Dashes go before bytes 4, 6, 8 and 10, which gives the usual groups of 8, 4, 4, 4 and 12
    // digits.
    if (i == 4 || i == 6 || i == 8 || i == 10) out += '-';
    // High half first, so the byte 0x5F becomes "5F". The bytes are taken strictly in storage
    // order, with no swapping within the first three groups.
    out += hex[id.bytes[i] >> 4];
    out += hex[id.bytes[i] & 15];
  }
  return out;
}

TEST(SlotsTest, IdentifiersAreStoredInTheOrderTheyAreWritten) {
  // Windows stores the first three groups of an identifier as little-endian integers; here the
  // bytes must lie as written. Each revision of an interface has its own identifier, which is what
  // lets a query tell them apart.
  const std::vector<std::pair<IID, const char*>> ids = {
      {IID_IUnknown, "00000000-0000-0000-C000-000000000046"},
      {IID_IDeckLinkIterator, "50FB36CD-3063-4B73-BDBB-958087F2D8BA"},
      {IID_IDeckLink, "C418FBDD-0587-48ED-8FE5-640F0A14AF91"},
      {IID_IDeckLinkOutput, "5F227C95-39D7-46C7-8B7D-9C81795FBBE4"},
      {IID_IDeckLinkOutput_v15_3_1, "1A8077F1-9FE2-4533-8147-2294305E253F"},
      {IID_IDeckLinkInput, "6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B"},
      {IID_IDeckLinkInput_v15_3_1, "4095DB82-E294-4B8C-AAA8-3B9E80C49336"},
      {IID_IDeckLinkVideoBuffer, "81F03D70-DE13-4B17-873A-C8AC9689C682"},
      {IID_IDeckLinkVideoBuffer_v15_3_1, "CCB4B64A-5C86-4E02-B778-885D352709FE"},
      {IID_IDeckLinkProfileAttributes, "F47551D7-AD22-47AF-BCFD-6BE88AA879D9"},
      {IID_IDeckLinkProfileAttributes_v15_3_1, "17D4BF8E-4911-473A-80A0-731CF6FF345B"},
      {IID_IDeckLinkConfiguration, "5A68FFD4-1C12-4EDE-A6D2-45451D385FC1"},
      {IID_IDeckLinkConfiguration_v15_3_1, "912F634B-2D4E-40A4-8AAB-8D80B73F1289"},
  };
  for (const auto& [id, expected] : ids) EXPECT_EQ(text(id), expected);
  // Checks both ends directly, without the helper above, so an error in it cannot hide a reversed
  // order. The comparison with 0xE4 also needs unsigned bytes, as a signed one would read -28.
  EXPECT_EQ(IID_IDeckLinkOutput.bytes[0], 0x5F);
  EXPECT_EQ(IID_IDeckLinkOutput.bytes[15], 0xE4);
}

TEST(SlotsTest, ErrorValuesAreTheDriversOwn) {
  // These differ from the Windows values of the same names, where E_NOTIMPL is 0x80004001. The
  // cast is there because HRESULT is signed, while the constants are written as unsigned numbers.
  EXPECT_EQ(static_cast<uint32_t>(E_NOTIMPL), 0x80000001u);
  EXPECT_EQ(static_cast<uint32_t>(E_OUTOFMEMORY), 0x80000002u);
  EXPECT_EQ(static_cast<uint32_t>(E_INVALIDARG), 0x80000003u);
  EXPECT_EQ(static_cast<uint32_t>(E_NOINTERFACE), 0x80000004u);
  EXPECT_EQ(static_cast<uint32_t>(E_POINTER), 0x80000005u);
  EXPECT_EQ(static_cast<uint32_t>(E_FAIL), 0x80000008u);
  EXPECT_EQ(static_cast<uint32_t>(E_UNEXPECTED), 0x8000FFFFu);
}

}  // namespace
