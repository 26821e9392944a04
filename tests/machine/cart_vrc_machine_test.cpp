// Boards on the whole machine: every latch and VRC board loads and starts from its image's
// vectors, and the VRC counters, clocked on every CPU cycle, raise IRQs that reach the processor
// at the rate the counters' closed forms give.
#include <gtest/gtest.h>

#include <cstdint>
#include <utility>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

// NES 2.0 header: PRG in 16 KiB units, CHR ROM in 8 KiB units, 8 KiB PRG RAM, `chr_ram` shift.
std::vector<uint8_t> header(int mapper, int submapper, uint8_t prg16, uint8_t chr8, uint8_t chr_ram_shift) {
  return {'N',
          'E',
          'S',
          0x1A,
          prg16,
          chr8,
          static_cast<uint8_t>((mapper & 15) << 4),
          static_cast<uint8_t>((mapper & 0xF0) | 0x08),
          static_cast<uint8_t>(submapper << 4),
          0,
          0x07,
          chr_ram_shift,
          0,
          0,
          0,
          0};
}

// 128 KiB of PRG whose last 8 KiB holds a program that makes the `setup` writes and counts IRQs
// in $10/$11, writing `ack` in each.
std::vector<uint8_t> irq_image(int mapper, const std::vector<std::pair<uint16_t, uint8_t>>& setup, uint16_t ack) {
  std::vector<uint8_t> img = header(mapper, 0, 8, 0, 0x07);
  std::vector<uint8_t> prg(128 * 1024, 0xEA);
  std::vector<uint8_t> code = {
      0x78, 0xD8, 0xA2, 0xFF, 0x9A,        // SEI CLD LDX #$FF TXS
      0xA9, 0x40, 0x8D, 0x17, 0x40,        // no frame IRQ from the sound unit
      0xA9, 0x00, 0x85, 0x10, 0x85, 0x11,  // LDA #0 STA $10 STA $11
  };
  for (const auto& w : setup) {
    code.insert(code.end(), {0xA9, w.second, 0x8D, static_cast<uint8_t>(w.first), static_cast<uint8_t>(w.first >> 8)});
  }
  code.push_back(0x58);  // CLI
  const uint16_t loop = static_cast<uint16_t>(0xE000 + code.size());
  code.insert(code.end(), {0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)});
  const uint16_t handler = static_cast<uint16_t>(0xE000 + code.size());
  code.insert(code.end(), {0x48, 0xE6, 0x10, 0xD0, 0x02, 0xE6, 0x11, 0x8D, static_cast<uint8_t>(ack),
                           static_cast<uint8_t>(ack >> 8), 0x68, 0x40});
  const uint16_t rti = static_cast<uint16_t>(0xE000 + code.size() - 1);
  const size_t base = prg.size() - 0x2000;
  for (size_t i = 0; i < code.size(); ++i) prg[base + i] = code[i];
  const uint16_t vectors[] = {rti, 0xE000, handler};
  for (int v = 0; v < 3; ++v) {
    prg[prg.size() - 6 + v * 2] = static_cast<uint8_t>(vectors[v]);
    prg[prg.size() - 5 + v * 2] = static_cast<uint8_t>(vectors[v] >> 8);
  }
  img.insert(img.end(), prg.begin(), prg.end());
  return img;
}

uint32_t irqs_counted() { return cyc_cpu_ram()[0x10] | (uint32_t(cyc_cpu_ram()[0x11]) << 8); }

}  // namespace

TEST(CartVrcMachine, IrqRateOnTheMachine) {
  const struct {
    const char* what;
    int mapper;
    std::vector<std::pair<uint16_t, uint8_t>> setup;
    uint16_t ack;
    double cycles_per_irq;
  } cases[] = {
      {"VRC4 cycle mode, latch 0", 23, {{0xF000, 0x0}, {0xF001, 0x0}, {0xF002, 0x07}}, 0xF003, 256.0},
      {"VRC4 cycle mode, latch $C0", 23, {{0xF000, 0x0}, {0xF001, 0xC}, {0xF002, 0x07}}, 0xF003, 64.0},
      {"VRC4 scanline mode, latch $F0", 23, {{0xF000, 0x0}, {0xF001, 0xF}, {0xF002, 0x03}}, 0xF003, 16 * 341.0 / 3},
      {"VRC6 scanline mode, latch $E0", 24, {{0xF000, 0xE0}, {0xF001, 0x03}}, 0xF002, 32 * 341.0 / 3},
      {"VRC7 cycle mode, latch $80", 85, {{0xE010, 0x80}, {0xF000, 0x07}}, 0xF010, 128.0},
      // VRC3 reloads the latch and holds the line; the handler's acknowledge lets it count on.
      {"VRC3 8-bit mode, latch $xx00",
       73,
       {{0x8000, 0}, {0x9000, 0}, {0xA000, 0}, {0xB000, 0}, {0xC000, 0x07}},
       0xD000,
       256.0},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<uint8_t> img = irq_image(k.mapper, k.setup, k.ack);
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
    cyc_power_on(0);
    cyc_run_power_on();
    for (int f = 0; f < 5; ++f) cyc_run_frame();
    const uint64_t c0 = cyc_cycle_count();
    const uint32_t n0 = irqs_counted();
    ASSERT_GT(n0, 0u);
    for (int f = 0; f < 20; ++f) cyc_run_frame();
    const double expected = static_cast<double>(cyc_cycle_count() - c0) / k.cycles_per_irq;
    EXPECT_NEAR(static_cast<double>(irqs_counted() - n0), expected, 1.0);
  }
}

TEST(CartBoardsMachine, EveryBoardLoadsAndStartsFromItsVectors) {
  // Every 4 KiB page of the image ends in the same idle loop at $xF00 and the same vectors, so
  // whichever bank a board maps at $F000 on power-on, the processor must end up in the loop.
  const struct {
    int mapper, submapper;
    uint8_t chr8, chr_ram_shift;  // CHR ROM in 8 KiB units, CHR RAM size shift
  } boards[] = {
      {11, 0, 4, 0},  {13, 0, 0, 8},  {21, 0, 4, 0},  {22, 0, 4, 0},  {23, 0, 4, 0},  {24, 0, 4, 0},  {25, 0, 4, 0},
      {26, 0, 4, 0},  {31, 0, 1, 0},  {34, 0, 0, 7},  {34, 1, 4, 0},  {40, 0, 1, 0},  {41, 0, 4, 0},  {66, 0, 4, 0},
      {70, 0, 4, 0},  {71, 0, 0, 7},  {72, 0, 4, 0},  {73, 0, 0, 7},  {75, 0, 4, 0},  {77, 0, 2, 7},  {78, 3, 4, 0},
      {79, 0, 4, 0},  {85, 0, 4, 0},  {86, 0, 4, 0},  {87, 0, 4, 0},  {89, 0, 4, 0},  {92, 0, 4, 0},  {93, 0, 0, 7},
      {94, 0, 0, 7},  {96, 0, 0, 9},  {97, 0, 1, 0},  {101, 0, 4, 0}, {113, 0, 4, 0}, {140, 0, 4, 0}, {144, 0, 4, 0},
      {146, 0, 4, 0}, {148, 0, 4, 0}, {152, 0, 4, 0}, {180, 0, 0, 7}, {184, 0, 4, 0}, {185, 0, 1, 0}, {228, 0, 4, 0},
      {232, 0, 0, 7},
  };
  for (const auto& b : boards) {
    SCOPED_TRACE(testing::Message() << "mapper " << b.mapper << "." << b.submapper);
    std::vector<uint8_t> img = header(b.mapper, b.submapper, 8, b.chr8, b.chr_ram_shift);
    std::vector<uint8_t> prg(128 * 1024, 0x00);  // BRK anywhere else
    for (size_t page = 0; page < prg.size(); page += 0x1000) {
      const uint8_t loop[] = {0x78, 0x4C, 0x01, 0xFF};  // $FF00: SEI; $FF01: JMP $FF01
      for (size_t i = 0; i < sizeof loop; ++i) prg[page + 0xF00 + i] = loop[i];
      const uint8_t vectors[] = {0x00, 0xFF, 0x00, 0xFF, 0x00, 0xFF};
      for (size_t i = 0; i < sizeof vectors; ++i) prg[page + 0xFFA + i] = vectors[i];
    }
    img.insert(img.end(), prg.begin(), prg.end());
    img.resize(img.size() + b.chr8 * 8192u, 0);
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
    cyc_power_on(0);
    cyc_run_power_on();
    for (int f = 0; f < 3; ++f) cyc_run_frame();
    EXPECT_GE(cpu.pc, 0xFF00);
    EXPECT_LE(cpu.pc, 0xFF04);
  }
}
