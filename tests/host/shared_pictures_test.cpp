#include "host/shared_pictures.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>

#include "tests/host/tool_streams.h"
#include "tests/support/in_packet.h"
#include "wire/picture_file_format.h"
#include "wire/slot_format.h"

namespace host {

namespace {

using testsupport::playSlotPacket;

// Slots freed by hand, as the bridge's lines would free them.
class HandFreed : public FreedSlots {
 public:
  std::vector<uint32_t> take() override {
    std::vector<uint32_t> out;
    out.swap(freed);
    return out;
  }
  bool ended() const override { return end; }
  int wakeFd() const override { return -1; }
  void woken() override {}

  std::vector<uint32_t> freed;
  bool end = false;
};

constexpr uint64_t kFrame = 16;  // 2x2 pictures

class SharedPicturesTest : public ::testing::Test {
 protected:
  void SetUp() override {
    std::string error;
    file_ = SlotFile::create(kFrame, 3, &error);
    ASSERT_TRUE(file_) << error;
    video_ = testsupport::bytePattern(8 * kFrame, 5);
    testsupport::writeFile(dir_.file("v"), video_);
    in_ = ::open(dir_.file("v").c_str(), O_RDONLY);
    outFd_ = ::open(dir_.file("out").c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    out_ = std::make_unique<PacketOutput>(outFd_, false);
    pictures_ = std::make_unique<SharedPictures>(*file_, kFrame, freed_, *out_);
  }
  void TearDown() override {
    ::close(in_);
    ::close(outFd_);
  }

  // Reads the next picture (one read of one picture) and says whether it is whole.
  bool readOne() {
    return pictures_->hasRoom() && pictures_->readFrom(in_, kFrame) == static_cast<long>(kFrame) &&
           pictures_->pictureReady();
  }
  bool sendOne() {
    std::string error;
    return pictures_->sendPicture(&error);
  }
  std::string slot(uint32_t index) const {
    return std::string(
        reinterpret_cast<const char*>(file_->memory() + wire::slotOffset(index, kFrame)), kFrame);
  }
  std::string picture(size_t i) const { return video_.substr(i * kFrame, kFrame); }

  testsupport::TempDir dir_;
  std::unique_ptr<SlotFile> file_;
  std::string video_;
  int in_ = -1, outFd_ = -1;
  HandFreed freed_;
  std::unique_ptr<PacketOutput> out_;
  std::unique_ptr<SharedPictures> pictures_;
};

// Each picture is read into the lowest slot the bridge does not hold, and a slot comes
// back only by the bridge's free line for it while it holds it.
TEST_F(SharedPicturesTest, ASlotIsReadIntoAgainOnlyOnceTheBridgeFreedIt) {
  for (int i = 0; i < 2; ++i) {
    ASSERT_TRUE(readOne());
    ASSERT_TRUE(sendOne());
  }
  ASSERT_TRUE(readOne());  // into slot 2, not sent yet
  // Free lines for a slot being filled or never sent, or beyond the file: ignored.
  freed_.freed = {2, 7};
  EXPECT_FALSE(pictures_->hasRoom());
  EXPECT_EQ(pictures_->neverRoom(), std::nullopt);
  ASSERT_TRUE(sendOne());
  freed_.freed = {1};
  ASSERT_TRUE(readOne());
  EXPECT_EQ(slot(1), picture(3));
  freed_.freed = {1};  // again, for the same hold
  EXPECT_FALSE(pictures_->hasRoom()) << "slot 1 came free twice for one hold";
  ASSERT_TRUE(sendOne());
  freed_.freed = {2, 0};
  ASSERT_TRUE(readOne());
  EXPECT_EQ(slot(0), picture(4)) << "the lowest free slot comes first";
  EXPECT_EQ(slot(2), picture(2));
  ASSERT_TRUE(sendOne());
  EXPECT_EQ(testsupport::readFile(dir_.file("out")),
            playSlotPacket(0) + playSlotPacket(1) + playSlotPacket(2) + playSlotPacket(1) + playSlotPacket(0));
}

TEST_F(SharedPicturesTest, NoRoomEverOnceTheBridgesLinesHaveEnded) {
  for (int i = 0; i < 3; ++i) {
    ASSERT_TRUE(readOne());
    ASSERT_TRUE(sendOne());
  }
  EXPECT_EQ(pictures_->neverRoom(), std::nullopt);
  // A slot freed just before the end still counts.
  freed_.freed = {1};
  freed_.end = true;
  EXPECT_EQ(pictures_->neverRoom(), std::nullopt);
  ASSERT_TRUE(readOne());
  ASSERT_TRUE(sendOne());
  EXPECT_EQ(pictures_->neverRoom(),
            "the bridge's status lines ended with every picture slot in use");
}

}  // namespace

}  // namespace host
