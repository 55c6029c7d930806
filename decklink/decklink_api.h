// The card driver's programming interface, declared in our own words in exactly the binary
// shape the installed driver has: what the bridge calls, what it implements for the
// driver to call back, and what the simulated drivers implement.
//
// Promises, for the Itanium C++ ABI that the driver is built with on Linux and macOS:
// - IUnknown has exactly three entries (query, add a reference, drop one) and no
//   destructor, so every interface's own methods start at slot 3;
// - an interface identifier is a 16-byte value passed by value (two integer registers);
// - every interface lists its complete method table in slot order, methods nobody here
//   calls included, with their real parameter types; an interface that the driver ends
//   with a protected virtual destructor ends with one here too, in the same place, so it
//   takes the same two slots; interfaces derived from another one start after the base's
//   destructor pair;
// - where the driver offers two revisions (the current one and the 15.3.1 one) both are
//   distinct types with their own identifiers and tables;
// - statuses are 32-bit HRESULTs with the driver's own error values; AddRef and Release
//   return the platform's ULONG (64-bit on Linux, 32-bit on macOS); texts are platform
//   strings (platform_string.h) that the receiver releases.
// A test checks the slot of every method the bridge calls or implements against a table
// typed from the driver's documentation, and a driver written in plain C checks the whole
// shape from the outside.
#pragma once

#include <cstdint>
#include <cstring>
#include <type_traits>

#include "decklink/platform_string.h"

// ---------------------------------------------------------------------------
// Results, counts and identifiers
// ---------------------------------------------------------------------------

using HRESULT = int32_t;
#if defined(__APPLE__)
using ULONG = uint32_t;
#else
using ULONG = unsigned long;  // 64-bit on LP64 Linux
#endif
using LPVOID = void*;

constexpr HRESULT S_OK = 0;
constexpr HRESULT S_FALSE = 1;
constexpr HRESULT E_NOTIMPL = static_cast<HRESULT>(0x80000001u);
constexpr HRESULT E_OUTOFMEMORY = static_cast<HRESULT>(0x80000002u);
constexpr HRESULT E_INVALIDARG = static_cast<HRESULT>(0x80000003u);
constexpr HRESULT E_NOINTERFACE = static_cast<HRESULT>(0x80000004u);
constexpr HRESULT E_POINTER = static_cast<HRESULT>(0x80000005u);
constexpr HRESULT E_HANDLE = static_cast<HRESULT>(0x80000006u);
constexpr HRESULT E_ABORT = static_cast<HRESULT>(0x80000007u);
constexpr HRESULT E_FAIL = static_cast<HRESULT>(0x80000008u);
constexpr HRESULT E_ACCESSDENIED = static_cast<HRESULT>(0x80000009u);
constexpr HRESULT E_UNEXPECTED = static_cast<HRESULT>(0x8000FFFFu);

// A 16-byte interface identifier, bytes in the order the identifier is written (no
// reordering of the first groups). Passed by value wherever the driver takes one.
struct IID {
  uint8_t bytes[16];
  friend bool operator==(const IID& a, const IID& b) {
    return std::memcmp(a.bytes, b.bytes, 16) == 0;
  }
};
using REFIID = IID;
static_assert(sizeof(IID) == 16 && std::is_trivially_copyable_v<IID>);

namespace decklink_detail {
constexpr uint8_t hexDigit(char c) {
  return c >= '0' && c <= '9'   ? static_cast<uint8_t>(c - '0')
         : c >= 'a' && c <= 'f' ? static_cast<uint8_t>(c - 'a' + 10)
                                : static_cast<uint8_t>(c - 'A' + 10);
}
}  // namespace decklink_detail

// Parses "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" at compile time.
constexpr IID iidFromText(const char (&text)[37]) {
  IID id{};
  int out = 0;
  for (int i = 0; i < 36 && out < 16;) {
    if (text[i] == '-') {
      ++i;
      continue;
    }
    id.bytes[out++] = static_cast<uint8_t>(decklink_detail::hexDigit(text[i]) << 4 |
                                           decklink_detail::hexDigit(text[i + 1]));
    i += 2;
  }
  return id;
}

constexpr IID IID_IUnknown = iidFromText("00000000-0000-0000-C000-000000000046");
constexpr IID IID_IDeckLinkIterator = iidFromText("50FB36CD-3063-4B73-BDBB-958087F2D8BA");
constexpr IID IID_IDeckLink = iidFromText("C418FBDD-0587-48ED-8FE5-640F0A14AF91");
constexpr IID IID_IDeckLinkDisplayModeIterator =
    iidFromText("9C88499F-F601-4021-B80B-032E4EB41C35");
constexpr IID IID_IDeckLinkDisplayMode = iidFromText("3EB2C1AB-0A3D-4523-A3AD-F40D7FB14E78");
constexpr IID IID_IDeckLinkOutput = iidFromText("5F227C95-39D7-46C7-8B7D-9C81795FBBE4");
constexpr IID IID_IDeckLinkOutput_v15_3_1 = iidFromText("1A8077F1-9FE2-4533-8147-2294305E253F");
constexpr IID IID_IDeckLinkInput = iidFromText("6A515F8A-FBCE-4853-B0F7-2A09DB1ECA0B");
constexpr IID IID_IDeckLinkInput_v15_3_1 = iidFromText("4095DB82-E294-4B8C-AAA8-3B9E80C49336");
constexpr IID IID_IDeckLinkVideoFrame = iidFromText("6502091C-615F-4F51-BAF6-45C4256DD5B0");
constexpr IID IID_IDeckLinkMutableVideoFrame =
    iidFromText("CF9EB134-0374-4C5B-95FA-1EC14819FF62");
constexpr IID IID_IDeckLinkVideoInputFrame = iidFromText("C9ADD3D2-BE52-488D-AB2D-7FDEF7AF0C95");
constexpr IID IID_IDeckLinkVideoBuffer = iidFromText("81F03D70-DE13-4B17-873A-C8AC9689C682");
constexpr IID IID_IDeckLinkVideoBuffer_v15_3_1 =
    iidFromText("CCB4B64A-5C86-4E02-B778-885D352709FE");
constexpr IID IID_IDeckLinkAudioInputPacket = iidFromText("E43D5870-2894-11DE-8C30-0800200C9A66");
constexpr IID IID_IDeckLinkVideoOutputCallback =
    iidFromText("5BE6DF26-02CE-433E-99D9-9A87C3AC171F");
constexpr IID IID_IDeckLinkAudioOutputCallback =
    iidFromText("403C681B-7F46-4A12-B993-2BB127084EE6");
constexpr IID IID_IDeckLinkInputCallback = iidFromText("3A94F075-C37D-4BA8-BCC0-1D778C8F881B");
constexpr IID IID_IDeckLinkProfileAttributes = iidFromText("F47551D7-AD22-47AF-BCFD-6BE88AA879D9");
constexpr IID IID_IDeckLinkProfileAttributes_v15_3_1 =
    iidFromText("17D4BF8E-4911-473A-80A0-731CF6FF345B");
constexpr IID IID_IDeckLinkConfiguration = iidFromText("5A68FFD4-1C12-4EDE-A6D2-45451D385FC1");
constexpr IID IID_IDeckLinkConfiguration_v15_3_1 =
    iidFromText("912F634B-2D4E-40A4-8AAB-8D80B73F1289");
constexpr IID IID_IDeckLinkTimecode = iidFromText("BC6CFBD3-8317-4325-AC1C-1216391E9340");

// ---------------------------------------------------------------------------
// Value types: every enumeration is a 32-bit unsigned value; times are signed 64-bit.
// ---------------------------------------------------------------------------

// Four-character codes: the first character is the most significant byte.
constexpr uint32_t fourcc(const char (&c)[5]) {
  return static_cast<uint32_t>(static_cast<uint8_t>(c[0])) << 24 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[1])) << 16 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[2])) << 8 |
         static_cast<uint32_t>(static_cast<uint8_t>(c[3]));
}

using BMDDisplayMode = uint32_t;
using BMDDisplayModeFlags = uint32_t;
using BMDPixelFormat = uint32_t;
using BMDFieldDominance = uint32_t;
using BMDVideoConnection = uint32_t;
using BMDVideoOutputConversionMode = uint32_t;
using BMDVideoInputConversionMode = uint32_t;
using BMDSupportedVideoModeFlags = uint32_t;
using BMDVideoOutputFlags = uint32_t;
using BMDVideoInputFlags = uint32_t;
using BMDFrameFlags = uint32_t;
using BMDBufferAccessFlags = uint32_t;
using BMDAudioSampleRate = uint32_t;
using BMDAudioSampleType = uint32_t;
using BMDAudioOutputStreamType = uint32_t;
using BMDOutputFrameCompletionResult = uint32_t;
using BMDReferenceStatus = uint32_t;
using BMDVideoInputFormatChangedEvents = uint32_t;
using BMDDetectedVideoInputFormatFlags = uint32_t;
using BMDDeckLinkAttributeID = uint32_t;
using BMDDeckLinkConfigurationID = uint32_t;
using BMDTimecodeFormat = uint32_t;
using BMDTimecodeBCD = uint32_t;
using BMDTimecodeFlags = uint32_t;
using BMDTimecodeUserBits = uint32_t;
using BMDTimeValue = int64_t;
using BMDTimeScale = int64_t;

constexpr BMDDisplayMode bmdModeHD1080p30 = fourcc("Hp30");
constexpr BMDPixelFormat bmdFormat8BitBGRA = fourcc("BGRA");
constexpr BMDPixelFormat bmdFormat8BitYUV = fourcc("2vuy");
constexpr BMDFieldDominance bmdUnknownFieldDominance = 0;
constexpr BMDFieldDominance bmdLowerFieldFirst = fourcc("lowr");
constexpr BMDFieldDominance bmdUpperFieldFirst = fourcc("uppr");
constexpr BMDFieldDominance bmdProgressiveFrame = fourcc("prog");
constexpr BMDFieldDominance bmdProgressiveSegmentedFrame = fourcc("psf ");
constexpr BMDVideoConnection bmdVideoConnectionUnspecified = 0;
constexpr BMDVideoConnection bmdVideoConnectionSDI = 1;
constexpr BMDVideoConnection bmdVideoConnectionHDMI = 2;
constexpr BMDVideoOutputConversionMode bmdNoVideoOutputConversion = fourcc("none");
constexpr BMDVideoOutputFlags bmdVideoOutputFlagDefault = 0;
constexpr BMDVideoInputFlags bmdVideoInputFlagDefault = 0;
constexpr BMDVideoInputFlags bmdVideoInputEnableFormatDetection = 1;
constexpr BMDFrameFlags bmdFrameFlagDefault = 0;
constexpr BMDFrameFlags bmdFrameHasNoInputSource = 0x80000000u;
constexpr BMDBufferAccessFlags bmdBufferAccessRead = 1;
constexpr BMDBufferAccessFlags bmdBufferAccessWrite = 2;
constexpr BMDBufferAccessFlags bmdBufferAccessReadAndWrite = 3;
constexpr BMDAudioSampleRate bmdAudioSampleRate48kHz = 48000;
constexpr BMDAudioSampleType bmdAudioSampleType16bitInteger = 16;
constexpr BMDAudioOutputStreamType bmdAudioOutputStreamContinuous = 0;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameCompleted = 0;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameDisplayedLate = 1;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameDropped = 2;
constexpr BMDOutputFrameCompletionResult bmdOutputFrameFlushed = 3;
// GetReferenceStatus bits: none set is a reference input present but not locked.
constexpr BMDReferenceStatus bmdReferenceUnlocked = 0;
constexpr BMDReferenceStatus bmdReferenceNotSupportedByHardware = 1u << 0;
constexpr BMDReferenceStatus bmdReferenceLocked = 1u << 1;
constexpr BMDVideoInputFormatChangedEvents bmdVideoInputDisplayModeChanged = 1;
constexpr BMDDetectedVideoInputFormatFlags bmdDetectedVideoInputYCbCr422 = 1;
constexpr BMDDetectedVideoInputFormatFlags bmdDetectedVideoInputRGB444 = 2;
constexpr BMDDeckLinkAttributeID BMDDeckLinkVideoIOSupport = fourcc("vios");
constexpr BMDDeckLinkConfigurationID bmdDeckLinkConfigVideoInputConnection = fourcc("vicn");

// ---------------------------------------------------------------------------
// Interfaces
// ---------------------------------------------------------------------------

// Three entries and no destructor: derived interfaces' own methods start at slot 3.
class IUnknown {
 public:
  virtual HRESULT QueryInterface(REFIID iid, LPVOID* object) = 0;
  virtual ULONG AddRef() = 0;
  virtual ULONG Release() = 0;
};

// Interfaces that appear only as parameter types of methods this program never calls.
class IDeckLinkScreenPreviewCallback;
class IDeckLinkVideoFrameAncillary;
class IDeckLinkVideoBufferAllocatorProvider;
class IDeckLinkVideoBufferAllocatorProvider_v15_3_1;

class IDeckLinkTimecode : public IUnknown {
 public:
  virtual BMDTimecodeBCD GetBCD() = 0;
  virtual HRESULT GetComponents(uint8_t* hours, uint8_t* minutes, uint8_t* seconds,
                                uint8_t* frames) = 0;
  virtual HRESULT GetString(PlatformString* text) = 0;
  virtual BMDTimecodeFlags GetFlags() = 0;
  virtual HRESULT GetTimecodeUserBits(BMDTimecodeUserBits* userBits) = 0;

 protected:
  virtual ~IDeckLinkTimecode() {}
};

class IDeckLinkDisplayMode : public IUnknown {
 public:
  virtual HRESULT GetName(PlatformString* name) = 0;
  virtual BMDDisplayMode GetDisplayMode() = 0;
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  virtual HRESULT GetFrameRate(BMDTimeValue* frameDuration, BMDTimeScale* timeScale) = 0;
  virtual BMDFieldDominance GetFieldDominance() = 0;
  virtual BMDDisplayModeFlags GetFlags() = 0;

 protected:
  virtual ~IDeckLinkDisplayMode() {}
};

class IDeckLinkDisplayModeIterator : public IUnknown {
 public:
  // S_OK and a mode while modes remain; non-zero at the end.
  virtual HRESULT Next(IDeckLinkDisplayMode** mode) = 0;

 protected:
  virtual ~IDeckLinkDisplayModeIterator() {}
};

class IDeckLinkVideoFrame : public IUnknown {
 public:
  virtual long GetWidth() = 0;
  virtual long GetHeight() = 0;
  virtual long GetRowBytes() = 0;
  virtual BMDPixelFormat GetPixelFormat() = 0;
  virtual BMDFrameFlags GetFlags() = 0;
  virtual HRESULT GetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode** timecode) = 0;
  virtual HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary** ancillary) = 0;

 protected:
  virtual ~IDeckLinkVideoFrame() {}
};

// Its own methods follow the base's destructor pair (slot 12 on).
class IDeckLinkMutableVideoFrame : public IDeckLinkVideoFrame {
 public:
  virtual HRESULT SetFlags(BMDFrameFlags flags) = 0;
  virtual HRESULT SetTimecode(BMDTimecodeFormat format, IDeckLinkTimecode* timecode) = 0;
  virtual HRESULT SetTimecodeFromComponents(BMDTimecodeFormat format, uint8_t hours,
                                            uint8_t minutes, uint8_t seconds, uint8_t frames,
                                            BMDTimecodeFlags flags) = 0;
  virtual HRESULT SetAncillaryData(IDeckLinkVideoFrameAncillary* ancillary) = 0;
  virtual HRESULT SetTimecodeUserBits(BMDTimecodeFormat format,
                                      BMDTimecodeUserBits userBits) = 0;
  virtual HRESULT SetInterfaceProvider(REFIID iid, IUnknown* provider) = 0;

 protected:
  virtual ~IDeckLinkMutableVideoFrame() {}
};

class IDeckLinkVideoInputFrame : public IDeckLinkVideoFrame {
 public:
  virtual HRESULT GetStreamTime(BMDTimeValue* frameTime, BMDTimeValue* frameDuration,
                                BMDTimeScale timeScale) = 0;
  virtual HRESULT GetHardwareReferenceTimestamp(BMDTimeScale timeScale, BMDTimeValue* frameTime,
                                                BMDTimeValue* frameDuration) = 0;

 protected:
  virtual ~IDeckLinkVideoInputFrame() {}
};

// A frame's pixel memory, current revision: GetSize sits between GetBytes and the access
// pair.
class IDeckLinkVideoBuffer : public IUnknown {
 public:
  virtual HRESULT GetBytes(void** buffer) = 0;
  virtual HRESULT GetSize(uint64_t* bufferSize) = 0;
  virtual HRESULT StartAccess(BMDBufferAccessFlags flags) = 0;
  virtual HRESULT EndAccess(BMDBufferAccessFlags flags) = 0;

 protected:
  virtual ~IDeckLinkVideoBuffer() {}
};

// The same, 15.3.1 revision: no GetSize.
class IDeckLinkVideoBuffer_v15_3_1 : public IUnknown {
 public:
  virtual HRESULT GetBytes(void** buffer) = 0;
  virtual HRESULT StartAccess(BMDBufferAccessFlags flags) = 0;
  virtual HRESULT EndAccess(BMDBufferAccessFlags flags) = 0;

 protected:
  virtual ~IDeckLinkVideoBuffer_v15_3_1() {}
};

class IDeckLinkAudioInputPacket : public IUnknown {
 public:
  virtual long GetSampleFrameCount() = 0;
  virtual HRESULT GetBytes(void** buffer) = 0;
  virtual HRESULT GetPacketTime(BMDTimeValue* packetTime, BMDTimeScale timeScale) = 0;

 protected:
  virtual ~IDeckLinkAudioInputPacket() {}
};

// Implemented by the program: the card calls it from a thread of its own.
class IDeckLinkVideoOutputCallback : public IUnknown {
 public:
  virtual HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* completedFrame,
                                          BMDOutputFrameCompletionResult result) = 0;
  virtual HRESULT ScheduledPlaybackHasStopped() = 0;

 protected:
  virtual ~IDeckLinkVideoOutputCallback() {}
};

// Implemented by the program. Methods only: this interface has no destructor entries.
class IDeckLinkAudioOutputCallback : public IUnknown {
 public:
  virtual HRESULT RenderAudioSamples(bool preroll) = 0;
};

// Implemented by the program: the card calls it from a thread of its own.
class IDeckLinkInputCallback : public IUnknown {
 public:
  virtual HRESULT VideoInputFormatChanged(BMDVideoInputFormatChangedEvents events,
                                          IDeckLinkDisplayMode* newMode,
                                          BMDDetectedVideoInputFormatFlags detectedFlags) = 0;
  virtual HRESULT VideoInputFrameArrived(IDeckLinkVideoInputFrame* videoFrame,
                                         IDeckLinkAudioInputPacket* audioPacket) = 0;

 protected:
  virtual ~IDeckLinkInputCallback() {}
};

// A card's playout side. The current revision (0) and the 15.3.1 one (1) have the same
// table; they differ only in the buffer type that CreateVideoFrameWithBuffer takes.
template <int Revision>
class IDeckLinkOutputRev : public IUnknown {
 public:
  using VideoBuffer =
      std::conditional_t<Revision == 0, IDeckLinkVideoBuffer, IDeckLinkVideoBuffer_v15_3_1>;

  virtual HRESULT DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                                       BMDPixelFormat pixelFormat,
                                       BMDVideoOutputConversionMode conversion,
                                       BMDSupportedVideoModeFlags flags,
                                       BMDDisplayMode* actualMode, bool* supported) = 0;
  virtual HRESULT GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) = 0;
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) = 0;
  virtual HRESULT EnableVideoOutput(BMDDisplayMode mode, BMDVideoOutputFlags flags) = 0;
  virtual HRESULT DisableVideoOutput() = 0;
  virtual HRESULT CreateVideoFrame(int32_t width, int32_t height, int32_t rowBytes,
                                   BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                   IDeckLinkMutableVideoFrame** frame) = 0;
  virtual HRESULT CreateVideoFrameWithBuffer(int32_t width, int32_t height, int32_t rowBytes,
                                             BMDPixelFormat pixelFormat, BMDFrameFlags flags,
                                             VideoBuffer* buffer,
                                             IDeckLinkMutableVideoFrame** frame) = 0;
  virtual HRESULT RowBytesForPixelFormat(BMDPixelFormat pixelFormat, int32_t width,
                                         int32_t* rowBytes) = 0;
  virtual HRESULT CreateAncillaryData(BMDPixelFormat pixelFormat,
                                      IDeckLinkVideoFrameAncillary** ancillary) = 0;
  virtual HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame* frame) = 0;
  virtual HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame* frame, BMDTimeValue displayTime,
                                     BMDTimeValue displayDuration, BMDTimeScale timeScale) = 0;
  virtual HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback* callback) = 0;
  virtual HRESULT GetBufferedVideoFrameCount(uint32_t* bufferedFrameCount) = 0;
  virtual HRESULT EnableAudioOutput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                    uint32_t channelCount, BMDAudioOutputStreamType streamType) = 0;
  virtual HRESULT DisableAudioOutput() = 0;
  virtual HRESULT WriteAudioSamplesSync(void* buffer, uint32_t sampleFrameCount,
                                        uint32_t* sampleFramesWritten) = 0;
  virtual HRESULT BeginAudioPreroll() = 0;
  virtual HRESULT EndAudioPreroll() = 0;
  virtual HRESULT ScheduleAudioSamples(void* buffer, uint32_t sampleFrameCount,
                                       BMDTimeValue streamTime, BMDTimeScale timeScale,
                                       uint32_t* sampleFramesWritten) = 0;
  virtual HRESULT GetBufferedAudioSampleFrameCount(uint32_t* sampleFrameCount) = 0;
  virtual HRESULT FlushBufferedAudioSamples() = 0;
  virtual HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback* callback) = 0;
  virtual HRESULT StartScheduledPlayback(BMDTimeValue playbackStartTime, BMDTimeScale timeScale,
                                         double playbackSpeed) = 0;
  virtual HRESULT StopScheduledPlayback(BMDTimeValue stopPlaybackAtTime,
                                        BMDTimeValue* actualStopTime, BMDTimeScale timeScale) = 0;
  virtual HRESULT IsScheduledPlaybackRunning(bool* active) = 0;
  virtual HRESULT GetScheduledStreamTime(BMDTimeScale desiredTimeScale, BMDTimeValue* streamTime,
                                         double* playbackSpeed) = 0;
  virtual HRESULT GetReferenceStatus(BMDReferenceStatus* referenceStatus) = 0;
  virtual HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale,
                                            BMDTimeValue* hardwareTime, BMDTimeValue* timeInFrame,
                                            BMDTimeValue* ticksPerFrame) = 0;
  virtual HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame* frame,
                                                       BMDTimeScale desiredTimeScale,
                                                       BMDTimeValue* frameCompletionTimestamp) = 0;

 protected:
  virtual ~IDeckLinkOutputRev() {}
};
using IDeckLinkOutput = IDeckLinkOutputRev<0>;
using IDeckLinkOutput_v15_3_1 = IDeckLinkOutputRev<1>;

// A card's capture side, in the same two revisions; they differ only in the allocator
// provider type that EnableVideoInputWithAllocatorProvider takes.
template <int Revision>
class IDeckLinkInputRev : public IUnknown {
 public:
  using AllocatorProvider =
      std::conditional_t<Revision == 0, IDeckLinkVideoBufferAllocatorProvider,
                         IDeckLinkVideoBufferAllocatorProvider_v15_3_1>;

  virtual HRESULT DoesSupportVideoMode(BMDVideoConnection connection, BMDDisplayMode mode,
                                       BMDPixelFormat pixelFormat,
                                       BMDVideoInputConversionMode conversion,
                                       BMDSupportedVideoModeFlags flags,
                                       BMDDisplayMode* actualMode, bool* supported) = 0;
  virtual HRESULT GetDisplayMode(BMDDisplayMode mode, IDeckLinkDisplayMode** result) = 0;
  virtual HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator** iterator) = 0;
  virtual HRESULT SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback* callback) = 0;
  virtual HRESULT EnableVideoInput(BMDDisplayMode mode, BMDPixelFormat pixelFormat,
                                   BMDVideoInputFlags flags) = 0;
  virtual HRESULT EnableVideoInputWithAllocatorProvider(BMDDisplayMode mode,
                                                        BMDPixelFormat pixelFormat,
                                                        BMDVideoInputFlags flags,
                                                        AllocatorProvider* provider) = 0;
  virtual HRESULT DisableVideoInput() = 0;
  virtual HRESULT GetAvailableVideoFrameCount(uint32_t* availableFrameCount) = 0;
  virtual HRESULT EnableAudioInput(BMDAudioSampleRate sampleRate, BMDAudioSampleType sampleType,
                                   uint32_t channelCount) = 0;
  virtual HRESULT DisableAudioInput() = 0;
  virtual HRESULT GetAvailableAudioSampleFrameCount(uint32_t* availableSampleFrameCount) = 0;
  virtual HRESULT StartStreams() = 0;
  virtual HRESULT StopStreams() = 0;
  virtual HRESULT PauseStreams() = 0;
  virtual HRESULT FlushStreams() = 0;
  virtual HRESULT SetCallback(IDeckLinkInputCallback* callback) = 0;
  virtual HRESULT GetHardwareReferenceClock(BMDTimeScale desiredTimeScale,
                                            BMDTimeValue* hardwareTime, BMDTimeValue* timeInFrame,
                                            BMDTimeValue* ticksPerFrame) = 0;

 protected:
  virtual ~IDeckLinkInputRev() {}
};
using IDeckLinkInput = IDeckLinkInputRev<0>;
using IDeckLinkInput_v15_3_1 = IDeckLinkInputRev<1>;

// A card's fixed properties, 15.3.1 revision: four getters.
class IDeckLinkProfileAttributes_v15_3_1 : public IUnknown {
 public:
  virtual HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) = 0;
  virtual HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) = 0;
  virtual HRESULT GetFloat(BMDDeckLinkAttributeID id, double* value) = 0;
  virtual HRESULT GetString(BMDDeckLinkAttributeID id, PlatformString* value) = 0;

 protected:
  virtual ~IDeckLinkProfileAttributes_v15_3_1() {}
};

// The current revision adds GetStringWithParam before the destructor pair.
class IDeckLinkProfileAttributes : public IUnknown {
 public:
  virtual HRESULT GetFlag(BMDDeckLinkAttributeID id, bool* value) = 0;
  virtual HRESULT GetInt(BMDDeckLinkAttributeID id, int64_t* value) = 0;
  virtual HRESULT GetFloat(BMDDeckLinkAttributeID id, double* value) = 0;
  virtual HRESULT GetString(BMDDeckLinkAttributeID id, PlatformString* value) = 0;
  virtual HRESULT GetStringWithParam(BMDDeckLinkAttributeID id, uint64_t parameter,
                                     PlatformString* value) = 0;

 protected:
  virtual ~IDeckLinkProfileAttributes() {}
};

// A card's settings, 15.3.1 revision.
class IDeckLinkConfiguration_v15_3_1 : public IUnknown {
 public:
  virtual HRESULT SetFlag(BMDDeckLinkConfigurationID id, bool value) = 0;
  virtual HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) = 0;
  virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) = 0;
  virtual HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) = 0;
  virtual HRESULT SetFloat(BMDDeckLinkConfigurationID id, double value) = 0;
  virtual HRESULT GetFloat(BMDDeckLinkConfigurationID id, double* value) = 0;
  virtual HRESULT SetString(BMDDeckLinkConfigurationID id, PlatformString value) = 0;
  virtual HRESULT GetString(BMDDeckLinkConfigurationID id, PlatformString* value) = 0;
  virtual HRESULT WriteConfigurationToPreferences() = 0;

 protected:
  virtual ~IDeckLinkConfiguration_v15_3_1() {}
};

// The current revision adds the parameterised family before WriteConfigurationToPreferences.
class IDeckLinkConfiguration : public IUnknown {
 public:
  virtual HRESULT SetFlag(BMDDeckLinkConfigurationID id, bool value) = 0;
  virtual HRESULT GetFlag(BMDDeckLinkConfigurationID id, bool* value) = 0;
  virtual HRESULT SetInt(BMDDeckLinkConfigurationID id, int64_t value) = 0;
  virtual HRESULT GetInt(BMDDeckLinkConfigurationID id, int64_t* value) = 0;
  virtual HRESULT SetFloat(BMDDeckLinkConfigurationID id, double value) = 0;
  virtual HRESULT GetFloat(BMDDeckLinkConfigurationID id, double* value) = 0;
  virtual HRESULT SetString(BMDDeckLinkConfigurationID id, PlatformString value) = 0;
  virtual HRESULT GetString(BMDDeckLinkConfigurationID id, PlatformString* value) = 0;
  virtual HRESULT SetFlagWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                   bool value) = 0;
  virtual HRESULT GetFlagWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                   bool* value) = 0;
  virtual HRESULT SetIntWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                  int64_t value) = 0;
  virtual HRESULT GetIntWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                  int64_t* value) = 0;
  virtual HRESULT SetFloatWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                    double value) = 0;
  virtual HRESULT GetFloatWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                    double* value) = 0;
  virtual HRESULT SetStringWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                     PlatformString value) = 0;
  virtual HRESULT GetStringWithParam(BMDDeckLinkConfigurationID id, uint64_t parameter,
                                     PlatformString* value) = 0;
  virtual HRESULT WriteConfigurationToPreferences() = 0;

 protected:
  virtual ~IDeckLinkConfiguration() {}
};

class IDeckLink : public IUnknown {
 public:
  virtual HRESULT GetModelName(PlatformString* name) = 0;
  virtual HRESULT GetDisplayName(PlatformString* name) = 0;

 protected:
  virtual ~IDeckLink() {}
};

// Methods only: this interface has no destructor entries.
class IDeckLinkIterator : public IUnknown {
 public:
  // S_OK and a card (one reference for the caller) while cards remain; non-zero at the end.
  virtual HRESULT Next(IDeckLink** deckLink) = 0;
};

// The one entry this program looks up in the driver library.
using CreateIteratorEntry = IDeckLinkIterator* (*)(void);
constexpr const char* kCreateIteratorEntryName = "CreateDeckLinkIteratorInstance_0004";

// The revision pairs by number (0 current, 1 the 15.3.1 revision), for code written once
// for both.
template <int Revision>
using IDeckLinkVideoBufferRev =
    std::conditional_t<Revision == 0, IDeckLinkVideoBuffer, IDeckLinkVideoBuffer_v15_3_1>;
template <int Revision>
using IDeckLinkProfileAttributesRev =
    std::conditional_t<Revision == 0, IDeckLinkProfileAttributes,
                       IDeckLinkProfileAttributes_v15_3_1>;
template <int Revision>
using IDeckLinkConfigurationRev =
    std::conditional_t<Revision == 0, IDeckLinkConfiguration, IDeckLinkConfiguration_v15_3_1>;
