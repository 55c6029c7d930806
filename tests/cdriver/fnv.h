// The FNV-1a 64-bit checksum the record uses for pictures and sound.
//
// Promises: cd_fnv1a64(CD_FNV_START, bytes, n) is the standard FNV-1a 64 of the bytes, in C
// and in C++ alike (tests compute the same sums); feeding the bytes in pieces, each piece
// starting from the previous result, gives the same.
#pragma once

#include <stddef.h>
#include <stdint.h>

#define CD_FNV_START UINT64_C(0xcbf29ce484222325)

static inline uint64_t cd_fnv1a64(uint64_t hash, const void* data, size_t size) {
  const unsigned char* bytes = (const unsigned char*)data;
  for (size_t i = 0; i < size; ++i) {
    hash ^= bytes[i];
    hash *= UINT64_C(0x100000001b3);
  }
  return hash;
}
