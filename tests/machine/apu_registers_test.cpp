#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "apu_harness.h"

namespace {

std::string dump() {
  char* text = nullptr;
  size_t size = 0;
  FILE* f = open_memstream(&text, &size);
  apu_state_dump(f);
  std::fclose(f);
  std::string s(text, size);
  free(text);
  return s;
}

// Runs direct cycles until the frame counter shows `value` after a unit cycle.
void run_to_counter(ApuBus& bus, uint16_t value) {
  for (int guard = 0; guard < 100000 && apu.counter != value; ++guard) bus.idle(1);
  ASSERT_EQ(apu.counter, value);
}

}  // namespace

TEST(ApuState, PowerOnDumpListsEveryRowInTableOrder) {
  ApuBus::power(false);
  const std::string expected =
      "apu.put 01\napu.five_step 00\napu.irq_inhibit 00\napu.reset_delay FF\napu.counter 0000\n"
      "apu.quarter 00\napu.half 00\napu.frame_irq 00\napu.frame_irq_clear 00\napu.frame_irq_out 00\n"
      "apu.len 0000000000000000000000000000000000000000\napu.reg 00000000000000000000000000000000\n"
      "apu.dmc_irq_enable 00\napu.dmc_loop 00\napu.dmc_irq 00\napu.dmc_rate AC01\napu.dmc_timer FE03\n"
      "apu.dmc_level 00\napu.dmc_sample_addr 00C0\napu.dmc_sample_len 0100\napu.dmc_bytes 0000\n"
      "apu.dmc_addr 00C0\napu.dmc_buffer 00\napu.dmc_shifter 00\napu.dmc_have_buffer 00\n"
      "apu.dmc_out_silent 01\napu.dmc_bits 08\napu.dmc_silent 01\napu.dmc_playing 00\napu.dmc_enable 00\n"
      "apu.dmc_enable_delay 00\napu.dmc_start_delay 00\napu.dmc_dma_cooldown 00\napu.implicit_abort 00\n"
      "apu.implicit_abort_armed 00\napu.dmc_dma 00\napu.dmc_dma_halt 00\napu.oam_dma 00\napu.oam_dma_first 00\n"
      "apu.oam_dma_halt 00\napu.oam_dma_aligned 00\napu.oam_dma_page 00\napu.oam_dma_index 00\n"
      "apu.oam_dma_value 00\napu.strobe 00\napu.strobed 00\napu.shift 0000\napu.shift_delay 0000\n"
      "apu.buttons 0000\n";
  EXPECT_EQ(dump(), expected);
  EXPECT_EQ(apu.noise.lfsr, 1);
  EXPECT_EQ(apu.noise.period, 4);
  EXPECT_EQ(apu.triangle.out, 15);
}

TEST(ApuState, HashFoldsTableRowsAndIgnoresChannelGenerators) {
  ApuBus::power(false);
  const uint64_t seed = 0x1234567890ABCDEFull;
  uint64_t h = 0;
  const uint8_t* base = reinterpret_cast<const uint8_t*>(&apu);
  for (const cyc_unit_field& f : apu_fields)
    for (uint64_t i = 0; i < f.count; ++i) h = h * 131 + base[f.offset + i];
  const uint64_t expected = seed ^ ((seed >> 2) + (seed << 6) + h + 0x9E3779B97F4A7C15ull);
  EXPECT_EQ(apu_state_hash(seed), expected);
  apu.pulse[0].timer = 77;  // bytes 94 and up are not hashed
  EXPECT_EQ(apu_state_hash(seed), expected);
  apu.dmc_shifter = 1;  // a hashed row out of offset order
  EXPECT_NE(apu_state_hash(seed), expected);
}

TEST(ApuFrameCounter, InhibitedFourStepFlagWindow) {
  // With IRQ inhibit the flag reads 1 only at counter values 29828 and 29829.
  struct Row {
    uint16_t counter;
    int after;  // extra cycles past the counter value
    uint8_t bit6;
  };
  const Row rows[] = {{29827, 0, 0}, {29828, 0, 0x40}, {29829, 0, 0x40}, {29829, 1, 0}, {29829, 2, 0}};
  for (const Row& r : rows) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4017, 0x40);
    run_to_counter(bus, r.counter);
    bus.idle(r.after);
    const uint8_t status = bus.read(0x4015);
    EXPECT_EQ(status & 0x40, r.bit6) << "counter " << r.counter << " + " << r.after;
    EXPECT_FALSE(bus.last_irq);
  }
}

TEST(ApuFrameCounter, PeriodsMatchTheConsole) {
  // 4-step: an IRQ every 29830 cycles; 5-step: never.
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4017, 0x00);
  std::vector<uint64_t> rises;
  bool was = false;
  while (rises.size() < 4 && bus.cycles < 200000) {
    bus.idle(1);
    if (bus.last_irq && !was) {
      rises.push_back(bus.cycles);
      bus.read(0x4015);
    }
    was = bus.last_irq;
  }
  ASSERT_EQ(rises.size(), 4u);
  for (size_t i = 1; i < rises.size(); ++i) EXPECT_EQ(rises[i] - rises[i - 1], 29830u);

  ApuBus::power(false);
  bus.write(0x4017, 0x80);
  for (int i = 0; i < 120000; ++i) {
    bus.idle(1);
    ASSERT_FALSE(bus.last_irq);
  }
}

TEST(ApuFrameCounter, PalPeriods) {
  // 2A07: an IRQ every 33254 cycles in 4-step mode; the 5-step sequence never raises one.
  ApuBus bus;
  ApuBus::power(false);
  hw_region_timing.pal = 1;
  apu_power_on();
  cyc_apu_operation_select(false);
  bus.write(0x4017, 0x00);
  std::vector<uint64_t> rises;
  bool was = false;
  while (rises.size() < 3 && bus.cycles < 200000) {
    bus.idle(1);
    if (bus.last_irq && !was) {
      rises.push_back(bus.cycles);
      bus.read(0x4015);
    }
    was = bus.last_irq;
  }
  hw_region_timing.pal = 0;
  ASSERT_EQ(rises.size(), 3u);
  EXPECT_EQ(rises[2] - rises[1], 33254u);
  EXPECT_EQ(rises[1] - rises[0], 33254u);
}

TEST(ApuState, ArbitraryRecordBytesStayInsideTheTables) {
  // A save state may hand the unit any bytes; every table index must stay in range.
  ApuBus bus;
  const uint8_t fills[3] = {0xFF, 0x7F, 0xA5};
  for (int variant = 0; variant < 12; ++variant) {
    const uint8_t fill = fills[variant % 3];
    ApuBus::power((variant / 3) & 1);
    synthesis_request = variant / 6;
    apu_audio_enable(true, 48000);
    uint64_t size = 0;
    std::memset(apu_state_ptr(&size), fill, size);
    for (int i = 0; i < 5000; ++i) {
      bus.idle(1);
      if (i % 100 == 0 && apu_native_interval_ready()) apu_native_interval_run(apu_native_interval_limit(300));
      uint8_t l[5];
      apu_channel_levels(l);
      for (int c = 0; c < 4; ++c) ASSERT_LE(l[c], 15);
      ASSERT_LE(l[4], 127);
    }
    drain_audio();
  }
}

TEST(ApuFrameCounter, ResetDelayFollowsWriteParity) {
  // The restart lands 3 or 4 cycles after the write, so the IRQ moves by one cycle.
  uint64_t irq_at[2] = {0, 0};
  for (int parity = 0; parity < 2; ++parity) {
    ApuBus bus;
    ApuBus::power(false);
    bus.idle(10);
    if ((apu.put != 0) != (parity == 1)) bus.idle(1);
    const uint64_t w = bus.cycles;
    bus.write(0x4017, 0x00);
    while (!bus.last_irq && bus.cycles < w + 40000) bus.idle(1);
    irq_at[parity] = bus.cycles - w;
  }
  // Put-cycle write: restart on the 4th unit cycle, flag at counter 29828, line one cycle later.
  EXPECT_EQ(irq_at[1], 4u + 29828u + 1u);
  EXPECT_EQ(irq_at[0], irq_at[1] + 1);
}

TEST(ApuFrameCounter, StatusReadAcknowledgesOnTheNextPutCycle) {
  for (int parity = 0; parity < 2; ++parity) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4017, 0x00);
    while (!bus.last_irq) bus.idle(1);
    bus.idle(3);
    if ((apu.put != 0) != (parity == 1)) bus.idle(1);
    const bool next_is_put = apu.put != 0;
    EXPECT_EQ(bus.read(0x4015) & 0x40, 0x40);
    // The unit cycle after the read: a put cycle clears at once, a get cycle does not.
    EXPECT_EQ(bus.read(0x4015) & 0x40, next_is_put ? 0 : 0x40) << "parity " << parity;
    bus.idle(2);
    EXPECT_EQ(bus.read(0x4015) & 0x40, 0);
  }
}

TEST(ApuLength, ReloadInTheHalfClockCycle) {
  // Written just before the half-frame clock: dropped over a nonzero count, kept over zero.
  struct Row {
    bool preload;
    uint8_t expected;
  };
  for (const Row& r : {Row{true, 1}, Row{false, 10}}) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4015, 0x01);
    if (r.preload) bus.write(0x4003, 0x18);  // length 2
    run_to_counter(bus, 14912);
    bus.write(0x4003, 0x00);  // length 10, pending into the half-clock cycle 14913
    EXPECT_EQ(apu.counter, 14913);
    bus.idle(1);
    EXPECT_EQ(apu.len[0].count, r.expected) << "preload " << r.preload;
  }
}

TEST(ApuLength, StatusBitsFollowCountsAndDisable) {
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4015, 0x0F);
  const uint16_t writes[4] = {0x4003, 0x4007, 0x400B, 0x400F};
  for (uint16_t a : writes) bus.write(a, 0x08);  // length 254
  bus.idle(2);
  EXPECT_EQ(bus.read(0x4015) & 0x0F, 0x0F);
  bus.write(0x4015, 0x05);
  EXPECT_EQ(bus.read(0x4015) & 0x0F, 0x05);
  bus.write(0x4007, 0x08);  // disabled channel ignores the load
  bus.idle(2);
  EXPECT_EQ(bus.read(0x4015) & 0x0F, 0x05);
  // Length 2 runs out after two half-frame clocks, forced here by 5-step writes.
  bus.write(0x4003, 0x18);
  bus.write(0x4000, 0x00);  // halt clear
  bus.idle(2);
  bus.write(0x4017, 0x80);
  bus.idle(2);
  EXPECT_EQ(bus.read(0x4015) & 0x01, 0x01);
  bus.write(0x4017, 0x80);
  bus.idle(2);
  EXPECT_EQ(bus.read(0x4015) & 0x01, 0x00);
}

TEST(ApuLength, OpenBusBitFiveFromTheInternalBusAndDataBusUntouched) {
  struct Case {
    uint8_t internal, external, bit5;
  };
  for (Case c : {Case{0xFF, 0x00, 0x20}, Case{0x00, 0xFF, 0x00}, Case{0x20, 0x20, 0x20}}) {
    ApuBus bus;
    ApuBus::power(false);
    hw.internal_bus = c.internal;
    hw.data_bus = c.external;
    const uint8_t v = apu_read_status();
    EXPECT_EQ(v & 0x20, c.bit5) << std::hex << int(c.internal) << " " << int(c.external);
    EXPECT_EQ(v & 0x1F, 0);
    EXPECT_EQ(hw.data_bus, c.external);
  }
}

TEST(ApuControllers, ShiftOrderStrobeAndTrailingOnes) {
  ApuBus bus;
  ApuBus::power(false);
  hw_set_controller(0, 0xA5);  // A=1 B=0 Sel=1 St=0 U=0 D=1 L=0 R=1
  hw_set_controller(1, 0x3C);
  bus.write(0x4016, 1);
  bus.idle(2);
  for (int i = 0; i < 3; ++i) {
    EXPECT_EQ(bus.read(0x4016) & 1, 1) << "strobe held returns A again";
    bus.idle(2);
  }
  bus.write(0x4016, 0);
  std::string p0, p1;
  for (int i = 0; i < 10; ++i) {
    p0 += char('0' + (bus.read(0x4016) & 1));
    bus.idle(2);
    p1 += char('0' + (bus.read(0x4017) & 1));
    bus.idle(2);
  }
  EXPECT_EQ(p0, "1010010111");
  EXPECT_EQ(p1, "0011110011");
}

TEST(ApuControllers, BackToBackReadsShiftOnce) {
  // The register shifts two cycles after a read; a read inside that window sees the same bit.
  ApuBus bus;
  ApuBus::power(false);
  hw_set_controller(0, 0x80);
  bus.write(0x4016, 1);
  bus.idle(2);
  bus.write(0x4016, 0);
  EXPECT_EQ(bus.read(0x4016) & 1, 1);
  EXPECT_EQ(bus.read(0x4016) & 1, 1);
  bus.idle(2);
  EXPECT_EQ(bus.read(0x4016) & 1, 0);
  EXPECT_EQ(bus.read(0x4016) & 0xE0, hw.data_bus & 0xE0);
}

TEST(ApuNoise, ShiftRegisterSequenceLengths) {
  // The 15-bit register repeats after 32767 steps in long mode and 93 in short mode (from seed 1).
  struct Row {
    uint8_t mode;
    uint32_t period;
  };
  for (const Row& r : {Row{0x00, 32767}, Row{0x80, 93}}) {
    ApuBus::power(false);
    apu_audio_enable(true, 48000);
    apu_write(0x400E, r.mode);  // period 4
    apu_debug_set_noise(1, 0);
    uint32_t steps = 0;
    uint16_t seen = 0;
    do {
      apu_cycle();
      if (apu.noise.timer == 3) ++steps;  // reloaded: one shift
      seen = apu_noise_lfsr();
    } while (seen != 1 && steps < 70000);
    EXPECT_EQ(steps, r.period) << "mode " << int(r.mode);
  }
}

TEST(ApuPulse, SweepNegateDiffersBetweenChannels) {
  // Pulse 1 subtracts one more than pulse 2 (ones' against two's complement).
  struct Row {
    uint16_t period;
    uint8_t sweep;
    uint16_t p1, p2;
  };
  const Row rows[] = {{0x100, 0x89, 0x07F, 0x080},
                      {0x100, 0x81, 0x180, 0x180},
                      {0x7F0, 0x81, 0x7F0, 0x7F0},
                      {0x007, 0x89, 0x007, 0x007}};
  for (const Row& r : rows) {
    ApuBus bus;
    ApuBus::power(false);
    apu_audio_enable(true, 48000);
    bus.write(0x4015, 0x03);
    for (int ch = 0; ch < 2; ++ch) {
      const uint16_t base = static_cast<uint16_t>(0x4000 + 4 * ch);
      bus.write(base + 1, r.sweep);
      bus.write(base + 2, r.period & 0xFF);
      bus.write(base + 3, static_cast<uint8_t>(0x08 | (r.period >> 8)));
    }
    bus.write(0x4017, 0x80);  // one half-frame clock now
    bus.idle(1);
    EXPECT_EQ(apu.pulse[0].period, r.p1) << std::hex << r.period << " " << int(r.sweep);
    EXPECT_EQ(apu.pulse[1].period, r.p2) << std::hex << r.period << " " << int(r.sweep);
  }
}

TEST(ApuPulse, ChannelLevelsFollowVolumeDutyAndMute) {
  ApuBus bus;
  ApuBus::power(false);
  apu_audio_enable(true, 48000);
  bus.write(0x4015, 0x0F);
  bus.write(0x4000, 0xBF);  // duty 2, constant volume 15
  bus.write(0x4002, 0x40);
  bus.write(0x4003, 0x08);
  bus.write(0x4011, 0x55);
  uint8_t l[5];
  int high = 0;
  for (int i = 0; i < 8 * 2 * 0x41; ++i) {
    bus.idle(1);
    apu_channel_levels(l);
    if (l[0] == 15)
      ++high;
    else
      EXPECT_EQ(l[0], 0);
  }
  EXPECT_EQ(high, 4 * 2 * 0x41);  // duty 2 is high half the time
  EXPECT_EQ(l[4], 0x55);
  apu_set_audio_mute(0x11);
  apu_channel_levels(l);
  EXPECT_EQ(l[0], 0);
  EXPECT_EQ(l[4], 0);
  bus.write(0x4002, 0x07);  // period below 8 silences
  bus.write(0x4003, 0x08);
  apu_set_audio_mute(0);
  for (int i = 0; i < 40; ++i) {
    bus.idle(1);
    apu_channel_levels(l);
    EXPECT_EQ(l[0], 0);
  }
}
