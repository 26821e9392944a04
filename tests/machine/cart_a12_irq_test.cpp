// The A12-clocked IRQ boards in a running machine: one program with rendering on runs on an
// MMC3 (mapper 4, checked by the public MMC3 cartridges), a TC0690 (48) and a RAMBO-1 (64);
// the same picture fetches clock all three, so their IRQs rise a fixed delay apart. And every
// board of the Sunsoft, Namco, Jaleco, Taito, Irem, Tengen and Bandai families loads and runs.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

namespace {

struct Code {
  std::vector<uint8_t> b;
  uint16_t here() const { return static_cast<uint16_t>(0xE000 + b.size()); }
  void op(std::initializer_list<int> bytes) {
    for (int x : bytes) b.push_back(static_cast<uint8_t>(x));
  }
  void sta(uint16_t a) { op({0x8D, a & 0xFF, a >> 8}); }
};

// Latch, reload, enable, and acknowledge-disable registers of each board.
struct Regs {
  uint16_t latch, reload, enable, ack;
};
Regs regs_of(int mapper) {
  if (mapper == 48) return {0xC000, 0xC001, 0xC002, 0xC003};
  return {0xC000, 0xC001, 0xE001, 0xE000};
}

// `reload` is the value written to the reload register (bit 0 picks the RAMBO-1's CPU-cycle mode).
std::vector<uint8_t> a12_image(int mapper, uint8_t reload = 0) {
  const Regs r = regs_of(mapper);
  Code c;
  c.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x40, 0x8D, 0x17, 0x40});
  // Two vertical blanks, then background from $0000 and sprites from $1000, both shown.
  for (int i = 0; i < 2; ++i) c.op({0x2C, 0x02, 0x20, 0x10, 0xFB});
  c.op({0xA9, 0x08, 0x8D, 0x00, 0x20, 0xA9, 0x18, 0x8D, 0x01, 0x20});
  // Latch 5 (odd, so the RAMBO-1 reload value latch | 1 is the same), reload, enable.
  c.op({0xA9, 0x05}), c.sta(r.latch), c.op({0xA9, reload}), c.sta(r.reload), c.sta(r.enable);
  c.op({0x58});
  const uint16_t loop = c.here();
  c.op({0x4C, loop & 0xFF, loop >> 8});
  const uint16_t irq = c.here();
  c.sta(r.ack), c.sta(r.enable), c.op({0x40});
  const uint16_t rti = c.here();
  c.op({0x40});

  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((mapper & 0x0F) << 4), uint8_t(mapper & 0xF0)};
  std::memcpy(image.data(), header, 16);
  uint8_t* last8 = image.data() + 16 + 0x6000;
  std::memcpy(last8, c.b.data(), c.b.size());
  const uint16_t vectors[3] = {rti, 0xE000, irq};
  std::memcpy(last8 + 0x1FFA, vectors, sizeof vectors);
  return image;
}

std::vector<uint64_t> rises;
uint8_t last_irq = 0;

void on_cycle(const cyc_trace_cycle_record*) {
  const uint8_t now = hw_cart_irq();
  if (now && !last_irq) rises.push_back(hw.cycles);
  last_irq = now;
}

// CPU cycles at which the board's IRQ output rose during the first frames.
std::vector<uint64_t> irq_rises(int mapper, int frames) {
  const std::vector<uint8_t> image = a12_image(mapper);
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1) << mapper;
  cyc_power_on(0);
  cyc_run_power_on();
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
  rises.clear();
  last_irq = 0;
  cyc_trace_enabled = 1;
  cyc_trace_cycle_hook = on_cycle;
  for (int f = 0; f < frames; ++f) cyc_run_frame();
  cyc_trace_cycle_hook = nullptr;
  cyc_trace_enabled = 0;
  return rises;
}

}  // namespace

TEST(CartA12Irq, Tc0690AndRambo1FollowTheMmc3ByTheirDelays) {
  const std::vector<uint64_t> mmc3 = irq_rises(4, 5);
  // Every sixth line of the rendered part of each frame.
  ASSERT_GT(mmc3.size(), 3u * 35u);
  const struct {
    int mapper;
    uint64_t delay;
  } boards[] = {{48, 22}, {64, 2}};
  for (const auto& b : boards) {
    SCOPED_TRACE(b.mapper);
    const std::vector<uint64_t> got = irq_rises(b.mapper, 5);
    ASSERT_EQ(got.size(), mmc3.size());
    for (size_t i = 0; i < got.size(); ++i) ASSERT_EQ(got[i], mmc3[i] + b.delay) << "rise " << i;
  }
}

// The native renderer predicts A12 edges only for a counter that A12 clocks: a RAMBO-1 in
// CPU-cycle mode gets no prediction (its own deadline stops the clock), yet raises its IRQ.
TEST(CartA12Irq, Rambo1InCpuCycleModeGetsNoA12Prediction) {
  for (uint8_t reload : {0, 1}) {
    SCOPED_TRACE(reload ? "CPU-cycle mode" : "A12 mode");
    const std::vector<uint8_t> image = a12_image(64, reload);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
    ASSERT_EQ(ppu_native_on, 1);
    for (int f = 0; f < 3; ++f) cyc_run_frame();  // the program has set the board up
    const uint64_t predictions = pn_hr_predictions;
    rises.clear();
    last_irq = 0;
    cyc_trace_enabled = 1;
    cyc_trace_cycle_hook = on_cycle;
    for (int f = 0; f < 3; ++f) cyc_run_frame();
    cyc_trace_cycle_hook = nullptr;
    cyc_trace_enabled = 0;
    if (reload)
      EXPECT_EQ(pn_hr_predictions - predictions, 0u);
    else
      EXPECT_GT(pn_hr_predictions - predictions, 0u);
    EXPECT_GT(rises.size(), 3u);
  }
}

namespace {

// NES 2.0 image: 128 KiB PRG, 128 KiB CHR ROM (or 8 KiB CHR RAM), 8 KiB PRG RAM; the reset
// code in the last 8 KiB turns rendering on and spins.
std::vector<uint8_t> spin_image(int mapper, bool chr_ram) {
  const uint32_t prg = 128 * 1024, chr = chr_ram ? 0 : 128 * 1024;
  std::vector<uint8_t> image(16 + prg + chr, 0);
  const uint8_t header[16] = {'N',
                              'E',
                              'S',
                              0x1A,
                              uint8_t(prg / 16384),
                              uint8_t(chr / 8192),
                              uint8_t((mapper & 0x0F) << 4),
                              uint8_t((mapper & 0xF0) | 0x08),
                              uint8_t(mapper >> 8),
                              0,
                              0x07,
                              uint8_t(chr_ram ? 0x07 : 0)};
  std::memcpy(image.data(), header, 16);
  for (uint32_t i = 0; i < chr; ++i) image[16 + prg + i] = uint8_t(i * 7 + (i >> 10));
  Code c;
  c.op({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0x2C, 0x02, 0x20, 0x10, 0xFB,
        0xA9, 0x08, 0x8D, 0x00, 0x20, 0xA9, 0x1E, 0x8D, 0x01, 0x20});
  const uint16_t loop = c.here();
  c.op({0x4C, loop & 0xFF, loop >> 8});
  uint8_t* last8 = image.data() + 16 + prg - 0x2000;
  std::memcpy(last8, c.b.data(), c.b.size());
  const uint16_t vectors[3] = {0xE000, 0xE000, 0xE000};
  std::memcpy(last8 + 0x1FFA, vectors, sizeof vectors);
  return image;
}

}  // namespace

TEST(CartAsicLoad, EveryBoardOfTheFamilyLoadsAndRuns) {
  for (int m : {16, 18, 19, 32, 33, 48, 64, 65, 67, 68, 69, 80, 82, 153, 157, 158, 159, 207, 210, 552}) {
    SCOPED_TRACE(m);
    const std::vector<uint8_t> image = spin_image(m, m == 153 || m == 157);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << cyc_load_refusal();
    EXPECT_EQ(hw_cart.mapper, m);
    cyc_power_on(0);
    cyc_run_power_on();
    hw_observe_line = -1;
    for (int f = 0; f < 3; ++f) cyc_run_frame();
    EXPECT_EQ(hw_frame_end_hit, 1);
    EXPECT_GE(cpu.pc, 0xE000) << "still in the reset code";
  }
}
