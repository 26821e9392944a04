// Sunsoft FME-7 / 5B (69), Sunsoft-3 (67) and Sunsoft-4 (68).
#include "hardware/board_asic.h"
#include "hardware/board_common.h"
#include "hardware/exp_audio.h"

namespace cart {

namespace {

constexpr uint8_t kMirror[4] = {HW_MIRROR_VERTICAL, HW_MIRROR_HORIZONTAL, HW_MIRROR_SCREEN_LOWER,
                                HW_MIRROR_SCREEN_UPPER};
constexpr uint32_t kLast = 0xFFFFFFFFu;  // last bank once masked with the page count

}  // namespace

void fme7_apply() {
  hw_cart_record& c = hw_cart;
  const fme7_block& f = fme7();
  for (int i = 0; i < 8; ++i) map_chr1(i, f.chr[i]);
  for (int s = 0; s < 3; ++s) map_prg8(s, f.prg[1 + s] & 0x3Fu);
  map_prg8(3, kLast);
  c.mirroring = kMirror[f.mirror & 3];
  c.prg_ram_offset = c.prg_ram_size ? ((f.prg[0] & 0x3Fu) * 8192u) % c.prg_ram_size : 0;
  c.wram_readable = c.wram_writable = (f.prg[0] & 0xC0) == 0xC0 ? 1 : 0;
}

void sunsoft3_apply() {
  hw_cart_record& c = hw_cart;
  for (int i = 0; i < 4; ++i) map_chr2(i * 2, c.reg[i]);
  map_prg16(0, c.prg);
  map_prg16(1, kLast);
  c.mirroring = kMirror[c.mirror_reg & 3];
}

// The dual-cartridge board (submapper 1) reaches its second ROM, banks 8-15, only while the
// licence runs: for 107,520 CPU cycles after each write to $6000-$7FFF.
void sunsoft4_apply() {
  hw_cart_record& c = hw_cart;
  for (int i = 0; i < 4; ++i) map_chr2(i * 2, c.reg[i]);
  const bool gated = c.header.submapper == 1 && !sunsoft4_licence();
  map_prg16(0, c.prg & (gated ? 0x07u : 0x0Fu));
  map_prg16(1, kLast);
  c.mirroring = kMirror[c.ctrl & 3];
  c.wram_readable = c.wram_writable = (c.prg >> 4) & 1;
}

void sunsoft_reset() {
  switch (hw_cart.mapper) {
    case 69:
      fme7_apply();
      break;
    case 67:
      // Power-on takes the UxROM-like form and the header's mirroring; the registers apply
      // from the first write.
      map_prg16(0, 0);
      map_prg16(1, kLast);
      map_chr8(0);
      break;
    default:
      sunsoft4_apply();
      break;
  }
}

void s5b_port_write(uint16_t address, uint8_t value) {
  // $C000-$DFFF selects a 5B register, $E000-$FFFF writes it.
  exp_s5b_port_write(address, value);
}

void sunsoft_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (c.mapper == 69) {
    fme7_block& f = fme7();
    if (address >= 0xC000) {
      s5b_port_write(address, value);
      return;
    }
    if (address < 0xA000) {
      f.command = value & 0x0F;
      return;
    }
    const uint8_t k = f.command;
    if (k < 8) {
      f.chr[k] = value;
    } else if (k < 12) {
      f.prg[k - 8] = value;
    } else if (k == 12) {
      f.mirror = value & 3;
    } else if (k == 13) {
      f.irq_ctrl = value;
      c.irq_out = 0;
      return;
    } else if (k == 14) {
      f.counter = static_cast<uint16_t>((f.counter & 0xFF00) | value);
      return;
    } else {
      f.counter = static_cast<uint16_t>((f.counter & 0x00FF) | value << 8);
      return;
    }
    fme7_apply();
    return;
  }
  if (c.mapper == 67) {
    switch (address & 0xF800) {
      case 0x8800:
      case 0x9800:
      case 0xA800:
      case 0xB800:
        c.reg[(address >> 12) & 3] = value;
        break;
      case 0xC800:
        // High byte first, then low, alternating.
        if (c.irq_mode)
          c.irq_counter16 = static_cast<uint16_t>((c.irq_counter16 & 0xFF00) | value);
        else
          c.irq_counter16 = static_cast<uint16_t>((c.irq_counter16 & 0x00FF) | value << 8);
        c.irq_mode ^= 1;
        return;
      case 0xD800:
        c.irq_enable = (value >> 4) & 1;
        c.irq_mode = 0;
        return;
      case 0x8000:
        c.irq_out = 0;
        return;
      case 0xE800:
        c.mirror_reg = value;
        break;
      case 0xF800:
        c.prg = value;
        break;
      default:
        return;
    }
    sunsoft3_apply();
    return;
  }
  // Sunsoft-4: $8000-$B000 CHR, $C000/$D000 nametable banks, $E000 control, $F000 PRG.
  switch (address & 0xF000) {
    case 0x8000:
    case 0x9000:
    case 0xA000:
    case 0xB000:
      c.reg[(address >> 12) & 3] = value;
      break;
    case 0xC000:
    case 0xD000:
      c.reg[4 + ((address >> 12) & 1)] = value;
      break;
    case 0xE000:
      c.ctrl = value;
      break;
    case 0xF000:
      c.prg = value;
      break;
    default:
      return;
  }
  sunsoft4_apply();
}

int sunsoft_read(uint16_t address, uint8_t* value) {
  if (address < 0x6000) return -1;
  const hw_cart_record& c = hw_cart;
  const uint8_t r = fme7().prg[0];
  if (r & 0x40) return -1;  // RAM selected: the framework's window (enabled by bit 7)
  // ROM at $6000: an 8 KiB bank of the PRG.
  const uint32_t page = (((r & 0x3Fu) * 2u) + ((address >> 12) & 1u)) & prg_mask();
  const uint32_t at = (page << 12) | (address & 0xFFFu);
  if (!c.prg_rom || at >= c.prg_len) return 0;
  *value = c.prg_rom[at];
  return 1;
}

void fme7_clock() {
  fme7_block& f = fme7();
  if (!(f.irq_ctrl & 0x80)) return;
  if (f.counter-- == 0 && (f.irq_ctrl & 1)) hw_cart.irq_out = 1;
}

void sunsoft3_clock() {
  hw_cart_record& c = hw_cart;
  if (!c.irq_enable) return;
  if (c.irq_counter16-- == 0) {
    c.irq_enable = 0;
    c.irq_out = 1;
  }
}

int sunsoft4_write_low(uint16_t address, uint8_t value) {
  (void)value;
  hw_cart_record& c = hw_cart;
  if (address < 0x6000 || c.header.submapper != 1) return 0;
  const bool was = sunsoft4_licence() != 0;
  sunsoft4_licence() = kSunsoft4LicenceCycles;
  c.cycle_clocked = 1;
  if (!was) sunsoft4_apply();
  return 0;  // the write still reaches the PRG RAM
}

void sunsoft4_clock() {
  uint64_t& t = sunsoft4_licence();
  if (!t || --t) return;
  hw_cart.cycle_clocked = 0;
  sunsoft4_apply();
}

int sunsoft4_nt_read(uint16_t address, uint8_t* out) {
  const hw_cart_record& c = hw_cart;
  if (!(c.ctrl & 0x10) || !c.chr_mem) return 0;
  const uint32_t n = (address >> 10) & 3;
  uint32_t which;
  switch (c.mirroring) {
    case HW_MIRROR_VERTICAL:
      which = n & 1;
      break;
    case HW_MIRROR_HORIZONTAL:
      which = n >> 1;
      break;
    case HW_MIRROR_SCREEN_LOWER:
      which = 0;
      break;
    default:
      which = 1;
      break;
  }
  // The nametable banks reach the upper 128 KiB of CHR ROM.
  const uint32_t off = (((c.reg[4 + which] | 0x80u) & chr_mask()) << 10) | (address & 0x3FFu);
  *out = off < c.chr_len ? c.chr_mem[off] : 0;
  return 1;
}

}  // namespace cart
