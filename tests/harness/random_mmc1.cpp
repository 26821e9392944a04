// Seeded random MMC1 programs for run comparisons: random but always well-formed code
// (every path returns, the stack stays balanced, interrupts are acknowledged), so that a
// run is long and busy: RAM, PRG RAM, picture and sound registers, OAM and DMC DMA, the
// board's serial registers, CLI/SEI windows and idle waits on the NMI counter.
#include <cstdint>
#include <random>
#include <vector>

#include "tests/harness/run_compare.h"

namespace run_compare {

namespace {

constexpr uint32_t kBank = 0x4000;
constexpr int kBanks = 8;            // 128 KiB; the last one is fixed at $C000
constexpr int kRoutinesPerBank = 4;  // at $8000 + r * $0800
constexpr uint32_t kRoutineSpace = 0x0800;
constexpr uint8_t kFrameCounter = 0xE0;
constexpr uint8_t kScroll = 0xE1;
constexpr uint8_t kPointer = 0xF0;  // ($F0) -> $0300

struct emitter {
  std::vector<uint8_t>* prg;
  uint32_t base;  // file offset of the bank
  uint16_t org;   // CPU address of the bank's first byte
  uint32_t at;    // offset inside the bank
  void b(uint8_t v) { (*prg)[base + at++] = v; }
  void w(uint16_t v) {
    b(uint8_t(v));
    b(uint8_t(v >> 8));
  }
  void op(uint8_t o) { b(o); }
  void op(uint8_t o, uint8_t v) {
    b(o);
    b(v);
  }
  void op16(uint8_t o, uint16_t v) {
    b(o);
    w(v);
  }
  uint16_t here() const { return uint16_t(org + at); }
};

struct gen {
  std::mt19937 rng;
  uint32_t r(uint32_t n) { return uint32_t(rng() % n); }
  uint8_t byte() { return uint8_t(rng()); }
  template <size_t N>
  uint8_t pick(const uint8_t (&list)[N]) {
    return list[r(N)];
  }
};

// MMC1 serial write of a 5-bit value to a register address.
void serial_write(emitter& e, uint16_t reg, uint8_t value) {
  e.op(0xA9, value);  // LDA #value
  for (int k = 0; k < 5; ++k) {
    e.op16(0x8D, reg);      // STA reg
    if (k < 4) e.op(0x4A);  // LSR A
  }
}

// One instruction that touches only safe memory and no flow; used inside loops and skips.
void safe_op(emitter& e, gen& g) {
  static const uint8_t zp_rd[] = {0xA5, 0x65, 0xE5, 0x25, 0x05, 0x45, 0xC5, 0x24, 0xA7};
  static const uint8_t zp_rmw[] = {0xE6, 0xC6, 0x06, 0x46, 0x26, 0x66, 0x07, 0x27, 0x47, 0x67, 0xC7, 0xE7};
  static const uint8_t imp[] = {0xAA, 0xA8, 0x8A, 0x98, 0x18, 0x38, 0xB8, 0xEA, 0x0A, 0x4A, 0x2A, 0x6A, 0x1A};
  static const uint8_t imm[] = {0xA9, 0x69, 0xE9, 0x29, 0x09, 0x49, 0xC9, 0x0B, 0x4B, 0x6B, 0xEB, 0x80};
  switch (g.r(5)) {
    case 0:
      e.op(g.pick(zp_rd), uint8_t(g.r(0x80)));
      break;
    case 1:
      e.op(g.pick(zp_rmw), uint8_t(g.r(0x80)));
      break;
    case 2:
      e.op(0x85, uint8_t(g.r(0x80)));
      break;  // STA zp
    case 3:
      e.op(g.pick(imp));
      break;
    default:
      e.op(g.pick(imm), g.byte());
      break;
  }
}

// Random body ending in RTS; `banked` code never writes the PRG bank register (that would
// switch the code out under itself).
void routine(emitter& e, gen& g, uint32_t limit, bool banked) {
  static const uint8_t abs_rd[] = {0xAD, 0x6D, 0xED, 0x2D, 0x0D, 0x4D, 0xCD, 0xAE, 0xAC, 0x2C, 0xAF};
  static const uint8_t abs_rmw[] = {0xEE, 0xCE, 0x0E, 0x4E, 0x2E, 0x6E, 0x0F, 0x2F, 0x4F, 0x6F, 0xCF, 0xEF};
  static const uint8_t absx_rd[] = {0xBD, 0x7D, 0xFD, 0x3D, 0x1D, 0x5D, 0xDD, 0xBC, 0x1C};
  static const uint8_t absy_rd[] = {0xB9, 0x79, 0xF9, 0x39, 0x19, 0x59, 0xD9, 0xBE, 0xBF};
  static const uint8_t izy[] = {0xB1, 0x71, 0xF1, 0x31, 0x11, 0x51, 0xD1, 0x91, 0xB3, 0x13, 0x33, 0xD3};
  const uint32_t start = e.at;
  const int items = 8 + int(g.r(40));
  for (int i = 0; i < items && e.at - start + 48 < limit; ++i) {
    const uint32_t k = g.r(100);
    if (k < 14) {
      safe_op(e, g);
    } else if (k < 24) {
      e.op16(g.pick(abs_rd), uint16_t(0x0200 + g.r(0x600)));
    } else if (k < 30) {
      e.op16(g.r(2) ? 0x8D : g.pick(abs_rmw), uint16_t(0x0200 + g.r(0x600)));
    } else if (k < 38) {
      // Indexed: a small index keeps the access inside RAM; crossings still happen.
      const bool x = g.r(2);
      e.op(x ? 0xA2 : 0xA0, uint8_t(g.r(0x40)));
      const uint16_t base = uint16_t(0x0200 + g.r(0x5C0));
      if (g.r(3) == 0)
        e.op16(x ? 0x9D : 0x99, base);  // STA abs,X / abs,Y
      else
        e.op16(x ? g.pick(absx_rd) : g.pick(absy_rd), base);
      if (g.r(2)) e.op(x ? 0xB5 : 0xB6, uint8_t(g.r(0x80)));  // LDA zp,X / LDX zp,Y
    } else if (k < 43) {
      e.op(0xA0, g.byte());  // LDY #n, then (ptr),Y inside $0300-$03FF
      e.op(g.pick(izy), kPointer);
    } else if (k < 49) {
      // PRG RAM at $6000-$7FFF.
      const uint16_t a = uint16_t(0x6000 + g.r(0x2000));
      e.op16(g.r(2) ? 0x8D : 0xAD, a);
      if (g.r(2)) e.op16(0xEE, a);
    } else if (k < 55) {
      // Counted loop: LDY #n; body; DEY; BNE body.
      e.op(0xA0, uint8_t(1 + g.r(24)));
      const uint16_t top = e.here();
      const int body = 1 + int(g.r(3));
      for (int j = 0; j < body; ++j) {
        const uint32_t c = g.r(3);
        if (c == 0)
          e.op(0xE6, uint8_t(g.r(0x80)));
        else if (c == 1)
          e.op(0x65, uint8_t(g.r(0x80)));
        else
          e.op16(0x8D, uint16_t(0x6000 + g.r(0x2000)));
      }
      e.op(0x88);
      e.op(0xD0, uint8_t(int(top) - int(e.here()) - 2));
    } else if (k < 61) {
      // Conditional skip over a few safe instructions.
      static const uint8_t br[] = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};
      e.op(g.pick(br), 0);
      const uint32_t patch = e.at - 1;
      const uint32_t from = e.at;
      const int n = 1 + int(g.r(4));
      for (int j = 0; j < n; ++j) safe_op(e, g);
      (*e.prg)[e.base + patch] = uint8_t(e.at - from);
    } else if (k < 65) {
      const bool p = g.r(2);
      e.op(p ? 0x08 : 0x48);  // PHP / PHA
      safe_op(e, g);
      e.op(p ? 0x28 : 0x68);  // PLP / PLA
    } else if (k < 71) {
      // Picture unit.
      switch (g.r(5)) {
        case 0:
          e.op16(0xAD, 0x2002);
          break;
        case 1:
          e.op(0xA9, g.byte());
          e.op16(0x8D, 0x2005);
          e.op16(0x8D, 0x2005);
          break;
        case 2:
          e.op(0xA9, uint8_t(0x20 + g.r(0x08)));
          e.op16(0x8D, 0x2006);
          e.op(0xA9, g.byte());
          e.op16(0x8D, 0x2006);
          e.op(0xA9, g.byte());
          e.op16(g.r(2) ? 0x8D : 0xAD, 0x2007);
          break;
        case 3:
          e.op(0xA9, g.byte());
          e.op16(0x8D, 0x2003);
          e.op16(0x8D, 0x2004);
          break;
        default:
          e.op(0xA9, uint8_t(0x80 | g.r(0x40)));
          e.op16(0x8D, 0x2000);
          break;
      }
    } else if (k < 78) {
      // Sound unit, including DMC sample playback from the fixed bank.
      switch (g.r(4)) {
        case 0:
          e.op(0xA9, g.byte());
          e.op16(0x8D, uint16_t(0x4000 + g.r(0x10)));
          break;
        case 1:
          e.op16(0xAD, 0x4015);
          break;
        case 2:
          e.op(0xA9, uint8_t(g.r(0x10) | (g.r(3) == 0 ? 0x80 : 0)));
          e.op16(0x8D, 0x4010);
          e.op(0xA9, g.byte());
          e.op16(0x8D, 0x4012);
          e.op(0xA9, uint8_t(g.r(8)));
          e.op16(0x8D, 0x4013);
          e.op(0xA9, 0x1F);
          e.op16(0x8D, 0x4015);
          break;
        default:
          e.op(0xA9, uint8_t(0x0F | (g.r(2) << 4)));
          e.op16(0x8D, 0x4015);
          break;
      }
    } else if (k < 81) {
      e.op(0xA9, 0x02);
      e.op16(0x8D, 0x4014);  // OAM DMA from page 2
    } else if (k < 85) {
      // Board: control (PRG mode 3 kept) or a CHR bank; 4 KiB CHR mode with differing banks included.
      const uint32_t c = g.r(3);
      if (c == 0)
        serial_write(e, 0x8000, uint8_t(0x0C | g.r(4) | (g.r(2) << 4)));
      else
        serial_write(e, c == 1 ? 0xA000 : 0xC000, uint8_t(g.r(0x20)));
    } else if (k < 90) {
      // An interrupt window.
      e.op(0x58);  // CLI
      for (int j = 0, n = 1 + int(g.r(6)); j < n; ++j) safe_op(e, g);
      e.op(0x78);  // SEI
    } else if (k < 93) {
      // Idle until the next NMI.
      e.op(0xA5, kFrameCounter);
      e.op(0xC5, kFrameCounter);
      e.op(0xF0, 0xFC);
    } else if (!banked && k < 96) {
      const uint8_t bank = uint8_t(g.r(kBanks - 1));
      serial_write(e, 0xE000, bank);
    } else {
      safe_op(e, g);
    }
  }
  e.op(0x60);  // RTS
}

}  // namespace

std::vector<uint8_t> random_mmc1_image(uint32_t seed) {
  gen g{std::mt19937(seed)};
  std::vector<uint8_t> image(16 + kBanks * kBank);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, kBanks, 0, 0x10, 0x00, 1, 0, 0, 0, 0, 0, 0, 0};
  for (int i = 0; i < 16; ++i) image[i] = header[i];
  std::vector<uint8_t> prg(kBanks * kBank);
  for (auto& v : prg) v = g.byte();  // unreached filler

  for (int bank = 0; bank < kBanks - 1; ++bank) {
    for (int rt = 0; rt < kRoutinesPerBank; ++rt) {
      emitter e{&prg, uint32_t(bank) * kBank, 0x8000, uint32_t(rt) * kRoutineSpace};
      routine(e, g, kRoutineSpace, true);
    }
  }

  emitter f{&prg, uint32_t(kBanks - 1) * kBank, 0xC000, 0};
  // Fixed-bank routines, callable from the main loop.
  const uint16_t fixed_routine = f.here();
  routine(f, g, 0x0600, false);

  const uint16_t nmi = f.here();
  f.op(0x48);                 // PHA
  f.op(0xE6, kFrameCounter);  // INC frame counter
  f.op(0xA9, 0x02);
  f.op16(0x8D, 0x4014);  // OAM DMA
  f.op16(0xAD, 0x2002);
  f.op(0xA5, kScroll);
  f.op16(0x8D, 0x2005);
  f.op16(0x8D, 0x2005);
  f.op(0xE6, kScroll);
  f.op(0x68);  // PLA
  f.op(0x40);  // RTI

  const uint16_t irq = f.here();
  f.op(0x48);
  f.op16(0xAD, 0x4015);  // acknowledges the frame IRQ
  f.op(0xA9, 0x0F);
  f.op16(0x8D, 0x4015);  // and the DMC IRQ
  f.op(0x68);
  f.op(0x40);

  const uint16_t reset = f.here();
  f.op(0x78);
  f.op(0xD8);  // SEI, CLD
  f.op(0xA2, 0xFF);
  f.op(0x9A);  // LDX #$FF, TXS
  f.op(0xA9, 0x80);
  f.op16(0x8D, 0x8000);  // board reset
  serial_write(f, 0x8000, uint8_t(0x0C | g.r(4)));
  serial_write(f, 0xA000, 0);
  serial_write(f, 0xC000, 1);
  serial_write(f, 0xE000, 0);
  f.op(0xA9, 0x00);
  f.op16(0x8D, 0x2000);
  f.op16(0x8D, 0x2001);
  for (int k = 0; k < 2; ++k) {  // two vertical blanks with NMI off
    f.op16(0x2C, 0x2002);
    f.op(0x10, 0xFB);
  }
  f.op(0xA9, 0x00);
  f.op(0x85, kPointer);
  f.op(0xA9, 0x03);
  f.op(0x85, kPointer + 1);
  static const uint8_t frame_modes[] = {0x00, 0x40, 0x80, 0xC0};
  f.op(0xA9, g.pick(frame_modes));
  f.op16(0x8D, 0x4017);
  f.op(0xA9, 0x0F);
  f.op16(0x8D, 0x4015);
  f.op(0xA9, uint8_t(0x80 | g.r(0x40)));
  f.op16(0x8D, 0x2000);
  f.op(0xA9, 0x1E);
  f.op16(0x8D, 0x2001);
  if (g.r(2)) f.op(0x58);  // CLI: IRQs live in the main loop

  const uint16_t main_loop = f.here();
  for (int k = 0, n = 6 + int(g.r(7)); k < n; ++k) {
    const uint8_t bank = uint8_t(g.r(kBanks - 1));
    serial_write(f, 0xE000, bank);
    f.op16(0x20, uint16_t(0x8000 + g.r(kRoutinesPerBank) * kRoutineSpace));  // JSR
    if (g.r(3) == 0) f.op16(0x20, fixed_routine);
    if (g.r(4) == 0) {
      f.op(0xA5, kFrameCounter);
      f.op(0xC5, kFrameCounter);
      f.op(0xF0, 0xFC);
    }
  }
  f.op16(0x4C, main_loop);  // JMP main

  f.at = kBank - 6;
  f.w(nmi);
  f.w(reset);
  f.w(irq);

  for (size_t i = 0; i < prg.size(); ++i) image[16 + i] = prg[i];
  return image;
}

}  // namespace run_compare
