/*
 * Follows the game's tables from a level position down to a background pixel. gh_level_now must
 * have filled the descriptor first; gh_level_tile then goes from column map to column record,
 * metatile and tile, and gh_level_pixel picks one bit from each plane it returns.
 */
#include "game/gh_level.h"

namespace {

// Addresses from $C000 always read bank 7, lower ones the level's bank: $C123 is offset $0123 of
// bank 7.
bool prg_byte(const gh_level& l, const gh_level_caches& c, uint32_t address, uint8_t* out) {
  if (address < 0x8000 || address > 0xFFFF) return false;
  const int bank = address >= 0xC000 ? gh_prg_banks - 1 : l.bank;
  const uint8_t* data = bank >= 0 && bank < gh_prg_banks ? c.prg[bank] : nullptr;
  if (!data) return false;
  *out = data[address & 0x3FFF];
  return true;
}

}  // namespace

bool gh_level_now(const uint8_t* ram, gh_level* out) {
  gh_level l{};
  l.bank = ram[0x0040] & 7;
  for (int i = 0; i < 4; ++i) l.pointer[i] = uint16_t(ram[0x60 + 2 * i] | ram[0x61 + 2 * i] << 8);
  l.page_offset = ram[0x0051];
  l.width = (ram[0x032E] + 1) * 256;
  const uint16_t banks[4] = {0x003C, 0x003D, 0x0042, 0x0041};
  for (int i = 0; i < 4; ++i) {
    l.chr_bank[i] = ram[banks[i]];
    if (l.chr_bank[i] >= gh_chr_banks) return false;
  }
  *out = l;
  return true;
}

bool gh_level_tile(const gh_level& l, const gh_level_caches& c, int x, int y, bool bg_high, uint8_t* plane0,
                   uint8_t* plane1, int* palette) {
  if (x < 0 || x >= l.width || y < 0 || y >= 192) return false;
  // Each page has 8 two-byte entries, one per 32 pixels: page offset 1 and x 300 give page 2,
  // entry 1, so 17 entries or 34 bytes into the map.
  const uint32_t entry =
      l.pointer[1] + 2u * ((((uint32_t(l.page_offset) + uint32_t(x) / 256) * 8) & 0x7FF) | ((uint32_t(x) / 32) & 7));
  uint8_t column, attribute, metatile, tile, attributes;
  if (!prg_byte(l, c, entry, &column) || !prg_byte(l, c, entry + 1, &attribute)) return false;
  // A column record is 24 bytes: 12 metatile rows for the left 16 pixels, then 12 for the right.
  if (!prg_byte(l, c, l.pointer[0] + column * 24u + uint32_t(y) / 16 + ((x & 16) ? 12 : 0), &metatile)) return false;
  if (!prg_byte(l, c, l.pointer[3] + metatile * 4u + ((uint32_t(y) / 8) & 1) * 2 + ((uint32_t(x) / 8) & 1), &tile))
    return false;
  if (!prg_byte(l, c, l.pointer[2] + attribute * 6u + uint32_t(y) / 32, &attributes)) return false;
  const uint8_t* chr = c.chr[l.chr_bank[bg_high ? 1 : 0]];
  if (!chr) return false;
  *plane0 = chr[tile * 16 + (y & 7)];
  *plane1 = chr[tile * 16 + (y & 7) + 8];
  *palette = (attributes >> ((((y / 16) & 1) * 2 + ((x / 16) & 1)) * 2)) & 3;
  return true;
}

bool gh_level_pixel(const gh_level& l, const gh_level_caches& c, int x, int y, bool bg_high, int* colour,
                    int* palette) {
  uint8_t p0, p1;
  if (!gh_level_tile(l, c, x, y, bg_high, &p0, &p1, palette)) return false;
  const int bit = 7 - (x & 7);
  *colour = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1;
  return true;
}
