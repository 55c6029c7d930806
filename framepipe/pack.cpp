#include "framepipe/pack.h"

#include <poll.h>
#include <sys/uio.h>

#include <algorithm>
#include <cerrno>

#include "wire/packet_format.h"
#include "framepipe/byte_queue.h"
#include "host/fd_io.h"
#include "host/lent_pictures.h"

namespace framepipe {

namespace {

// The most one read takes, so neither input is read far beyond what is waited for.
constexpr size_t kReadStep = size_t{1} << 20;

// How many bytes of pictures may wait: about a second of them (a producer that holds
// one output back does so for a fraction of a second), at least two pictures and enough
// for long reads, at most kPictureAheadBytes unless one picture alone is larger.
uint64_t pictureAhead(host::FrameRate rate, uint64_t frameBytes) {
  const uint64_t perSecond = (rate.num + rate.den - 1) / rate.den;
  const uint64_t wanted = std::max({perSecond * frameBytes, 2 * frameBytes, uint64_t{kReadStep}});
  return std::min(wanted, std::max(kPictureAheadBytes, frameBytes));
}

class Packer {
 public:
  Packer(const PackOptions& options, host::PictureStore& pictures, host::PacketOutput& out, int videoFd,
         int audioFd, host::Pacer& pacer)
      : options_(options),
        frameBytes_(uint64_t{options.width} * options.height * 4),
        soundFrameBytes_(uint64_t{options.channels} * 2),
        videoFd_(videoFd),
        audioFd_(audioFd),
        out_(out),
        pacer_(pacer),
        schedule_(options.rate),
        video_(pictures),
        audio_(audioFd >= 0 ? static_cast<size_t>(kSoundAheadSeconds * host::kSoundRate *
                                                  soundFrameBytes_)
                            : 0) {}

  PackResult run() {
    for (;;) {
      if (!emit()) return result_;
      // Done once no whole picture remains and the last one has all the sound it gets.
      if (videoEnded_ && !video_.pictureReady() && owed_ == 0) break;
      if (!readInputs()) return result_;
    }
    if (video_.unsentBytes() > 0) {
      // Counted from 1 for people; the whole pictures before it have gone out.
      return fail("the video ends inside picture " + std::to_string(result_.pictures + 1) +
                  ": " + std::to_string(video_.unsentBytes()) + " of its " +
                  std::to_string(frameBytes_) + " bytes (" + std::to_string(options_.width) +
                  "x" + std::to_string(options_.height) + " BGRA) arrived; it was not sent");
    }
    return result_;
  }

 private:
  // Sends whatever is ready, in stream order. False when the output failed.
  bool emit() {
    for (;;) {
      if (owed_ > 0) {
        // The sound of the picture just sent, in packets of at most one second.
        const uint64_t chunk = std::min(owed_, kMaxSoundFramesPerPacket * soundFrameBytes_);
        if (audio_.size() >= chunk) {
          if (!sendSound(static_cast<size_t>(chunk))) return false;
          owed_ -= chunk;
          continue;
        }
        if (!audioEnded_) return true;  // wait for it
        // The sound has ended: what is left goes as it is, and no more follows.
        if (audio_.size() > 0 && !sendSound(audio_.size())) return false;
        owed_ = 0;
        soundOver_ = true;
        continue;
      }
      if (!video_.pictureReady()) return true;
      pacer_.waitUntil(host::pictureDueNs(options_.rate, result_.pictures));
      std::string error;
      if (!video_.sendPicture(&error)) {
        failOutput(error);
        return false;
      }
      ++result_.pictures;
      const uint64_t share = schedule_.next();
      owed_ = audioFd_ >= 0 && !soundOver_ ? share * soundFrameBytes_ : 0;
    }
  }

  // Waits until an input has bytes (or ends), or room for pictures may have come, and
  // reads. False on a read error, or when room for pictures will never come.
  bool readInputs() {
    pollfd fds[3];
    int count = 0;
    int videoAt = -1, audioAt = -1, roomAt = -1;
    int timeoutMs = -1;
    if (!videoEnded_) {
      if (video_.hasRoom()) {
        videoAt = count;
        fds[count++] = {videoFd_, POLLIN, 0};
      } else if (auto never = video_.neverRoom()) {
        failReader(*never);
        return false;
      } else {
        const auto wait = video_.roomWait();
        if (wait.fd >= 0) {
          roomAt = count;
          fds[count++] = {wait.fd, POLLIN, 0};
        }
        timeoutMs = wait.timeoutMs;
      }
    }
    if (audioFd_ >= 0 && !audioEnded_ && !audio_.full()) {
      audioAt = count;
      fds[count++] = {audioFd_, POLLIN, 0};
    }
    if (count == 0 && timeoutMs < 0) {
      // Cannot happen: with no room for either input a picture and its sound are ready.
      fail("internal error: nothing to read and nothing to send");
      return false;
    }
    while (::poll(fds, static_cast<nfds_t>(count), timeoutMs) < 0) {
      if (errno != EINTR) {
        fail("cannot wait for the input: " + host::errnoText(errno));
        return false;
      }
    }
    if (roomAt >= 0 && fds[roomAt].revents != 0) video_.woken();
    if (videoAt >= 0 && fds[videoAt].revents != 0 && !readPictures()) return false;
    if (audioAt >= 0 && fds[audioAt].revents != 0 &&
        !readOne(audio_, audioFd_, audioEnded_, "sound")) {
      return false;
    }
    return true;
  }

  bool readPictures() {
    const long got = video_.readFrom(videoFd_, kReadStep);
    return readDone(got, videoEnded_, "video");
  }

  bool readOne(ByteQueue& queue, int fd, bool& ended, const char* what) {
    return readDone(queue.readFrom(fd, kReadStep), ended, what);
  }

  bool readDone(long got, bool& ended, const char* what) {
    // A non-blocking input that poll called ready may still have nothing: wait again.
    if (got < 0 && (errno == EAGAIN || errno == EWOULDBLOCK)) return true;
    if (got < 0) {
      fail(std::string("cannot read the ") + what + ": " + host::errnoText(errno));
      return false;
    }
    if (got == 0) ended = true;
    return true;
  }

  // One sound packet: its header and `n` bytes from the front of the sound, which are
  // consumed.
  bool sendSound(size_t n) {
    iovec payload[2];
    const int parts = audio_.front(n, payload);
    std::string error;
    if (!out_.writePacket(wire::kPlayAudio, payload, parts, &error)) {
      failOutput(error);
      return false;
    }
    audio_.consume(n);
    result_.soundBytes += n;
    return true;
  }

  // The reader side failed: a write (`error` is the system's text), or `message` says why.
  void failOutput(const std::string& error) { failReader("cannot write the packets: " + error); }
  void failReader(std::string message) {
    fail(std::move(message));
    result_.outputFailed = true;
  }

  PackResult fail(std::string message) {
    result_.ok = false;
    result_.message = std::move(message);
    return result_;
  }

  const PackOptions& options_;
  const uint64_t frameBytes_;
  const uint64_t soundFrameBytes_;
  int videoFd_;
  int audioFd_;
  host::PacketOutput& out_;
  host::Pacer& pacer_;
  host::SoundSchedule schedule_;
  host::PictureStore& video_;
  ByteQueue audio_;
  bool videoEnded_ = false;
  bool audioEnded_ = false;
  bool soundOver_ = false;  // the sound ran out; later pictures carry none
  uint64_t owed_ = 0;       // sound bytes still to send for the last picture
  PackResult result_;
};

}  // namespace

uint32_t picturesAhead(host::FrameRate rate, uint64_t frameBytes) {
  return static_cast<uint32_t>(std::max<uint64_t>(1, pictureAhead(rate, frameBytes) / frameBytes));
}

PackResult packWithStore(const PackOptions& options, host::PictureStore& pictures, host::PacketOutput& out,
                         int videoFd, int audioFd, host::Pacer& pacer) {
  return Packer(options, pictures, out, videoFd, audioFd, pacer).run();
}

PackResult packStream(const PackOptions& options, int videoFd, int audioFd, int outFd,
                      host::Pacer& pacer) {
  const uint64_t frameBytes = uint64_t{options.width} * options.height * 4;
  host::PacketOutput out(outFd, !options.copy);
  const auto pictures =
      host::LentPictures::make(frameBytes, picturesAhead(options.rate, frameBytes), out);
  PackResult result = packWithStore(options, *pictures, out, videoFd, audioFd, pacer);
  result.lentPictures = pictures->lentPictures();
  return result;
}

}  // namespace framepipe
