// Player: the object the card calls back during playout. It keeps four frames in flight,
// each showing the latest picture (black once the picture is two seconds old, or before
// there is one), and keeps the card's sound buffer topped up to 4800 sample frames from the
// sound queue, padding with silence; or, when the state carries a SoundSync (--sync), as
// much as that plans, in step with the pictures.
//
// A frame shows the stored picture itself: it is made over a PictureBuffer holding the
// picture (black is one shared read-only picture of zeros), so no picture is copied. A
// driver that makes no frames over our buffers gets frames of its own memory with the
// picture copied in, as does any frame the driver would not make over a buffer; if both
// ways fail the frame is made at a later completion instead.
//
// Promises: both callback faces (video first, sound second) share one object and one
// atomic reference count that starts at 1; Release at 0 destroys it. QueryInterface
// answers 0x80000004 to every identifier. The callbacks always return 0, never wait on the
// host, and take the state's lock only for memory copies, never across a card call.
// `nextFrame` and the choice between frames over pictures and copies belong to the main
// thread before playback starts and to the frame completion thread afterwards.
#pragma once

#include <atomic>
#include <cstdint>

#include "cardbridge/adapters.h"
#include "decklink/decklink_api.h"
#include "cardbridge/discovery.h"
#include "cardbridge/mono_clock.h"
#include "cardbridge/playout/playout_state.h"

namespace cardbridge {

inline constexpr int kPrerollFrames = 4;
inline constexpr int64_t kFreshnessNs = 2000000000;  // a picture this old is no longer shown
inline constexpr uint32_t kSoundTarget = 4800;       // sample frames kept in the card (100 ms)

class Player final : public IDeckLinkVideoOutputCallback, public IDeckLinkAudioOutputCallback {
 public:
  using Clock = int64_t (*)();

  // `output` must outlive the player. `shared` and `now` are the process's state and clock;
  // tests hand in their own.
  Player(OutIf& output, const Mode& mode, uint32_t channels, Shared& shared = G,
         Clock now = monoNs);
  Player(const Player&) = delete;
  Player& operator=(const Player&) = delete;

  HRESULT QueryInterface(REFIID iid, void** object) override;
  ULONG AddRef() override;
  ULONG Release() override;

  HRESULT ScheduledFrameCompleted(IDeckLinkVideoFrame* completedFrame,
                                  BMDOutputFrameCompletionResult result) override
      EXCLUDES(shared_.mu);
  HRESULT ScheduledPlaybackHasStopped() override;
  HRESULT RenderAudioSamples(bool preroll) override EXCLUDES(shared_.mu);

  // Creates, fills and schedules the next frame at nextFrame x frameDuration. True when the
  // card made the frame and took it. False when it made none (nothing is scheduled,
  // nextFrame stays) or refused to schedule it (its slot is passed): the preroll ends set-up
  // on false; a running playout tries again at each completion for the frames it owes, so
  // the frames in flight come back to four. Card calls are never made under the playout
  // lock: neither here nor in the callbacks.
  bool scheduleOne() EXCLUDES(shared_.mu);

  // Writes the latest picture (or black) into a frame's pixel buffer, in either revision,
  // held by the caller.
  template <class Buffer>
  void fillFrame(Buffer* buffer, int32_t rowBytes) EXCLUDES(shared_.mu);

  bool audioOn() const { return audioOn_.load(); }
  void setAudioOn(bool on) { audioOn_.store(on); }
  int64_t nextFrame() const { return nextFrame_; }
  // Frames in flight the completions still owe the card: creations that failed during
  // playback and are tried again at the next completion.
  int unmadeFrames() const { return unmadeFrames_; }

 private:
  ~Player() override = default;

  // A sound request in step with the pictures (Shared::sync): the card holds `buffered`.
  HRESULT renderInStep(uint32_t buffered) EXCLUDES(shared_.mu);
  // The latest picture when it is fresh and `size` bytes long, else none.
  Picture latestPicture(uint64_t size) EXCLUDES(shared_.mu);
  // A new frame over the latest picture or black, or none when the driver would not make
  // one.
  IDeckLinkMutableVideoFrame* frameOverPicture(int32_t rowBytes) EXCLUDES(shared_.mu);

  OutIf& output_;
  const Mode mode_;
  const uint32_t channels_;
  std::atomic<bool> audioOn_;
  int64_t nextFrame_ = 0;
  int unmadeFrames_ = 0;  // frame completion thread only, like nextFrame_
  std::atomic<uint32_t> refs_{1};
  Shared& shared_;
  const Clock now_;
  const Picture black_;           // one frame of zeros; none if the system refused it
  bool overPictures_ = true;      // frames are still made over our buffers
  bool madeOverPicture_ = false;  // the driver has made at least one such frame
  // When the reference input was last asked about (sound thread only).
  int64_t referenceAskedNs_ = INT64_MIN / 2;
  static constexpr int64_t kNsPerSecond = 1'000'000'000;
};

}  // namespace cardbridge
