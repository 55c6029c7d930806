// Partial implementations of the card driver's interfaces, for the simulated driver and
// test fakes that simulate only some methods of an interface.
//
// Promises: each class here derives from one interface (or one revision of it) and
// answers every method with E_NOTIMPL, or 0 where a method returns a value rather than a
// status, so an implementation overrides exactly what it simulates and the rest of the
// table stays in the driver's shape. Reference counting and QueryInterface are left to
// the implementation. The bridge never uses these.
#pragma once

#include "decklink/decklink_api.h"

// Supplies a do-nothing body for each driver method an implementation does not simulate, so a
// derived class compiles with only the overrides it needs. A call through the interface pointer
// lands on the derived override if there is one and otherwise here, where the arguments are
// ignored and output pointers are left unwritten. The classes hold no state and call none of their
// own methods, so overriding one method does not change what its relatives answer. Methods shared
// by several interfaces or revisions sit in templates that take the interface as their base.
class UnimplementedCard : public IDeckLink {
 public:
  // The output string is not written, so the caller receives no text to release and must look at
  // the status before using its variable.
  HRESULT GetModelName(PlatformString*) override { return E_NOTIMPL; }
  HRESULT GetDisplayName(PlatformString*) override { return E_NOTIMPL; }
};

// The getters without a status answer zero, which a caller cannot tell from a real reading; a
// simulated mode has to override each one its users read.
class UnimplementedDisplayMode : public IDeckLinkDisplayMode {
 public:
  HRESULT GetName(PlatformString*) override { return E_NOTIMPL; }
  BMDDisplayMode GetDisplayMode() override { return 0; }
  long GetWidth() override { return 0; }
  long GetHeight() override { return 0; }
  // Neither the duration nor the scale is written, so a caller must check the status before
  // dividing one by the other.
  HRESULT GetFrameRate(BMDTimeValue*, BMDTimeScale*) override { return E_NOTIMPL; }
  // Answers with the interface's own name for an unknown field order, so a caller comparing
  // against the real orders matches none of them.
  BMDFieldDominance GetFieldDominance() override { return bmdUnknownFieldDominance; }
  BMDDisplayModeFlags GetFlags() override { return 0; }
};

// The methods every video frame has, on top of a frame interface F.
template <class F>
class UnimplementedFrameBase : public F {
 public:
  long GetWidth() override { return 0; }
  long GetHeight() override { return 0; }
  // Independent of GetWidth and GetPixelFormat: a fake that overrides only width and height, say
  // 1920 by 1080, still reports 0 bytes per row, and a size computed as row bytes times height
  // comes to 0. Override the geometry methods together.
  long GetRowBytes() override { return 0; }
  BMDPixelFormat GetPixelFormat() override { return 0; }
  BMDFrameFlags GetFlags() override { return 0; }
  // E_NOTIMPL is a failure code, so SUCCEEDED() is false and the timecode pointer must not be
  // used; no reference is handed out.
  HRESULT GetTimecode(BMDTimecodeFormat, IDeckLinkTimecode**) override { return E_NOTIMPL; }
  HRESULT GetAncillaryData(IDeckLinkVideoFrameAncillary**) override { return E_NOTIMPL; }
};

// Passing the mutable interface as the template argument keeps a single inheritance chain: the
// getters from the base and the setters here override methods of the same interface object.
class UnimplementedMutableVideoFrame : public UnimplementedFrameBase<IDeckLinkMutableVideoFrame> {
 public:
  // Nothing is stored, so GetFlags goes on answering 0; a fake that accepts flags has to override
  // both.
  HRESULT SetFlags(BMDFrameFlags) override { return E_NOTIMPL; }
  HRESULT SetTimecode(BMDTimecodeFormat, IDeckLinkTimecode*) override { return E_NOTIMPL; }
  HRESULT SetTimecodeFromComponents(BMDTimecodeFormat, uint8_t, uint8_t, uint8_t, uint8_t,
                                    BMDTimecodeFlags) override {
    return E_NOTIMPL;
  }
  HRESULT SetAncillaryData(IDeckLinkVideoFrameAncillary*) override { return E_NOTIMPL; }
  HRESULT SetTimecodeUserBits(BMDTimecodeFormat, BMDTimecodeUserBits) override {
    return E_NOTIMPL;
  }
  // The provider is neither kept nor given an extra reference, so the caller's ownership is
  // unchanged. The same holds for the objects passed to SetTimecode and SetAncillaryData.
  HRESULT SetInterfaceProvider(REFIID, IUnknown*) override { return E_NOTIMPL; }
};

class UnimplementedVideoInputFrame : public UnimplementedFrameBase<IDeckLinkVideoInputFrame> {
 public:
  // The last parameter is the time scale the caller asks for, passed by value; the two pointers
  // before it are the outputs and stay unwritten.
  HRESULT GetStreamTime(BMDTimeValue*, BMDTimeValue*, BMDTimeScale) override {
    return E_NOTIMPL;
  }
  HRESULT GetHardwareReferenceTimestamp(BMDTimeScale, BMDTimeValue*, BMDTimeValue*) override {
    return E_NOTIMPL;
  }
};

// A frame's pixel buffer in either revision; GetSize exists only in the current one.
template <class Base>
class VideoBufferDefaults : public Base {
 public:
  HRESULT GetBytes(void**) override { return E_NOTIMPL; }
  // A caller that brackets its use of the pixels with StartAccess and EndAccess is refused at this
  // first step, so overriding GetBytes alone is not enough for it.
  HRESULT StartAccess(BMDBufferAccessFlags) override { return E_NOTIMPL; }
  HRESULT EndAccess(BMDBufferAccessFlags) override { return E_NOTIMPL; }
};
// Chosen for every revision number except 0. The number does not select among older interfaces: 1
// and 2 would be distinct classes over the same v15_3_1 base.
template <int Revision>
class UnimplementedVideoBuffer : public VideoBufferDefaults<IDeckLinkVideoBuffer_v15_3_1> {};
// Revision 0 means the current interface. A full specialisation inherits nothing from the primary
// template, so it names its own base.
template <>
class UnimplementedVideoBuffer<0> : public VideoBufferDefaults<IDeckLinkVideoBuffer> {
 public:
  // Kept out of the shared template because `override` would not compile over the older interface,
  // which has no such method.
  HRESULT GetSize(uint64_t*) override { return E_NOTIMPL; }
};

class UnimplementedAudioInputPacket : public IDeckLinkAudioInputPacket {
 public:
  // There is no status to report a failure with, so a packet that leaves this alone looks like one
  // holding no samples.
  long GetSampleFrameCount() override { return 0; }
  HRESULT GetBytes(void**) override { return E_NOTIMPL; }
  HRESULT GetPacketTime(BMDTimeValue*, BMDTimeScale) override { return E_NOTIMPL; }
};

// One template serves all revisions here, because the interface is itself selected by the number
// and the signature that varies is written through the VideoBuffer alias. The alias is repeated in
// this class since unqualified names are not looked up in a base that depends on a template
// parameter.
template <int Revision>
class UnimplementedOutput : public IDeckLinkOutputRev<Revision> {
 public:
  using VideoBuffer = typename IDeckLinkOutputRev<Revision>::VideoBuffer;

  // The failure status is not the answer "unsupported": the bool is left as the caller set it.
  HRESULT DoesSupportVideoMode(BMDVideoConnection, BMDDisplayMode, BMDPixelFormat,
                               BMDVideoOutputConversionMode, BMDSupportedVideoModeFlags,
                               BMDDisplayMode*, bool*) override {
    return E_NOTIMPL;
  }
  HRESULT GetDisplayMode(BMDDisplayMode, IDeckLinkDisplayMode**) override { return E_NOTIMPL; }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_NOTIMPL; }
  HRESULT SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback*) override { return E_NOTIMPL; }
  HRESULT EnableVideoOutput(BMDDisplayMode, BMDVideoOutputFlags) override { return E_NOTIMPL; }
  // Fails just like EnableVideoOutput, so a fake that overrides only the enabling call reports an
  // error when it is shut down.
  HRESULT DisableVideoOutput() override { return E_NOTIMPL; }
  HRESULT CreateVideoFrame(int32_t, int32_t, int32_t, BMDPixelFormat, BMDFrameFlags,
                           IDeckLinkMutableVideoFrame**) override {
    return E_NOTIMPL;
  }
  // The buffer type follows the revision; an override must spell it as VideoBuffer or as the
  // matching interface, or it will not compile as an override.
  HRESULT CreateVideoFrameWithBuffer(int32_t, int32_t, int32_t, BMDPixelFormat, BMDFrameFlags,
                                     VideoBuffer*, IDeckLinkMutableVideoFrame**) override {
    return E_NOTIMPL;
  }
  HRESULT RowBytesForPixelFormat(BMDPixelFormat, int32_t, int32_t*) override { return E_NOTIMPL; }
  HRESULT CreateAncillaryData(BMDPixelFormat, IDeckLinkVideoFrameAncillary**) override {
    return E_NOTIMPL;
  }
  HRESULT DisplayVideoFrameSync(IDeckLinkVideoFrame*) override { return E_NOTIMPL; }
  HRESULT ScheduleVideoFrame(IDeckLinkVideoFrame*, BMDTimeValue, BMDTimeValue,
                             BMDTimeScale) override {
    return E_NOTIMPL;
  }
  // The callback is not remembered, so a fake that overrides ScheduleVideoFrame and reports
  // completions must override this as well to have something to call.
  HRESULT SetScheduledFrameCompletionCallback(IDeckLinkVideoOutputCallback*) override {
    return E_NOTIMPL;
  }
  HRESULT GetBufferedVideoFrameCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT EnableAudioOutput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t,
                            BMDAudioOutputStreamType) override {
    return E_NOTIMPL;
  }
  HRESULT DisableAudioOutput() override { return E_NOTIMPL; }
  // The count of samples written is not set to zero on failure, so a caller must not add it to its
  // progress without checking the status.
  HRESULT WriteAudioSamplesSync(void*, uint32_t, uint32_t*) override { return E_NOTIMPL; }
  HRESULT BeginAudioPreroll() override { return E_NOTIMPL; }
  HRESULT EndAudioPreroll() override { return E_NOTIMPL; }
  HRESULT ScheduleAudioSamples(void*, uint32_t, BMDTimeValue, BMDTimeScale, uint32_t*) override {
    return E_NOTIMPL;
  }
  HRESULT GetBufferedAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT FlushBufferedAudioSamples() override { return E_NOTIMPL; }
  HRESULT SetAudioCallback(IDeckLinkAudioOutputCallback*) override { return E_NOTIMPL; }
  HRESULT StartScheduledPlayback(BMDTimeValue, BMDTimeScale, double) override { return E_NOTIMPL; }
  HRESULT StopScheduledPlayback(BMDTimeValue, BMDTimeValue*, BMDTimeScale) override {
    return E_NOTIMPL;
  }
  // Leaves the bool untouched, so a caller polling for the end of playback has to check the status
  // too.
  HRESULT IsScheduledPlaybackRunning(bool*) override { return E_NOTIMPL; }
  HRESULT GetScheduledStreamTime(BMDTimeScale, BMDTimeValue*, double*) override {
    return E_NOTIMPL;
  }
  HRESULT GetReferenceStatus(BMDReferenceStatus*) override { return E_NOTIMPL; }
  HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*,
                                    BMDTimeValue*) override {
    return E_NOTIMPL;
  }
  HRESULT GetFrameCompletionReferenceTimestamp(IDeckLinkVideoFrame*, BMDTimeScale,
                                               BMDTimeValue*) override {
    return E_NOTIMPL;
  }
};

// Follows the same scheme as the output class, with the allocator provider as the type that
// depends on the revision.
template <int Revision>
class UnimplementedInput : public IDeckLinkInputRev<Revision> {
 public:
  using AllocatorProvider = typename IDeckLinkInputRev<Revision>::AllocatorProvider;

  HRESULT DoesSupportVideoMode(BMDVideoConnection, BMDDisplayMode, BMDPixelFormat,
                               BMDVideoInputConversionMode, BMDSupportedVideoModeFlags,
                               BMDDisplayMode*, bool*) override {
    return E_NOTIMPL;
  }
  HRESULT GetDisplayMode(BMDDisplayMode, IDeckLinkDisplayMode**) override { return E_NOTIMPL; }
  HRESULT GetDisplayModeIterator(IDeckLinkDisplayModeIterator**) override { return E_NOTIMPL; }
  HRESULT SetScreenPreviewCallback(IDeckLinkScreenPreviewCallback*) override { return E_NOTIMPL; }
  HRESULT EnableVideoInput(BMDDisplayMode, BMDPixelFormat, BMDVideoInputFlags) override {
    return E_NOTIMPL;
  }
  // Not linked to EnableVideoInput: overriding one way of enabling leaves the other refusing.
  HRESULT EnableVideoInputWithAllocatorProvider(BMDDisplayMode, BMDPixelFormat,
                                                BMDVideoInputFlags,
                                                AllocatorProvider*) override {
    return E_NOTIMPL;
  }
  HRESULT DisableVideoInput() override { return E_NOTIMPL; }
  HRESULT GetAvailableVideoFrameCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT EnableAudioInput(BMDAudioSampleRate, BMDAudioSampleType, uint32_t) override {
    return E_NOTIMPL;
  }
  HRESULT DisableAudioInput() override { return E_NOTIMPL; }
  HRESULT GetAvailableAudioSampleFrameCount(uint32_t*) override { return E_NOTIMPL; }
  HRESULT StartStreams() override { return E_NOTIMPL; }
  HRESULT StopStreams() override { return E_NOTIMPL; }
  HRESULT PauseStreams() override { return E_NOTIMPL; }
  HRESULT FlushStreams() override { return E_NOTIMPL; }
  // Drops the pointer without taking a reference; a fake that delivers frames must override this
  // together with StartStreams.
  HRESULT SetCallback(IDeckLinkInputCallback*) override { return E_NOTIMPL; }
  HRESULT GetHardwareReferenceClock(BMDTimeScale, BMDTimeValue*, BMDTimeValue*,
                                    BMDTimeValue*) override {
    return E_NOTIMPL;
  }
};

// Profile attributes in either revision; GetStringWithParam exists only in the current one.
template <class Base>
class AttributesDefaults : public Base {
 public:
  // An override replaces the answer for all attribute IDs at once, so it has to return a failure
  // itself for the IDs it does not simulate.
  HRESULT GetFlag(BMDDeckLinkAttributeID, bool*) override { return E_NOTIMPL; }
  HRESULT GetInt(BMDDeckLinkAttributeID, int64_t*) override { return E_NOTIMPL; }
  HRESULT GetFloat(BMDDeckLinkAttributeID, double*) override { return E_NOTIMPL; }
  HRESULT GetString(BMDDeckLinkAttributeID, PlatformString*) override { return E_NOTIMPL; }
};
// As with the video buffer, every number except 0 yields the v15_3_1 interface.
template <int Revision>
class UnimplementedAttributes : public AttributesDefaults<IDeckLinkProfileAttributes_v15_3_1> {};
template <>
class UnimplementedAttributes<0> : public AttributesDefaults<IDeckLinkProfileAttributes> {
 public:
  // Does not fall back to GetString, so overriding that one leaves this one failing.
  HRESULT GetStringWithParam(BMDDeckLinkAttributeID, uint64_t, PlatformString*) override {
    return E_NOTIMPL;
  }
};

// Configuration in either revision; the parameterised family exists only in the current one.
template <class Base>
class ConfigurationDefaults : public Base {
 public:
  // Setters and getters share no storage here; a fake whose settings can be read back needs both
  // halves of a pair and its own member to hold the value.
  HRESULT SetFlag(BMDDeckLinkConfigurationID, bool) override { return E_NOTIMPL; }
  HRESULT GetFlag(BMDDeckLinkConfigurationID, bool*) override { return E_NOTIMPL; }
  HRESULT SetInt(BMDDeckLinkConfigurationID, int64_t) override { return E_NOTIMPL; }
  HRESULT GetInt(BMDDeckLinkConfigurationID, int64_t*) override { return E_NOTIMPL; }
  HRESULT SetFloat(BMDDeckLinkConfigurationID, double) override { return E_NOTIMPL; }
  HRESULT GetFloat(BMDDeckLinkConfigurationID, double*) override { return E_NOTIMPL; }
  // The string arrives by value and is neither copied nor released, so it still belongs to the
  // caller.
  HRESULT SetString(BMDDeckLinkConfigurationID, PlatformString) override { return E_NOTIMPL; }
  HRESULT GetString(BMDDeckLinkConfigurationID, PlatformString*) override { return E_NOTIMPL; }
  HRESULT WriteConfigurationToPreferences() override { return E_NOTIMPL; }
};
// Again the older interface for all numbers except 0, which the specialisation below takes.
template <int Revision>
class UnimplementedConfiguration : public ConfigurationDefaults<IDeckLinkConfiguration_v15_3_1> {};
template <>
class UnimplementedConfiguration<0> : public ConfigurationDefaults<IDeckLinkConfiguration> {
 public:
  // The parameterised calls do not forward to the plain ones: a fake that overrides SetFlag still
  // refuses SetFlagWithParam, whatever the parameter.
  HRESULT SetFlagWithParam(BMDDeckLinkConfigurationID, uint64_t, bool) override {
    return E_NOTIMPL;
  }
  HRESULT GetFlagWithParam(BMDDeckLinkConfigurationID, uint64_t, bool*) override {
    return E_NOTIMPL;
  }
  HRESULT SetIntWithParam(BMDDeckLinkConfigurationID, uint64_t, int64_t) override {
    return E_NOTIMPL;
  }
  HRESULT GetIntWithParam(BMDDeckLinkConfigurationID, uint64_t, int64_t*) override {
    return E_NOTIMPL;
  }
  HRESULT SetFloatWithParam(BMDDeckLinkConfigurationID, uint64_t, double) override {
    return E_NOTIMPL;
  }
  HRESULT GetFloatWithParam(BMDDeckLinkConfigurationID, uint64_t, double*) override {
    return E_NOTIMPL;
  }
  HRESULT SetStringWithParam(BMDDeckLinkConfigurationID, uint64_t, PlatformString) override {
    return E_NOTIMPL;
  }
  // As in GetString, no string is produced, so there is nothing for releasePlatformString to free
  // after this failure.
  HRESULT GetStringWithParam(BMDDeckLinkConfigurationID, uint64_t, PlatformString*) override {
    return E_NOTIMPL;
  }
};
