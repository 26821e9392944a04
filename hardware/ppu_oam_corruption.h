// The OAM corruption both picture engines model: rendering switched off on a fetching line
// leaves the secondary-OAM index where it was, and the OAM row it points at later takes a
// copy of row 0 (OAM bytes 0-7), the indexed secondary-OAM byte a copy of byte 0. Outside
// sprite evaluation the index follows from the dot alone; during it each engine finds the
// index from its own evaluation state.
#pragma once

#include <cstdint>
#include <cstring>

#include "hardware/hw_ppu.h"

namespace ppu_oam_corruption {

// Dots 65-256 evaluate sprites.
inline bool evaluating(uint16_t d) { return d >= 65 && d <= 256; }

// The index on a clearing dot (1-64, taken on the even dot) or a sprite-fetch dot (257-320);
// false on any other dot.
inline bool index_of_dot(uint16_t d, uint8_t* index) {
  if (d >= 1 && d <= 64) {
    *index = static_cast<uint8_t>(((d + 1) & ~1) / 2 - 1);
    return true;
  }
  if (d >= 257 && d <= 320) {
    const int k = d - 257;
    *index = static_cast<uint8_t>((k >> 3) * 4 + ((k & 7) < 3 ? (k & 7) : 3));
    return true;
  }
  return false;
}

inline void arm(uint8_t index) {
  ppu.oamc_index = index & 31;
  ppu.oamc_pending = 1;
}

// The copy, once rendering evaluates sprites again; false when index 0 copies nothing.
inline bool apply() {
  ppu.oamc_pending = 0;
  const uint8_t index = ppu.oamc_index;
  if (index == 0) return false;
  std::memcpy(&ppu.oam[index * 8], &ppu.oam[0], 8);
  ppu.oam2[index] = ppu.oam2[0];
  return true;
}

}  // namespace ppu_oam_corruption
