// MMC1 / MMC1A: serial port, PRG/CHR modes, outer bank and PRG-RAM bank chosen by the CHR
// register that PPU A12 selects.
#include "hardware/board_common.h"

namespace cart {

namespace {
// Five serial writes through mmc1_write fill one register, and mmc1_apply then rebuilds the whole
// mapping from the registers in hw_cart. mmc1_watch records PPU A12 and repeats that rebuild only
// when mmc1_split_by_a12 finds that the two CHR registers would give different outer lines.
// Nothing is mapped incrementally, so mmc1_apply can run after any register change.
inline bool mmc1a_wiring() { return hw_cart.mapper == 155 || hw_cart.header.submapper == 3; }
}  // namespace

void mmc1_apply() {
  hw_cart_record& c = hw_cart;
  const bool a_type = mmc1a_wiring();
  if (c.header.submapper == 7) {
    c.mirroring = c.header.mirroring == 1 ? HW_MIRROR_VERTICAL : HW_MIRROR_HORIZONTAL;
  } else {
    static const uint8_t modes[4] = {HW_MIRROR_SCREEN_LOWER, HW_MIRROR_SCREEN_UPPER, HW_MIRROR_VERTICAL,
                                     HW_MIRROR_HORIZONTAL};
    c.mirroring = modes[c.ctrl & 3];
  }
  const uint8_t b = ((c.ctrl & 0x10) && c.a12) ? c.chr1 : c.chr0;
  // Above 256 KiB, bit 4 of the CHR register becomes bit 4 of the 16 KiB bank. With b = $10, prg =
  // 3 and ctrl = $0C, the slots get banks $13 and $1F.
  const uint32_t f = c.prg_len > 0x40000 ? (b & 0x10u) : 0u;
  uint32_t first = 0, last = 15;
  // On the A type, PRG bit 3 bypasses the fixed-bank logic: prg = $18 makes the fixed banks 8 and
  // 15 instead of 0 and 15.
  if (a_type && (c.prg & 0x10)) {
    first = c.prg & 8u;
    last = first | 7u;
  }
  const uint32_t g = (c.prg & 0x0Fu) | f;
  if (c.header.submapper == 5) {
    map_prg32(0);
  } else if (c.ctrl & 0x08) {
    if (((c.ctrl >> 2) & 3) == 2) {
      map_prg16(0, f | first);
      map_prg16(1, g);
    } else {
      map_prg16(0, g);
      map_prg16(1, f | last);
    }
  } else {
    map_prg32(g >> 1);
  }
  if (c.ctrl & 0x10) {
    map_chr4(0, c.chr0);
    map_chr4(4, c.chr1);
  } else {
    map_chr8(c.chr0 >> 1);
  }

  const uint32_t ram = c.prg_ram_size;
  uint32_t off = 0;
  if (c.chr_len > 0x2000) {
    if (ram >= 0x4000) off = (uint32_t(b) << 9) & 0x2000u;
  } else if (ram == 0x8000) {
    // Bits 2-3 pick one of four 8 KiB banks: b = $0C gives $6000.
    off = (uint32_t(b) << 11) & 0x6000u;
  } else if (ram == 0x4000) {
    off = (uint32_t(b) << 10) & 0x2000u;
  }
  uint8_t enabled;
  if (ram >= 0x4000) {
    enabled = (a_type || !(c.prg & 0x10)) ? 1 : 0;
  } else {
    off = 0;
    const bool off_by_prg = (c.prg & 0x10) && !a_type;
    const bool off_by_chr = (b & 0x10) && c.prg_len <= 0x40000 && ram == 0x2000;
    enabled = (off_by_prg || off_by_chr) ? 0 : 1;
  }
  c.prg_ram_offset = off;
  c.wram_readable = c.wram_writable = enabled;
}

void mmc1_reset() {
  hw_cart.ctrl = 0x0C;
  mmc1_apply();
}

void mmc1_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  const uint64_t now = cpu_cycles();
  // The second write of a read-modify-write instruction lands on the next cycle; the chip ignores it.
  if (now == c.last_write_cycle + 1) return;
  c.last_write_cycle = now;
  if (value & 0x80) {
    c.ctrl |= 0x0C;
    c.shift = 0;
    c.shift_count = 0;
    mmc1_apply();
    return;
  }
  // Bits arrive lowest first and move down from bit 4, so writing 1,0,0,0,0 leaves $01 after the
  // fifth write.
  c.shift = static_cast<uint8_t>((c.shift >> 1) | ((value & 1) << 4));
  if (c.shift_count + 1 <= 4) {
    ++c.shift_count;
    return;
  }
  const uint8_t r = c.shift;
  c.shift = 0;
  c.shift_count = 0;
  switch ((address >> 13) & 3) {
    case 0:
      c.ctrl = r;
      break;
    case 1:
      c.chr0 = r;
      break;
    case 2:
      c.chr1 = r;
      break;
    default:
      c.prg = r;
      break;
  }
  mmc1_apply();
}

void mmc1_watch(uint16_t address) {
  hw_cart_record& c = hw_cart;
  const uint8_t level = (address >> 12) & 1;
  if (level == c.a12) return;
  c.a12 = level;
  if (mmc1_split_by_a12()) mmc1_apply();
}

bool mmc1_split_by_a12() {
  const hw_cart_record& c = hw_cart;
  // Only bits 2-4 reach the RAM bank, RAM enable or outer PRG bank, so $10 against $11 needs no
  // remap.
  return (c.ctrl & 0x10) && ((c.chr0 ^ c.chr1) & 0x1C);
}

}  // namespace cart
