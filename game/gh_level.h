// The game's level data as the widescreen plugin reads it: the level descriptor from game RAM and
// the background terrain of any level pixel, decoded from program ROM and character ROM caches.
#pragma once

#include <cstdint>

constexpr int gh_prg_banks = 8;   // 16 KiB each; the last one is fixed at $C000
constexpr int gh_chr_banks = 32;  // 4 KiB each

struct gh_level_caches {
  const uint8_t* prg[gh_prg_banks];  // null: not cached
  const uint8_t* chr[gh_chr_banks];
};

struct gh_level {
  int bank;             // 16 KiB program bank of $8000-$BFFF holding the level data
  uint16_t pointer[4];  // column records, column map, attribute records, metatile tiles
  int page_offset;      // $0051
  int width;            // level pixels
  int chr_bank[4];      // $003C, $003D (playfield), $0042, $0041 (status bar)
};

// The descriptor from CPU RAM (2 KiB); false when it names a character bank outside the cache.
bool gh_level_now(const uint8_t* ram, gh_level* out);

// The background pixel of level x (0..width-1) on screen row y (0..191): colour 0-3 and palette 0-3.
// bg_high: the scanline's background pattern table is at $1000. False when the data it needs lies
// outside program ROM ($8000-$FFFF) or in a bank that is not cached.
bool gh_level_pixel(const gh_level& level, const gh_level_caches& caches, int x, int y, bool bg_high, int* colour,
                    int* palette);
// The same for the 8 pixels of the tile holding level x: its two pattern planes of row y (bit 7
// is the tile's left pixel) and its palette.
bool gh_level_tile(const gh_level& level, const gh_level_caches& caches, int x, int y, bool bg_high, uint8_t* plane0,
                   uint8_t* plane1, int* palette);
