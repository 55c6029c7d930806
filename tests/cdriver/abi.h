// The card driver's binary interface as this simulated driver lays it out: C types for the
// driver's value types and identifiers, and one table of function pointers per interface,
// slot by slot.
//
// Promises: every table member sits at the slot the driver's binary interface gives it
// (checked at compile time below, with each table's full size); every function takes the
// object first, where the Itanium C++ ABI passes `this`. IUnknown has exactly three slots
// and no destructor; interfaces with a destructor have its two entries (complete-object,
// deleting) after their methods, and the frame interfaces continue after their base's pair.
// Slots this driver never expects to be called are typed cd_trap_fn: they take the object
// only, say which method was hit and never return (the caller's other arguments are left
// unread in their registers).
#pragma once

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>

// Lets plain C functions stand behind C++ interface pointers. A C++ caller loads the table address
// from an object's first word, picks an entry by its fixed offset and calls it with the object as
// first argument, so position and signature alone decide which function runs and how it reads its
// arguments. The tables for objects the driver hands out are filled with its functions or with
// traps; the callback tables work the other way, describing the caller's objects so the driver can
// call into them. Shared prefixes come from macros that splice members in place, and the
// assertions at the end turn a shifted entry into a build error. No state is held here.
typedef int32_t HRESULT;
typedef unsigned long ULONG;  // 64 bits on LP64 Linux

// An interface identifier: 16 bytes in the order the text writes them, passed by value.
typedef struct {
  // Bytes rather than wider integers keep the stored order independent of the machine's endianness
  // and leave no padding, so two identifiers can be compared over all 16 bytes. The size also
  // matters to calls: passed by value on x86-64 Linux, the struct fills two integer registers,
  // which puts QueryInterface's out pointer in the fourth. Passing a pointer instead would make
  // the function read the wrong register.
  unsigned char bytes[16];
} cd_iid;

#define CD_S_OK ((HRESULT)0)
// Not negative, so a check that only looks at the sign takes it for success. Code that must tell
// it from CD_S_OK has to compare the value.
#define CD_S_FALSE ((HRESULT)1)
// The failure codes set the top bit, which makes them negative as a 32-bit signed HRESULT:
// 0x80000001 becomes -2147483647. Each is written as an unsigned literal and cast to int32_t, so
// it compares equal to a returned HRESULT without widening to a positive number.
#define CD_E_NOTIMPL ((HRESULT)(int32_t)0x80000001u)
#define CD_E_OUTOFMEMORY ((HRESULT)(int32_t)0x80000002u)
#define CD_E_INVALIDARG ((HRESULT)(int32_t)0x80000003u)
#define CD_E_NOINTERFACE ((HRESULT)(int32_t)0x80000004u)
#define CD_E_POINTER ((HRESULT)(int32_t)0x80000005u)
#define CD_E_FAIL ((HRESULT)(int32_t)0x80000008u)
#define CD_E_ACCESSDENIED ((HRESULT)(int32_t)0x80000009u)

// Four-character codes: the first character is the most significant byte.
#define CD_FOURCC(a, b, c, d)                                                    \
  ((uint32_t)(unsigned char)(a) << 24 | (uint32_t)(unsigned char)(b) << 16 |     \
   (uint32_t)(unsigned char)(c) << 8 | (uint32_t)(unsigned char)(d))

// With the first character on top, this is 0x42475241. The macro casts each character to unsigned
// char so that a negative char cannot spread sign bits over its neighbours, and widens to uint32_t
// before shifting so that the top byte never lands in a signed int's sign bit.
#define CD_FORMAT_BGRA CD_FOURCC('B', 'G', 'R', 'A')
#define CD_FORMAT_2VUY CD_FOURCC('2', 'v', 'u', 'y')
#define CD_NO_OUTPUT_CONVERSION CD_FOURCC('n', 'o', 'n', 'e')
#define CD_PROGRESSIVE CD_FOURCC('p', 'r', 'o', 'g')
#define CD_UPPER_FIELD_FIRST CD_FOURCC('u', 'p', 'p', 'r')
#define CD_ATTRIBUTE_VIDEO_IO CD_FOURCC('v', 'i', 'o', 's')
#define CD_CONFIG_VIDEO_INPUT_CONNECTION CD_FOURCC('v', 'i', 'c', 'n')
#define CD_CONNECTION_SDI 1u
#define CD_CONNECTION_HDMI 2u
// This and the next two constants share the value 1 but belong to different parameters. Those
// parameters are all plain uint32_t, so the compiler will not notice one used in place of another.
#define CD_INPUT_FORMAT_DETECTION 1u
#define CD_FORMAT_CHANGED_DISPLAY_MODE 1u
#define CD_DETECTED_YCBCR422 1u
// Read and write are separate bits and may be combined, giving 3 for both, so test them with a
// mask and not with equality.
#define CD_ACCESS_READ 1u
#define CD_ACCESS_WRITE 2u
#define CD_SAMPLE_RATE_48K 48000u
#define CD_SAMPLE_TYPE_16BIT 16u
#define CD_AUDIO_CONTINUOUS 0u
#define CD_FRAME_COMPLETED 0u
#define CD_FRAME_FLUSHED 3u
#define CD_REFERENCE_NOT_SUPPORTED 1u

// A slot nobody should call: takes the object, reports, aborts.
typedef void (*cd_trap_fn)(void* self);

// Kept as a macro, not a nested struct, so that AddRef and Release are direct members of each
// table. Because the tables all open with these three entries, reference counting sits at the same
// offsets whichever interface a pointer stands for. The last member has no semicolon; the place of
// use supplies it.
#define CD_UNKNOWN_SLOTS                                      \
  HRESULT (*QueryInterface)(void* self, cd_iid iid, void** out); \
  ULONG (*AddRef)(void* self);                                \
  ULONG (*Release)(void* self)

// Both entries are traps because an object here is meant to end its life through Release, not
// through a C++ delete. They still need their two places: dropping one would move whatever follows
// and change the table's size.
#define CD_DESTRUCTOR_SLOTS \
  cd_trap_fn destroyComplete; \
  cd_trap_fn destroyDeleting

struct cd_unknown_slots {
  CD_UNKNOWN_SLOTS;
};

// Ends right after Next, at 4 entries, while the display mode iterator below has the same methods
// plus a destructor pair and so 6. The two are not interchangeable, even though Next is slot 3 in
// both.
struct cd_iterator_slots {  // IDeckLinkIterator: no destructor entries
  CD_UNKNOWN_SLOTS;
  HRESULT (*Next)(void* self, void** card);
};

struct cd_decklink_slots {  // IDeckLink
  CD_UNKNOWN_SLOTS;
  HRESULT (*GetModelName)(void* self, const char** name);
  HRESULT (*GetDisplayName)(void* self, const char** name);
  CD_DESTRUCTOR_SLOTS;
};

struct cd_mode_iterator_slots {  // IDeckLinkDisplayModeIterator
  CD_UNKNOWN_SLOTS;
  HRESULT (*Next)(void* self, void** mode);
  CD_DESTRUCTOR_SLOTS;
};

struct cd_display_mode_slots {  // IDeckLinkDisplayMode
  CD_UNKNOWN_SLOTS;
  HRESULT (*GetName)(void* self, const char** name);
  uint32_t (*GetDisplayMode)(void* self);
  // The result is long, 64 bits on LP64, although frame creation takes widths as int32_t. An
  // implementation has to return the full long; with a narrower return type the upper half of the
  // result register would be unspecified to the caller.
  long (*GetWidth)(void* self);
  long (*GetHeight)(void* self);
  // The rate is a fraction, timeScale / frameDuration frames per second. For example, 30000 / 1001
  // is about 29.97, a value that no whole number of frames per second could carry.
  HRESULT (*GetFrameRate)(void* self, int64_t* frameDuration, int64_t* timeScale);
  uint32_t (*GetFieldDominance)(void* self);
  cd_trap_fn GetFlags;
  CD_DESTRUCTOR_SLOTS;
};

// IDeckLinkOutput and IDeckLinkOutput_v15_3_1 share this layout; they differ only in the
// buffer interface slot 10 takes.
struct cd_output_slots {
  // Entries 0 to 2 come from the macro, the methods run from 3 to 32 and the destructor pair takes
  // 33 and 34. To give a trapped method a real implementation, change the type of its member where
  // it stands; moving, adding or removing a member shifts all later slots.
  CD_UNKNOWN_SLOTS;
  HRESULT (*DoesSupportVideoMode)(void* self, uint32_t connection, uint32_t mode,
                                  uint32_t pixelFormat, uint32_t conversion, uint32_t flags,
                                  uint32_t* actualMode, bool* supported);
  cd_trap_fn GetDisplayMode;
  HRESULT (*GetDisplayModeIterator)(void* self, void** iterator);
  cd_trap_fn SetScreenPreviewCallback;
  HRESULT (*EnableVideoOutput)(void* self, uint32_t mode, uint32_t flags);
  HRESULT (*DisableVideoOutput)(void* self);
  HRESULT (*CreateVideoFrame)(void* self, int32_t width, int32_t height, int32_t rowBytes,
                              uint32_t pixelFormat, uint32_t flags, void** frame);
  // The buffer is a bare pointer because the two output interfaces pass different buffer types
  // here. An implementation must know which one it was called for before using the buffer's table:
  // StartAccess is slot 5 in cd_buffer_slots but slot 4 in cd_buffer15_slots.
  HRESULT (*CreateVideoFrameWithBuffer)(void* self, int32_t width, int32_t height,
                                        int32_t rowBytes, uint32_t pixelFormat, uint32_t flags,
                                        void* buffer, void** frame);
  cd_trap_fn RowBytesForPixelFormat;
  cd_trap_fn CreateAncillaryData;
  cd_trap_fn DisplayVideoFrameSync;
  // Times are counted in units of 1/timeScale seconds. At 30000 units per second and 1001 per
  // frame, the frame with index 3 starts at 3003. Values given with different scales must be
  // converted before they are compared.
  HRESULT (*ScheduleVideoFrame)(void* self, void* frame, int64_t displayTime,
                                int64_t displayDuration, int64_t timeScale);
  // The callback arrives as an untyped pointer. Its methods are reached by reading its table as
  // cd_video_output_callback_slots, so passing an object of another interface would compile and
  // then call the wrong entry.
  HRESULT (*SetScheduledFrameCompletionCallback)(void* self, void* callback);
  cd_trap_fn GetBufferedVideoFrameCount;
  HRESULT (*EnableAudioOutput)(void* self, uint32_t sampleRate, uint32_t sampleType,
                               uint32_t channels, uint32_t streamType);
  HRESULT (*DisableAudioOutput)(void* self);
  cd_trap_fn WriteAudioSamplesSync;
  HRESULT (*BeginAudioPreroll)(void* self);
  HRESULT (*EndAudioPreroll)(void* self);
  // Lengths are in sample frames, one sample for each channel, not in samples or bytes. With two
  // 16-bit channels a frame is 4 bytes, so 480 frames take 1920 bytes and last 10 ms at 48 kHz.
  // The count accepted goes out through written, since the return value carries only the status.
  HRESULT (*ScheduleAudioSamples)(void* self, void* buffer, uint32_t sampleFrames,
                                  int64_t streamTime, int64_t timeScale, uint32_t* written);
  HRESULT (*GetBufferedAudioSampleFrameCount)(void* self, uint32_t* count);
  cd_trap_fn FlushBufferedAudioSamples;
  HRESULT (*SetAudioCallback)(void* self, void* callback);
  // The double travels in a floating-point register on x86-64 and does not use up an integer one.
  // Declaring speed with an integer type would make the function read a register the caller never
  // set for it.
  HRESULT (*StartScheduledPlayback)(void* self, int64_t startTime, int64_t timeScale,
                                    double speed);
  HRESULT (*StopScheduledPlayback)(void* self, int64_t stopAt, int64_t* actualStop,
                                   int64_t timeScale);
  cd_trap_fn IsScheduledPlaybackRunning;
  HRESULT (*GetScheduledStreamTime)(void* self, int64_t timeScale, int64_t* streamTime,
                                    double* speed);
  HRESULT (*GetReferenceStatus)(void* self, uint32_t* status);
  HRESULT (*GetHardwareReferenceClock)(void* self, int64_t timeScale, int64_t* hardwareTime,
                                       int64_t* timeInFrame, int64_t* ticksPerFrame);
  HRESULT (*GetFrameCompletionReferenceTimestamp)(void* self, void* frame, int64_t timeScale,
                                                  int64_t* timestamp);
  CD_DESTRUCTOR_SLOTS;
};

// IDeckLinkInput and IDeckLinkInput_v15_3_1 share this layout.
struct cd_input_slots {
  CD_UNKNOWN_SLOTS;
  // The mode queries are traps on the input side, while the output table implements
  // DoesSupportVideoMode and GetDisplayModeIterator. Callers are therefore expected to ask about
  // modes through the output interface.
  cd_trap_fn DoesSupportVideoMode;
  cd_trap_fn GetDisplayMode;
  cd_trap_fn GetDisplayModeIterator;
  cd_trap_fn SetScreenPreviewCallback;
  HRESULT (*EnableVideoInput)(void* self, uint32_t mode, uint32_t pixelFormat, uint32_t flags);
  cd_trap_fn EnableVideoInputWithAllocatorProvider;
  HRESULT (*DisableVideoInput)(void* self);
  cd_trap_fn GetAvailableVideoFrameCount;
  HRESULT (*EnableAudioInput)(void* self, uint32_t sampleRate, uint32_t sampleType,
                              uint32_t channels);
  HRESULT (*DisableAudioInput)(void* self);
  cd_trap_fn GetAvailableAudioSampleFrameCount;
  HRESULT (*StartStreams)(void* self);
  HRESULT (*StopStreams)(void* self);
  HRESULT (*PauseStreams)(void* self);
  HRESULT (*FlushStreams)(void* self);
  HRESULT (*SetCallback)(void* self, void* callback);
  // Same signature as the output table's method of this name, but at slot 19 instead of 31, and
  // self is the input object here.
  HRESULT (*GetHardwareReferenceClock)(void* self, int64_t timeScale, int64_t* hardwareTime,
                                       int64_t* timeInFrame, int64_t* ticksPerFrame);
  CD_DESTRUCTOR_SLOTS;
};

// IDeckLinkVideoFrame's own slots, which the derived frame interfaces begin with.
#define CD_VIDEO_FRAME_SLOTS                 \
  CD_UNKNOWN_SLOTS;                          \
  long (*GetWidth)(void* self);              \
  long (*GetHeight)(void* self);             \
  long (*GetRowBytes)(void* self);           \
  uint32_t (*GetPixelFormat)(void* self);    \
  uint32_t (*GetFlags)(void* self);          \
  cd_trap_fn GetTimecode;                    \
  cd_trap_fn GetAncillaryData;               \
  CD_DESTRUCTOR_SLOTS

// The six methods of its own are all traps; what remains callable comes from the shared frame
// part, which fills slots 0 to 11. The setters therefore start at 12, after the base's destructor
// pair at 10 and 11. A derived class overrides that pair in place, so no second pair follows at
// the end.
struct cd_mutable_frame_slots {  // IDeckLinkMutableVideoFrame
  CD_VIDEO_FRAME_SLOTS;
  cd_trap_fn SetFlags;
  cd_trap_fn SetTimecode;
  cd_trap_fn SetTimecodeFromComponents;
  cd_trap_fn SetAncillaryData;
  cd_trap_fn SetTimecodeUserBits;
  cd_trap_fn SetInterfaceProvider;
};

struct cd_input_frame_slots {  // IDeckLinkVideoInputFrame
  CD_VIDEO_FRAME_SLOTS;
  // The time scale comes last here but directly after self in the next method. Copying one
  // implementation's parameter list to the other would make it treat a number as a pointer.
  HRESULT (*GetStreamTime)(void* self, int64_t* frameTime, int64_t* frameDuration,
                           int64_t timeScale);
  HRESULT (*GetHardwareReferenceTimestamp)(void* self, int64_t timeScale, int64_t* frameTime,
                                           int64_t* frameDuration);
};

struct cd_buffer_slots {  // IDeckLinkVideoBuffer (current)
  CD_UNKNOWN_SLOTS;
  HRESULT (*GetBytes)(void* self, void** bytes);
  HRESULT (*GetSize)(void* self, uint64_t* size);
  HRESULT (*StartAccess)(void* self, uint32_t flags);
  HRESULT (*EndAccess)(void* self, uint32_t flags);
  CD_DESTRUCTOR_SLOTS;
};

// Without GetSize, StartAccess and EndAccess each sit one slot earlier than in the current table.
// If a caller of this older interface were given the current table, its StartAccess call at slot 4
// would land in GetSize, which would take the access flags for an address to write to. Each
// interface identifier therefore needs an object whose first word points at the matching table.
struct cd_buffer15_slots {  // IDeckLinkVideoBuffer_v15_3_1: no GetSize
  CD_UNKNOWN_SLOTS;
  HRESULT (*GetBytes)(void* self, void** bytes);
  HRESULT (*StartAccess)(void* self, uint32_t flags);
  HRESULT (*EndAccess)(void* self, uint32_t flags);
  CD_DESTRUCTOR_SLOTS;
};

struct cd_audio_packet_slots {  // IDeckLinkAudioInputPacket
  CD_UNKNOWN_SLOTS;
  long (*GetSampleFrameCount)(void* self);
  HRESULT (*GetBytes)(void* self, void** bytes);
  HRESULT (*GetPacketTime)(void* self, int64_t* packetTime, int64_t timeScale);
  CD_DESTRUCTOR_SLOTS;
};

struct cd_attributes_slots {  // IDeckLinkProfileAttributes (current)
  CD_UNKNOWN_SLOTS;
  cd_trap_fn GetFlag;
  HRESULT (*GetInt)(void* self, uint32_t id, int64_t* value);
  cd_trap_fn GetFloat;
  cd_trap_fn GetString;
  cd_trap_fn GetStringWithParam;
  CD_DESTRUCTOR_SLOTS;
};

// GetInt is slot 4 in both attribute tables, so a mix-up would not show there. It would at slot 7,
// which is GetStringWithParam in the current table and the first destructor entry in this one.
struct cd_attributes15_slots {  // IDeckLinkProfileAttributes_v15_3_1
  CD_UNKNOWN_SLOTS;
  cd_trap_fn GetFlag;
  HRESULT (*GetInt)(void* self, uint32_t id, int64_t* value);
  cd_trap_fn GetFloat;
  cd_trap_fn GetString;
  CD_DESTRUCTOR_SLOTS;
};

// The eight WithParam entries fill slots 11 to 18 and push WriteConfigurationToPreferences to 19.
// In the older table below it follows GetString directly, at 11. SetInt, the one method of its own
// that is not a trap, stays at 5 in both.
struct cd_configuration_slots {  // IDeckLinkConfiguration (current)
  CD_UNKNOWN_SLOTS;
  cd_trap_fn SetFlag;
  cd_trap_fn GetFlag;
  HRESULT (*SetInt)(void* self, uint32_t id, int64_t value);
  cd_trap_fn GetInt;
  cd_trap_fn SetFloat;
  cd_trap_fn GetFloat;
  cd_trap_fn SetString;
  cd_trap_fn GetString;
  cd_trap_fn SetFlagWithParam;
  cd_trap_fn GetFlagWithParam;
  cd_trap_fn SetIntWithParam;
  cd_trap_fn GetIntWithParam;
  cd_trap_fn SetFloatWithParam;
  cd_trap_fn GetFloatWithParam;
  cd_trap_fn SetStringWithParam;
  cd_trap_fn GetStringWithParam;
  cd_trap_fn WriteConfigurationToPreferences;
  CD_DESTRUCTOR_SLOTS;
};

struct cd_configuration15_slots {  // IDeckLinkConfiguration_v15_3_1
  CD_UNKNOWN_SLOTS;
  cd_trap_fn SetFlag;
  cd_trap_fn GetFlag;
  HRESULT (*SetInt)(void* self, uint32_t id, int64_t value);
  cd_trap_fn GetInt;
  cd_trap_fn SetFloat;
  cd_trap_fn GetFloat;
  cd_trap_fn SetString;
  cd_trap_fn GetString;
  cd_trap_fn WriteConfigurationToPreferences;
  CD_DESTRUCTOR_SLOTS;
};

// The bridge's callback objects, as the driver calls them. Their destructor entries (where
// the interface has them) are the bridge's business and never called from here.
struct cd_video_output_callback_slots {  // IDeckLinkVideoOutputCallback
  // The driver reads these tables but does not fill them, so they need describing only as far as
  // the last method it calls.
  CD_UNKNOWN_SLOTS;
  HRESULT (*ScheduledFrameCompleted)(void* self, void* frame, uint32_t result);
  HRESULT (*ScheduledPlaybackHasStopped)(void* self);
};

struct cd_audio_output_callback_slots {  // IDeckLinkAudioOutputCallback: no destructor
  CD_UNKNOWN_SLOTS;
  HRESULT (*RenderAudioSamples)(void* self, bool preroll);
};

// A call names the object twice, once to find the table and once as the explicit self:
// CD_SLOTS_OF(cb, cd_input_callback_slots)->VideoInputFrameArrived(cb, frame, packet).
struct cd_input_callback_slots {  // IDeckLinkInputCallback
  CD_UNKNOWN_SLOTS;
  HRESULT (*VideoInputFormatChanged)(void* self, uint32_t events, void* newMode,
                                     uint32_t detectedFlags);
  HRESULT (*VideoInputFrameArrived)(void* self, void* videoFrame, void* audioPacket);
};

// The table an object's first word points at.
#define CD_SLOTS_OF(object, type) (*(const struct type* const*)(object))

#ifdef __cplusplus
#define CD_STATIC_ASSERT static_assert  // the driver's own tests read this header as C++
#else
// The C11 keyword takes the same condition and message as the C++ form, so the checks below
// compile unchanged in both languages.
#define CD_STATIC_ASSERT _Static_assert
#endif

// Slot positions, checked: member `m` of table `t` is entry `n`, and `t` has `total` entries.
#define CD_SLOT(t, m, n)                                                 \
  CD_STATIC_ASSERT(offsetof(struct t, m) == (n) * sizeof(void (*)(void)), \
                 #t "." #m " must be slot " #n)
// Complements CD_SLOT, which cannot see an entry added after the last one it names. The tables
// hold nothing but function pointers of equal size, so there is no padding and the size divides
// exactly: 35 entries of 8 bytes make 280 on a 64-bit target.
#define CD_TABLE_SIZE(t, total)                                     \
  CD_STATIC_ASSERT(sizeof(struct t) == (total) * sizeof(void (*)(void)), \
                 #t " must have " #total " entries")

CD_SLOT(cd_unknown_slots, QueryInterface, 0);
// Worked through on a 64-bit target: AddRef must lie at offset 8, which is 1 times the pointer
// size.
CD_SLOT(cd_unknown_slots, AddRef, 1);
CD_SLOT(cd_unknown_slots, Release, 2);
CD_TABLE_SIZE(cd_unknown_slots, 3);

CD_SLOT(cd_iterator_slots, Next, 3);
CD_TABLE_SIZE(cd_iterator_slots, 4);

CD_SLOT(cd_decklink_slots, GetModelName, 3);
CD_SLOT(cd_decklink_slots, GetDisplayName, 4);
CD_SLOT(cd_decklink_slots, destroyComplete, 5);
CD_TABLE_SIZE(cd_decklink_slots, 7);

CD_SLOT(cd_mode_iterator_slots, Next, 3);
CD_TABLE_SIZE(cd_mode_iterator_slots, 6);

CD_SLOT(cd_display_mode_slots, GetName, 3);
CD_SLOT(cd_display_mode_slots, GetDisplayMode, 4);
CD_SLOT(cd_display_mode_slots, GetWidth, 5);
CD_SLOT(cd_display_mode_slots, GetHeight, 6);
CD_SLOT(cd_display_mode_slots, GetFrameRate, 7);
CD_SLOT(cd_display_mode_slots, GetFieldDominance, 8);
CD_SLOT(cd_display_mode_slots, GetFlags, 9);
CD_TABLE_SIZE(cd_display_mode_slots, 12);

CD_SLOT(cd_output_slots, DoesSupportVideoMode, 3);
CD_SLOT(cd_output_slots, GetDisplayModeIterator, 5);
CD_SLOT(cd_output_slots, EnableVideoOutput, 7);
CD_SLOT(cd_output_slots, DisableVideoOutput, 8);
CD_SLOT(cd_output_slots, CreateVideoFrame, 9);
CD_SLOT(cd_output_slots, CreateVideoFrameWithBuffer, 10);
CD_SLOT(cd_output_slots, ScheduleVideoFrame, 14);
CD_SLOT(cd_output_slots, SetScheduledFrameCompletionCallback, 15);
CD_SLOT(cd_output_slots, EnableAudioOutput, 17);
CD_SLOT(cd_output_slots, DisableAudioOutput, 18);
CD_SLOT(cd_output_slots, BeginAudioPreroll, 20);
CD_SLOT(cd_output_slots, EndAudioPreroll, 21);
CD_SLOT(cd_output_slots, ScheduleAudioSamples, 22);
CD_SLOT(cd_output_slots, GetBufferedAudioSampleFrameCount, 23);
CD_SLOT(cd_output_slots, SetAudioCallback, 25);
CD_SLOT(cd_output_slots, StartScheduledPlayback, 26);
CD_SLOT(cd_output_slots, StopScheduledPlayback, 27);
CD_SLOT(cd_output_slots, GetScheduledStreamTime, 29);
CD_SLOT(cd_output_slots, GetReferenceStatus, 30);
CD_SLOT(cd_output_slots, GetHardwareReferenceClock, 31);
CD_SLOT(cd_output_slots, GetFrameCompletionReferenceTimestamp, 32);
// Fixing the first destructor entry at 33 proves that exactly 30 methods lie between Release and
// the pair. The total of 35 then leaves room only for the deleting entry at 34.
CD_SLOT(cd_output_slots, destroyComplete, 33);
CD_TABLE_SIZE(cd_output_slots, 35);

CD_SLOT(cd_input_slots, EnableVideoInput, 7);
CD_SLOT(cd_input_slots, DisableVideoInput, 9);
CD_SLOT(cd_input_slots, EnableAudioInput, 11);
CD_SLOT(cd_input_slots, DisableAudioInput, 12);
CD_SLOT(cd_input_slots, StartStreams, 14);
CD_SLOT(cd_input_slots, StopStreams, 15);
CD_SLOT(cd_input_slots, PauseStreams, 16);
CD_SLOT(cd_input_slots, FlushStreams, 17);
CD_SLOT(cd_input_slots, SetCallback, 18);
CD_SLOT(cd_input_slots, GetHardwareReferenceClock, 19);
CD_SLOT(cd_input_slots, destroyComplete, 20);
CD_TABLE_SIZE(cd_input_slots, 22);

CD_SLOT(cd_mutable_frame_slots, GetWidth, 3);
CD_SLOT(cd_mutable_frame_slots, GetHeight, 4);
CD_SLOT(cd_mutable_frame_slots, GetRowBytes, 5);
CD_SLOT(cd_mutable_frame_slots, GetPixelFormat, 6);
CD_SLOT(cd_mutable_frame_slots, GetFlags, 7);
CD_SLOT(cd_mutable_frame_slots, destroyComplete, 10);
// The step from 10 to 12 is intended: slot 11 is the deleting destructor entry inherited with the
// shared frame part.
CD_SLOT(cd_mutable_frame_slots, SetFlags, 12);
CD_SLOT(cd_mutable_frame_slots, SetInterfaceProvider, 17);
CD_TABLE_SIZE(cd_mutable_frame_slots, 18);

CD_SLOT(cd_input_frame_slots, GetFlags, 7);
CD_SLOT(cd_input_frame_slots, GetStreamTime, 12);
CD_SLOT(cd_input_frame_slots, GetHardwareReferenceTimestamp, 13);
CD_TABLE_SIZE(cd_input_frame_slots, 14);

CD_SLOT(cd_buffer_slots, GetBytes, 3);
CD_SLOT(cd_buffer_slots, GetSize, 4);
CD_SLOT(cd_buffer_slots, StartAccess, 5);
CD_SLOT(cd_buffer_slots, EndAccess, 6);
CD_TABLE_SIZE(cd_buffer_slots, 9);

CD_SLOT(cd_buffer15_slots, GetBytes, 3);
CD_SLOT(cd_buffer15_slots, StartAccess, 4);
CD_SLOT(cd_buffer15_slots, EndAccess, 5);
CD_TABLE_SIZE(cd_buffer15_slots, 8);

CD_SLOT(cd_audio_packet_slots, GetSampleFrameCount, 3);
CD_SLOT(cd_audio_packet_slots, GetBytes, 4);
CD_SLOT(cd_audio_packet_slots, GetPacketTime, 5);
CD_TABLE_SIZE(cd_audio_packet_slots, 8);

CD_SLOT(cd_attributes_slots, GetInt, 4);
CD_TABLE_SIZE(cd_attributes_slots, 10);
CD_SLOT(cd_attributes15_slots, GetInt, 4);
CD_TABLE_SIZE(cd_attributes15_slots, 9);

CD_SLOT(cd_configuration_slots, SetInt, 5);
CD_SLOT(cd_configuration_slots, WriteConfigurationToPreferences, 19);
CD_TABLE_SIZE(cd_configuration_slots, 22);
CD_SLOT(cd_configuration15_slots, SetInt, 5);
CD_SLOT(cd_configuration15_slots, WriteConfigurationToPreferences, 11);
CD_TABLE_SIZE(cd_configuration15_slots, 14);

// The callback tables get no size check, because a real table may go on past the members listed,
// with destructor entries for instance. Only the positions the driver calls through have to match.
CD_SLOT(cd_video_output_callback_slots, ScheduledFrameCompleted, 3);
CD_SLOT(cd_video_output_callback_slots, ScheduledPlaybackHasStopped, 4);
CD_SLOT(cd_audio_output_callback_slots, RenderAudioSamples, 3);
CD_SLOT(cd_input_callback_slots, VideoInputFormatChanged, 3);
CD_SLOT(cd_input_callback_slots, VideoInputFrameArrived, 4);
