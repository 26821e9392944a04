// Taito TC0190 (33), TC0690 (48), X1-005 (80, 207) and X1-017 (82, 552).
#include "hardware/board_asic.h"
#include "hardware/board_common.h"

namespace cart {

namespace {

constexpr uint32_t kLast = 0xFFFFFFFFu;

uint32_t x1_prg(uint8_t v) {
  switch (hw_cart.mapper) {
    case 82:
      return (v >> 2) & 0x0Fu;
    case 552: {
      uint32_t r = 0;
      for (int b = 0; b < 6; ++b) r |= uint32_t((v >> b) & 1) << (5 - b);
      return r;
    }
    default:
      return v & 0x3Fu;
  }
}

// X1-005 internal RAM: 128 bytes at $7F00-$7FFF, enabled by $A3 at $7EF8/$7EF9 (kept in
// ram_protect). X1-017: 5 KiB at $6000-$73FF in three parts, each with its own key
// ($CA at $7EF7, $69 at $7EF8, $84 at $7EF9); ram_protect bits 0-2 say which are open.
bool x1_ram_open(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  if (!c.prg_ram_size) return false;
  if (c.mapper == 80 || c.mapper == 207) return address >= 0x7F00 && c.ram_protect == 0xA3;
  if (address < 0x6800) return c.ram_protect & 1;
  if (address < 0x7000) return c.ram_protect & 2;
  if (address < 0x7400) return c.ram_protect & 4;
  return false;
}

inline uint32_t x1_ram_index(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  const uint32_t a = (c.mapper == 80 || c.mapper == 207) ? (address & 0x7Fu) : (address - 0x6000u);
  return a % c.prg_ram_size;
}

// X1-017 IRQ: $7EFD the latch; $7EFE bit 0 enables the counter and every write reloads it
// with (latch + 1) x 16 CPU cycles, a write with bit 0 clear also acknowledges; $7EFF
// acknowledges. The board is clocked only while its counter runs.
void x1017_irq_write(int r, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (r == 13) {
    c.irq_latch = value;
    return;
  }
  if (r == 14) {
    c.irq_enable = value & 1;
    c.irq_counter16 = static_cast<uint16_t>((c.irq_latch + 1u) * 16u);
    if (!c.irq_enable) c.irq_out = 0;
    c.cycle_clocked = c.irq_enable;
    return;
  }
  c.irq_out = 0;
}

}  // namespace

void taito_x1017_clock() {
  hw_cart_record& c = hw_cart;
  if (!c.irq_enable) return;
  if (--c.irq_counter16 == 0) {
    c.irq_out = 1;
    c.irq_counter16 = static_cast<uint16_t>((c.irq_latch + 1u) * 16u);
  }
}

void taito_apply() {
  hw_cart_record& c = hw_cart;
  map_prg8(0, c.reg[0] & 0x3Fu);
  map_prg8(1, c.reg[1] & 0x3Fu);
  map_prg16(1, kLast);
  map_chr2(0, c.reg[2]);
  map_chr2(2, c.reg[3]);
  for (int i = 0; i < 4; ++i) map_chr1(4 + i, c.reg[4 + i]);
  c.mirroring = (c.mirror_reg & 0x40) ? HW_MIRROR_HORIZONTAL : HW_MIRROR_VERTICAL;
}

void taito_x1_apply() {
  hw_cart_record& c = hw_cart;
  map_prg8(0, x1_prg(c.reg[6]));
  map_prg8(1, x1_prg(c.reg[7]));
  map_prg8(2, x1_prg(c.chr0));
  map_prg8(3, kLast);
  const bool x1017 = c.mapper == 82 || c.mapper == 552;
  const int pair = (x1017 && (c.ctrl & 2)) ? 4 : 0;
  for (int i = 0; i < 2; ++i) {
    map_chr1(pair + i * 2, c.reg[i] & 0xFEu);
    map_chr1(pair + i * 2 + 1, (c.reg[i] & 0xFEu) + 1);
  }
  for (int i = 0; i < 4; ++i) map_chr1((pair ^ 4) + i, c.reg[2 + i]);
  if (c.mapper != 207) c.mirroring = (c.ctrl & 1) ? HW_MIRROR_VERTICAL : HW_MIRROR_HORIZONTAL;
  c.wram_readable = c.wram_writable = 0;  // the board's own RAM decode runs instead
}

void taito_reset() {
  hw_cart_record& c = hw_cart;
  if (c.mapper == 33 || c.mapper == 48) {
    taito_apply();
    return;
  }
  taito_x1_apply();
}

void taito_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  const int r = address & 3;
  switch (address & 0xE000) {
    case 0x8000:
      if (r == 0) {
        c.reg[0] = value;
        if (c.mapper == 33) c.mirror_reg = value;
      } else {
        c.reg[r] = value;
      }
      break;
    case 0xA000:
      c.reg[4 + r] = value;
      break;
    case 0xC000:
      if (c.mapper != 48) return;
      // TC0690 IRQ: latch, reload, enable, disable and acknowledge.
      if (r == 0) {
        c.irq_latch = value;
      } else if (r == 1) {
        c.irq_counter = 0;
        c.irq_reload = 1;
      } else if (r == 2) {
        c.irq_enable = 1;
      } else {
        c.irq_enable = 0;
        c.irq_out = 0;
        c.latch = 0;
      }
      return;
    default:
      if (c.mapper != 48 || r != 0) return;
      c.mirror_reg = value;
      break;
  }
  taito_apply();
}

void tc0690_clock() {
  hw_cart_record& c = hw_cart;
  if (c.latch && --c.latch == 0) c.irq_out = 1;
}

int taito_x1_write_low(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (address < 0x6000) return 0;
  if (address >= 0x7EF0 && address <= 0x7EFF) {
    const bool x1017 = c.mapper == 82 || c.mapper == 552;
    const int r = address & 0x0F;
    if (!x1017) {
      // $7EF0-$7EF5 CHR, $7EF6/7 mirroring, $7EF8/9 RAM key, $7EFA/B, $7EFC/D, $7EFE/F PRG.
      if (r < 6)
        c.reg[r] = value;
      else if (r < 8)
        c.ctrl = value;
      else if (r < 10)
        c.ram_protect = value;
      else if (r < 12)
        c.reg[6] = value;
      else if (r < 14)
        c.reg[7] = value;
      else
        c.chr0 = value;
    } else {
      // $7EF0-$7EF5 CHR, $7EF6 control, $7EF7-$7EF9 RAM keys, $7EFA-$7EFC PRG, $7EFD-$7EFF IRQ.
      if (r < 6) {
        c.reg[r] = value;
      } else if (r == 6) {
        c.ctrl = value;
      } else if (r < 10) {
        constexpr uint8_t kKey[3] = {0xCA, 0x69, 0x84};
        const int part = r - 7;
        if (value == kKey[part])
          c.ram_protect = static_cast<uint8_t>(c.ram_protect | 1u << part);
        else
          c.ram_protect = static_cast<uint8_t>(c.ram_protect & ~(1u << part));
      } else if (r == 10) {
        c.reg[6] = value;
      } else if (r == 11) {
        c.reg[7] = value;
      } else if (r == 12) {
        c.chr0 = value;
      } else {
        x1017_irq_write(r, value);
        return 1;
      }
    }
    taito_x1_apply();
    return 1;
  }
  if (x1_ram_open(address)) c.prg_ram[x1_ram_index(address)] = value;
  return 1;
}

int taito_x1_read(uint16_t address, uint8_t* value) {
  if (address < 0x6000) return -1;
  if (!x1_ram_open(address)) return 0;
  *value = hw_cart.prg_ram[x1_ram_index(address)];
  return 1;
}

uint32_t taito_nt_a10(uint16_t address) {
  // 207: the two 2 KiB CHR registers' bit 7 picks the nametable of each half.
  return uint32_t(hw_cart.reg[(address >> 11) & 1] >> 7) << 10;
}

}  // namespace cart
