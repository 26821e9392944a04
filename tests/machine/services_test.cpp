// The machine core linked with the default services and the placeholders of units not built.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "machine/cpu6502.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"

namespace {

uint64_t g_seen[8];
int g_calls;
// Logs the cycle count visible inside the callback. The mask wraps the index, so a ninth call
// would overwrite slot 0 instead of running off the array, while g_calls keeps the full count.
void per_cycle() { g_seen[g_calls++ & 7] = hw.cycles; }

TEST(DiskSystemStubs, AnswerNothing) {
  EXPECT_FALSE(cyc_is_fds());
  EXPECT_EQ(fds_cpu_read(0x4030), 0);
  EXPECT_EQ(fds_irq(), 0);
  EXPECT_EQ(fds_native_deadline(), 0u);
  EXPECT_EQ(fds_state_hash(123), 0u);
  EXPECT_EQ(fds_media_hash(123), 0u);
  EXPECT_EQ(fds_audio_level(), 0.0);
  EXPECT_EQ(std::string(fds_native_decline()), "no_disk_system_provider_in_this_build");
  fds_cpu_clock();
  fds_audio_frame_end();
  fds_hle_frame_end();
  fds_state_dump(stderr);
  fds_audio_state_dump(stderr);
}

// The count must step before each callback: from 40, three cycles show the callback 41, 42 and 43,
// and the count reads 40 again afterwards. With no callback the count must still come back
// unchanged.
TEST(DiskSystemStubs, NativeRunStepsTheCycleCountAndPutsItBack) {
  struct Case {
    uint32_t cycles;
    bool with_fn;
    int calls;
  };
  for (Case c : {Case{3, true, 3}, Case{0, true, 0}, Case{5, false, 0}}) {
    hw.cycles = 40;
    // per_cycle indexes by this running count, so without the reset a later case's first entry
    // would not land in slot 0.
    g_calls = 0;
    fds_native_run(c.cycles, c.with_fn ? per_cycle : nullptr);
    EXPECT_EQ(g_calls, c.calls);
    EXPECT_EQ(hw.cycles, 40u);
    for (int k = 0; k < c.calls; ++k) EXPECT_EQ(g_seen[k], 41u + uint64_t(k));
  }
}

TEST(Services, SlotsStartEmpty) {
  EXPECT_EQ(cyc_cpu_ram_read_policy, nullptr);
  EXPECT_EQ(cyc_cpu_ram_write_policy, nullptr);
  EXPECT_EQ(cyc_cpu_rts_observer, nullptr);
  EXPECT_EQ(cyc_mod_apu_write_hook, nullptr);
  EXPECT_EQ(cyc_mod_rom_read_overrides, nullptr);
  EXPECT_EQ(cyc_mod_rom_read_override_count(), 0u);
  EXPECT_EQ(nes_mod_function_hook_count(), 0);
  EXPECT_EQ(nes_mod_function_hooks_active(), 0);
  uint16_t address = 0x1234;
  EXPECT_EQ(nes_mod_function_hook_at(0, nullptr, &address, nullptr, nullptr), 0);
  // Unlike the null pointers above, this slot starts out at a function.
  EXPECT_EQ(hw_code_write, no_code_write);
}

// The reset sequence runs on the real bus whatever units are linked.
TEST(Machine, PowerOnSequenceRunsSevenCycles) {
  std::memset(&hw, 0, sizeof hw);
  // Tick 1 is the resting point between cycles, so seven whole cycles must end on it again.
  hw.tick = 1;
  cpu_power_on();
  cpu_power_on_sequence();
  EXPECT_EQ(hw.cycles, 7u);
  EXPECT_EQ(hw.tick, 1);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.reset_pending, 0);
  EXPECT_EQ(cpu.power_on_pending, 0);
}

}  // namespace
