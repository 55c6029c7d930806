/*
 * Refuses every descriptor unexamined, so PictureFile::open never reaches its mmap.
 */
#include "cardbridge/playout/picture_file_seals.h"
#include "cardbridge/status_texts.h"

namespace cardbridge {

std::string_view shrinkRefusal(int) { return kPictureFileNoSeals; }

}  // namespace cardbridge
