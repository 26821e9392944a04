// DMC fetches on the machine's real bus: what a fetch does to the register the halted
// processor is reading, and what the processor's repeated reads do to the register.
#include <gtest/gtest.h>

#include <map>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_ppu.h"
#include "machine/hw_machine.h"
#include "tests/machine/cpu_test_machine.h"

namespace {

struct Bus {
  uint32_t stalls = 0;  // cycles stolen before the last access

  uint8_t read(uint16_t address) {
    const uint8_t v = cpu_test::bus_read(address);
    stalls = hw_dma_stalls;  // set by the cycle's start, kept through its finish
    return v;
  }
  void write(uint16_t address, uint8_t value) { cpu_test::bus_write(address, value); }
  void idle(int n) {
    for (int i = 0; i < n; ++i) read(0x0000);
  }
  // Idles until the next read cycle is one a DMC fetch steals.
  void until_fetch_due() {
    for (int guard = 0; guard < 100000 && !apu.dmc_dma; ++guard) idle(1);
    ASSERT_TRUE(apu.dmc_dma);
  }
};

// 32 KiB program area; the DMC sample at $C000 is 32 bytes of $00, then 32 of $FF.
void power_with_sample() {
  std::vector<uint8_t> image(0x8000, 0xEA);
  for (int i = 0; i < 64; ++i) image[0x4000 + i] = i < 32 ? 0x00 : 0xFF;
  cpu_test::reset_machine(image);
  cyc_apu_operation_select(false);  // the unit's flags are read between cycles
}

TEST(DmcBus, FetchWhileTheProcessorReadsAnIoRegisterSelectsByTheFetchAddress) {
  // The chip decodes its registers from the low five address bits whenever the processor's
  // own cycle is on $4000-$401F, so a fetch from $xx15-$xx17 also reads those registers.
  power_with_sample();
  Bus bus;
  bus.write(0x4017, 0x40);  // no frame interrupt of its own during the run
  hw_set_controller(0, 0xFF);
  hw_set_controller(1, 0x00);
  bus.write(0x4016, 1);
  bus.idle(2);  // the ports load on a get cycle
  bus.write(0x4016, 0);
  bus.write(0x4010, 0x0F);
  bus.write(0x4012, 0x00);
  bus.write(0x4013, 0x04);  // 65 bytes
  bus.write(0x4015, 0x10);
  apu.frame_irq = 1;  // pending, to see the conflicting $4015 read acknowledge it

  std::map<int, uint8_t> seen, sample;
  std::map<int, uint8_t> irq_flag;
  for (int guard = 0; guard < 40000 && seen.size() < 64; ++guard) {
    const uint16_t before = apu.dmc_addr;
    const uint8_t irq = apu.frame_irq;
    const uint8_t v = bus.read(0x4000);  // open bus: what the fetch left there
    if (apu.dmc_addr != before) {
      const int offset = before - 0xC000;
      seen[offset] = v;
      sample[offset] = apu.dmc_buffer;
      irq_flag[offset] = irq;
    }
  }
  ASSERT_EQ(seen.size(), 64u);

  struct Row {
    int offset;
    uint8_t cpu;  // value the processor's read of $4000 returns
    int sample;   // byte the DMC took, -1 when not fixed here
    const char* what;
  };
  const Row rows[] = {
      {0x05, 0x00, 0x00, "plain fetch"},
      {0x15, 0x00, -1, "status read stays inside the chip"},
      {0x16, 0x01, 0x01, "port 0 drives its bit over the memory's"},
      {0x17, 0x00, 0x00, "port 1"},
      {0x25, 0xFF, 0xFF, "plain fetch"},
      {0x35, 0xFF, -1, "status read stays inside the chip"},
      {0x36, 0xE1, 0xE1, "port bits 0-4 replace the memory's, bits 5-7 kept"},
      {0x37, 0xE0, 0xE0, "port 1"},
  };
  for (const Row& r : rows) {
    EXPECT_EQ(seen[r.offset], r.cpu) << r.what << " at $" << std::hex << r.offset;
    if (r.sample >= 0) {
      EXPECT_EQ(sample[r.offset], r.sample) << r.what << " at $" << std::hex << r.offset;
    }
  }
  EXPECT_EQ(irq_flag[0x15], 1) << "the frame flag was up before the $xx15 fetch";
  EXPECT_EQ(irq_flag[0x16], 0) << "the $xx15 fetch acknowledged it";
}

TEST(DmcBus, StatusBitFiveComesFromTheInternalBusThatAConflictingFetchLeavesAlone) {
  // A fetch of a byte with bit 5 set ($C035 = $FF) steals the cycles of a $4015 read: the
  // fetch drives the external bus, but the status it selects goes onto the internal bus, and
  // the processor's own read then takes bit 5 from there.
  power_with_sample();
  Bus bus;
  bus.write(0x4017, 0x40);
  bus.write(0x4010, 0x0F);
  bus.write(0x4012, 0x00);
  bus.write(0x4013, 0x04);  // 65 bytes
  bus.write(0x4015, 0x10);
  hw.ram[0] = 0x00;  // the idle reads leave bit 5 clear on both buses
  for (int guard = 0; guard < 64; ++guard) {
    bus.until_fetch_due();
    if (apu.dmc_addr == 0xC035) break;
    bus.idle(1);
  }
  ASSERT_EQ(apu.dmc_addr, 0xC035);
  const uint8_t status = bus.read(0x4015);
  ASSERT_GT(bus.stalls, 0u);
  EXPECT_EQ(apu.dmc_addr, 0xC036) << "the fetch ran inside the read";
  EXPECT_EQ(status & 0x20, 0) << "bit 5 is the internal bus, which the fetched byte did not reach";
  EXPECT_EQ(status & 0x10, 0x10);
  EXPECT_EQ(hw.data_bus, 0xFF) << "the fetched byte stays on the external bus";
  EXPECT_EQ(hw.internal_bus, status);
  EXPECT_EQ(bus.read(0x4000), 0xFF) << "open bus after it";
}

TEST(DmcBus, FetchOnAControllerReadDeletesABit) {
  // The halted processor keeps reading $4016; the fetch cycle among those reads lets the port
  // shift before the processor's own read, which then returns the following bit.
  const uint8_t buttons = 0xB4;  // 1011 0100, read from bit 7
  for (int hit = 0; hit < 8; ++hit) {
    power_with_sample();
    Bus bus;
    bus.write(0x4010, 0x40);  // looping at the slowest rate: one fetch in the window
    bus.write(0x4013, 0x00);
    bus.write(0x4015, 0x10);
    hw_set_controller(0, buttons);
    bus.until_fetch_due();
    bus.idle(20);  // past the load fetch
    bus.write(0x4016, 1);
    bus.idle(2);  // the ports load on a get cycle
    bus.write(0x4016, 0);
    uint8_t got = 0;
    uint32_t stalled = 0;
    for (int i = 0; i < 8; ++i) {
      if (i == hit)
        bus.until_fetch_due();
      else
        bus.idle(4);
      const uint8_t v = bus.read(0x4016);
      if (i == hit) stalled = bus.stalls;
      got = uint8_t(got << 1 | (v & 1));
    }
    // The bits in reading order without bit `hit`; a drained port reads 1.
    uint8_t expected = 0;
    for (int j = 0, taken = 0; taken < 8; ++j) {
      if (j == hit) continue;
      expected = uint8_t(expected << 1 | (j < 8 ? (buttons >> (7 - j)) & 1 : 1));
      ++taken;
    }
    EXPECT_EQ(stalled, 4u) << "a reload fetch: halt, dummy, alignment, fetch";
    EXPECT_EQ(got, expected) << "fetch on read " << hit;
  }
}

TEST(DmcBus, FetchOnAPictureDataReadRepeatsTheRead) {
  // Every halt, dummy and alignment cycle reads $2007 again, and each read steps the address.
  power_with_sample();
  Bus bus;
  bus.write(0x4010, 0x40);
  bus.write(0x4013, 0x00);
  bus.write(0x4015, 0x10);
  bus.until_fetch_due();
  bus.idle(20);
  bus.write(0x2006, 0x21);
  bus.write(0x2006, 0x00);
  bus.idle(4);
  ASSERT_EQ(ppu.v & 0x3FFF, 0x2100);
  bus.read(0x2007);
  EXPECT_EQ(bus.stalls, 0u);
  EXPECT_EQ(ppu.v & 0x3FFF, 0x2101);
  bus.until_fetch_due();
  bus.read(0x2007);
  EXPECT_EQ(bus.stalls, 4u);
  EXPECT_EQ(ppu.v & 0x3FFF, 0x2101 + 3 + 1) << "three repeated reads and the processor's own";
}

}  // namespace
