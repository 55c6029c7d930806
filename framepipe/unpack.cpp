/*
 * Reads capture packets one after another and spreads them over the requested outputs: pictures to
 * a raw RGBA stream and PNG files, sound to a WAV file, status lines to a descriptor. The outputs
 * are opened before the first packet is read and closed after the last, also when reading or
 * writing fails midway. Counts and the failure message gather in one result, which is returned in
 * either case.
 */
#include "framepipe/unpack.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <optional>

#include "host/capture_reader.h"
#include "host/fd_io.h"
#include "framepipe/png_writer.h"
#include "framepipe/wav_writer.h"

namespace framepipe {

namespace {

class Unpacker {
 public:
  Unpacker(const UnpackOptions& options, int inFd, int statusFd)
      : options_(options), reader_(inFd), statusFd_(statusFd) {}

  // Matters when `openOutputs` fails after opening the RGBA file, because `run` then returns
  // without calling `closeOutputs`.
  ~Unpacker() {
    if (ownsRgba_) ::close(rgbaFd_);
  }

  UnpackResult run() {
    if (!openOutputs()) return result_;
    host::CapturePacket packet;
    for (;;) {
      const auto outcome = reader_.next(packet);
      if (outcome == host::CaptureReader::Outcome::End) break;
      if (outcome == host::CaptureReader::Outcome::Bad) {
        fail(reader_.problem());
        // Leaves the loop rather than the method, so what was unpacked so far is still finished
        // and closed.
        break;
      }
      if (!handle(packet)) break;
    }
    closeOutputs();
    return result_;
  }

 private:
  bool openOutputs() {
    if (options_.rgbaPath == "-") {
      // Standard output is not owned, so it is never closed here.
      rgbaFd_ = STDOUT_FILENO;
    } else if (!options_.rgbaPath.empty()) {
      rgbaFd_ = ::open(options_.rgbaPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
      if (rgbaFd_ < 0) {
        return fail("cannot create " + options_.rgbaPath + ": " + host::errnoText(errno));
      }
      ownsRgba_ = true;
    }
    // Makes one folder level only; a path that already exists is accepted.
    if (!options_.pngDir.empty() && ::mkdir(options_.pngDir.c_str(), 0755) != 0 &&
        errno != EEXIST) {
      return fail("cannot create the folder " + options_.pngDir + ": " + host::errnoText(errno));
    }
    if (!options_.wavPath.empty()) {
      wav_.emplace();
      std::string error;
      if (!wav_->open(options_.wavPath, &error)) {
        // Emptied so that no later step takes the unopened writer for a usable one.
        wav_.reset();
        return fail(error);
      }
    }
    return true;
  }

  void closeOutputs() {
    if (wav_) {
      std::string error;
      // Finished even after an earlier failure, whose message is then kept.
      if (!wav_->finish(&error) && result_.ok) fail(error);
    }
    if (ownsRgba_) {
      // Some file systems report a failed write only at close, so its result counts too.
      if (::close(rgbaFd_) != 0 && result_.ok) {
        fail("cannot write " + options_.rgbaPath + ": " + host::errnoText(errno));
      }
      // Keeps the destructor from closing the same descriptor number again.
      ownsRgba_ = false;
    }
  }

  bool handle(const host::CapturePacket& packet) {
    switch (packet.type) {
      case wire::kCaptureVideo: return picture(packet);
      case wire::kCaptureAudio: {
        result_.soundBytes += packet.payload.size();
        std::string error;
        if (wav_ && !wav_->append(packet.payload.data(), packet.payload.size(), &error)) {
          return fail(error);
        }
        return true;
      }
      case wire::kStatus: {
        ++result_.statuses;
        std::string line(packet.payload.begin(), packet.payload.end());
        line += '\n';
        std::string error;
        // A closed standard error is no reason to lose the pictures and the sound.
        host::writeAll(statusFd_, line.data(), line.size(), &error);
        return true;
      }
      default: return true;  // the reader delivers no other type
    }
  }

  bool picture(const host::CapturePacket& packet) {
    // Numbers start at 0, and a picture counts as soon as it arrives, even if writing it then
    // fails.
    const uint64_t number = result_.pictures++;
    std::string error;
    if (rgbaFd_ >= 0 && !host::writeAll(rgbaFd_, packet.payload.data(), packet.payload.size(), &error)) {
      return fail("cannot write " + (ownsRgba_ ? options_.rgbaPath : std::string("the RGBA output")) +
                  ": " + error);
    }
    // With `every` at 3, pictures 0, 3 and 6 are kept, as frame-000000.png, frame-000003.png and
    // frame-000006.png. `every` must not be 0, as it is the divisor.
    if (!options_.pngDir.empty() && number % options_.every == 0 && !packet.payload.empty()) {
      const std::string path = options_.pngDir + "/" + pngName(number);
      if (!writePng(path, packet.payload.data(), packet.wordA, packet.wordB, &error)) {
        return fail(error);
      }
      ++result_.pngFiles;
    }
    return true;
  }

  // Always returns false, so a caller can record the problem and stop in one statement.
  bool fail(std::string message) {
    result_.ok = false;
    result_.message = std::move(message);
    return false;
  }

  // Held by reference: the options must outlive this object.
  const UnpackOptions& options_;
  host::CaptureReader reader_;
  int statusFd_;
  int rgbaFd_ = -1;
  bool ownsRgba_ = false;
  std::optional<WavWriter> wav_;
  UnpackResult result_;
};

}  // namespace

std::string pngName(uint64_t picture) {
  char name[40];
  // Six digits at least, so names sort in picture order up to 999999; larger numbers just get
  // longer. The longest has 20 digits, 31 bytes with the terminator, which fits.
  std::snprintf(name, sizeof name, "frame-%06llu.png", static_cast<unsigned long long>(picture));
  return name;
}

UnpackResult unpackStream(const UnpackOptions& options, int inFd, int statusFd) {
  return Unpacker(options, inFd, statusFd).run();
}

}  // namespace framepipe
