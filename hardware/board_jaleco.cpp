// Jaleco SS88006 (18): every bank register is written a nibble at a time.
#include "hardware/board_asic.h"
#include "hardware/board_common.h"

namespace cart {

namespace {

// Replaces one half and keeps the other: old $35 with value $0A becomes $A5 when high, $3A when
// low.
inline uint8_t set_nibble(uint8_t old, uint8_t value, bool high) {
  return high ? static_cast<uint8_t>((old & 0x0F) | (value & 0x0F) << 4)
              : static_cast<uint8_t>((old & 0xF0) | (value & 0x0F));
}

// The narrowest selected width wins, so control bits 3 and 2 together still give a 4-bit counter.
inline uint16_t width_mask(uint8_t ctrl) {
  return (ctrl & 8) ? 0x000F : (ctrl & 4) ? 0x00FF : (ctrl & 2) ? 0x0FFF : 0xFFFF;
}

}  // namespace

void jaleco_apply() {
  hw_cart_record& c = hw_cart;
  const jaleco_block& j = jaleco();
  for (int s = 0; s < 3; ++s) map_prg8(s, j.prg[s] & 0x3Fu);
  map_prg8(3, 0xFFFFFFFFu);
  for (int i = 0; i < 8; ++i) map_chr1(i, j.chr[i]);
  c.mirroring = j.mirror & 3;
  c.wram_readable = (c.prg_ram_present && (j.ram_ctrl & 1)) ? 1 : 0;
  // Writing needs both control bits, reading only bit 0; a value of 2 therefore disables both.
  c.wram_writable = (c.prg_ram_present && (j.ram_ctrl & 3) == 3) ? 1 : 0;
}

void jaleco_reset() { jaleco_apply(); }

void jaleco_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  jaleco_block& j = jaleco();
  const int r = address & 3;
  const bool high = (r & 1) != 0;
  switch (address & 0xF000) {
    case 0x8000:
      // $8000/1 PRG 0, $8002/3 PRG 1.
      j.prg[r >> 1] = set_nibble(j.prg[r >> 1], value, high);
      break;
    case 0x9000:
      if (r < 2)
        j.prg[2] = set_nibble(j.prg[2], value, high);
      else if (r == 2)
        j.ram_ctrl = value;
      else
        return;
      break;
    case 0xA000:
    case 0xB000:
    case 0xC000:
    case 0xD000: {
      // Each address pair feeds one CHR register: $B002 and $B003 give 1 * 2 + 1 = 3, low nibble
      // first.
      const int n = ((address >> 12) - 0xA) * 2 + (r >> 1);
      j.chr[n] = set_nibble(j.chr[n], value, high);
      break;
    }
    case 0xE000: {
      const int shift = r * 4;
      // r picks the nibble, so $E002 replaces bits 8-11. The running counter is untouched until
      // $F000 reloads it.
      j.latch = static_cast<uint16_t>((j.latch & ~(0xF << shift)) | (value & 0xF) << shift);
      return;
    }
    default:
      // $F000 reload and acknowledge, $F001 control, $F002 mirroring, $F003 voice chip.
      if (r == 0) {
        j.counter = j.latch;
        c.irq_out = 0;
      } else if (r == 1) {
        j.irq_ctrl = value & 0x0F;
        c.irq_out = 0;
      } else if (r == 2) {
        j.mirror = value & 3;
        break;
      }
      return;
  }
  jaleco_apply();
}

void jaleco_clock() {
  jaleco_block& j = jaleco();
  if (!(j.irq_ctrl & 1)) return;
  const uint16_t mask = width_mask(j.irq_ctrl);
  // Zero is tested before the decrement: a low part of 5 raises the IRQ on the sixth enabled
  // clock, then wraps and keeps counting. Bits above the mask are preserved, so in 4-bit mode
  // $1230 becomes $123F.
  const uint16_t low = j.counter & mask;
  if (low == 0) hw_cart.irq_out = 1;
  j.counter = static_cast<uint16_t>((j.counter & ~mask) | ((low - 1u) & mask));
}

}  // namespace cart
