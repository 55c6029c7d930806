// The card driver's programming interface, declared in our own words: the COM-style
// interfaces, value types and identifiers that the bridge calls and the simulated
// driver implements.
//
// Promises: every status is a 32-bit HRESULT, 0 on success; every object is
// reference-counted through IUnknown and its creator holds one reference; texts are
// CFStringRef values that the receiver releases. Where the driver offers an interface in
// two revisions, both are declared as distinct types with identical methods and their
// own 16-byte identifiers.
#pragma once

#include <cstdint>
#include <cstring>

#include "cardbridge/decklink/cf_standin.h"

// ---------------------------------------------------------------------------
// Results and identifiers
// ---------------------------------------------------------------------------

using HRESULT = int32_t;
using ULONG = uint32_t;

constexpr HRESULT S_OK = 0;
// Not an error code, yet not equal to S_OK either: a caller that tests `== S_OK`, as the device
// search does, treats it as an end or a refusal.
constexpr HRESULT S_FALSE = 1;
// The error codes have the top bit set, so they are negative as an HRESULT. The literal is
// unsigned and does not fit int32_t, hence the explicit cast.
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80004005u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80070057u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x8007000Eu);

// A 16-byte interface identifier, bytes in the order they are written.
struct IID {
  uint8_t bytes[16];
  friend bool operator==(const IID& a, const IID& b) {
    // The struct is 16 plain bytes without padding, so a byte comparison decides equality. memcmp
    // is not constexpr, so identifiers are compared at run time.
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
  }
};
using REFIID = const IID&;

namespace decklink_detail {
constexpr uint8_t hexDigit(char c) {
  // Expects a hex digit: whatever is not 0-9 or a-f is taken as an upper-case letter, so 'C' gives
  // 67 - 65 + 10 = 12.
  return c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                                : static_cast<uint8_t>(c - 'A' + 10);
}
}  // namespace decklink_detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile time.
constexpr IID iidFromText(const char (&text)[37]) {
  // The parameter type fixes the length at 36 characters plus the zero, so a text of another
  // length does not compile. The id starts zeroed because a constant expression may not read unset
  // bytes.
  IID id{};
  int out = 0;
  // Each dash advances by one and each byte by two: 4 dashes and 32 digits use up the 36
  // characters just as the 16th byte is stored.
  for (int i = 0; i < 36 && out < 16;) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    // The first digit is the high half: "5F" gives 5 << 4 | 15 = 0x5F. Bytes stay in text order,
    // with no swapping of the leading groups as in a little-endian GUID struct.
    id.bytes[out++] = static_cast<uint8_t>(decklink_detail::hexDigit(text[i]) << 4 |
                                           decklink_detail::hexDigit(text[i + 1]));
    i += 2;
  }
  return id;
}

constexpr IID IID_IUnknown = iidFromText("00000000-0000-0000-C000-000000000046");
// QueryInterface hands back an untyped pointer, so the identifier asked for and the type it is
// cast to must belong together. Pairing one revision's identifier with the other revision's type
// would compile without complaint.
constexpr IID IID_IDeckLinkOutput = iidFromText("5F227C95-39D7-46C7-8B7D-9C81795FBBE4");
constexpr IID IID_IDeckLinkOutput_v15_3_1 = iidFromText("1A8077F1-9FE2-4533-8147-2294305E253F");
constexpr IID IID_IDeckLinkInput = iidFromText("6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B");
constexpr IID IID_IDeckLinkInput_v15_3_1 = iidFromText("4095DB82-E294-4B8C-AAA8-3B9E80C49336");
constexpr IID IID_IDeckLinkProfileAttributes = iidFromText("F47551D7-AD22-47AF-BCFD-6BE88AA879D9");
constexpr IID IID_IDeckLinkConfiguration = iidFromText("5A68FFD4-1C12-4EDE-A6D2-45451D385FC1");
constexpr IID IID_IDeckLinkConfiguration_Previous =
    iidFromText("912F634B-2D4E-40A4-8AAB-8D80B73F1289");
constexpr IID IID_IDeckLinkVideoBuffer = iidFromText("81F03D70-DE13-4B17-873A-C8AC9689C682");
constexpr IID IID_IDeckLinkVideoBuffer_v15_3_1 =
    iidFromText("CCB4B64A-5C86-4E02-B778-885D352709FE");

// ---------------------------------------------------------------------------
// Value types
// ---------------------------------------------------------------------------

// Four-character codes: the first character is the most significant byte.
constexpr uint32_t fourcc(const char (&c)[5]) {
  // "2vuy" gives 0x32767579. The inner cast keeps a character above 127 from sign-extending over
  // the other bytes, and the outer one keeps the shift by 24 out of a signed int's sign bit.
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

using BMDDisplayMode = uint32_t;
using BMDPixelFormat = uint32_t;
using BMDFieldDominance = uint32_t;
using BMDVideoConnection = uint32_t;
using BMDVideoOutputConversionMode = uint32_t;
using BMDSupportedVideoModeFlags = uint32_t;
using BMDVideoOutputFlags = uint32_t;
using BMDVideoInputFlags = uint32_t;
using BMDFrameFlags = uint32_t;
using BMDBufferAccessFlags = uint32_t;
using BMDAudioSampleRate = uint32_t;
using BMDAudioSampleType = uint32_t;
using BMDAudioOutputStreamType = uint32_t;
using BMDOutputFrameCompletionResult = uint32_t;
using BMDVideoInputFormatChangedEvents = uint32_t;
using BMDDetectedVideoInputFormatFlags = uint32_t;
using BMDDeckLinkAttributeID = uint32_t;
using BMDDeckLinkConfigurationID = uint32_t;
using BMDTimeValue = int64_t;
using BMDTimeScale = int64_t;

constexpr BMDDisplayMode bmdModeHD1080p30 = fourcc("Hp30");
constexpr BMDPixelFormat bmdFormat8BitBGRA = fourcc("BGRA");
constexpr BMDPixelFormat bmdFormat8BitYUV = fourcc("2vuy");
// modesOf marks a mode as interlaced for this value and bmdUpperFieldFirst; the two progressive
// codes below do not count, segmented frames included.
constexpr BMDFieldDominance bmdLowerFieldFirst = fourcc("lowr");
constexpr BMDFieldDominance bmdUpperFieldFirst = fourcc("uppr");
constexpr BMDFieldDominance bmdProgressiveFrame = fourcc("prog");
// The trailing space is part of the code: fourcc takes exactly four characters, so "psf" alone
// would not compile.
constexpr BMDFieldDominance bmdProgressiveSegmentedFrame = fourcc("psf ");
constexpr BMDVideoConnection bmdVideoConnectionUnspecified = 0;
constexpr BMDVideoConnection bmdVideoConnectionSDI = 1;
constexpr BMDVideoConnection bmdVideoConnectionHDMI = 2;
constexpr BMDVideoOutputConversionMode bmdNoVideoOutputConversion = fourcc("none");
constexpr BMDVideoOutputFlags bmdVideoOutputFlagDefault = 0;
constexpr BMDVideoInputFlags bmdVideoInputEnableFormatDetection = 1;
constexpr BMDFrameFlags bmdFrameFlagDefault = 0;
// One bit in a flags word, so test it with a mask rather than by equality. The suffix keeps the
// value unsigned.
constexpr BMDFrameFlags bmdFrameHasNoInputSource = 0x80000000u;
// Read and write are separate bits, so 1 | 2 = 3 asks for both.
constexpr BMDBufferAccessFlags bmdBufferAccessRead = 1;
constexpr BMDBufferAccessFlags bmdBufferAccessWrite = 2;
// The number is the rate itself, and the sample type below is the width in bits. A stereo 16-bit
// sample frame is thus 4 bytes, and a second of it 192000 bytes.
constexpr BMDAudioSampleRate bmdAudioSampleRate48kHz = 48000;
constexpr BMDAudioSampleType bmdAudioSampleType16bitInteger = 16;
constexpr BMDAudioOutputStreamType bmdAudioOutputStreamContinuous = 0;
// These results describe a frame's fate and arrive in ScheduledFrameCompleted. They are not
// HRESULTs, although 0 is the good value in both.
constexpr BMDOutputFrameCompletionResult bmdOutputFrameCompleted = 0;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameDisplayedLate = 1;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameDropped = 2;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameFlushed = 3;
constexpr BMDDeckLinkAttributeID BMDDeckLinkVideoIOSupport = fourcc("vios");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfigVideoInputConnection = fourcc("vicn");

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

class IUnknown {
 public:
  // A successful query gives the caller its own reference, to be dropped with Release. Virtual
  // calls go by declaration order, so adding, removing or moving a method in any interface here
  // changes what both sides must be built against.
  virtual HRESULT QueryInterface(REFIID iid, void** object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;

 protected:
  // Protected, so `delete` through an interface pointer does not compile: an object's life ends
  // through Release.
  virtual ~IUnknown() = default;
};

class IDeckLinkDisplayMode : public IUnknown {
 public:
  virtual HRESULT GetName(CFStringRef* name) = 0;
  virtual BMDDisplayMode GetDisplayMode() = 0;
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // The rate is timeScale / frameDuration, kept as two integers so that fractional rates stay
  // exact: 30000 / 1001 is 29.97 frames per second.
  virtual HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) = 0;
  virtual BMDFieldDominance GetFieldDominance() = 0;
};

class IDeckLinkDisplayModeIterator : public IUnknown {
 public:
  // S_OK and a mode while modes remain; non-zero at the end.
  virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;
};

// Describes a frame but gives no way to its pixels; those are reached through the video buffer
// interface below.
class IDeckLinkVideoFrame : public IUnknown {
 public:
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  // The distance between row starts, which can exceed the visible pixels. A 1920-pixel row holds
  // 3840 bytes in 2vuy and 7680 in BGRA; step by this value, not by the width.
  virtual long GetRowBytes() = 0;
  virtual BMDPixelFormat GetPixelFormat() = 0;
  virtual BMDFrameFlags GetFlags() = 0;
};

class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {
 public:
  virtual HRESULT SetFlags(BMDFrameFlags flags) = 0;
};

class IDeckLinkVideoInputFrame : public IDeckLinkVideoFrame {
 public:
  // The caller picks the time scale, and both results are counted in its units: at 30000, a
  // duration of 1001 is one 29.97 fps frame.
  virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                                BMDTimeScale timeScale) = 0;
};

// The pixel memory of a frame. Revision 0 is the current one, 1 the 15.3.1 one.
template <int Revision>
class IDeckLinkVideoBufferRev : public IUnknown {
 public:
  // Access is bracketed: StartAccess, then GetBytes, then EndAccess with the same flags. The
  // pointer is not to be used after EndAccess.
  virtual HRESULT StartAccess(BMDBufferAccessFlags flags) = 0;
  virtual HRESULT EndAccess(BMDBufferAccessFlags flags) = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
};
using IDeckLinkVideoBuffer = IDeckLinkVideoBufferRev<0>;
using IDeckLinkVideoBuffer_v15_3_1 = IDeckLinkVideoBufferRev<1>;

class IDeckLinkAudioInputPacket : public IUnknown {
 public:
  // Counts one sample for every channel as a single frame, so the byte size is count x channels x
  // sample bytes: 1600 stereo 16-bit frames are 6400 bytes.
  virtual long GetSampleFrameCount() = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
};

class IDeckLinkVideoOutputCallback : public IUnknown {
 public:
  virtual HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* completedFrame,
                                          BMDOutputFrameCompletionResult result) = 0;
  virtual HRESULT ScheduledPlaybackHasStopped() = 0;
};

class IDeckLinkAudioOutputCallback : public IUnknown {
 public:
  // `preroll` is true while audio is being queued ahead of the start and false once playback runs.
  virtual HRESULT RenderAudioSamples(bool preroll) = 0;
};

class IDeckLinkInputCallback : public IUnknown {
 public:
  virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                          IDeckLinkDisplayMode* newMode,
                                          BMDDetectedVideoInputFormatFlags detectedFlags) = 0;
  // Either pointer can be null, when only video or only audio arrived, so check each one before
  // use.
  virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                         IDeckLinkAudioInputPacket* audioPacket) = 0;
};

// A card's playout side. Revision 0 is the current one, 1 the 15.3.1 one; the methods
// the bridge calls take the same arguments in both.
template <int Revision>
class IDeckLinkOutputRev : public IUnknown {
 public:
  // The answer is in `supported`, apart from the status: a call can succeed and still say no. Set
  // it to false beforehand, as modesOf does, so that a failed call also reads as no.
  virtual HRESULT DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                                       BMDPixelFormat pixelFormat,
                                       BMDVideoOutputConversionMode conversion,
                                       BMDSupportedVideoModeFlags flags,
                                       BMDDisplayMode* actualMode, bool* supported) = 0;
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) = 0;
  virtual HRESULT DisableVideoOutput() = 0;
  // `rowBytes` has to hold a whole row in the chosen format, so it changes along with
  // `pixelFormat`.
  virtual HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                   BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                   IDeckLinkMutableVideoFrame** frame) = 0;
  // Time and duration are both in units of `timeScale`: at 30000 with a duration of 1001, frame 2
  // is due at 2002.
  virtual HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                     BMDTimeValue displayDuration, BMDTimeScale timeScale) = 0;
  virtual HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;
  virtual HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) = 0;
  virtual HRESULT EnableAudioOutput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                    uint32_t channelCount, BMDAudioOutputStreamType streamType) = 0;
  virtual HRESULT DisableAudioOutput() = 0;
  // Preroll fills the audio buffer before the clock runs: enable the audio output, begin preroll,
  // queue samples, end preroll, then start scheduled playback.
  virtual HRESULT BeginAudioPreroll() = 0;
  virtual HRESULT EndAudioPreroll() = 0;
  // Fewer frames than offered may be accepted. Advance by `sampleFramesWritten`, not by the count
  // passed in, or the sound loses samples.
  virtual HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount,
                                       BMDTimeValue streamTime, BMDTimeScale timeScale,
                                       uint32_t* sampleFramesWritten) = 0;
  virtual HRESULT GetBufferedAudioSampleFrameCount(uint32_t* sampleFrameCount) = 0;
  // A speed of 1.0 is normal playback. The start time shares its time base with the scheduled
  // frames.
  virtual HRESULT StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,
                                         double playbackSpeed) = 0;
  // Stopping completes through ScheduledPlaybackHasStopped.
  virtual HRESULT StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime,
                                        BMDTimeValue* actualStopTime, BMDTimeScale timeScale) = 0;
};
using IDeckLinkOutput = IDeckLinkOutputRev<0>;
using IDeckLinkOutput_v15_3_1 = IDeckLinkOutputRev<1>;

// A card's capture side, in the same two revisions.
template <int Revision>
class IDeckLinkInputRev : public IUnknown {
 public:
  // The pixel format here decides how the arriving frames are laid out.
  virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixelFormat,
                                   BMDVideoInputFlags flags) = 0;
  virtual HRESULT DisableVideoInput() = 0;
  virtual HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                   uint32_t channelCount) = 0;
  virtual HRESULT DisableAudioInput() = 0;
  virtual HRESULT StartStreams() = 0;
  virtual HRESULT StopStreams() = 0;
  virtual HRESULT PauseStreams() = 0;
  virtual HRESULT FlushStreams() = 0;
  // Set before StartStreams, so that the first frames have a receiver.
  virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
};
using IDeckLinkInput = IDeckLinkInputRev<0>;
using IDeckLinkInput_v15_3_1 = IDeckLinkInputRev<1>;

class IDeckLinkProfileAttributes : public IUnknown {
 public:
  // The value comes back through the pointer, and the status tells whether to believe it;
  // readVideoIO keeps -1 as its mark for unknown.
  virtual HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) = 0;
};

// The card's settings, in the current revision (0) and the previous one (1).
template <int Revision>
class IDeckLinkConfigurationRev : public IUnknown {
 public:
  virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) = 0;
};
using IDeckLinkConfiguration = IDeckLinkConfigurationRev<0>;
using IDeckLinkConfiguration_Previous = IDeckLinkConfigurationRev<1>;

// The card itself offers only its name; playout, capture, attributes and settings are each
// obtained from it with QueryInterface.
class IDeckLink : public IUnknown {
 public:
  virtual HRESULT GetDisplayName(CFStringRef* name) = 0;
};

class IDeckLinkIterator : public IUnknown {
 public:
  // S_OK and a card (one reference for the caller) while cards remain; non-zero at the end.
  virtual HRESULT Next(IDeckLink** deckLink) = 0;
};

// The one entry the driver library exports.
extern "C" IDeckLinkIterator* CreateDeckLinkIteratorInstance_0004(void);
using CreateIteratorEntry = IDeckLinkIterator* (*)(void);
// Must spell the function declared above exactly: C linkage leaves its name unmangled, so a lookup
// by this text finds it, and nothing but CreateIteratorEntry then vouches for the signature.
constexpr const char* kCreateIteratorEntryName = "CreateDeckLinkIteratorInstance_0004";
