#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "apu_harness.h"

namespace {

std::string repeat(const std::string& s, int n) {
  std::string out;
  for (int i = 0; i < n; ++i) out += s;
  return out;
}

// Cycles at which a DMC fetch happened, while idling n read cycles.
std::vector<uint64_t> dmc_fetch_cycles(ApuBus& bus, uint64_t n) {
  std::vector<uint64_t> at;
  bus.record_dma = true;
  for (uint64_t i = 0; i < n; ++i) {
    bus.dma.clear();
    const uint64_t start = bus.cycles;
    bus.idle(1);
    const size_t d = bus.dma.find('D');
    if (d != std::string::npos) at.push_back(start + d);
  }
  return at;
}

}  // namespace

TEST(ApuDma, SpriteDmaTakes513Or514CyclesByParity) {
  // Reads fall on one parity and writes on the other, so an odd start needs an extra alignment cycle.
  for (int parity = 0; parity < 2; ++parity) {
    ApuBus bus;
    ApuBus::power(false);
    for (int i = 0; i < 256; ++i) hw.ram[0x200 + i] = static_cast<uint8_t>(i ^ 0x5A);
    bus.idle(5);
    if ((apu.put != 0) != (parity == 1)) bus.idle(1);
    bus.write(0x4014, 0x02);
    const bool start_even = apu.put == 0;  // the next read cycle is the first stolen one
    bus.record_dma = true;
    bus.stalls = 0;
    bus.read(0x8000);
    EXPECT_EQ(bus.stalls, start_even ? 514u : 513u) << "parity " << parity;
    std::string expected(start_even ? 2 : 1, '-');
    expected += repeat("RW", 256);
    EXPECT_EQ(bus.dma, expected);
    EXPECT_EQ(apu.oam_dma, 0);
    EXPECT_EQ(apu.oam_dma_value, 255 ^ 0x5A);
  }
}

TEST(ApuDma, StealsOnlyReadCycles) {
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4014, 0x02);
  bus.write(0x0000, 1);  // write cycles run on: the DMA waits for a read
  bus.write(0x0001, 2);
  EXPECT_EQ(bus.stalls, 0u);
  EXPECT_TRUE(hw_oam_dma_active());
  bus.read(0x0000);
  EXPECT_GE(bus.stalls, 513u);
  EXPECT_FALSE(hw_oam_dma_active());
}

TEST(ApuDmc, FetchIntervalIsEightTimesTheRate) {
  // NTSC DMC periods in CPU cycles, rate index 0-15.
  const uint16_t ntsc[16] = {428, 380, 340, 320, 286, 254, 226, 214, 190, 160, 142, 128, 106, 84, 72, 54};
  for (int r = 0; r < 16; ++r) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4010, static_cast<uint8_t>(0x40 | r));  // loop
    bus.write(0x4012, 0x00);
    bus.write(0x4013, 0x00);  // one byte
    bus.write(0x4015, 0x10);
    const std::vector<uint64_t> at = dmc_fetch_cycles(bus, 8ull * ntsc[r] * 5 + 1200);
    ASSERT_GE(at.size(), 5u) << "rate " << r;
    for (size_t i = 2; i < at.size(); ++i) EXPECT_EQ(at[i] - at[i - 1], 8u * ntsc[r]) << "rate " << r;
  }
}

TEST(ApuDmc, SampleEndRaisesIrqOrLoops) {
  struct Row {
    uint8_t flags;  // $4010 bits 7-6
    bool irq;
    bool playing;
  };
  for (const Row& r : {Row{0x80, true, false}, Row{0x00, false, false}, Row{0x40, false, true}}) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4010, static_cast<uint8_t>(r.flags | 0x0F));
    bus.write(0x4013, 0x01);  // 17 bytes
    bus.write(0x4015, 0x10);
    const std::vector<uint64_t> at = dmc_fetch_cycles(bus, 17 * 8 * 54 + 2000);
    EXPECT_EQ(at.size() >= 17u, true);
    if (!r.playing) {
      EXPECT_EQ(at.size(), 17u);
    }
    EXPECT_EQ(apu.dmc_irq, r.irq ? 1 : 0) << int(r.flags);
    EXPECT_EQ(bus.last_irq, r.irq);
    EXPECT_EQ((bus.read(0x4015) & 0x90) != 0, r.irq || r.playing);
    EXPECT_EQ(apu.dmc_playing, r.playing ? 1 : 0);
  }
}

TEST(ApuDmc, EnableWithSilentUnitStartsALoadFetch) {
  ApuBus bus;
  ApuBus::power(false);
  hw.ram[0] = 0x81;         // idle reads of $0000 leave it on the bus; the fetch reads open bus here
  bus.write(0x4012, 0x10);  // $C400
  bus.write(0x4013, 0x00);
  bus.write(0x4015, 0x10);
  bus.record_dma = true;
  bus.idle(12);
  EXPECT_EQ(bus.dma.find('D') != std::string::npos, true) << bus.dma;
  EXPECT_EQ(apu.dmc_buffer, 0x81);
  EXPECT_EQ(apu.dmc_addr, 0xC401);
  EXPECT_EQ(apu.dmc_bytes, 0);
  EXPECT_LE(bus.stalls, 3u);
}

TEST(ApuDmc, FetchDuringSpriteDmaKeepsEveryByte) {
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4010, 0x4F);
  bus.write(0x4013, 0x00);
  bus.write(0x4015, 0x10);
  bus.idle(20);  // the load fetch is done; reloads follow every 8 x 54 cycles
  while (apu.dmc_bits != 2) bus.idle(1);
  bus.write(0x4014, 0x02);
  bus.record_dma = true;
  bus.dma.clear();
  bus.stalls = 0;
  bus.read(0x8000);
  EXPECT_EQ(std::count(bus.dma.begin(), bus.dma.end(), 'W'), 256);
  EXPECT_EQ(std::count(bus.dma.begin(), bus.dma.end(), 'D'), 1) << bus.dma;
  EXPECT_GT(bus.stalls, 514u);
  EXPECT_LE(bus.stalls, 514u + 4u);
}

TEST(ApuDmc, EnableArmsImplicitAbortAtTheTimerPoint) {
  struct Row {
    bool put;
    uint16_t timer;
    uint8_t armed;
  };
  const Row rows[] = {{false, 10, 1}, {true, 8, 1}, {false, 8, 0}, {true, 10, 0}, {true, 12, 0}};
  for (const Row& r : rows) {
    ApuBus::power(false);
    apu.put = r.put ? 1 : 0;
    apu_debug_set_dmc_timer(r.timer);
    apu_write(0x4015, 0x10);
    EXPECT_EQ(apu.implicit_abort_armed, r.armed) << "put " << r.put << " timer " << r.timer;
    EXPECT_EQ(apu.dmc_enable_delay, r.put ? 3 : 4);
  }
}

TEST(ApuDmc, DisableNearAFetchKeepsPlayingLonger) {
  struct Row {
    bool put;
    bool at_point;
    uint8_t delay;
  };
  for (const Row& r : {Row{true, true, 5}, Row{false, true, 6}, Row{true, false, 3}, Row{false, false, 4}}) {
    ApuBus::power(false);
    apu.put = r.put ? 1 : 0;
    apu_debug_set_dmc_timer(r.at_point ? (r.put ? apu.dmc_rate : 2) : 100);
    apu_write(0x4015, 0x00);
    EXPECT_EQ(apu.dmc_enable_delay, r.delay);
  }
}

TEST(ApuDmc, StallCyclesOfLoadAndReloadFetches) {
  // On idle read cycles: a load fetch (after enabling) takes halt, dummy, fetch; a reload
  // fetch (the output unit running dry) lands on the other parity and needs an alignment
  // cycle as well. Both start parities of the enabling write give the same counts.
  for (int parity = 0; parity < 2; ++parity) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4010, 0x4F);
    bus.write(0x4013, 0x00);
    bus.idle(3);
    if ((apu.put != 0) != (parity == 1)) bus.idle(1);
    bus.write(0x4015, 0x10);
    bus.record_dma = true;
    std::vector<std::string> patterns;
    while (patterns.size() < 4) {
      bus.dma.clear();
      bus.idle(1);
      if (!bus.dma.empty()) patterns.push_back(bus.dma);
    }
    EXPECT_EQ(patterns[0], "--D") << "load, parity " << parity;
    for (size_t i = 1; i < patterns.size(); ++i) EXPECT_EQ(patterns[i], "---D") << "reload, parity " << parity;
  }
}

TEST(ApuDmc, FetchInsideSpriteDmaTakesAReadSlot) {
  // The processor is already halted, so a sample request raised during a sprite DMA spends its
  // halt and dummy cycles on the transfer's own cycles; the fetch takes a read slot and the
  // transfer needs one alignment cycle to read again. `lead` counts the cycles between the
  // first stolen cycle and the one on which the request is first seen.
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4010, 0x4E);  // looping, 72-cycle rate
  bus.write(0x4013, 0x00);
  bus.write(0x4015, 0x10);
  bus.idle(20);  // past the load fetch
  const apu_record saved = apu;
  int until_request = 0;
  while (!apu.dmc_dma) {
    bus.idle(1);
    ++until_request;
  }
  struct Row {
    int lead;
    int extra;           // cycles added to the 513 or 514 of the transfer alone
    int writes_before;   // bytes written before the fetch
    const char* around;  // stolen cycles from three before the fetch to two after it
  };
  const Row rows[] = {
      {1, 2, 0, "-D-R"},    // halt shared with the transfer's own halt
      {2, 2, 0, "--D-R"},   // shared halt and alignment cycles
      {3, 2, 2, "WRWD-R"},  // halt on a read, dummy on its write, fetch on the next read slot
      {4, 2, 2, "WRWD-R"},  // the other start parity
      {100, 2, 50, "WRWD-R"}, {509, 2, 255, "WRWD-R"},  // the last byte waits for the realignment
      {511, 1, 256, "WRWD"},                            // the fetch follows the last write: no realignment
      {512, 1, 256, "WRWD"},  {513, 3, 256, "W--D"},    // raised on the last write: dummy and alignment of its own
      {514, 3, 256, "W--D"},
  };
  for (const Row& r : rows) {
    apu = saved;
    bus.idle(uint64_t(until_request - r.lead));
    bus.write(0x4014, 0x02);
    const bool start_even = apu.put == 0;
    bus.record_dma = true;
    bus.dma.clear();
    bus.stalls = 0;
    bus.read(0x8000);
    bus.record_dma = false;
    const size_t d = bus.dma.find('D');
    ASSERT_NE(d, std::string::npos) << "lead " << r.lead;
    const size_t from = d >= 3 ? d - 3 : 0;
    EXPECT_EQ(int(bus.stalls) - (start_even ? 514 : 513), r.extra) << "lead " << r.lead;
    EXPECT_EQ(std::count(bus.dma.begin(), bus.dma.begin() + long(d), 'W'), r.writes_before) << "lead " << r.lead;
    EXPECT_EQ(bus.dma.substr(from, d + 3 - from), r.around) << "lead " << r.lead;
    EXPECT_EQ(std::count(bus.dma.begin(), bus.dma.end(), 'W'), 256) << "lead " << r.lead;
  }
}
