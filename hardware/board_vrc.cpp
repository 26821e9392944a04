// Konami VRC boards: VRC1 (75), VRC2/VRC4 (21, 22, 23, 25), VRC3 (73), VRC6 (24, 26) and
// VRC7 (85). After every register write a board rebuilds all its windows from its registers.
#include "hardware/board_common.h"
#include "hardware/exp_audio.h"

namespace cart {

namespace {

// Mirroring codes by the two mirroring bits of VRC4, VRC6 and VRC7: V, H, lower, upper.
constexpr uint8_t kVrcMirroring[4] = {HW_MIRROR_VERTICAL, HW_MIRROR_HORIZONTAL, HW_MIRROR_SCREEN_LOWER,
                                      HW_MIRROR_SCREEN_UPPER};

// Counts back from the end of PRG once the bank number is masked with the page count: with 32
// banks this is bank 30.
inline void map_second_last8(int slot) { map_prg8(slot, 0xFFFFFFFEu); }
inline void map_last8(int slot) { map_prg8(slot, 0xFFFFFFFFu); }

inline void set_wram(bool on) { hw_cart.wram_readable = hw_cart.wram_writable = on ? 1 : 0; }

// Exchanges the two lines of a register index (bit 1 <-> bit 0).
inline unsigned swap2(unsigned r) { return ((r & 1) << 1) | ((r >> 1) & 1); }

// ---- the common VRC IRQ counter ----

void irq_control(uint8_t value) {
  hw_cart_record& c = hw_cart;
  c.irq_enable = (value >> 1) & 1;
  c.irq_out = 0;
  if (c.irq_enable) {
    c.irq_counter = c.irq_latch;
    c.last_write_cycle = cpu_cycles() + 1;  // the counter sits out the next cycle
  }
  // The prescaler restarts on every control write, even one that leaves the counter disabled.
  c.irq_prescaler = 341;
  // Bit 0 is kept for irq_acknowledge, which copies it into the enable flag; bit 2 makes
  // vrc_irq_clock count CPU cycles instead of scanlines.
  c.irq_mode = value & 7;
}

void irq_acknowledge() {
  hw_cart_record& c = hw_cart;
  // Neither the counter nor the prescaler is reloaded here, so a counter that stays enabled
  // carries on from where it was.
  c.irq_enable = c.irq_mode & 1;
  c.irq_out = 0;
}

// ---- VRC2 / VRC4 ----

inline bool is_vrc2() {
  const hw_cart_record& c = hw_cart;
  return c.mapper == 22 || ((c.mapper == 23 || c.mapper == 25) && c.header.submapper == 3);
}

}  // namespace

// Reduces an address to a register index 0-3. Boards sharing a mapper number wire different
// address lines to the chip, so both candidate pairs are extracted and the submapper picks one.
unsigned vrc24_index(int mapper, int submapper, uint16_t address) {
  unsigned low = 0, high = 0;
  switch (mapper) {
    case 21:
      low = (address >> 1) & 3;
      high = (address >> 6) & 3;
      break;
    case 22:
      return swap2(address & 3);
    case 23:
      low = address & 3;
      high = (address >> 2) & 3;
      break;
    case 25:
      low = swap2(address & 3);
      high = swap2((address >> 2) & 3);
      break;
    default:
      return 0;
  }
  if (submapper == 1 || submapper == 3) return low;
  if (submapper == 2) return high;
  // Without a deciding submapper both pairs are ORed, so software for either wiring works: on
  // mapper 23, $B002 and $B008 both give index 2.
  return low | high;
}

void vrc24_apply() {
  hw_cart_record& c = hw_cart;
  const bool vrc2 = is_vrc2();
  // Control bit 1 exchanges the windows at $8000 and $C000: register 0 moves to slot 2 and the
  // second-last bank to slot 0. VRC2 ignores the bit.
  if (!vrc2 && (c.ctrl & 2)) {
    map_second_last8(0);
    map_prg8(1, c.reg[1]);
    map_prg8(2, c.reg[0]);
  } else {
    map_prg8(0, c.reg[0]);
    map_prg8(1, c.reg[1]);
    map_second_last8(2);
  }
  map_last8(3);
  // VRC2a does not wire the low bit of its CHR registers.
  const unsigned shift = c.mapper == 22 ? 1 : 0;
  for (int i = 0; i < 8; ++i) map_chr1(i, static_cast<uint32_t>(c.vrc_chr[i] >> shift));
  if (vrc2) {
    c.mirroring = kVrcMirroring[c.mirror_reg & 1];
    set_wram(true);
  } else {
    c.mirroring = kVrcMirroring[c.mirror_reg & 3];
    set_wram(c.ctrl & 1);
  }
}

void vrc24_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  const unsigned g = address >> 12;
  const unsigned r = vrc24_index(c.mapper, c.header.submapper, address);
  const bool vrc2 = is_vrc2();
  switch (g) {
    case 8:
      c.reg[0] = value & 0x1F;
      break;
    case 10:
      c.reg[1] = value & 0x1F;
      break;
    case 9:
      // VRC2 takes all four indexes as mirroring. On VRC4 index 0 is mirroring, index 2 is
      // control, and 1 and 3 change nothing.
      if (vrc2 || r == 0)
        c.mirror_reg = value;
      else if (r == 2)
        c.ctrl = value & 3;
      break;
    case 15:
      if (vrc2) return;
      // The latch arrives as two nibbles, and each write keeps the other half. None of these
      // registers affects banking, so the case returns without a rebuild.
      switch (r) {
        case 0:
          c.irq_latch = static_cast<uint8_t>((c.irq_latch & 0xF0) | (value & 0x0F));
          break;
        case 1:
          c.irq_latch = static_cast<uint8_t>((c.irq_latch & 0x0F) | (value << 4));
          break;
        case 2:
          irq_control(value);
          break;
        default:
          irq_acknowledge();
          break;
      }
      return;
    default: {  // 11-14: CHR registers, two nibble writes each
      // Index bit 1 picks the register and bit 0 the nibble: $C000 with r = 2 is the low part of
      // register 3. Addresses must be $8000 or above for n to stay within 0-7.
      const unsigned n = (g - 11) * 2 + (r >> 1);
      uint16_t& reg = c.vrc_chr[n];
      // The high part is 5 bits wide on VRC4, making a 9-bit bank: writing 5 low and $1F high
      // gives $1F5. VRC2 keeps 4 bits.
      if (r & 1)
        reg = static_cast<uint16_t>(((value & (vrc2 ? 0x0Fu : 0x1Fu)) << 4) | (reg & 0x0Fu));
      else
        reg = static_cast<uint16_t>((reg & 0x1F0u) | (value & 0x0Fu));
      break;
    }
  }
  vrc24_apply();
}

void vrc24_reset() {
  // Puts bank 1 in the second window; the other bank registers keep the values they already have.
  hw_cart.reg[1] = 1;
  hw_cart.irq_prescaler = 341;
  vrc24_apply();
}

void vrc_irq_clock() {
  hw_cart_record& c = hw_cart;
  // irq_control stamps the cycle after its write, and that one cycle is skipped here.
  if (!c.irq_enable || cpu_cycles() == c.last_write_cycle) return;
  if (!(c.irq_mode & 4)) {
    // Scanline mode takes 3 from 341 per CPU cycle and carries the remainder over. From 341 the
    // counter steps after 114, 114 and then 113 calls, so three steps take exactly 341 cycles.
    const int p = c.irq_prescaler - 3;
    if (p > 0) {
      c.irq_prescaler = static_cast<int16_t>(p);
      return;
    }
    c.irq_prescaler = static_cast<int16_t>(p + 341);
  }
  // The interrupt comes on the clock after $FF, so the period is 256 minus the latch: $FE reloads,
  // steps to $FF, then fires on the second clock.
  if (c.irq_counter != 0xFF) {
    ++c.irq_counter;
  } else {
    c.irq_counter = c.irq_latch;
    c.irq_out = 1;
  }
}

// ---- VRC1 ----

void vrc1_apply() {
  hw_cart_record& c = hw_cart;
  for (int s = 0; s < 3; ++s) map_prg8(s, c.reg[s]);
  map_last8(3);
  // Control bits 1 and 2 are the fifth bits of the two 4 KiB bank numbers, scaled to 1 KiB pages:
  // bit 1 set with chr0 = 3 gives bank 19, pages 76-79. A write to $9000 can therefore move CHR as
  // well as mirroring.
  const uint32_t lo = ((((c.ctrl >> 1) & 1u) << 4) | c.chr0) * 4;
  const uint32_t hi = ((((c.ctrl >> 2) & 1u) << 4) | c.chr1) * 4;
  for (int i = 0; i < 4; ++i) {
    map_chr1(i, lo + i);
    map_chr1(4 + i, hi + i);
  }
}

void vrc1_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  switch (address & 0xF000) {
    case 0x8000:
      c.reg[0] = value & 0xF;
      break;
    case 0xA000:
      c.reg[1] = value & 0xF;
      break;
    case 0xC000:
      c.reg[2] = value & 0xF;
      break;
    case 0x9000:
      // This stores a number directly, bypassing kVrcMirroring: a clear bit gives code 1 and a set
      // bit code 0, so it depends on the numeric values of the HW_MIRROR constants.
      c.mirroring = (~value) & 1;
      c.ctrl = value;
      break;
    case 0xE000:
      c.chr0 = value & 0xF;
      break;
    case 0xF000:
      c.chr1 = value & 0xF;
      break;
    default:
      return;
  }
  vrc1_apply();
}

// ---- VRC3 ----

void vrc3_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  const unsigned g = address >> 12;
  if (g <= 0xB) {
    // $8000 to $B000 each set one nibble of the 16-bit latch, lowest first; $A000 replaces bits
    // 8-11. The running counter is untouched until a reload.
    const unsigned k = (g - 8) * 4;
    c.irq_latch16 = static_cast<uint16_t>((c.irq_latch16 & ~(0xFu << k)) | ((value & 0xFu) << k));
  } else if (g == 0xC) {
    c.irq_enable = (value >> 1) & 1;
    c.irq_out = 0;
    if (c.irq_enable) {
      c.last_write_cycle = cpu_cycles() + 1;
      c.irq_counter16 = c.irq_latch16;
    }
    c.irq_mode = value & 7;
  } else if (g == 0xD) {
    c.irq_enable = c.irq_mode & 1;
    c.irq_out = 0;
  } else if (g == 0xF) {
    c.prg = value & 7;
    map_prg16(0, c.prg);
  }
}

void vrc3_clock() {
  hw_cart_record& c = hw_cart;
  if (!c.irq_enable || cpu_cycles() == c.last_write_cycle) return;
  // In 8-bit mode only the low byte is tested and reloaded and the high byte stands still: counter
  // $12FF with latch $3480 becomes $1280.
  const uint16_t w = (c.irq_mode & 4) ? 0x00FF : 0xFFFF;
  if ((c.irq_counter16 & w) != w) {
    ++c.irq_counter16;
  } else {
    c.irq_out = 1;
    c.irq_counter16 = static_cast<uint16_t>((c.irq_counter16 & ~w) | (c.irq_latch16 & w));
  }
}

// ---- VRC6 ----

namespace {

// A 2 KiB CHR window at `page` from register value `r`: the same 1 KiB bank twice, or the
// even/odd pair when $B003 bit 5 is set.
void vrc6_chr2(int page, uint16_t r) {
  if (hw_cart.ctrl & 0x20) {
    map_chr1(page, r & 0xFEu);
    map_chr1(page + 1, (r & 0xFEu) | 1u);
  } else {
    map_chr1(page, r);
    map_chr1(page + 1, r);
  }
}

}  // namespace

void vrc6_apply() {
  hw_cart_record& c = hw_cart;
  map_prg16(0, c.prg);
  map_prg8(2, c.chr0);
  map_last8(3);
  set_wram(c.ctrl & 0x80);
  const uint16_t* R = c.vrc_chr;
  // The low two control bits set the CHR layout: 0 is eight 1 KiB windows, 1 is four 2 KiB windows
  // from R[0]-R[3], and 2 or 3 is four 1 KiB windows followed by two 2 KiB ones from R[4] and
  // R[5]. Nametables are resolved separately by vrc6_nt_bank.
  const unsigned m = c.ctrl & 3;
  if (m == 1) {
    for (int w = 0; w < 4; ++w) vrc6_chr2(w * 2, R[w]);
  } else {
    for (int i = 0; i < 4; ++i) map_chr1(i, R[i]);
    if (m == 0) {
      for (int i = 4; i < 8; ++i) map_chr1(i, R[i]);
    } else {
      vrc6_chr2(4, R[4]);
      vrc6_chr2(6, R[5]);
    }
  }
}

uint32_t vrc6_nt_bank(unsigned n) {
  const hw_cart_record& c = hw_cart;
  // Picks the register for nametable n: modes 1 and 5 use registers 4-7 one apiece, modes 2-4
  // choose 6 or 7 by the low bit of n, and the rest by its high bit.
  const unsigned k = c.ctrl & 7;
  unsigned index;
  if (k == 1 || k == 5)
    index = n + 4;
  else if (k >= 2 && k <= 4)
    index = (n & 1) + 6;
  else
    index = (n >> 1) + 6;
  const unsigned m = c.ctrl & 3;
  // With bit 5 clear, or in layouts 1 and 2, the register value is used whole. Otherwise its low
  // bit is replaced below by a nametable bit or a constant.
  if (!(c.ctrl & 0x20) || m == 1 || m == 2) return c.vrc_chr[index & 7];
  const unsigned d = (c.ctrl >> 2) ^ (m == 3 ? 1u : 0u);
  const unsigned e = d & 3;
  if (d & 1) {
    const uint32_t base = c.vrc_chr[6 + (n & 1)] & 0xFEu;
    return e == 1 ? (base | (n >> 1)) : (base | 1u);
  }
  // With the reset value $20, tables 0-3 get register 6 even, 6 odd, 7 even and 7 odd, so the low
  // bit runs 0, 1, 0, 1.
  const uint32_t base = c.vrc_chr[6 + (n >> 1)] & 0xFEu;
  return e == 0 ? (base | (n & 1)) : base;
}

uint32_t vrc6_nt_a10(uint16_t address) { return (vrc6_nt_bank((address >> 10) & 3) & 1u) << 10; }

// $B003 bit 4: the nametables are CHR pages.
int vrc6_nt_read(uint16_t address, uint8_t* out) {
  const hw_cart_record& c = hw_cart;
  if (!(c.ctrl & 0x10)) return 0;
  const uint32_t off = ((vrc6_nt_bank((address >> 10) & 3) & chr_mask()) << 10) | (address & 0x3FFu);
  *out = (c.chr_mem && off < c.chr_len) ? c.chr_mem[off] : 0;
  return 1;
}

int vrc6_nt_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (!(c.ctrl & 0x10)) return 0;
  const uint32_t off = ((vrc6_nt_bank((address >> 10) & 3) & chr_mask()) << 10) | (address & 0x3FFu);
  // The write is claimed even when CHR is ROM and nothing is stored; returning 0 is kept for
  // nametables that are not CHR pages.
  if (c.chr_is_ram && c.chr_mem && off < c.chr_len) c.chr_mem[off] = value;
  return 1;
}

// Expansion sound registers: $9000-$9002, $A000-$A002, $B000-$B002 and the frequency control $9003.
void vrc6_sound_write(unsigned group, unsigned r, uint8_t value) {
  // Registers are numbered three per group, so $B001 becomes 7; $9003 takes the free number 9.
  if (r < 3)
    exp_vrc6_write(static_cast<int>((group - 9) * 3 + r), value);
  else if (group == 9)
    exp_vrc6_write(9, value);
}

void vrc6_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  unsigned r = address & 3;
  // Mapper 26 has the two low address lines crossed, so its $x001 and $x002 trade places before
  // any decoding.
  if (c.mapper == 26) r = swap2(r);
  const unsigned g = address >> 12;
  switch (g) {
    case 8:
      c.prg = value & 0xF;
      break;
    case 12:
      c.chr0 = value & 0x1F;
      break;
    case 13:
    case 14:
      c.vrc_chr[(g - 13) * 4 + r] = value;
      break;
    case 15:
      if (r == 0)
        c.irq_latch = value;
      else if (r == 1)
        irq_control(value);
      else if (r == 2)
        irq_acknowledge();
      return;
    default:  // 9-11
      if (g == 11 && r == 3) {
        c.ctrl = value;
        break;
      }
      // $9000-$9002, $A000-$A002, $B000-$B002 and the frequency control at $9003; $A003 is nothing.
      if (r < 3 || g == 9) vrc6_sound_write(g, r, value);
      return;
  }
  vrc6_apply();
}

void vrc6_reset() {
  hw_cart.ctrl = 0x20;
  hw_cart.irq_prescaler = 341;
  vrc6_apply();
}

// ---- VRC7 ----

void vrc7_apply() {
  hw_cart_record& c = hw_cart;
  for (int s = 0; s < 3; ++s) map_prg8(s, c.reg[s]);
  map_last8(3);
  for (int i = 0; i < 8; ++i) map_chr1(i, c.vrc_chr[i]);
  c.mirroring = kVrcMirroring[c.ctrl & 3];
  set_wram(c.ctrl & 0x80);
}

// FM register address ($9010) and data ($9030) writes, and the sound-off edge of $E000 bit 6.
void vrc7_sound_write(unsigned r, uint8_t value) {
  if (r == 1)
    exp_vrc7_select(value);
  else if (r == 3)
    exp_vrc7_data(value);
}
void vrc7_sound_reset() { ::vrc7_sound_reset(0); }

void vrc7_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  // Submapper 1 decodes A3, submapper 2 decodes A4, and otherwise either line sets bit 0 of r. A5
  // becomes bit 1, so $9010 gives 1 and $9030 gives 3.
  const unsigned mask = c.header.submapper == 1 ? 0x08 : c.header.submapper == 2 ? 0x10 : 0x18;
  const unsigned r = ((address & mask) ? 1u : 0u) | (((address >> 5) & 1u) << 1);
  const unsigned g = address >> 12;
  if (g == 9) {
    if (r == 0) {
      c.reg[2] = value & 0x3F;
      vrc7_apply();
    } else if ((r & 1) && !(c.ctrl & 0x40)) {
      vrc7_sound_write(r, value);
    }
    return;
  }
  // Outside $9000 an address with A5 set reaches no register.
  if (r > 1) return;
  switch (g) {
    case 8:
      c.reg[r] = value & 0x3F;
      break;
    case 10:
    case 11:
    case 12:
    case 13:
      c.vrc_chr[(g - 10) * 2 + r] = value;
      break;
    case 14:
      if (r == 0) {
        // The edge has to be taken before ctrl is overwritten. Rewriting the bit while it is
        // already set does not reset the sound again.
        const bool off_edge = (value & 0x40) && !(c.ctrl & 0x40);
        c.ctrl = value;
        if (off_edge) vrc7_sound_reset();
      } else {
        c.irq_latch = value;
        return;
      }
      break;
    default:  // 15
      if (r == 0)
        irq_control(value);
      else
        irq_acknowledge();
      return;
  }
  vrc7_apply();
}

void vrc7_reset() {
  hw_cart.reg[1] = 1;
  hw_cart.reg[2] = 2;
  hw_cart.irq_prescaler = 341;
  vrc7_apply();
}

}  // namespace cart
