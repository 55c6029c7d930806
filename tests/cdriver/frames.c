/*
 * Gives the bridge playout frames, captured frames and sound packets as objects whose first field
 * points to a static table of functions, so a call arrives through that table with the object as
 * `self`. Frames of both directions come out of frameAlloc and share their getters, their query
 * and one reference count; the table and a few fields make the difference. Pixels are reached
 * through a second interface, which is either a face embedded in the frame or the buffer the
 * bridge supplied. Playout frames also sit in a locked list from creation until their last
 * release, which is how a returned pointer is recognised. The checksum code copies a picture out
 * under the same open and close rules and sums the copy.
 */
#include "frames.h"

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "card_clock.h"
#include "com.h"
#include "fail.h"
#include "fnv.h"
#include "iid.h"
#include "record.h"

// The 128-bit product keeps a long stream position times a fine time scale from overflowing before
// the division brings it back to 64 bits. `__extension__` stops pedantic warnings about the
// non-standard type.
__extension__ typedef __int128 wideDuration;  // a duration times a time scale

// Tentative definitions: frameAlloc needs the addresses of these tables, while their contents name
// functions defined further down.
static const struct cd_mutable_frame_slots mutableFrameSlots;
static const struct cd_input_frame_slots inputFrameSlots;
static const struct cd_buffer_slots bufferSlots;
static const struct cd_buffer15_slots buffer15Slots;

// Playout frames alive, so an object the bridge passes back can be recognised without
// reading it.
static pthread_mutex_t liveMu = PTHREAD_MUTEX_INITIALIZER;
// Head of a doubly linked list guarded by liveMu. The list holds no references; a frame takes
// itself out before it is freed.
static struct cd_frame* live;

// Pushes at the head. The new frame's livePrevious is already NULL from calloc, which is what
// marks the first entry.
static void addLive(struct cd_frame* frame) {
  pthread_mutex_lock(&liveMu);
  frame->liveNext = live;
  if (live) live->livePrevious = frame;
  live = frame;
  pthread_mutex_unlock(&liveMu);
}

// Runs once per playout frame, on its last release. Both neighbours are joined, and the head moves
// on when the frame was the first entry.
static void removeLive(struct cd_frame* frame) {
  pthread_mutex_lock(&liveMu);
  if (frame->livePrevious) frame->livePrevious->liveNext = frame->liveNext;
  if (frame->liveNext) frame->liveNext->livePrevious = frame->livePrevious;
  if (live == frame) live = frame->liveNext;
  pthread_mutex_unlock(&liveMu);
}

static const char* frameName(const struct cd_frame* frame) {
  return frame->input ? "IDeckLinkVideoInputFrame" : "IDeckLinkMutableVideoFrame";
}

// Generation 16 gets the current interface and any other number the v15_3_1 one. frameAlloc,
// appStart, appEnd and appBytes make the same test, and all of them must agree, or a table would
// be called through the wrong layout.
static enum cd_interface bufferInterface(int generation) {
  return generation == 16 ? CD_IDeckLinkVideoBuffer : CD_IDeckLinkVideoBuffer_v15_3_1;
}

// Common start of both frame kinds. The result carries one reference, owned by the caller, and
// everything not set here is zero or NULL from calloc, so the caller still has to supply either
// `bytes` or `appBuffer`.
static struct cd_frame* frameAlloc(int generation, bool input, long width, long height,
                                   long rowBytes, uint32_t pixelFormat) {
  struct cd_frame* frame = calloc(1, sizeof *frame);
  if (!frame) cd_fail("out of memory for a frame");
  frame->slots = input ? (const void*)&inputFrameSlots : (const void*)&mutableFrameSlots;
  frame->buffer.slots =
      generation == 16 ? (const void*)&bufferSlots : (const void*)&buffer15Slots;
  // Buffer calls receive the address of the embedded face, not of the frame, so the face needs
  // this pointer to find its way back.
  frame->buffer.frame = frame;
  atomic_init(&frame->refs, 1);
  atomic_init(&frame->accessFlags, 0);
  atomic_init(&frame->accessDepth, 0);
  atomic_init(&frame->completedCardNs, CD_NEVER);
  frame->input = input;
  frame->generation = generation;
  frame->width = width;
  frame->height = height;
  frame->rowBytes = rowBytes;
  frame->pixelFormat = pixelFormat;
  // Both factors are widened before multiplying. A row of 3840 bytes and 1080 lines gives 4147200
  // bytes.
  frame->size = (size_t)rowBytes * (size_t)height;
  // Captured frames stay out of the list, so cd_output_frame_from answers NULL for them.
  if (!input) addLive(frame);
  return frame;
}

// ---------------------------------------------------------------------------
// The bridge's buffers, reached through the table of the generation's revision
// ---------------------------------------------------------------------------

static HRESULT appStart(const struct cd_frame* frame, uint32_t flags) {
  // The two table types differ: only the newer one has a GetSize slot. Calling through the type of
  // the wrong generation could therefore reach a different function.
  return frame->generation == 16
             ? CD_SLOTS_OF(frame->appBuffer, cd_buffer_slots)->StartAccess(frame->appBuffer, flags)
             : CD_SLOTS_OF(frame->appBuffer, cd_buffer15_slots)->StartAccess(frame->appBuffer, flags);
}

// Must get the same flags as the appStart it closes.
static HRESULT appEnd(const struct cd_frame* frame, uint32_t flags) {
  return frame->generation == 16
             ? CD_SLOTS_OF(frame->appBuffer, cd_buffer_slots)->EndAccess(frame->appBuffer, flags)
             : CD_SLOTS_OF(frame->appBuffer, cd_buffer15_slots)->EndAccess(frame->appBuffer, flags);
}

// Call it only between appStart and appEnd, as both users here do. A success code with a NULL
// pointer counts as a failure too, so the result can be used without a check.
static void* appBytes(const struct cd_frame* frame) {
  void* bytes = NULL;
  const HRESULT result =
      frame->generation == 16
          ? CD_SLOTS_OF(frame->appBuffer, cd_buffer_slots)->GetBytes(frame->appBuffer, &bytes)
          : CD_SLOTS_OF(frame->appBuffer, cd_buffer15_slots)->GetBytes(frame->appBuffer, &bytes);
  if (result != CD_S_OK || !bytes) {
    cd_fail("the bridge's video buffer gave no bytes (GetBytes result 0x%08X)", (unsigned)result);
  }
  return bytes;
}

// ---------------------------------------------------------------------------
// IUnknown of frames
// ---------------------------------------------------------------------------

static HRESULT frameQuery(void* self, cd_iid iid, void** out) {
  struct cd_frame* frame = self;
  cd_check_query_out(frameName(frame), out);
  // One address answers for IUnknown, the common frame interface and the frame's own derived one.
  // A captured frame refuses the mutable interface, and a playout frame the input one.
  if (cd_iid_is(iid, CD_IUnknown) || cd_iid_is(iid, CD_IDeckLinkVideoFrame) ||
      cd_iid_is(iid, frame->input ? CD_IDeckLinkVideoInputFrame : CD_IDeckLinkMutableVideoFrame)) {
    cd_frame_add_ref(frame);
    *out = frame;
    return CD_S_OK;
  }
  // Only the buffer revision of the frame's generation is answered; the other revision falls
  // through to the refusal below.
  if (cd_iid_is(iid, bufferInterface(frame->generation))) {
    // For a frame over the bridge's buffer the caller gets that buffer itself, and the reference
    // is counted there and not on the frame. Such accesses never pass through startAccess here, so
    // the frame's accessDepth stays 0.
    if (frame->appBuffer) {
      cd_add_ref(frame->appBuffer);
      *out = frame->appBuffer;
    } else {
      cd_frame_add_ref(frame);
      *out = &frame->buffer;
    }
    return CD_S_OK;
  }
  return cd_no_interface(frameName(frame), iid, out);
}

static ULONG frameAddRef(void* self) { return cd_frame_add_ref(self); }
static ULONG frameRelease(void* self) { return cd_frame_release(self); }

ULONG cd_frame_add_ref(struct cd_frame* frame) { return cd_count_up(&frame->refs); }

// Drops one reference and tears the frame down at zero. The returned count is the only thing the
// caller may still use after that, since the frame may be gone.
ULONG cd_frame_release(struct cd_frame* frame) {
  const ULONG left = cd_count_down(&frame->refs, frameName(frame));
  if (left == 0) {
    // Checked before anything is freed, while the frame can still be named in the message. It
    // covers accesses through the embedded face only.
    if (atomic_load(&frame->accessDepth) != 0) {
      cd_fail("%s freed while its buffer is still open (StartAccess without EndAccess)",
              frameName(frame));
    }
    // Leaves the list before the memory is freed; otherwise a later frame list walk would read
    // freed memory.
    if (!frame->input) removeLive(frame);
    if (frame->appBuffer) cd_release(frame->appBuffer);
    // NULL for a frame over the bridge's buffer, which free() accepts. For a captured frame these
    // are the bytes handed to cd_input_frame_new.
    free(frame->bytes);
    free(frame);
  }
  return left;
}

// ---------------------------------------------------------------------------
// IDeckLinkVideoFrame
// ---------------------------------------------------------------------------

static long getWidth(void* self) { return ((struct cd_frame*)self)->width; }
static long getHeight(void* self) { return ((struct cd_frame*)self)->height; }
static long getRowBytes(void* self) { return ((struct cd_frame*)self)->rowBytes; }
static uint32_t getPixelFormat(void* self) { return ((struct cd_frame*)self)->pixelFormat; }
static uint32_t getFlags(void* self) { return ((struct cd_frame*)self)->flags; }

// Pastes the prefix onto each function name and joins the interface name into the text.
// FRAME_TRAPS(mutable, "IDeckLinkMutableVideoFrame") thus makes mutableGetTimecode, which aborts
// with "unexpected call to IDeckLinkMutableVideoFrame::GetTimecode". Separate functions per table
// let the message name the interface that was called.
#define FRAME_TRAPS(prefix, iface)                                                  \
  CD_TRAP(prefix##GetTimecode, iface "::GetTimecode")                               \
  CD_TRAP(prefix##GetAncillaryData, iface "::GetAncillaryData")                     \
  CD_TRAP(prefix##DestroyComplete, iface "::~" iface " (complete-object destructor)") \
  CD_TRAP(prefix##DestroyDeleting, iface "::~" iface " (deleting destructor)")

FRAME_TRAPS(mutable, "IDeckLinkMutableVideoFrame")
FRAME_TRAPS(input, "IDeckLinkVideoInputFrame")
CD_TRAP(mutableSetFlags, "IDeckLinkMutableVideoFrame::SetFlags")
CD_TRAP(mutableSetTimecode, "IDeckLinkMutableVideoFrame::SetTimecode")
CD_TRAP(mutableSetTimecodeFromComponents, "IDeckLinkMutableVideoFrame::SetTimecodeFromComponents")
CD_TRAP(mutableSetAncillaryData, "IDeckLinkMutableVideoFrame::SetAncillaryData")
CD_TRAP(mutableSetTimecodeUserBits, "IDeckLinkMutableVideoFrame::SetTimecodeUserBits")
CD_TRAP(mutableSetInterfaceProvider, "IDeckLinkMutableVideoFrame::SetInterfaceProvider")
static HRESULT inputGetStreamTime(void* self, int64_t* frameTime, int64_t* frameDuration,
                                  int64_t timeScale) {
  // Arguments are checked before clockFails is looked at, so a wrong call aborts even when the
  // clock is told to fail.
  cd_check_out(frameTime, "IDeckLinkVideoInputFrame::GetStreamTime frameTime");
  cd_check_out(frameDuration, "IDeckLinkVideoInputFrame::GetStreamTime frameDuration");
  if (timeScale <= 0) {
    cd_fail("IDeckLinkVideoInputFrame::GetStreamTime in 1/%lld s", (long long)timeScale);
  }
  const struct cd_frame* frame = self;
  // Both out-parameters are left untouched on this path.
  if (frame->clockFails) return CD_E_FAIL;
  // One frame lasts frameDuration / mode->timeScale seconds. The index is multiplied in before
  // dividing, so rounding down does not add up over the stream. With 1001/30000 and a timeScale of
  // 1000, unit is 1001000: the duration is 33, and frame 3 starts at 3003000 / 30000 = 100, not at
  // 3 x 33 = 99.
  const wideDuration unit = (wideDuration)frame->mode->frameDuration * timeScale;
  *frameTime = (int64_t)(unit * frame->streamIndex / frame->mode->timeScale);
  *frameDuration = (int64_t)(unit / frame->mode->timeScale);
  return CD_S_OK;
}

static HRESULT inputGetHardwareReferenceTimestamp(void* self, int64_t timeScale,
                                                  int64_t* frameTime, int64_t* frameDuration) {
  // The time scale comes first in this call but last in GetStreamTime, so the two signatures must
  // not be swapped.
  cd_check_out(frameTime, "IDeckLinkVideoInputFrame::GetHardwareReferenceTimestamp frameTime");
  cd_check_out(frameDuration,
               "IDeckLinkVideoInputFrame::GetHardwareReferenceTimestamp frameDuration");
  if (timeScale <= 0) {
    cd_fail("IDeckLinkVideoInputFrame::GetHardwareReferenceTimestamp in 1/%lld s",
            (long long)timeScale);
  }
  // The start is the moment the frame arrived on the card's clock, while the duration is the
  // mode's nominal one, computed as in GetStreamTime.
  const struct cd_frame* frame = self;
  if (frame->clockFails) return CD_E_FAIL;
  *frameTime = cd_clock_in_scale(frame->arrivedCardNs, timeScale);
  *frameDuration =
      (int64_t)((wideDuration)frame->mode->frameDuration * timeScale / frame->mode->timeScale);
  return CD_S_OK;
}

// Shares its query, counting and getters with the input table, which works because those functions
// read only fields common to both kinds. The designated names leave the slot order to the struct's
// declaration.
static const struct cd_mutable_frame_slots mutableFrameSlots = {
    .QueryInterface = frameQuery,
    .AddRef = frameAddRef,
    .Release = frameRelease,
    .GetWidth = getWidth,
    .GetHeight = getHeight,
    .GetRowBytes = getRowBytes,
    .GetPixelFormat = getPixelFormat,
    .GetFlags = getFlags,
    .GetTimecode = mutableGetTimecode,
    .GetAncillaryData = mutableGetAncillaryData,
    .destroyComplete = mutableDestroyComplete,
    .destroyDeleting = mutableDestroyDeleting,
    .SetFlags = mutableSetFlags,
    .SetTimecode = mutableSetTimecode,
    .SetTimecodeFromComponents = mutableSetTimecodeFromComponents,
    .SetAncillaryData = mutableSetAncillaryData,
    .SetTimecodeUserBits = mutableSetTimecodeUserBits,
    .SetInterfaceProvider = mutableSetInterfaceProvider,
};

// Differs from the mutable table in its traps and in the two time calls at the end, which read
// `mode` and so need a frame made by cd_input_frame_new.
static const struct cd_input_frame_slots inputFrameSlots = {
    .QueryInterface = frameQuery,
    .AddRef = frameAddRef,
    .Release = frameRelease,
    .GetWidth = getWidth,
    .GetHeight = getHeight,
    .GetRowBytes = getRowBytes,
    .GetPixelFormat = getPixelFormat,
    .GetFlags = getFlags,
    .GetTimecode = inputGetTimecode,
    .GetAncillaryData = inputGetAncillaryData,
    .destroyComplete = inputDestroyComplete,
    .destroyDeleting = inputDestroyDeleting,
    .GetStreamTime = inputGetStreamTime,
    .GetHardwareReferenceTimestamp = inputGetHardwareReferenceTimestamp,
};

// ---------------------------------------------------------------------------
// IDeckLinkVideoBuffer and IDeckLinkVideoBuffer_v15_3_1 of the driver's own frames
// ---------------------------------------------------------------------------

static struct cd_frame* bufferFrame(void* self) { return ((struct cd_buffer_face*)self)->frame; }

// Gives the interface name of the frame's generation, so one set of functions can serve both
// tables and still report the right revision.
static const char* bufferName(const struct cd_frame* frame) {
  return cd_interface_name(bufferInterface(frame->generation));
}

static HRESULT bufferQuery(void* self, cd_iid iid, void** out) {
  struct cd_frame* frame = bufferFrame(self);
  cd_check_query_out(bufferName(frame), out);
  // Hands back the same face, with the reference counted on the frame. This test has to come
  // before frameQuery only for directness of the address: a face is given out just for frames
  // without a bridge buffer.
  if (cd_iid_is(iid, bufferInterface(frame->generation))) {
    cd_frame_add_ref(frame);
    *out = self;
    return CD_S_OK;
  }
  return frameQuery(frame, iid, out);  // one object: the frame answers for the rest
}

// The face has no count of its own. Holding only the buffer interface keeps the whole frame alive,
// and releasing it can free the frame.
static ULONG bufferAddRef(void* self) { return cd_frame_add_ref(bufferFrame(self)); }
static ULONG bufferRelease(void* self) { return cd_frame_release(bufferFrame(self)); }

static HRESULT getBytes(void* self, void** bytes) {
  struct cd_frame* frame = bufferFrame(self);
  char what[96];
  // The text is built at run time because the interface name depends on the generation.
  snprintf(what, sizeof what, "%s::GetBytes bytes", bufferName(frame));
  cd_check_out(bytes, what);
  // Any open access will do, whether for reading or writing. The pointer is the frame's own
  // memory, not a copy.
  if (atomic_load(&frame->accessDepth) == 0) {
    cd_fail("%s::GetBytes called before StartAccess", bufferName(frame));
  }
  *bytes = frame->bytes;
  return CD_S_OK;
}

// Needs no open access. Only the newer table has this slot, which is why the interface name is
// fixed here.
static HRESULT getSize(void* self, uint64_t* size) {
  cd_check_out(size, "IDeckLinkVideoBuffer::GetSize size");
  *size = bufferFrame(self)->size;
  return CD_S_OK;
}

static HRESULT startAccess(void* self, uint32_t flags) {
  struct cd_frame* frame = bufferFrame(self);
  // Accepts 1, 2 and 3. Zero would open the buffer for nothing, and anything above 3 has bits
  // outside read and write.
  if (flags == 0 || flags > (CD_ACCESS_READ | CD_ACCESS_WRITE)) {
    cd_fail("%s::StartAccess with flags 0x%X; 1 (read), 2 (write) or 3 expected",
            bufferName(frame), flags);
  }
  if (frame->input && flags != CD_ACCESS_READ) {
    cd_fail("%s::StartAccess with flags %u on a captured frame, which is read only",
            bufferName(frame), flags);
  }
  // Accesses may nest, but there is one accessFlags for all of them, so they must agree. Two
  // StartAccess(1) calls bring the depth to 2 and need two EndAccess(1) calls; StartAccess(2) in
  // between aborts.
  if (atomic_load(&frame->accessDepth) > 0 && atomic_load(&frame->accessFlags) != flags) {
    cd_fail("%s::StartAccess with flags %u while open with flags %u", bufferName(frame), flags,
            atomic_load(&frame->accessFlags));
  }
  // Stored before the depth goes up, so a caller that sees the buffer open also finds flags set.
  atomic_store(&frame->accessFlags, flags);
  atomic_fetch_add(&frame->accessDepth, 1);
  return CD_S_OK;
}

static HRESULT endAccess(void* self, uint32_t flags) {
  struct cd_frame* frame = bufferFrame(self);
  // The depth has to be tested first: accessFlags keeps its last value after closing, so an extra
  // EndAccess with the old flags would pass the comparison below.
  if (atomic_load(&frame->accessDepth) == 0) {
    cd_fail("%s::EndAccess(%u) without StartAccess", bufferName(frame), flags);
  }
  if (atomic_load(&frame->accessFlags) != flags) {
    cd_fail("%s::EndAccess with flags %u, but StartAccess had %u", bufferName(frame), flags,
            atomic_load(&frame->accessFlags));
  }
  atomic_fetch_sub(&frame->accessDepth, 1);
  return CD_S_OK;
}

// Objects here end through Release, so a call that lands in either destructor slot aborts with the
// name of that slot.
CD_TRAP(bufferDestroyComplete, "IDeckLinkVideoBuffer::~IDeckLinkVideoBuffer (complete-object destructor)")
CD_TRAP(bufferDestroyDeleting, "IDeckLinkVideoBuffer::~IDeckLinkVideoBuffer (deleting destructor)")
CD_TRAP(buffer15DestroyComplete, "IDeckLinkVideoBuffer_v15_3_1::~IDeckLinkVideoBuffer_v15_3_1 (complete-object destructor)")
CD_TRAP(buffer15DestroyDeleting, "IDeckLinkVideoBuffer_v15_3_1::~IDeckLinkVideoBuffer_v15_3_1 (deleting destructor)")

static const struct cd_buffer_slots bufferSlots = {
    .QueryInterface = bufferQuery,
    .AddRef = bufferAddRef,
    .Release = bufferRelease,
    .GetBytes = getBytes,
    .GetSize = getSize,
    .StartAccess = startAccess,
    .EndAccess = endAccess,
    .destroyComplete = bufferDestroyComplete,
    .destroyDeleting = bufferDestroyDeleting,
};

// The older revision has no GetSize. The other calls are the same functions as in the newer table.
static const struct cd_buffer15_slots buffer15Slots = {
    .QueryInterface = bufferQuery,
    .AddRef = bufferAddRef,
    .Release = bufferRelease,
    .GetBytes = getBytes,
    .StartAccess = startAccess,
    .EndAccess = endAccess,
    .destroyComplete = buffer15DestroyComplete,
    .destroyDeleting = buffer15DestroyDeleting,
};

// ---------------------------------------------------------------------------
// Making frames
// ---------------------------------------------------------------------------

struct cd_frame* cd_output_frame_new(int generation, long width, long height, long rowBytes,
                                     uint32_t pixelFormat) {
  // The frame owns its pixels here, and they are freed with its last reference.
  struct cd_frame* frame = frameAlloc(generation, false, width, height, rowBytes, pixelFormat);
  frame->bytes = malloc(frame->size);
  if (!frame->bytes) cd_fail("out of memory for a %ldx%ld frame", width, height);
  memset(frame->bytes, 0xA5, frame->size);
  return frame;
}

struct cd_frame* cd_output_frame_over(int generation, long width, long height, long rowBytes,
                                      uint32_t pixelFormat, void* buffer) {
  struct cd_frame* frame = frameAlloc(generation, false, width, height, rowBytes, pixelFormat);
  // Taken before the buffer is tried out and given back in cd_frame_release. The frame's own
  // `bytes` stays NULL, which sends pixel access to the bridge's buffer.
  cd_add_ref(buffer);
  frame->appBuffer = buffer;
  // Try the buffer's slots now, so a buffer laid out wrongly fails here, by name.
  if (appStart(frame, CD_ACCESS_READ) != CD_S_OK) {
    cd_fail("the bridge's video buffer refused StartAccess(read)");
  }
  // Called for its check alone: it aborts when the buffer yields no bytes.
  appBytes(frame);
  // Only generation 16 can tell its size. A larger buffer is accepted and a smaller one aborts: a
  // frame with rows of 3840 bytes and 1080 lines needs at least 4147200.
  if (generation == 16) {
    uint64_t size = 0;
    if (CD_SLOTS_OF(buffer, cd_buffer_slots)->GetSize(buffer, &size) != CD_S_OK ||
        size < frame->size) {
      cd_fail("the bridge's video buffer holds %llu bytes; a %ldx%ld frame needs %zu",
              (unsigned long long)size, width, height, frame->size);
    }
  }
  // Closes the trial access, so the buffer is handed on with no access left open by this function.
  appEnd(frame, CD_ACCESS_READ);
  return frame;
}

// Compares addresses only. A NULL object matches nothing and gives NULL, and so does the address
// of a frame's embedded buffer face. No reference is added and the lock is gone on return, so the
// caller must hold a reference, or otherwise know that the frame stays alive, to use the result.
struct cd_frame* cd_output_frame_from(void* object) {
  pthread_mutex_lock(&liveMu);
  struct cd_frame* found = live;
  while (found && (void*)found != object) found = found->liveNext;
  pthread_mutex_unlock(&liveMu);
  return found;
}

// The pixel format is fixed to CD_FORMAT_2VUY. `mode` is kept as a pointer and must outlive the
// frame. The stream index and arrival time are 0 and clockFails is false until the caller sets
// them.
struct cd_frame* cd_input_frame_new(int generation, const struct cd_mode* mode,
                                    unsigned char* bytes, long rowBytes) {
  struct cd_frame* frame =
      frameAlloc(generation, true, mode->width, mode->height, rowBytes, CD_FORMAT_2VUY);
  frame->bytes = bytes;
  frame->mode = mode;
  return frame;
}

// Runs over the driver's private copy only, so it needs no race checks (which would cost a
// call per byte).
__attribute__((no_sanitize("thread"))) static void sumCopy(const unsigned char* bytes, size_t size,
                                                           uint64_t* sum, bool* black) {
  *black = true;
  // Stops at the first byte that is not zero, so most of the scan is skipped for a picture with
  // content near its start. An empty picture counts as black.
  for (size_t i = 0; i < size && *black; ++i) *black = bytes[i] == 0;
  // For a black picture `*sum` is left unset; cd_frame_sum fills it from the scratch.
  if (!*black) *sum = cd_fnv1a64(CD_FNV_START, bytes, size);
}

// A function of its own so that it can carry the attribute, while cd_frame_sum keeps its race
// checks.
__attribute__((no_sanitize("thread"))) static uint64_t sumZeros(const unsigned char* bytes,
                                                                size_t size) {
  return cd_fnv1a64(CD_FNV_START, bytes, size);
}

void cd_frame_sum(struct cd_frame* frame, struct cd_sum_scratch* scratch, uint64_t* sum,
                  bool* black) {
  // The scratch must start out zeroed. It only grows, and since the old copy is not needed, it is
  // freed and allocated anew instead of being moved by realloc.
  if (scratch->capacity < frame->size) {
    free(scratch->copy);
    scratch->copy = malloc(frame->size);
    if (!scratch->copy) cd_fail("out of memory for a picture's copy");
    scratch->capacity = frame->size;
  }
  // The bridge's buffer has to be opened around the read, and the bytes are asked for again each
  // time.
  if (frame->appBuffer) {
    appStart(frame, CD_ACCESS_READ);
    memcpy(scratch->copy, appBytes(frame), frame->size);
    appEnd(frame, CD_ACCESS_READ);
  } else {
    // Own pixels are read directly, without StartAccess, so the frame's depth and flags stay as
    // the bridge left them.
    memcpy(scratch->copy, frame->bytes, frame->size);
  }
  sumCopy(scratch->copy, frame->size, sum, black);
  if (*black) {
    // The sum of an all-zero picture depends on its size alone. The first black frame of 4147200
    // bytes is summed, later ones of that size reuse the result, and another size replaces it.
    if (scratch->blackSize != frame->size) {
      scratch->blackSum = sumZeros(scratch->copy, frame->size);
      scratch->blackSize = frame->size;
    }
    *sum = scratch->blackSum;
  }
}

// Clearing the fields along with the copy leaves the scratch ready for use again, and makes a
// second call harmless.
void cd_sum_scratch_free(struct cd_sum_scratch* scratch) {
  free(scratch->copy);
  *scratch = (struct cd_sum_scratch){0};
}

// ---------------------------------------------------------------------------
// IDeckLinkAudioInputPacket
// ---------------------------------------------------------------------------

struct audioPacket {
  // Must stay the first field: callers find the table by reading the start of the object.
  const struct cd_audio_packet_slots* slots;
  atomic_ulong refs;
  // Owned by the packet and freed with it.
  int16_t* samples;
  long sampleFrames;
  // Position of the first sample frame on the stream's timeline, counted at CD_SAMPLE_RATE_48K.
  int64_t streamSample;
  bool clockFails;
};

static HRESULT packetQuery(void* self, cd_iid iid, void** out) {
  cd_check_query_out("IDeckLinkAudioInputPacket", out);
  if (!cd_iid_is(iid, CD_IUnknown) && !cd_iid_is(iid, CD_IDeckLinkAudioInputPacket)) {
    return cd_no_interface("IDeckLinkAudioInputPacket", iid, out);
  }
  cd_count_up(&((struct audioPacket*)self)->refs);
  *out = self;
  return CD_S_OK;
}

static ULONG packetAddRef(void* self) { return cd_count_up(&((struct audioPacket*)self)->refs); }

static ULONG packetRelease(void* self) {
  struct audioPacket* packet = self;
  const ULONG left = cd_count_down(&packet->refs, "IDeckLinkAudioInputPacket");
  // The samples go with the packet, so a pointer from GetBytes is good only while a reference is
  // held.
  if (left == 0) {
    free(packet->samples);
    free(packet);
  }
  return left;
}

static long getSampleFrameCount(void* self) { return ((struct audioPacket*)self)->sampleFrames; }

// Unlike a frame's pixels, sound needs no StartAccess first.
static HRESULT packetGetBytes(void* self, void** bytes) {
  cd_check_out(bytes, "IDeckLinkAudioInputPacket::GetBytes bytes");
  *bytes = ((struct audioPacket*)self)->samples;
  return CD_S_OK;
}

static HRESULT packetGetPacketTime(void* self, int64_t* packetTime, int64_t timeScale) {
  cd_check_out(packetTime, "IDeckLinkAudioInputPacket::GetPacketTime packetTime");
  if (timeScale <= 0) {
    cd_fail("IDeckLinkAudioInputPacket::GetPacketTime in 1/%lld s", (long long)timeScale);
  }
  const struct audioPacket* packet = self;
  // The out-parameter stays untouched here. Otherwise the position is scaled before dividing: at
  // 48000 sample frames a second, a packet after 96000 of them, asked in 1/1000 s, answers 96000 x
  // 1000 / 48000 = 2000.
  if (packet->clockFails) return CD_E_FAIL;
  *packetTime = (int64_t)((wideDuration)packet->streamSample * timeScale / CD_SAMPLE_RATE_48K);
  return CD_S_OK;
}
CD_TRAP(packetDestroyComplete, "IDeckLinkAudioInputPacket::~IDeckLinkAudioInputPacket (complete-object destructor)")
CD_TRAP(packetDestroyDeleting, "IDeckLinkAudioInputPacket::~IDeckLinkAudioInputPacket (deleting destructor)")

static const struct cd_audio_packet_slots audioPacketSlots = {
    .QueryInterface = packetQuery,
    .AddRef = packetAddRef,
    .Release = packetRelease,
    .GetSampleFrameCount = getSampleFrameCount,
    .GetBytes = packetGetBytes,
    .GetPacketTime = packetGetPacketTime,
    .destroyComplete = packetDestroyComplete,
    .destroyDeleting = packetDestroyDeleting,
};

// Returns the packet with one reference, owned by the caller. The memory comes from malloc and is
// not cleared, so any field added to the struct must be set here as well.
void* cd_audio_packet_new(int16_t* samples, long sampleFrames, int64_t streamSample,
                          bool clockFails) {
  struct audioPacket* packet = malloc(sizeof *packet);
  if (!packet) cd_fail("out of memory for a sound packet");
  packet->slots = &audioPacketSlots;
  atomic_init(&packet->refs, 1);
  packet->samples = samples;
  packet->sampleFrames = sampleFrames;
  packet->streamSample = streamSample;
  packet->clockFails = clockFails;
  return packet;
}
