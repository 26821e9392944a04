/*
 * Hashes fifteen cartridge words with 32-bit FNV-1a, low byte first, so the host's byte order does
 * not matter; the order of the words is part of the result.
 */
#include "host/cyc_identity.h"
#include "machine/nes_cart_image.h"

uint32_t cyc_cart_description_digest(const nes_cart_description& d, uint32_t variant, uint32_t timing) {
  const uint32_t words[15] = {d.prg_rom,   d.chr_rom, d.prg_ram,   d.prg_nvram, d.chr_ram,
                              d.chr_nvram, d.mapper,  d.submapper, variant,     d.four_screen,
                              d.vertical,  d.battery, d.trainer,   timing,      d.console_type};
  uint32_t h = 2166136261u;
  for (uint32_t w : words)
    for (int i = 0; i < 4; ++i) {
      h ^= (w >> (8 * i)) & 0xFF;
      h *= 16777619u;
    }
  return h;
}
