// Latch boards beyond NROM / UxROM / CNROM / AxROM: one or two registers, written by the CPU,
// that select PRG and CHR banks and sometimes mirroring.
#include "hardware/board_common.h"

namespace cart {

namespace {

// The value a board with a bus conflict sees: the ROM under the address drives the same lines.
inline uint8_t conflict(uint16_t address, uint8_t value) { return static_cast<uint8_t>(value & prg_rom_byte(address)); }

inline uint8_t one_screen(bool upper) { return upper ? HW_MIRROR_SCREEN_UPPER : HW_MIRROR_SCREEN_LOWER; }
inline uint8_t h_or_v(bool vertical) { return vertical ? HW_MIRROR_VERTICAL : HW_MIRROR_HORIZONTAL; }

// Ram pages of a board that mixes a CHR-ROM window with CHR RAM (Irem LROG017): 1 KiB page `page`
// shows RAM page `k` when the image has CHR RAM after its ROM.
void map_chr_ram1(int page, uint32_t k) {
  hw_cart_record& c = hw_cart;
  if (c.chr_ram_size == 0) {
    map_chr1(page, static_cast<uint32_t>(page));
    return;
  }
  c.chr_off[page & 7] = c.chr_ram_offset + (k * 0x400u) % c.chr_ram_size;
  c.chr_writable[page & 7] = 1;
}

void caltron_apply() {
  const hw_cart_record& c = hw_cart;
  map_prg32(c.prg);
  map_chr8((static_cast<uint32_t>(c.chr0) << 2) | c.latch);
}

// Oeka Kids: 4 KiB CHR banks picked by the nametable address the picture unit last put out.
void oeka_apply() {
  const hw_cart_record& c = hw_cart;
  map_chr4(0, (c.chr0 & 3u) | (c.ctrl & 4u));
  map_chr4(4, (c.ctrl & 4) ? 7u : 3u);
}

void active_apply() {
  hw_cart_record& c = hw_cart;
  const uint32_t a = (static_cast<uint32_t>(c.chr1) << 8) | c.latch;
  uint32_t chip = (a >> 11) & 3;
  if (chip == 3) chip = 2;  // the third 512 KiB chip answers chip select 3; there is no chip 2
  const uint32_t bank = (chip << 5) | ((a >> 6) & 0x1F);
  if (a & 0x20) {
    map_prg16(0, bank);
    map_prg16(1, bank);
  } else {
    map_prg16(0, bank & ~1u);
    map_prg16(1, bank | 1u);
  }
  map_chr8(((a & 0xF) << 2) | (c.chr0 & 3u));
  c.mirroring = h_or_v((a & 0x2000) == 0);
}

void quattro_apply() {
  const hw_cart_record& c = hw_cart;
  map_prg16(0, c.ctrl | c.prg);
  map_prg16(1, c.ctrl | 3u);
}

void ntdec_apply() {
  map_prg8(0, 4);
  map_prg8(1, 5);
  map_prg8(2, hw_cart.prg);
  map_prg8(3, 7);
}

}  // namespace

bool nina001() {
  const hw_cart_record& c = hw_cart;
  const hw_cart_header_block& h = c.header;
  if (h.ram_sizes_given) return h.submapper == 1 || (h.submapper == 0 && h.size_word1 > 0x2000);
  return c.chr_len > 0x2000;
}

void latch_reset() {
  hw_cart_record& c = hw_cart;
  switch (c.mapper) {
    case 13:
      map_chr4(0, 0);
      map_chr4(4, 0);
      break;
    case 31:
      // The last 4 KiB register starts all ones, so the reset vector is the image's last page.
      c.reg[7] = 0xFF;
      map_prg4(7, 0xFF);
      break;
    case 40:
      ntdec_apply();
      break;
    case 41:
      caltron_apply();
      break;
    case 77:
      map_chr2(0, 0);
      c.chr_writable[0] = c.chr_writable[1] = 0;
      for (int p = 2; p < 8; ++p) map_chr_ram1(p, static_cast<uint32_t>(p - 2));
      break;
    case 96:
      oeka_apply();
      break;
    case 97:
      // TAM-S1 fixes the last 16 KiB at $8000; $C000 is the switched bank.
      map_prg16(0, 0xFFFFFFFFu);
      map_prg16(1, 0);
      break;
    case 228:
      active_apply();
      break;
    case 232:
      quattro_apply();
      break;
    default:
      break;
  }
}

void latch_low_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  switch (c.mapper) {
    case 31:
      if ((address & 0xF000) == 0x5000) {
        c.reg[address & 7] = value;
        map_prg4(address & 7, value);
      }
      break;
    case 34:
      if (address < 0x7FFD || !nina001()) break;
      if (address == 0x7FFD)
        map_prg32(value & 1u);
      else
        map_chr4(address == 0x7FFE ? 0 : 4, value & 15u);
      break;
    case 41:
      if ((address & 0xF800) == 0x6000) {
        c.prg = address & 7;
        c.chr0 = (address >> 3) & 3;
        c.mirroring = h_or_v((address & 0x20) == 0);
        caltron_apply();
      }
      break;
    case 79:
    case 146:
    case 113:
      if ((address & 0xE100) == 0x4100) {
        c.latch = value;
        if (c.mapper == 113) {
          map_prg32((value >> 3) & 7u);
          map_chr8(((value >> 3) & 8u) | (value & 7u));
          c.mirroring = h_or_v(value & 0x80);
        } else {
          map_prg32((value >> 3) & 1u);
          map_chr8(value & 7u);
        }
      }
      break;
    case 86:
      if (address >= 0x6000 && address < 0x7000) {
        map_prg32((value >> 4) & 3u);
        map_chr8(((value >> 4) & 4u) | (value & 3u));
      }
      break;
    case 87:
      if (address >= 0x6000) map_chr8(((value & 1u) << 1) | ((value >> 1) & 1u));
      break;
    case 101:
      if (address >= 0x6000) map_chr8(value);
      break;
    case 140:
      if (address >= 0x6000) {
        map_prg32((value >> 4) & 3u);
        map_chr8(value & 15u);
      }
      break;
    case 184:
      if (address >= 0x6000) {
        map_chr4(0, value & 7u);
        map_chr4(4, 4u + ((value >> 4) & 3u));
      }
      break;
    default:
      break;
  }
}

int latch_low_read(uint16_t address, uint8_t* value) {
  const hw_cart_record& c = hw_cart;
  if (c.mapper == 40 && address >= 0x6000 && c.prg_rom) {
    // NTDEC 2722 shows PRG bank 6 at $6000-$7FFF.
    const uint32_t at = ((6u * 2u & prg_mask()) << 12) | (address & 0x1FFFu);
    *value = at < c.prg_len ? c.prg_rom[at] : 0xFF;
    return 1;
  }
  return 0;
}

void latch_write(uint16_t address, uint8_t value) {
  hw_cart_record& c = hw_cart;
  uint8_t v = value;
  switch (c.mapper) {
    case 11:
    case 144:
      // Death Race: the ROM alone drives bit 0.
      v = conflict(address, c.mapper == 144 ? static_cast<uint8_t>(value | 1) : value);
      c.latch = v;
      map_prg32(v & 3u);
      map_chr8(v >> 4);
      break;
    case 13:
      v = conflict(address, value);
      c.latch = v;
      map_chr4(4, v & 3u);
      break;
    case 34:
      if (nina001()) break;
      v = conflict(address, value);
      c.latch = v;
      map_prg32(v);
      break;
    case 40:
      switch (address & 0xE000) {
        case 0x8000:
          c.irq_enable = 0;
          c.irq_counter16 = 0;
          c.irq_out = 0;
          break;
        case 0xA000:
          c.irq_enable = 1;
          break;
        case 0xE000:
          c.prg = value & 7;
          ntdec_apply();
          break;
        default:
          break;
      }
      break;
    case 41:
      if (c.prg & 4) {
        c.latch = conflict(address, value) & 3;
        caltron_apply();
      }
      break;
    case 66:
      map_prg32((value >> 4) & 3u);
      map_chr8(value & 3u);
      break;
    case 70:
    case 152:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(0, (v >> 4) & (c.mapper == 152 ? 7u : 15u));
      map_chr8(v & 15u);
      if (c.mapper == 152) c.mirroring = one_screen(v & 0x80);
      break;
    case 71:
      if (address >= 0xC000) {
        map_prg16(0, value & 15u);
      } else if ((address & 0xF000) == 0x9000 || (c.header.submapper == 1 && address < 0xA000)) {
        // Fire Hawk's board decodes the mirroring register over all of $8000-$9FFF.
        c.mirroring = one_screen(value & 0x10);
      }
      break;
    case 72:
    case 92:
      v = conflict(address, value);
      if ((v & 0x80) && !(c.latch & 0x80)) map_prg16(c.mapper == 92 ? 1 : 0, v & 15u);
      if ((v & 0x40) && !(c.latch & 0x40)) map_chr8(v & 15u);
      c.latch = v;
      break;
    case 77:
      v = conflict(address, value);
      c.latch = v;
      map_prg32(v & 15u);
      map_chr2(0, v >> 4);
      break;
    case 78:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(0, v & 7u);
      map_chr8(v >> 4);
      // Holy Diver's board (submapper 3) switches H/V; the JF-16 switches one-screen.
      c.mirroring = c.header.submapper == 3 ? h_or_v(v & 8) : one_screen(v & 8);
      break;
    case 89:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(0, (v >> 4) & 7u);
      map_chr8(((v >> 4) & 8u) | (v & 7u));
      c.mirroring = one_screen(v & 8);
      break;
    case 93:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(0, (v >> 4) & 7u);
      c.ctrl = v & 1;  // CHR-RAM enable
      break;
    case 94:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(0, (v >> 2) & 7u);
      break;
    case 96:
      v = conflict(address, value);
      c.latch = v;
      map_prg32(v & 3u);
      c.ctrl = v & 4;
      oeka_apply();
      break;
    case 97:
      if (address < 0xC000) {
        c.latch = value;
        map_prg16(1, value & 0x1Fu);
        c.mirroring = h_or_v(value & 0x80);
      }
      break;
    case 148:
      v = conflict(address, value);
      c.latch = v;
      map_prg32((v >> 3) & 1u);
      map_chr8(v & 7u);
      break;
    case 180:
      v = conflict(address, value);
      c.latch = v;
      map_prg16(1, v & 7u);
      break;
    case 185:
      c.latch = conflict(address, value);
      break;
    case 228:
      c.latch = static_cast<uint8_t>(address);
      c.chr1 = static_cast<uint8_t>(address >> 8);
      c.chr0 = value & 3;
      active_apply();
      break;
    case 232:
      if (address < 0xC000)
        c.ctrl = c.header.submapper == 1 ? static_cast<uint8_t>((((value >> 4) & 1) << 2) | (value & 8))
                                         : static_cast<uint8_t>((value >> 1) & 12);
      else
        c.prg = value & 3;
      quattro_apply();
      break;
    default:
      break;
  }
}

void oeka_watch(uint16_t address) {
  hw_cart_record& c = hw_cart;
  const uint16_t a = address & 0x3FFF;
  const bool in_nt = (a & 0x3000) == 0x2000;
  const bool was_nt = (c.pattern_addr & 0x3000) == 0x2000;
  c.pattern_addr = a;
  if (!in_nt || was_nt) return;
  c.chr0 = (a >> 8) & 3;
  oeka_apply();
}

void ntdec_clock() {
  hw_cart_record& c = hw_cart;
  if (!c.irq_enable) return;
  // A 12-bit counter: the IRQ comes 4,096 cycles after the enable and stays until acknowledged.
  if (c.irq_counter16 < 4096 && ++c.irq_counter16 == 4096) c.irq_out = 1;
}

}  // namespace cart
