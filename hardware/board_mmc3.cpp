// MMC3 with TxSROM and TQROM, and the Namco 108 family (DxROM, Namco 109/118 wirings).
#include <cstdio>
#include <cstdlib>

#include "hardware/board_common.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_trace.h"

namespace cart {

namespace {

// Register writes land in hw_cart, and mmc3_apply rebuilds every PRG and CHR page from them, with
// the mapper number choosing the wiring. The scanline counter is separate: mmc3_a12 clocks it from
// the PPU addresses and stamps it is given, and mmc3_write only loads, enables or acknowledges it.
// mmc3_nt_a10 reads the same CHR registers to derive the nametable line, so a bank write can
// change nametables too.
bool is_namco108(int m) { return m == 206 || m == 76 || m == 88 || m == 95 || m == 154; }

// TQROM: bit 6 of a CHR register picks the board's CHR RAM instead of ROM.
void tqrom_page(int page, uint32_t value) {
  hw_cart_record& c = hw_cart;
  page &= 7;
  // An image without the board's CHR RAM gets ROM pages instead of writable pages past its end.
  const bool has_ram = c.chr_ram_size >= 0x400 && uint64_t(c.chr_ram_offset) + c.chr_ram_size <= c.chr_len;
  if ((value & 0x40) && has_ram) {
    c.chr_off[page] = c.chr_ram_offset + (((value & 7u) << 10) % c.chr_ram_size);
    c.chr_writable[page] = 1;
  } else {
    uint32_t rom_pages = c.chr_ram_offset >> 10;
    // The mask below works only for a power of two, so any other ROM size, or none, falls back to
    // the total page count.
    if (rom_pages == 0 || (rom_pages & (rom_pages - 1))) rom_pages = c.chr_pages;
    const uint32_t mask = rom_pages ? rom_pages - 1 : 0;
    c.chr_off[page] = ((value & 0x3Fu) & mask) << 10;
    c.chr_writable[page] = 0;
  }
}

void chr_page(int page, uint32_t bank) {
  if (hw_cart.mapper == 119)
    tqrom_page(page, bank);
  else
    map_chr1(page, bank);
}

bool trace_on() {
  static const int on = std::getenv("CYC_MMC3_TRACE") ? 1 : 0;
  return on != 0;
}

}  // namespace

void mmc3_apply() {
  hw_cart_record& c = hw_cart;
  const uint32_t n8 = c.prg_pages / 2;
  const int m = c.mapper;
  if (m == 206 && c.header.submapper == 1) {
    map_prg32(0);
  } else {
    // Bit 6 swaps $8000 and $C000: R6 moves to $C000 and the second-last bank to $8000. R7 and the
    // last bank stay put.
    const bool swap = (c.bank_select & 0x40) != 0;
    map_prg8(swap ? 2 : 0, c.reg[6]);
    map_prg8(swap ? 0 : 2, n8 - 2);
    map_prg8(1, c.reg[7]);
    map_prg8(3, n8 - 1);
  }

  if (m == 88 || m == 154) {
    // CHR A16 follows PPU A12: the 2 KiB registers reach the low 64 KiB, the 1 KiB ones the high.
    for (int i = 0; i < 2; ++i) {
      map_chr1(i * 2, c.reg[i] & 0x3Eu);
      map_chr1(i * 2 + 1, (c.reg[i] & 0x3Eu) | 1u);
    }
    for (int i = 0; i < 4; ++i) map_chr1(4 + i, c.reg[2 + i] | 0x40u);
  } else if (m == 76) {
    // Namco 109 wiring: R2-R5 become four 2 KiB banks.
    for (int i = 0; i < 4; ++i) map_chr2(i * 2, c.reg[2 + i]);
  } else {
    const uint32_t two_k_mask = is_namco108(m) ? 0x3Eu : 0xFEu;
    // XOR with 4 exchanges the two 4 KiB halves, so page 1 becomes 5 and page 6 becomes 2. The
    // Namco 108 boards never invert, as namco108_write keeps just three bits of bank_select.
    const int inv = (c.bank_select & 0x80) ? 4 : 0;
    if (m == 119) {
      // TQROM: bit 0 of a 2 KiB register is not decoded, bit 6 still selects RAM.
      for (int i = 0; i < 2; ++i) {
        const uint32_t v = c.reg[i];
        // RAM value $47 gives pages $46 and $47; ROM value $0B gives $0A and $0B.
        const uint32_t lo = (v & 0x40) ? (v & 0x46u) : (v & 0x3Eu);
        chr_page((i * 2) ^ inv, lo);
        chr_page((i * 2 + 1) ^ inv, lo | 1u);
      }
    } else {
      for (int i = 0; i < 2; ++i) {
        chr_page((i * 2) ^ inv, c.reg[i] & two_k_mask);
        chr_page((i * 2 + 1) ^ inv, (c.reg[i] & two_k_mask) | 1u);
      }
    }
    for (int i = 0; i < 4; ++i) chr_page((4 + i) ^ inv, c.reg[2 + i]);
  }
  // TQROM is left out because tqrom_page has already set writability page by page, and one common
  // flag would erase that.
  if (m != 119)
    for (uint8_t& w : c.chr_writable) w = c.chr_is_ram;
}

void mmc3_reset() {
  hw_cart_record& c = hw_cart;
  c.reg[7] = 1;
  c.a12 = 0;
  const int m = c.mapper;
  if (m == 4 || m == 118 || m == 119) {
    c.wram_readable = c.wram_writable = 1;
    c.mirroring = HW_MIRROR_VERTICAL;
  }
  mmc3_apply();
}

void mmc3_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  // Only A13-A15 and A0 are decoded, so $9FFE acts as $8000 and $9FFF as $8001.
  switch (address & 0xE001) {
    case 0x8000:
      c.bank_select = value;
      mmc3_apply();
      break;
    case 0x8001:
      c.reg[c.bank_select & 7] = value;
      mmc3_apply();
      break;
    case 0xA000:
      c.mirror_reg = value;
      // Mapper 118 ignores this bit; its nametable line comes from the CHR registers in
      // mmc3_nt_a10.
      if (c.mapper != 118) c.mirroring = (value & 1) ? HW_MIRROR_HORIZONTAL : HW_MIRROR_VERTICAL;
      break;
    case 0xA001:
      c.ram_protect = value;
      c.wram_readable = value >> 7;
      // Writing needs bit 7 set and bit 6 clear: $80 allows reads and writes, $C0 reads only.
      c.wram_writable = (value & 0xC0) == 0x80 ? 1 : 0;
      break;
    case 0xC000:
      c.irq_latch = value;
      break;
    case 0xC001:
      c.irq_counter = 0;
      c.irq_reload = 1;
      break;
    case 0xE000:
      c.irq_enable = 0;
      // Disabling also acknowledges a raised interrupt, while $E001 leaves irq_out alone.
      c.irq_out = 0;
      break;
    default:
      c.irq_enable = 1;
      break;
  }
}

void namco108_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  if (address >= 0xA000) return;
  if ((address & 1) == 0) {
    c.bank_select = value & 7;
  } else {
    const int r = c.bank_select & 7;
    c.reg[r] = r < 6 ? (value & 0x3F) : (value & 0x0F);
  }
  if (c.mapper == 154) c.mirroring = (value & 0x40) ? HW_MIRROR_SCREEN_UPPER : HW_MIRROR_SCREEN_LOWER;
  mmc3_apply();
}

void mmc3_a12(uint16_t address, uint64_t stamp) {
  hw_cart_record& c = hw_cart;
  if (!(address & 0x1000)) {
    if (c.a12) {
      // The stamp is taken on the falling edge only, so further low addresses do not shorten the
      // measured phase.
      c.a12 = 0;
      c.a12_low_stamp = stamp;
    }
    return;
  }
  if (c.a12) return;
  // The level is stored before the filter so that a rejected rise still lets the next fall start a
  // new measurement.
  c.a12 = 1;
  // Short low phases (between the two halves of a sprite fetch) are filtered by the chip.
  if (stamp - c.a12_low_stamp <= 2) return;
  // A latch of 2 runs 2, 1, 0, 2, giving an interrupt every three clocks. A latch of 0 reloads to
  // zero and fires on every clock.
  if (c.irq_counter && !c.irq_reload)
    --c.irq_counter;
  else
    c.irq_counter = c.irq_latch;
  c.irq_reload = 0;
  if (c.irq_counter == 0 && c.irq_enable) {
    if (c.mapper == 48) {
      // Mapper 48 does not raise the line here; it loads a count into latch, unless one is already
      // running or the interrupt is already out.
      if (!c.latch && !c.irq_out) c.latch = 22;
    } else {
      c.irq_out = 1;
    }
  }
  if (trace_on()) {
    uint32_t tc, sl, dot, vbus;
    ppu_trace_position(&tc, &sl, &dot, &vbus);
    std::fprintf(cyc_trace_file ? cyc_trace_file : stderr, "MMC3 clk tc=%u sl=%u dot=%u ctr=%02X out=%u vbus=%04X\n",
                 tc, sl, dot, c.irq_counter, c.irq_out, vbus);
  }
}

uint32_t mmc3_nt_a10(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  if (c.mapper == 95) return uint32_t((c.reg[(address >> 11) & 1] >> 5) & 1) << 10;
  uint32_t page = (address >> 10) & 3;
  if (c.bank_select & 0x80) page ^= 4;
  // Bit 7 of the CHR register for the matching page becomes CIRAM A10. For $2800 the page is 2, so
  // R1 decides; with CHR inversion it is 6, so R4 does.
  const uint8_t r = page < 4 ? c.reg[page >> 1] : c.reg[2 + (page - 4)];
  return uint32_t(r >> 7) << 10;
}

}  // namespace cart
