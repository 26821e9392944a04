// A VRC4 cartridge on the whole machine: the board is clocked on every CPU cycle and its IRQ
// line reaches the processor, at the rate the counter's closed form gives.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

// 128 KiB of PRG for mapper 23; the last 8 KiB holds a program that sets the IRQ latch and
// control and counts IRQs in $10/$11, acknowledging each with A set so the counter runs on.
std::vector<uint8_t> vrc4_image(uint8_t latch, uint8_t mode) {
  std::vector<uint8_t> img = {'N', 'E', 'S', 0x1A, 8, 0, 0x70, 0x18, 0, 0, 0x07, 0x07, 0, 0, 0, 0};
  std::vector<uint8_t> prg(128 * 1024, 0xEA);
  const uint8_t code[] = {
      0x78,
      0xD8,
      0xA2,
      0xFF,
      0x9A,  // SEI CLD LDX #$FF TXS
      0xA9,
      0x40,
      0x8D,
      0x17,
      0x40,  // no frame IRQ from the sound unit
      0xA9,
      0x00,
      0x85,
      0x10,
      0x85,
      0x11,  // LDA #0 STA $10 STA $11
      0xA9,
      static_cast<uint8_t>(latch & 15),
      0x8D,
      0x00,
      0xF0,  // latch low nibble
      0xA9,
      static_cast<uint8_t>(latch >> 4),
      0x8D,
      0x01,
      0xF0,  // latch high nibble
      0xA9,
      mode,
      0x8D,
      0x02,
      0xF0,  // control
      0x58,
      0x4C,
      0x20,
      0xE0,  // CLI; JMP $E020
      // $E023: the IRQ handler
      0x48,
      0xE6,
      0x10,
      0xD0,
      0x02,
      0xE6,
      0x11,
      0x8D,
      0x03,
      0xF0,
      0x68,
      0x40,
  };
  const size_t base = prg.size() - 0x2000;
  for (size_t i = 0; i < sizeof code; ++i) prg[base + i] = code[i];
  const uint16_t vectors[] = {0xE02E, 0xE000, 0xE023};  // NMI (an RTI), reset, IRQ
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
    uint8_t latch, mode;
    double cycles_per_irq;
  } cases[] = {
      {"cycle mode, latch 0", 0x00, 0x07, 256.0},
      {"cycle mode, latch $C0", 0xC0, 0x07, 64.0},
      {"scanline mode, latch $F0", 0xF0, 0x03, 16 * 341.0 / 3},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const std::vector<uint8_t> img = vrc4_image(k.latch, k.mode);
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
