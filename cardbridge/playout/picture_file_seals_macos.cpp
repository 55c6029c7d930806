#include "cardbridge/playout/picture_file_seals.h"

namespace cardbridge {

std::string_view shrinkRefusal(int) { return kPictureFileNoSeals; }

}  // namespace cardbridge
