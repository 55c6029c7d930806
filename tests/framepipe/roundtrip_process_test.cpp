// framepipe around two real bridges on simulated cards joined by a loopback cable: a
// picture and a sound packed by `framepipe pack` play through `cardbridge --run`, and
// `cardbridge --capture | framepipe unpack` takes them back as PNG files, raw RGBA, a WAV
// file and status lines. The capture starts first, with nothing playing. And pictures
// handed to the bridge through the shared picture file (`pack --slots`) show on the card
// as they were sent.
#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <png.h>
#include <unistd.h>
#include <xxhash.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <thread>

#include "tests/support/card_record.h"
#include "tests/support/child_process.h"
#include "tests/support/natural_picture.h"
#include "tests/host/tool_streams.h"

namespace framepipe {

namespace {

using namespace std::chrono_literals;
using testsupport::Child;
using testsupport::ChildOptions;

constexpr int kWidth = 320, kHeight = 180;
constexpr int kPictures = 75;  // 1.5 s at 50 a second

std::vector<uint8_t> decodePng(const std::string& path) {
  png_image image{};
  image.version = PNG_IMAGE_VERSION;
  if (!png_image_begin_read_from_file(&image, path.c_str())) return {};
  image.format = PNG_FORMAT_RGBA;
  std::vector<uint8_t> rgba(PNG_IMAGE_SIZE(image));
  if (image.width != kWidth || image.height != kHeight ||
      !png_image_finish_read(&image, nullptr, rgba.data(), 0, nullptr)) {
    return {};
  }
  return rgba;
}

std::string quoted(const std::string& s) { return "'" + s + "'"; }

// A shell pipeline as a child; its last line on standard error is "exit: A B", the exit
// codes of the pipeline's two programs.
ChildOptions pipeline(const std::string& script, const std::string& scenario) {
  ChildOptions options;
  options.args = {"-c", script + "; echo \"exit: ${PIPESTATUS[*]}\" >&2"};
  options.env = {{"CARDSIM_SCENARIO", scenario}, {"LD_LIBRARY_PATH", CARDSIM_DIR}};
  options.keepStdinOpen = true;
  return options;
}

TEST(RoundTripProcessThreadsTest, PackedPicturePlaysAndComesBackUnpacked) {
  testsupport::TempDir dir;
  const std::string cable = "framepipe-test-" + std::to_string(::getpid());
  const std::string mode = R"({"code": "lp50", "name": "Loop 50", "width": 320, "height": 180,
                                "frameDuration": 1000, "timeScale": 50000})";
  testsupport::writeFile(dir.file("play.json"), R"({"cards": [{"name": "Out", "input": "none", "modes": [)" + mode +
                                   R"(]}], "cables": [{"name": ")" + cable + R"(", "output": 0}]})");
  testsupport::writeFile(dir.file("take.json"), R"({"cards": [{"name": "In", "output": "none", "modes": [)" + mode +
                                   R"(]}], "cables": [{"name": ")" + cable + R"(", "input": 0}]})");

  const std::vector<uint8_t> picture = testsupport::naturalPictureBgra(kWidth, kHeight);
  std::string video;
  for (int i = 0; i < kPictures; ++i) video.append(picture.begin(), picture.end());
  testsupport::writeFile(dir.file("video.bgra"), video);
  const std::string sound = testsupport::bytePattern(size_t{kPictures} * 960 * 4, 11);
  testsupport::writeFile(dir.file("sound.pcm"), sound);

  // Capture first; unpack's status lines go to standard output here so the test can wait
  // for them. Closing the shell's standard input stops the bridge.
  Child capture("/bin/bash",
                pipeline(quoted(CARDBRIDGE_BIN) + " --capture | " + quoted(FRAMEPIPE_BIN) +
                             " unpack --png-dir " + quoted(dir.file("png")) + " --every 5 --rgba " +
                             quoted(dir.file("all.rgba")) + " --wav " + quoted(dir.file("sound.wav")) +
                             " 2>&1",
                         dir.file("take.json")));
  ASSERT_TRUE(capture.waitForText("{\"state\":\"running\"}\n", 10s)) << capture.out();

  Child playout("/bin/bash",
                pipeline(quoted(FRAMEPIPE_BIN) + " pack --size 320x180 --rate 50 --realtime --video " +
                             quoted(dir.file("video.bgra")) + " --audio " + quoted(dir.file("sound.pcm")) +
                             " | " + quoted(CARDBRIDGE_BIN) + " --run --mode lp50 --channels 2",
                         dir.file("play.json")));
  playout.closeStdin();
  const auto played = playout.wait(30s);
  EXPECT_EQ(played.out,
            "{\"state\":\"running\",\"width\":320,\"height\":180,\"audio\":true}\n"
            "{\"state\":\"stopped\"}\n");
  EXPECT_EQ(played.err, "exit: 0 0\n");

  // Playback stopped: the signal goes; then the capture is stopped.
  const std::string lost = "{\"state\":\"nosignal\"}\n";
  const auto deadline = std::chrono::steady_clock::now() + 10s;
  auto endsLost = [&] {
    const std::string out = capture.out();
    return out.size() >= lost.size() && out.compare(out.size() - lost.size(), lost.size(), lost) == 0;
  };
  while (!endsLost() && std::chrono::steady_clock::now() < deadline) {
    std::this_thread::sleep_for(20ms);
  }
  EXPECT_TRUE(endsLost()) << capture.out();
  capture.closeStdin();
  const auto captured = capture.wait(30s);
  std::remove(("/dev/shm/cardsim-cable-" + cable).c_str());
  EXPECT_EQ(captured.err, "exit: 0 0\n");
  // The signal comes with the playout and goes when it stops. On a machine too slow to
  // keep the output's pace (sanitizer builds) it may also drop and return in between.
  const std::vector<std::string> lines = testsupport::splitLines(captured.out);
  ASSERT_GE(lines.size(), 5u) << captured.out;
  EXPECT_EQ(lines[0], "{\"state\":\"running\"}");
  EXPECT_EQ(lines[1], "{\"state\":\"signal\",\"mode\":\"Loop 50\",\"width\":320,\"height\":180}");
  EXPECT_EQ(lines[2], "{\"state\":\"signal\"}");
  for (size_t i = 3; i + 2 < lines.size(); ++i) {
    EXPECT_EQ(lines[i], (i % 2 == 1 ? "{\"state\":\"nosignal\"}" : "{\"state\":\"signal\"}"))
        << captured.out;
  }
  EXPECT_EQ(lines[lines.size() - 2], "{\"state\":\"nosignal\"}") << captured.out;
  EXPECT_EQ(lines.back(), "{\"state\":\"stopped\"}");
  RecordProperty("signalLosses", std::to_string((lines.size() - 4) / 2));

  // Pictures: whole ones in the raw file, every fifth as PNG; the best of them is the
  // played picture within what 4:2:2 YUV keeps (the first may be black, before it came).
  const size_t pictureBytes = size_t{kWidth} * kHeight * 4;
  const std::string all = testsupport::readFile(dir.file("all.rgba"));
  ASSERT_GT(all.size(), 0u);
  EXPECT_EQ(all.size() % pictureBytes, 0u);
  const size_t pictures = all.size() / pictureBytes;
  EXPECT_GE(pictures, 10u);
  size_t pngs = 0;
  double best = 0;
  for (size_t i = 0; i < pictures; i += 5) {
    char name[32];
    std::snprintf(name, sizeof name, "frame-%06zu.png", i);
    const std::vector<uint8_t> rgba = decodePng(dir.file("png/" + std::string(name)));
    ASSERT_EQ(rgba.size(), pictureBytes) << name;
    // The PNG holds exactly the picture of the raw file.
    EXPECT_EQ(std::memcmp(rgba.data(), all.data() + i * pictureBytes, pictureBytes), 0) << name;
    best = std::max(best, testsupport::psnrRgbaAgainstBgra(rgba, picture));
    ++pngs;
  }
  EXPECT_EQ(static_cast<size_t>(std::distance(std::filesystem::directory_iterator(dir.file("png")),
                                               std::filesystem::directory_iterator())),
            pngs);
  EXPECT_GT(best, 30.0);
  RecordProperty("psnr", std::to_string(best));

  // Sound: a WAV whose header matches its data, holding the played sound sample for
  // sample somewhere after the silence before it arrived.
  const std::string wav = testsupport::readFile(dir.file("sound.wav"));
  ASSERT_GE(wav.size(), 44u);
  uint32_t dataBytes = 0;
  std::memcpy(&dataBytes, wav.data() + 40, 4);
  EXPECT_EQ(dataBytes, wav.size() - 44);
  // The played sound comes back in order, sample for sample. Silence is set aside on both
  // sides: the card plays it before the first packet and wherever a packet came late.
  // On a machine too slow to keep the pace (sanitizer builds) stretches may also be
  // missing, so what was heard must be pieces of what was played, in order, with
  // nothing heard that was never played.
  const auto audible = [](const std::string& pcm) {
    std::string kept;
    for (size_t i = 0; i + 4 <= pcm.size(); i += 4) {
      if (pcm.compare(i, 4, std::string(4, '\0')) != 0) kept.append(pcm, i, 4);
    }
    return kept;
  };
  const std::string heard = audible(wav.substr(44));
  const std::string sent = audible(sound);
  constexpr size_t kProbe = 64;  // 16 sample frames: enough to place a piece in the sound
  size_t h = 0, from = 0, matched = 0, pieces = 0;
  while (h + kProbe <= heard.size()) {
    size_t where = sent.find(heard.substr(h, kProbe), from);
    while (where != std::string::npos && where % 4 != 0) {
      where = sent.find(heard.substr(h, kProbe), where + 1);
    }
    ASSERT_NE(where, std::string::npos)
        << "heard sound at byte " << h << " of " << heard.size() << " was never played";
    size_t n = 0;
    while (h + n < heard.size() && where + n < sent.size() && heard[h + n] == sent[where + n]) ++n;
    n -= n % 4;
    matched += n;
    ++pieces;
    h += n;
    from = where + n;
  }
  RecordProperty("soundPieces", std::to_string(pieces));
  RecordProperty("soundBytes", std::to_string(matched));
  EXPECT_GE(matched, size_t{48000} * 4 / 4) << "less than a quarter second of the sound came back";
}

// Pictures through the shared picture file: the card shows them as they were read,
// in order, and the bridge's lines come back without the free lines.
TEST(RoundTripProcessThreadsTest, PicturesThroughSlotsShowOnTheCard) {
  testsupport::TempDir dir;
  const std::string mode = R"({"code": "lp50", "name": "Loop 50", "width": 320, "height": 180,
                                "frameDuration": 1000, "timeScale": 50000})";
  testsupport::writeFile(dir.file("play.json"),
                         R"({"cards": [{"name": "Out", "input": "none", "modes": [)" + mode + "]}]}");
  const size_t pictureBytes = size_t{kWidth} * kHeight * 4, count = 50;
  const std::string video = testsupport::bytePattern(count * pictureBytes, 21);
  testsupport::writeFile(dir.file("video.bgra"), video);
  std::map<std::string, size_t> sent;  // checksum: picture number
  for (size_t i = 0; i < count; ++i) {
    char text[17];
    std::snprintf(text, sizeof text, "%016llx",
                  static_cast<unsigned long long>(
                      XXH3_64bits(video.data() + i * pictureBytes, pictureBytes)));
    sent[text] = i;
  }

  ChildOptions options;
  options.args = {"pack", "--size", "320x180", "--rate", "50", "--realtime", "--video",
                  dir.file("video.bgra"), "--slots", "8", "--", CARDBRIDGE_BIN, "--run",
                  "--mode", "lp50", "--channels", "0"};
  options.env = {{"CARDSIM_SCENARIO", dir.file("play.json")},
                 {"CARDSIM_RECORD", dir.file("record.jsonl")},
                 {"LD_LIBRARY_PATH", CARDSIM_DIR}};
  const auto played = testsupport::runChild(FRAMEPIPE_BIN, options);
  EXPECT_EQ(played.exitCode, 0) << played.err;
  EXPECT_EQ(played.err, "");
  EXPECT_EQ(played.out,
            "{\"state\":\"running\",\"width\":320,\"height\":180,\"audio\":false}\n"
            "{\"state\":\"stopped\"}\n");

  // Every picture the card showed is one that was sent, whole, and they come in order.
  size_t last = 0, shown = 0;
  std::set<size_t> distinct;
  const testsupport::RecordText record = testsupport::readRecordText(dir.file("record.jsonl"));
  const std::vector<nlohmann::json> lines = testsupport::parseRecord(record.lines);
  for (size_t i = 0; i < lines.size(); ++i) {
    const std::string& line = record.lines[i];
    const nlohmann::json& f = lines[i];
    if (f.is_discarded() || f.value("event", "") != "frame" || !f.value("shown", false) ||
        f.value("black", true)) {
      continue;
    }
    const auto at = sent.find(f.value("checksum", ""));
    ASSERT_NE(at, sent.end()) << "the card showed a picture that was never sent: " << line;
    EXPECT_GE(at->second, last) << "a picture came back after a later one";
    last = at->second;
    distinct.insert(at->second);
    ++shown;
  }
  RecordProperty("framesShown", std::to_string(shown));
  RecordProperty("picturesShown", std::to_string(distinct.size()));
  // Paced at the card's rate, most pictures are shown; a machine too slow to keep the
  // pace may replace some before their turn, and the bridge stops when its input ends.
  EXPECT_GE(distinct.size(), count / 2);
}

}  // namespace

}  // namespace framepipe
