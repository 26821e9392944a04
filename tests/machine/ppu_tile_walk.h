// The background picture worked out tile by tile from memory: the oracle for frames
// whose scroll and registers stay put for the whole frame.
#pragma once

#include <cstdint>

#include "hardware/hw_ppu.h"

inline uint16_t walk_mirror_index(uint16_t a, uint8_t mirroring) {
  a &= 0x0FFF;
  switch (mirroring) {
    case 0:
      return static_cast<uint16_t>(((a >> 1) & 0x400) | (a & 0x3FF));
    case 2:
      return a & 0x3FF;
    case 3:
      return static_cast<uint16_t>(0x400 | (a & 0x3FF));
    default:
      return a & 0x7FF;
  }
}

// Colour of background pixel (x, y) for a scroll of (sx, sy) from nametable nt; chr is
// the 8 KiB of pattern memory, left = the left 8 pixels are shown.
inline uint8_t walk_pixel(const uint8_t* chr, int x, int y, int sx, int sy, int nt, uint8_t mirroring, bool bg_table,
                          bool left) {
  if (!left && x < 8) return ppu.palette[0] & 0x3F;
  int X = sx + x, Y = sy + y;
  const int h = (nt & 1) ^ ((X >> 8) & 1);
  int vn = (nt >> 1) & 1;
  X &= 255;
  if (Y >= 240) {
    Y -= 240;
    vn ^= 1;
  }
  const int base = 0x2000 | (vn << 11) | (h << 10);
  const uint8_t tile = ppu.ciram[walk_mirror_index(static_cast<uint16_t>(base + (Y / 8) * 32 + X / 8), mirroring)];
  const uint8_t attr =
      ppu.ciram[walk_mirror_index(static_cast<uint16_t>(base + 0x3C0 + (Y / 32) * 8 + X / 32), mirroring)];
  const int pair = (attr >> (((Y / 16) & 1) * 4 + ((X / 16) & 1) * 2)) & 3;
  const int row = (bg_table ? 0x1000 : 0) + tile * 16 + (Y & 7);
  const int bit = 7 - (X & 7);
  const int value = ((chr[row] >> bit) & 1) | ((chr[row + 8] >> bit) & 1) << 1;
  return ppu.palette[value ? pair * 4 + value : 0] & 0x3F;
}
