// The picture unit's address arithmetic that both engines share: the loopy-v increments of
// the background fetches, and the bit reversal of horizontally flipped sprite patterns.
#pragma once

#include <cstdint>

namespace ppu_scroll {

inline void increment_coarse_x(uint16_t& v) {
  if ((v & 0x1F) == 31)
    v = static_cast<uint16_t>((v & ~0x1F) ^ 0x0400);
  else
    ++v;
}

inline void increment_y(uint16_t& v) {
  if ((v & 0x7000) != 0x7000) {
    v = static_cast<uint16_t>(v + 0x1000);
    return;
  }
  v &= 0x0FFF;
  uint16_t y = (v >> 5) & 0x1F;
  if (y == 29) {
    y = 0;
    v ^= 0x0800;
  } else if (y == 31) {
    y = 0;
  } else {
    ++y;
  }
  v = static_cast<uint16_t>((v & ~0x03E0) | y << 5);
}

inline uint8_t reverse_bits(uint8_t b) {
  b = static_cast<uint8_t>((b & 0xF0) >> 4 | (b & 0x0F) << 4);
  b = static_cast<uint8_t>((b & 0xCC) >> 2 | (b & 0x33) << 2);
  return static_cast<uint8_t>((b & 0xAA) >> 1 | (b & 0x55) << 1);
}

}  // namespace ppu_scroll
