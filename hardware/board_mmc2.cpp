// MMC2 / MMC4: CHR halves switched by latches that pattern fetches of tiles $FD/$FE set.
#include "hardware/board_common.h"

namespace cart {

namespace {
void chr_apply() {
  hw_cart_record& c = hw_cart;
  map_chr4(0, c.reg[c.chr0 & 1]);
  map_chr4(4, c.reg[2 + (c.chr1 & 1)]);
}
}  // namespace

void mmc2_reset() {
  hw_cart_record& c = hw_cart;
  if (c.mapper == 9) {
    const uint32_t n8 = c.prg_pages / 2;
    map_prg8(0, 0);
    map_prg8(1, n8 - 3);
    map_prg8(2, n8 - 2);
    map_prg8(3, n8 - 1);
  } else {
    map_prg16(0, 0);
    map_prg16(1, c.prg_pages / 4 - 1);
  }
  chr_apply();
}

void mmc2_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (address < 0xA000) return;
  if (address < 0xB000) {
    c.prg = value & 0x0F;
    if (c.mapper == 9)
      map_prg8(0, c.prg);
    else
      map_prg16(0, c.prg);
  } else if (address < 0xF000) {
    c.reg[(address >> 12) - 11] = value & 0x1F;
    chr_apply();
  } else {
    c.mirroring = (value & 1) ? HW_MIRROR_HORIZONTAL : HW_MIRROR_VERTICAL;
  }
}

void mmc2_strobe() {
  hw_cart_record& c = hw_cart;
  if (!c.pattern_pending) return;
  c.pattern_pending = 0;
  const uint16_t a = c.pattern_addr;
  const uint16_t tile = a & 0x3FF8;
  if (a < 0x1000) {
    // MMC2 decodes the lower latch at one address each; MMC4 over the whole row of eight.
    const uint16_t key = c.mapper == 9 ? a : tile;
    if (key == 0x0FD8)
      c.chr0 = 0;
    else if (key == 0x0FE8)
      c.chr0 = 1;
    else
      return;
  } else {
    if (tile == 0x1FD8)
      c.chr1 = 0;
    else if (tile == 0x1FE8)
      c.chr1 = 1;
    else
      return;
  }
  chr_apply();
}

}  // namespace cart
