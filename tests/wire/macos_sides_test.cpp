// What the shared wire code promises on macOS, tested here with the macOS sides of its
// seams built for Linux (wire_macos_sides_tests): no picture file is made, with a reason.
#include <gtest/gtest.h>

#include <string>

#include "wire/picture_file_create.h"

namespace wire {

namespace {

TEST(MacosSidesTest, NoPictureFileIsMade) {
  for (const OnExec onExec : {OnExec::kClose, OnExec::kInherit}) {
    std::string error;
    EXPECT_EQ(createPictureFile(4096, 8, onExec, &error), -1);
    EXPECT_EQ(error, kNoFileSeals);
  }
}

}  // namespace

}  // namespace wire
