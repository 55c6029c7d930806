// The picture and the sound the capture side delivers, fixed so a test can predict every
// byte the bridge passes on.
//
// Picture, 8-bit 4:2:2 in '2vuy' order (Cb Y0 Cr Y1 for each pair of pixels): the top half
// of the frame is four vertical bars of equal width, from left to right white, red, green
// and blue at full strength in BT.709 limited range; the bottom half is black. Each row is
// width x 2 bytes followed by CD_ROW_PADDING bytes of 0xEE, so a reader that ignores the
// row bytes the frame reports sees the padding.
//
// Sound, 2 channels of 16-bit samples: sample frame i, counted from the first frame the
// card delivers, holds left = i x 37 and right = i x 37 + 32768, both taken modulo 65536
// as two's-complement 16-bit values.
#pragma once

#include <stdint.h>

#include "catalogue.h"

#define CD_ROW_PADDING 128

// A new picture for `mode` (malloc'ed); its row bytes go to `rowBytes`.
unsigned char* cd_bars_picture(const struct cd_mode* mode, long* rowBytes);

// Writes `sampleFrames` sample frames of the pattern, starting at sample frame `first`.
void cd_sound_pattern(int16_t* out, uint64_t first, long sampleFrames);
