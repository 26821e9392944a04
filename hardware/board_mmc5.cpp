// MMC5 banking side: PRG modes with RAM/ROM selection, both CHR register sets, ExRAM modes,
// nametable mapping with fill mode, the multiplier and the scanline detector.
#include <cstdio>
#include <cstdlib>

#include "hardware/board_common.h"
#include "hardware/exp_audio.h"
#include "machine/cyc_trace.h"

namespace cart {

namespace {

hw_cart_mmc5_block& mm() { return hw_cart.mmc5; }

bool trace_on() {
  static const int on = std::getenv("CYC_MMC5_TRACE") ? 1 : 0;
  return on != 0;
}

FILE* trace_stream() { return cyc_trace_file ? cyc_trace_file : stderr; }

uint32_t ram_bank_offset(uint32_t bank) {
  const uint32_t size = hw_cart.prg_ram_size;
  return size ? ((bank & 7u) << 13) % size : 0;
}

// One 8 KiB slot: bit 7 of the register picks ROM, else PRG RAM.
void put8(int slot, uint8_t v, bool rom_only) {
  if (rom_only || (v & 0x80))
    map_prg8(slot, v & 0x7Fu);
  else
    map_prg_ram8(slot, ram_bank_offset(v));
}

void prg_apply() {
  hw_cart_mmc5_block& x = mm();
  hw_cart.prg_ram_offset = ram_bank_offset(x.prg_reg[0]);
  switch (x.prg_mode & 3) {
    case 0:
      for (int i = 0; i < 4; ++i) put8(i, static_cast<uint8_t>((x.prg_reg[4] & 0x7C) + i), true);
      break;
    case 1:
      put8(0, x.prg_reg[2] & 0xFE, false);
      put8(1, x.prg_reg[2] | 0x01, false);
      put8(2, x.prg_reg[4] & 0xFE, true);
      put8(3, x.prg_reg[4] | 0x01, true);
      break;
    case 2:
      put8(0, x.prg_reg[2] & 0xFE, false);
      put8(1, x.prg_reg[2] | 0x01, false);
      put8(2, x.prg_reg[3], false);
      put8(3, x.prg_reg[4], true);
      break;
    default:
      put8(0, x.prg_reg[1], false);
      put8(1, x.prg_reg[2], false);
      put8(2, x.prg_reg[3], false);
      put8(3, x.prg_reg[4], true);
      break;
  }
}

void ram_flags() {
  const hw_cart_mmc5_block& x = mm();
  hw_cart.wram_readable = hw_cart.prg_ram_size ? 1 : 0;
  hw_cart.wram_writable = ((x.ram_protect1 & 3) == 2 && (x.ram_protect2 & 3) == 1) ? 1 : 0;
}

// 1 KiB bank number for PPU page `page` from set A (sprites) or set B (background).
uint32_t chr_bank(int page, bool set_a) {
  const hw_cart_mmc5_block& x = mm();
  const uint32_t mode = x.chr_mode & 3;
  if (set_a) {
    switch (mode) {
      case 0:
        return x.chr_reg[7] * 8u + page;
      case 1:
        return x.chr_reg[page < 4 ? 3 : 7] * 4u + (page & 3);
      case 2:
        return x.chr_reg[page | 1] * 2u + (page & 1);
      default:
        return x.chr_reg[page];
    }
  }
  const int p = page & 3;
  switch (mode) {
    case 0:
      return x.chr_reg[11] * 8u + page;
    case 1:
      return x.chr_reg[11] * 4u + p;
    case 2:
      return x.chr_reg[8 + (p | 1)] * 2u + (p & 1);
    default:
      return x.chr_reg[8 + p];
  }
}

// chr_off shows the set that plain accesses ($2007, renderers without sprite context) use.
void chr_apply() {
  const bool set_a = mm().last_chr_set == 0;
  for (int p = 0; p < 8; ++p) map_chr1(p, chr_bank(p, set_a));
}

void nt_apply() {
  // Express the CIRAM part of the nametable mapping as a mirroring code where one fits.
  const uint8_t map = mm().nt_mapping;
  static const uint8_t pages[4][4] = {{0, 0, 1, 1}, {0, 1, 0, 1}, {0, 0, 0, 0}, {1, 1, 1, 1}};
  for (int mode = 0; mode < 4; ++mode) {
    bool fits = true;
    for (int nt = 0; nt < 4; ++nt) {
      const uint8_t sel = (map >> (nt * 2)) & 3;
      if (sel < 2 && sel != pages[mode][nt]) fits = false;
    }
    if (fits) {
      hw_cart.mirroring = static_cast<uint8_t>(mode);
      return;
    }
  }
  hw_cart.mirroring = HW_MIRROR_VERTICAL;
}

void frame_end(const char* why) {
  hw_cart_mmc5_block& x = mm();
  if (!x.in_frame) return;
  x.in_frame = 0;
  x.in_split = 0;
  x.match_count = 0;
  if (trace_on()) std::fprintf(trace_stream(), "MMC5 frame end (%s) line=%u\n", why, x.line_counter);
}

void new_line() {
  hw_cart_mmc5_block& x = mm();
  // The fetch that completes the match is the line's third tile.
  x.split_tile = 2;
  if (!x.in_frame) {
    x.in_frame = 1;
    x.line_counter = 0;
    x.irq_pending = 0;
    x.split_y = x.split_scroll >= 240 ? 0 : x.split_scroll;
  } else {
    x.split_y = x.split_y >= 239 ? 0 : static_cast<uint8_t>(x.split_y + 1);
    ++x.line_counter;
    if (x.line_counter == x.irq_compare && x.irq_compare) x.irq_pending = 1;
  }
  if (trace_on())
    std::fprintf(trace_stream(), "MMC5 line %u compare=%u pending=%u enable=%u\n", x.line_counter, x.irq_compare,
                 x.irq_pending, x.irq_enable);
}

}  // namespace

void mmc5_reset() {
  hw_cart_mmc5_block& x = mm();
  x.prg_mode = 3;
  for (int i = 1; i < 5; ++i) x.prg_reg[i] = 0xFF;
  x.chr_mode = 3;
  prg_apply();
  chr_apply();
  nt_apply();
  ram_flags();
}

void mmc5_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  hw_cart_mmc5_block& x = mm();
  if (address < 0x4020) {
    // The board watches the picture unit's control registers.
    if (address >= 0x2000 && address < 0x4000) {
      if ((address & 7) == 0) x.ppu_ctrl = value;
      if ((address & 7) == 1) {
        x.ppu_mask = value;
        if (!(value & 0x18)) frame_end("rendering off");
      }
    }
    return;
  }
  if (address >= 0x5C00 && address < 0x6000) {
    const uint8_t mode = x.exram_mode & 3;
    if (mode == 2)
      c.exram[address & 0x3FF] = value;
    else if (mode < 2)
      c.exram[address & 0x3FF] = x.in_frame ? value : 0;
    return;
  }
  if (address >= 0x6000) {
    if (!c.wram_writable || !c.prg_ram_size) return;
    if (address < 0x8000) {
      c.prg_ram[((address & 0x1FFFu) + c.prg_ram_offset) % c.prg_ram_size] = value;
      return;
    }
    const int32_t e = c.prg_off[(address >> 12) & 7];
    if (e < 0 && !(e & HW_PRG_OPEN_BUS)) c.prg_ram[(static_cast<uint32_t>(e) | (address & 0xFFFu)) & 0x1FFFFu] = value;
    return;
  }
  if (address < 0x5000) return;
  if (address < 0x5100) {
    exp_mmc5_write(address, value);
    return;
  }
  switch (address) {
    case 0x5100:
      x.prg_mode = value & 3;
      prg_apply();
      break;
    case 0x5101:
      x.chr_mode = value & 3;
      chr_apply();
      break;
    case 0x5102:
      x.ram_protect1 = value & 3;
      ram_flags();
      break;
    case 0x5103:
      x.ram_protect2 = value & 3;
      ram_flags();
      break;
    case 0x5104:
      x.exram_mode = value & 3;
      break;
    case 0x5105:
      x.nt_mapping = value;
      nt_apply();
      break;
    case 0x5106:
      x.fill_tile = value;
      break;
    case 0x5107:
      x.fill_attr = value & 3;
      break;
    case 0x5113:
    case 0x5114:
    case 0x5115:
    case 0x5116:
    case 0x5117:
      x.prg_reg[address - 0x5113] = value;
      prg_apply();
      break;
    case 0x5130:
      x.chr_upper = value & 3;
      break;
    case 0x5200:
      x.split_ctrl = value;
      break;
    case 0x5201:
      x.split_scroll = value;
      break;
    case 0x5202:
      x.split_bank = value;
      break;
    case 0x5203:
      x.irq_compare = value;
      break;
    case 0x5204:
      x.irq_enable = value >> 7;
      break;
    case 0x5205:
      x.mul_a = value;
      break;
    case 0x5206:
      x.mul_b = value;
      break;
    default:
      if (address >= 0x5120 && address <= 0x512B) {
        const int i = address - 0x5120;
        x.chr_reg[i] = static_cast<uint16_t>(value | (uint16_t(x.chr_upper) << 8));
        x.last_chr_set = i >= 8 ? 1 : 0;
        chr_apply();
      }
      break;
  }
}

int mmc5_read(uint16_t address, uint8_t* value) {
  hw_cart_mmc5_block& x = mm();
  if (address >= 0x5C00) {
    if ((x.exram_mode & 3) < 2) return 0;
    *value = hw_cart.exram[address & 0x3FF];
    return 1;
  }
  switch (address) {
    case 0x5204:
      *value = static_cast<uint8_t>((x.irq_pending << 7) | (x.in_frame << 6));
      x.irq_pending = 0;
      return 1;
    case 0x5205:
      *value = static_cast<uint8_t>(x.mul_a * x.mul_b);
      return 1;
    case 0x5206:
      *value = static_cast<uint8_t>((x.mul_a * x.mul_b) >> 8);
      return 1;
    case 0x5010:
      *value = static_cast<uint8_t>(((x.pcm_irq_pending & x.pcm_irq_enable) << 7) | (x.pcm_mode & 1));
      x.pcm_irq_pending = 0;
      return 1;
    case 0x5015:
      *value = static_cast<uint8_t>((x.pulse[0].length ? 1 : 0) | (x.pulse[1].length ? 2 : 0));
      return 1;
    default:
      return 0;
  }
}

void mmc5_snoop(uint16_t address, uint8_t value) {
  hw_cart_mmc5_block& x = mm();
  if (address == 0xFFFA || address == 0xFFFB) frame_end("nmi vector");
  if ((x.pcm_mode & 1) && address >= 0x8000 && address < 0xC000) {
    if (value)
      x.pcm_level = value;
    else
      x.pcm_irq_pending = 1;
  }
}

void mmc5_clock() {
  hw_cart_mmc5_block& x = mm();
  if (x.fetch_seen) {
    x.fetch_seen = 0;
    x.idle_cycles = 0;
    return;
  }
  if (x.idle_cycles < 255) ++x.idle_cycles;
  if (x.idle_cycles >= 3) {
    // Reading resumes on a line's third tile (dot 1), so the pre-render line counts in step.
    x.split_tile = 1;
    frame_end("ppu idle");
  }
}

void mmc5_ppu_read() { mm().fetch_seen = 1; }

int mmc5_nt_read(uint16_t address, uint8_t fetch, uint8_t* out) {
  hw_cart_mmc5_block& x = mm();
  // A $2007 read is no rendering fetch: plain nametable memory, not seen by the detector.
  const bool data = x.data_read != 0;
  if (data) x.data_read = 0;
  if (fetch && !data) {
    const bool tile_fetch = (address & 0x3FF) < 0x3C0;
    if (tile_fetch) x.split_tile = x.split_tile >= 33 ? 0 : static_cast<uint8_t>(x.split_tile + 1);
    // Three fetches of one nametable address in a row mark the start of a line.
    if (address == x.last_fetch_addr) {
      if (++x.match_count == 2) new_line();
    } else {
      x.match_count = 0;
    }
    x.last_fetch_addr = address;
    // Vertical split: the tiles on the split's side of its column come from ExRAM at the
    // split's own scroll, their attributes from ExRAM's attribute area.
    if (tile_fetch) {
      const uint8_t column = x.split_tile & 31, count = x.split_ctrl & 0x1F;
      const bool right = (x.split_ctrl & 0x40) != 0;
      // Tiles 0 and 1 come at the end of the line before: they belong to the next line, and
      // before the frame has begun (the pre-render line) to its first.
      const bool lead = x.split_tile < 2;
      x.lead_tile = lead && !x.in_frame ? 1 : 0;
      x.in_split = (x.split_ctrl & 0x80) && (x.exram_mode & 3) < 2 && (x.in_frame || lead) &&
                           (right ? x.split_tile >= count : x.split_tile < count)
                       ? 1
                       : 0;
      if (x.in_split) {
        uint8_t y = x.split_y;
        if (lead)
          y = x.in_frame ? (y >= 239 ? 0 : static_cast<uint8_t>(y + 1)) : x.split_scroll >= 240 ? 0 : x.split_scroll;
        x.fetch_y = y;
        *out = hw_cart.exram[(y >> 3) * 32 + column];
        return 1;
      }
    } else if (x.in_split) {
      const uint8_t column = x.split_tile & 31, y = x.fetch_y;
      const uint8_t byte = hw_cart.exram[0x3C0 + (y >> 5) * 8 + (column >> 2)];
      const uint8_t pair = (byte >> (((y >> 4) & 1) * 4 + ((column >> 1) & 1) * 2)) & 3;
      *out = static_cast<uint8_t>(pair * 0x55);
      return 1;
    }
    // Extended attributes: a tile's ExRAM byte gives its palette (bits 6-7) and its 4 KiB
    // pattern bank (bits 0-5); the attribute fetch that follows returns that palette.
    if ((x.exram_mode & 3) == 1) {
      if ((address & 0x3FF) < 0x3C0) {
        x.ex_attr = hw_cart.exram[address & 0x3FF];
      } else {
        *out = static_cast<uint8_t>((x.ex_attr >> 6) * 0x55);
        return 1;
      }
    }
  }
  const uint8_t sel = (x.nt_mapping >> (((address >> 10) & 3) * 2)) & 3;
  if (sel < 2) return 0;
  if (sel == 2) {
    *out = (x.exram_mode & 3) < 2 ? hw_cart.exram[address & 0x3FF] : 0;
    return 1;
  }
  *out = (address & 0x3FF) >= 0x3C0 ? static_cast<uint8_t>(x.fill_attr * 0x55) : x.fill_tile;
  return 1;
}

int mmc5_nt_write(uint16_t address, uint8_t value) {
  const hw_cart_mmc5_block& x = mm();
  const uint8_t sel = (x.nt_mapping >> (((address >> 10) & 3) * 2)) & 3;
  if (sel < 2) return 0;
  if (sel == 2 && (x.exram_mode & 3) < 2) hw_cart.exram[address & 0x3FF] = value;
  return 1;
}

uint32_t mmc5_chr_index(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  hw_cart_mmc5_block& x = mm();
  // A $2007 read takes the plain banks, never the split's or the extended attributes'.
  const bool data = x.data_read != 0;
  if (data) x.data_read = 0;
  // 8x16 sprites fetch from set A and the background from set B; otherwise the set written last.
  if (x.in_split && !x.sprite_fetch && !data) {
    uint32_t off = (uint32_t{x.split_bank} << 12) | (address & 0x0FF8u) | (x.fetch_y & 7u);
    if (c.chr_len) off %= c.chr_len;
    return off;
  }
  if ((x.exram_mode & 3) == 1 && (x.in_frame || x.lead_tile) && !x.sprite_fetch && !data) {
    const uint32_t bank4 = (uint32_t{x.chr_upper & 3u} << 6) | (x.ex_attr & 0x3Fu);
    uint32_t off = (bank4 << 12) | (address & 0xFFFu);
    if (c.chr_len) off %= c.chr_len;
    return off;
  }
  const bool set_a = (x.ppu_ctrl & 0x20) ? x.sprite_fetch != 0 : x.last_chr_set == 0;
  const uint32_t bank = chr_bank((address >> 10) & 7, set_a) & chr_mask();
  uint32_t off = (bank << 10) | (address & 0x3FFu);
  if (c.chr_is_ram && c.chr_ram_size) off %= c.chr_ram_size;
  return off;
}

uint8_t mmc5_irq() {
  const hw_cart_mmc5_block& x = mm();
  return ((x.irq_pending && x.irq_enable) || (x.pcm_irq_pending && x.pcm_irq_enable)) ? 1 : 0;
}

}  // namespace cart
