// Seeded random NROM and MMC3 images for the picture engines' equivalence runs. The
// program sets random palettes, nametables and objects, enables NMI (and on MMC3 the
// scanline IRQ), then loops over a random sequence of picture-register writes and reads,
// each after a delay of a random number of cycles, storing what it reads in RAM. The NMI
// handler copies the objects with $4014 and writes random scroll, control and mask values;
// the MMC3 IRQ handler writes a random mask and arms the next IRQ at a random line.
#pragma once

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

namespace ppu_random {

struct emitter {
  std::vector<uint8_t>& prg;  // 32 KiB at $8000
  uint16_t pc;
  void b(uint8_t v) { prg[pc++ - 0x8000] = v; }
  void op(uint8_t o) { b(o); }
  void op(uint8_t o, uint8_t v) {
    b(o);
    b(v);
  }
  void op16(uint8_t o, uint16_t v) {
    b(o);
    b(static_cast<uint8_t>(v));
    b(static_cast<uint8_t>(v >> 8));
  }
  // LDA #value; STA address
  void store(uint16_t address, uint8_t value) {
    op(0xA9, value);
    op16(0x8D, address);
  }
};

constexpr uint16_t table_scroll_x = 0xC000, table_scroll_y = 0xC100, table_ctrl = 0xC200, table_mask = 0xC300,
                   table_latch = 0xC400, table_irq_mask = 0xC500, table_fill = 0xC600, table_oam = 0xC700;
constexpr uint8_t frame_counter = 0x10;

// `mmc3` selects mapper 4 (8x16 objects from both tables come with the random control
// values), else mapper 0.
inline std::vector<uint8_t> image(uint32_t seed, bool mmc3) {
  std::mt19937 rng(seed);
  auto r = [&](uint32_t n) { return static_cast<uint32_t>(rng() % n); };
  auto byte = [&] { return static_cast<uint8_t>(rng()); };

  std::vector<uint8_t> prg(0x8000, 0xEA);
  // The native renderer takes a line's objects in one step at dot 65, with the height then
  // in force; the per-dot scan of the reference engine sees rendering and the height change
  // inside dots 65-256. So mid-frame writes keep rendering on and the height fixed; only
  // the NMI handler (in vertical blank) switches rendering on and off.
  const uint8_t tall = static_cast<uint8_t>(r(2) << 5);
  auto ctrl = [&] { return static_cast<uint8_t>(0x80 | tall | (byte() & 0x1F)); };
  auto mask_on = [&] { return static_cast<uint8_t>(byte() | 0x18); };
  for (int i = 0; i < 256; ++i) {
    prg[table_scroll_x - 0x8000 + i] = byte();
    prg[table_scroll_y - 0x8000 + i] = static_cast<uint8_t>(r(240));
    prg[table_ctrl - 0x8000 + i] = ctrl();
    prg[table_mask - 0x8000 + i] = r(8) ? static_cast<uint8_t>(byte() | 0x18) : byte();
    prg[table_latch - 0x8000 + i] = static_cast<uint8_t>(r(200) + 1);
    prg[table_irq_mask - 0x8000 + i] = mask_on();
    prg[table_fill - 0x8000 + i] = byte();
    prg[table_oam - 0x8000 + i] = byte();
  }

  emitter e{prg, 0x8000};
  // Reset: stack, two vertical blanks, board banks, palette, nametables, objects.
  e.op(0x78);
  e.op(0xD8);
  e.op(0xA2, 0xFF);
  e.op(0x9A);
  e.store(0x2000, 0);
  e.store(0x2001, 0);
  for (int k = 0; k < 2; ++k) {
    e.op16(0x2C, 0x2002);  // BIT $2002
    e.op(0x10, 0xFB);      // BPL
  }
  if (mmc3) {
    // R0-R7 map PRG and CHR linearly; mirroring random; IRQ armed.
    const uint8_t banks[8] = {0, 2, 4, 5, 6, 7, 0, 1};
    for (int i = 0; i < 8; ++i) {
      e.store(0x8000, static_cast<uint8_t>(i));
      e.store(0x8001, banks[i]);
    }
    e.store(0xA000, static_cast<uint8_t>(r(2)));
    e.store(0xC000, static_cast<uint8_t>(r(100) + 1));
    e.op16(0x8D, 0xC001);
    e.op16(0x8D, 0xE001);
  }
  e.store(0x2006, 0x3F);
  e.store(0x2006, 0x00);
  for (int i = 0; i < 32; ++i) e.store(0x2007, static_cast<uint8_t>(r(64)));
  // Nametables $2000-$27FF from the fill table, each page EORed with its page number.
  e.store(0x2006, 0x20);
  e.store(0x2006, 0x00);
  e.op(0xA0, 0x08);  // LDY #8
  const uint16_t page = e.pc;
  e.op(0xA2, 0x00);  // LDX #0
  const uint16_t fill = e.pc;
  e.op16(0xBD, table_fill);  // LDA fill,X
  e.op(0x84, 0x00);          // STY $00
  e.op(0x45, 0x00);          // EOR $00
  e.op16(0x8D, 0x2007);
  e.op(0xE8);  // INX
  e.op(0xD0, static_cast<uint8_t>(fill - (e.pc + 2)));
  e.op(0x88);  // DEY
  e.op(0xD0, static_cast<uint8_t>(page - (e.pc + 2)));
  // Objects at $0200 from the object table.
  e.op(0xA2, 0x00);
  const uint16_t oam = e.pc;
  e.op16(0xBD, table_oam);
  e.op16(0x9D, 0x0200);
  e.op(0xE8);
  e.op(0xD0, static_cast<uint8_t>(oam - (e.pc + 2)));
  e.store(0x2000, 0x80);
  if (mmc3) e.op(0x58);  // CLI

  // The random sequence, looped.
  const uint16_t top = e.pc;
  uint8_t slot = 0;
  const int items = 60 + static_cast<int>(r(60));
  for (int i = 0; i < items; ++i) {
    // Delay: LDX #n; DEX; BNE (5 cycles a turn), then 0-2 NOPs and maybe a 3-cycle read.
    e.op(0xA2, static_cast<uint8_t>(1 + r(90)));
    e.op(0xCA);
    e.op(0xD0, 0xFD);
    for (uint32_t k = r(3); k; --k) e.op(0xEA);
    if (r(2)) e.op(0xA5, 0x20);
    // OAMADDR and OAMDATA stay out: the native renderer approximates $2004 reads during
    // rendering, and scans a line's objects in one step at dot 65.
    switch (r(10)) {
      case 0:
        e.store(0x2000, ctrl());
        break;
      case 1:
      case 2:
        e.store(0x2001, mask_on());
        break;
      case 3:
        e.store(0x2005, byte());
        break;
      case 4:
        e.store(0x2006, static_cast<uint8_t>(r(0x40)));
        e.store(0x2006, byte());
        break;
      case 5:
        e.store(0x2007, byte());
        break;
      case 6:
      case 7:
        e.op16(0xAD, 0x2002);
        e.op16(0x8D, static_cast<uint16_t>(0x0300 + slot++));
        break;
      default:
        e.op16(0xAD, 0x2007);
        e.op16(0x8D, static_cast<uint16_t>(0x0300 + slot++));
        break;
    }
  }
  e.op16(0x4C, top);

  // NMI: objects, random scroll, control and mask, one object moved.
  e.pc = 0xE000;
  e.op(0x48);
  e.op(0x8A);
  e.op(0x48);
  e.store(0x4014, 0x02);
  e.op(0xE6, frame_counter);
  e.op(0xA6, frame_counter);
  e.op16(0xBD, table_scroll_x);
  e.op16(0x8D, 0x2005);
  e.op16(0xBD, table_scroll_y);
  e.op16(0x8D, 0x2005);
  e.op16(0xBD, table_ctrl);
  e.op16(0x8D, 0x2000);
  e.op16(0xBD, table_mask);
  e.op16(0x8D, 0x2001);
  e.op16(0xBD, table_fill);
  e.op16(0x9D, 0x0200);
  e.op(0x68);
  e.op(0xAA);
  e.op(0x68);
  e.op(0x40);

  // IRQ (MMC3): acknowledge, a random mask, the next IRQ at a random line.
  const uint16_t irq = 0xE100;
  e.pc = irq;
  e.op(0x48);
  e.op(0x8A);
  e.op(0x48);
  e.op16(0x8D, 0xE000);
  e.op(0xA6, frame_counter);
  e.op16(0xBD, table_irq_mask);
  e.op16(0x8D, 0x2001);
  e.op16(0xBD, table_latch);
  e.op16(0x8D, 0xC000);
  e.op16(0x8D, 0xC001);
  e.op16(0x8D, 0xE001);
  e.op(0xE6, frame_counter);
  e.op(0x68);
  e.op(0xAA);
  e.op(0x68);
  e.op(0x40);

  prg[0x7FFA] = 0x00;
  prg[0x7FFB] = 0xE0;
  prg[0x7FFC] = 0x00;
  prg[0x7FFD] = 0x80;
  prg[0x7FFE] = static_cast<uint8_t>(irq);
  prg[0x7FFF] = static_cast<uint8_t>(irq >> 8);

  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, static_cast<uint8_t>(mmc3 ? 0x40 : 0x01)};
  std::vector<uint8_t> out(16 + prg.size() + 0x2000);
  std::copy(header, header + 16, out.begin());
  std::copy(prg.begin(), prg.end(), out.begin() + 16);
  for (size_t i = 16 + prg.size(); i < out.size(); ++i) out[i] = byte();
  return out;
}

}  // namespace ppu_random
