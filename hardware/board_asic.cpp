// Dispatch of the framework's entry points to the Sunsoft, Namco, Jaleco, Taito, Irem,
// Tengen and Bandai boards.
#include "hardware/board_asic.h"

#include <cstdio>

#include "hardware/board_common.h"

namespace cart {

// Of the mappers asic_board accepts, only 16, 153, 157 and 159 reach the default, so a board added
// to that list without its own case here would be reset as a Bandai one.
void asic_reset() {
  switch (hw_cart.mapper) {
    case 67:
    case 68:
    case 69:
      sunsoft_reset();
      break;
    case 19:
    case 210:
      namco_reset();
      break;
    case 18:
      jaleco_reset();
      break;
    case 33:
    case 48:
    case 80:
    case 82:
    case 207:
    case 552:
      taito_reset();
      break;
    case 32:
    case 65:
      irem_reset();
      break;
    case 64:
    case 158:
      rambo_reset();
      break;
    default:
      bandai_reset();
      break;
  }
}

// A result of 0 leaves the write to the caller. Mapper 210 shares the Namco reset and $8000 writes
// with 19 but has no case here.
int asic_write_low(uint16_t address, uint8_t value) {
  switch (hw_cart.mapper) {
    case 19:
      return namco_write_low(address, value);
    case 80:
    case 82:
    case 207:
    case 552:
      return taito_x1_write_low(address, value);
    case 16:
      return bandai_write_low(address, value);
    case 68:
      return sunsoft4_write_low(address, value);
    default:
      return 0;
  }
}

// Mappers 80, 82, 207 and 552 drop writes here; their register writes go through asic_write_low.
void asic_write(uint16_t address, uint8_t value) {
  switch (hw_cart.mapper) {
    case 67:
    case 68:
    case 69:
      sunsoft_write(address, value);
      break;
    case 19:
    case 210:
      namco_write(address, value);
      break;
    case 18:
      jaleco_write(address, value);
      break;
    case 33:
    case 48:
      taito_write(address, value);
      break;
    case 32:
    case 65:
      irem_write(address, value);
      break;
    case 64:
    case 158:
      rambo_write(address, value);
      break;
    case 16:
    case 153:
    case 157:
    case 159:
      bandai_write(address, value);
      break;
    default:
      break;
  }
}

// "Not handled" is -1 here but 0 in asic_write_low, so the two defaults can't be swapped.
int asic_read(uint16_t address, uint8_t* value) {
  switch (hw_cart.mapper) {
    case 69:
      return sunsoft_read(address, value);
    case 19:
      return namco_read(address, value);
    case 80:
    case 82:
    case 207:
    case 552:
      return taito_x1_read(address, value);
    case 16:
    case 157:
    case 159:
      return bandai_read(address, value);
    default:
      return -1;
  }
}

void asic_clock() {
  switch (hw_cart.mapper) {
    case 69:
      fme7_clock();
      break;
    case 67:
      sunsoft3_clock();
      break;
    case 68:
      sunsoft4_clock();
      break;
    case 19:
      namco_clock();
      break;
    case 18:
      jaleco_clock();
      break;
    case 48:
      tc0690_clock();
      break;
    case 82:
    case 552:
      taito_x1017_clock();
      break;
    case 65:
      irem_h3001_clock();
      break;
    case 64:
    case 158:
      rambo_clock();
      break;
    case 16:
    case 153:
    case 157:
    case 159:
      bandai_clock();
      break;
    default:
      break;
  }
}

void asic_watch(uint16_t address) {
  switch (hw_cart.mapper) {
    case 64:
    case 158:
      rambo_a12(address, cpu_cycles());
      break;
    case 153:
      bandai_watch(address);
      break;
    default:
      break;
  }
}

uint32_t asic_nt_a10(uint16_t address) {
  switch (hw_cart.mapper) {
    case 19:
      return namco_nt_a10(address);
    case 158:
      // Address bits 10-11 pick the nametable, and that CHR window's bit becomes A10: $2C00 gives
      // index 3, so a set chr_a17[3] returns $400.
      return uint32_t(rambo().chr_a17[(address >> 10) & 3] & 1) << 10;
    case 207:
      return taito_nt_a10(address);
    default:
      return 0;
  }
}

int asic_nt_read(uint16_t address, uint8_t* out) {
  if (hw_cart.mapper == 19) return namco_nt_read(address, out);
  if (hw_cart.mapper == 68) return sunsoft4_nt_read(address, out);
  return 0;
}

int asic_nt_write(uint16_t address, uint8_t value) {
  (void)value;
  uint8_t ignored;
  // Nametables served from CHR ROM take the write and keep their bytes.
  return asic_nt_read(address, &ignored);
}

// Counts the cycles that may pass before the board next needs attention: 65535 means nothing is
// due, 0 allows no interval at all.
uint32_t asic_native_deadline() {
  const hw_cart_record& c = hw_cart;
  switch (c.mapper) {
    case 18: {
      const jaleco_block& j = jaleco();
      if (!(j.irq_ctrl & 1)) return 65535;
      // The narrowest selected width wins, as bit 3 is tested before 2 and 1. With irq_ctrl 5 the
      // mask is $FF, so a counter of $1234 yields $34, or 52.
      const uint16_t mask = (j.irq_ctrl & 8) ? 0xF : (j.irq_ctrl & 4) ? 0xFF : (j.irq_ctrl & 2) ? 0xFFF : 0xFFFF;
      return j.counter & mask;
    }
    case 19: {
      const uint16_t irq = namco().irq;
      // A count already at $7FFF must leave here, or the subtraction below would wrap to a huge
      // unsigned value.
      if (!(irq & 0x8000) || (irq & 0x7FFF) == 0x7FFF) return 65535;
      // Stops one short of $7FFF: a count of $7FF0 gives 14, and $7FFE gives 0.
      return 32766u - (irq & 0x7FFFu);
    }
    case 69: {
      const fme7_block& f = fme7();
      // Both enables are required; a counter running with its IRQ off sets no deadline.
      if ((f.irq_ctrl & 0x81) != 0x81) return 65535;
      return f.counter;
    }
    case 82:
    case 552:
      // Testing for zero first keeps the unsigned decrement from wrapping; a counter of 5 gives 4.
      return c.irq_enable && c.irq_counter16 ? c.irq_counter16 - 1u : 65535;
    case 68: {
      // Not an IRQ: the licence running out remaps $8000, which an interval must not span.
      const uint64_t t = sunsoft4_licence();
      if (!t) return 65535;
      // A fresh licence is 107520 cycles, beyond the 65535 cap, so the comparison is made in 64
      // bits before narrowing.
      return t - 1 < 65535 ? static_cast<uint32_t>(t - 1) : 65535;
    }
    default:
      return 0;
  }
}

void asic_state_dump(FILE* f) {
  // Board blocks can overlap in hw_cart, so the FME-7 view is meaningful only while mapper 69 is
  // live.
  if (hw_cart.mapper != 69) return;
  const fme7_block& b = fme7();
  std::fprintf(f,
               "cart.fme7.command %X\ncart.fme7.prg %02X %02X %02X %02X\ncart.fme7.mirror %u\n"
               "cart.fme7.irq_ctrl %02X\ncart.fme7.counter %04X\n",
               b.command, b.prg[0], b.prg[1], b.prg[2], b.prg[3], b.mirror, b.irq_ctrl, b.counter);
  for (unsigned i = 0; i < 8; ++i) std::fprintf(f, "cart.fme7.chr[%u] %02X\n", i, b.chr[i]);
}

}  // namespace cart
