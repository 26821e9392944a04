// Native-interval readiness, the DMC limit, and the run-profile lines.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "apu_harness.h"

// Checks the queries that tell a caller whether and how far the sound unit may be advanced in
// bulk, along with the profile report and the conditions for deferred operation. The tests bring
// the unit into a chosen state through ApuBus, then compare the answer with a table or with cycles
// counted one by one. Unit, counters and region are process globals, so each test powers on first.
TEST(ApuIntervals, DmcLimitStopsJustShortOfTheFetchRequest) {
  // For playing samples at every rate and bit position, the limit lets the unit run up to
  // the cycle before the one that requests the next fetch, never into it.
  std::mt19937 rng(7);
  for (int trial = 0; trial < 400; ++trial) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4017, 0x40);
    bus.write(0x4010, static_cast<uint8_t>(0x40 | (rng() & 15)));
    bus.write(0x4013, static_cast<uint8_t>(rng() & 3));
    bus.write(0x4015, 0x10);
    // Passes the load fetch, then stops at a varying point within a byte, which lasts 8 * 428 =
    // 3424 cycles at the slowest rate.
    bus.idle(20 + rng() % 3000);
    ASSERT_NE(apu.dmc_bytes, 0);
    ASSERT_FALSE(apu.dmc_dma);
    // The cap is far above one byte's duration, so the DMC decides the result.
    const uint32_t limit = apu_native_interval_limit(1u << 20);
    ASSERT_GT(limit, 0u);
    // A request below the limit comes back unchanged.
    EXPECT_EQ(apu_native_interval_limit(limit - 1), limit - 1);
    uint32_t until_request = 0;
    while (!apu.dmc_dma) {
      // Calling the unit directly keeps the bus from serving the request, so the loop sees it
      // rise. A limit of 99 means the 100th cycle raises it.
      apu_cycle();
      ++until_request;
    }
    EXPECT_EQ(limit + 1, until_request) << "trial " << trial;
  }
}

TEST(ApuIntervals, ReadinessAndBlockReasons) {
  struct Row {
    const char* what;
    uint8_t frame;  // $4017 value
    bool dmc;
    bool oam;
    bool ready;
    // Compared for rows that are not ready; the 4 in ready rows goes unchecked.
    int reason;
  };
  const Row rows[] = {
      {"4-step, IRQ possible", 0x00, false, false, false, 3},
      {"IRQ inhibited", 0x40, false, false, true, 4},
      {"5-step", 0x80, false, false, true, 4},
      {"DMC start pending", 0x40, true, false, false, 2},
      {"sprite DMA", 0x40, false, true, false, 1},
  };
  for (const Row& r : rows) {
    ApuBus bus;
    ApuBus::power(false);
    bus.write(0x4017, r.frame);
    bus.idle(8);
    // Written after the idle cycles, with no read following, so the DMC start or sprite DMA is
    // still waiting when readiness is asked.
    if (r.dmc) bus.write(0x4015, 0x10);
    if (r.oam) bus.write(0x4014, 0x02);
    EXPECT_EQ(apu_native_interval_ready(), r.ready) << r.what;
    if (!r.ready) {
      EXPECT_EQ(hr_apu_block_reason(), r.reason) << r.what;
    }
    // The transfer test ignores a sprite DMA in progress.
    EXPECT_EQ(apu_native_transfer_ready(), r.oam || r.ready) << r.what;
  }
}

TEST(ApuIntervals, MaskedIrqReadyOnlyWhileTheLineIsUpForGood) {
  ApuBus bus;
  ApuBus::power(false);
  bus.write(0x4017, 0x00);
  EXPECT_FALSE(apu_native_masked_irq_ready());
  while (!bus.last_irq) bus.idle(1);
  bus.idle(2);
  EXPECT_TRUE(apu_native_masked_irq_ready());
  bus.read(0x4015);  // the acknowledge is pending
  EXPECT_FALSE(apu_native_masked_irq_ready());
}

TEST(ApuProfile, ReportLines) {
  ApuBus bus;
  ApuBus::power(true);
  apu_audio_enable(true, 48000);
  // The counters live for the process.
  hr_apu_iv_cycles = 0;
  unobserved_output_cycles = unobserved_spans = 0;
  bus.idle(1000);
  apu_native_interval_run(500);
  apu_operation_sync();
  testing::internal::CaptureStdout();
  hr_apu_print();
  const std::string out = testing::internal::GetCapturedStdout();
  EXPECT_NE(out.find("HR_apu apu_cycle_calls="), std::string::npos) << out;
  // The trailing space stops 5000 from matching. The 1000 idle cycles must not be counted here.
  EXPECT_NE(out.find(" interval_cycles=500 "), std::string::npos) << out;
  EXPECT_NE(out.find("HR_apu_operation built=1 eligible=1 active=1 decline=none board=0\n"), std::string::npos) << out;
  EXPECT_NE(out.find("HR_unobserved audio_output_cycles=0 spans=0 now=0 picture=produced\n"), std::string::npos) << out;
  cyc_apu_operation_select(false);
  testing::internal::CaptureStdout();
  hr_apu_print();
  EXPECT_NE(testing::internal::GetCapturedStdout().find("decline=session_policy"), std::string::npos);
}

TEST(ApuOperation, EligibleOnlyForRoundToNearestNtsc) {
  ApuBus::power(true);
  EXPECT_TRUE(cyc_apu_operation_available());
  EXPECT_EQ(apu_operation_active, 1);
  hw_region_timing.pal = 1;
  // Not ApuBus::power, which would set the region back to NTSC first.
  apu_power_on();
  EXPECT_FALSE(cyc_apu_operation_available());
  EXPECT_EQ(apu_operation_active, 0);
  EXPECT_STREQ(apu_operation_decline(), "region");
  EXPECT_FALSE(cyc_apu_operation_select(true));
  // The PAL period for rate index 0, where NTSC has 428.
  EXPECT_EQ(apu.dmc_rate, 398);
  hw_region_timing.pal = 0;
}
