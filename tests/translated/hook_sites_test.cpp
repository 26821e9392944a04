// Hook sites on the stand-in cartridge, interpreted and translated: its hook routines compute
// hk_out = ((hk_in + k) & $FF) ^ $A5 and hk_id = k, and the cartridge checks both after each
// call, so a plugin that handles a site must do the routine's work for the run to pass.
#include <gtest/gtest.h>

#include <cstring>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "host/cyc_descriptor.h"
#include "host/mod_function_hooks.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_hooks.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/translated/translations.h"
#include "util/zeltra_digest.h"

namespace {

constexpr uint8_t kHkIn = 0x34, kHkOut = 0x35, kHkId = 0x36;  // cart/common.inc
constexpr uint8_t kFailHook = 14;                             // F_HOOK

// The game's hook sites (game/gravenhall.toml): id, address, bytes checked, 4 KiB bank.
struct site_row {
  const char* id;
  uint16_t address;
  uint8_t count;
  uint8_t bank4;
};
const site_row kRows[] = {
    {"gravenhall.cheat.guardians", 0x8D22, 8, 0x10},    {"gravenhall.assist.guardian-hit", 0x8D22, 8, 0x10},
    {"gravenhall.widescreen.draw", 0xC699, 8, 0x1C},    {"gravenhall.widescreen.oam-build", 0xC728, 8, 0x1C},
    {"gravenhall.widescreen.dma", 0xC20D, 8, 0x1C},     {"gravenhall.widescreen.spawn", 0xDB4B, 8, 0x1D},
    {"gravenhall.widescreen.cull16", 0x82EF, 13, 0x10}, {"gravenhall.widescreen.cull64", 0x8306, 13, 0x10},
    {"gravenhall.cheat.invincible", 0x879A, 8, 0x10},   {"gravenhall.cheat.enemies", 0x8502, 8, 0x10},
    {"gravenhall.cheat.tobble", 0x804A, 8, 0x10},
};
constexpr int kTobble = 10, kCull16 = 6;
constexpr size_t kSiteCount = sizeof kRows / sizeof kRows[0];

std::map<uint16_t, std::function<int(uint16_t)>> g_handlers;
int plugin(uint16_t pc) {
  auto it = g_handlers.find(pc);
  return it == g_handlers.end() ? 0 : it->second(pc);
}

uint32_t prg_offset(uint8_t bank4, uint16_t address) { return uint32_t{bank4} * 0x1000 + (address & 0xFFF); }

const translated_image& standin() {
  for (size_t i = 0; i < kTranslatedImageCount; ++i)
    if (std::strcmp(kTranslatedImages[i].name, "standin") == 0) return kTranslatedImages[i];
  static const translated_image none{"", "", nullptr};
  return none;
}

class HookSites : public ::testing::TestWithParam<bool> {
 protected:
  void SetUp() override {
    const translated_image& t = standin();
    ASSERT_NE(t.tables, nullptr);
    image_ = run_compare::read_image(t.path, false);
    ASSERT_FALSE(image_.empty());
    // The table as the translator emits it: the CRC-32 of each site's bytes in its bank.
    for (size_t i = 0; i < kSiteCount; ++i) {
      const site_row& r = kRows[i];
      const size_t at = 16 + prg_offset(r.bank4, r.address);
      ASSERT_LE(at + r.count, image_.size());
      sites_[i] = {r.id, r.address, r.count, 0, crc32_compute(&image_[at], r.count)};
      ASSERT_EQ(nes_mod_register_function_entry_plugin(r.id, r.address, plugin), 1);
    }
    nes_mod_disable_all_function_hooks();
    g_handlers.clear();
    ASSERT_EQ(cyc_load_ines(image_.data(), image_.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_native_active = t.tables;
    cyc_run_native = GetParam() ? 1 : 0;
    ASSERT_TRUE(cyc_hooks_validate_sites(sites_, kSiteCount));
    native_before_ = cyc_run_native_cycles;
  }
  void TearDown() override {
    nes_mod_disable_all_function_hooks();
    g_handlers.clear();
    cyc_native_active = nullptr;
    cyc_run_native = 1;
    hw_prg_modified = 0;
    hw_rom_reads_refresh();
  }

  // Runs until the cartridge reports; its status byte (0 = passed), or -1 with no report.
  int run_to_report() {
    uint64_t size = 0;
    uint8_t* ram = cyc_cart_ram(&size);
    if (!ram || size < 4) return -1;
    for (int frame = 0; frame < 300; ++frame) {
      cyc_run_frame();
      if (ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61 && ram[0] != 0x80) return ram[0];
    }
    return -1;
  }

  static int routine_work(uint8_t k) {
    hw.ram[kHkOut] = static_cast<uint8_t>((hw.ram[kHkIn] + k) ^ 0xA5);
    hw.ram[kHkId] = k;
    return 1;
  }

  // In the translated mode translated code ran too.
  void expect_mode_ran() {
    if (GetParam()) {
      EXPECT_GT(cyc_run_native_cycles, native_before_) << "no translated code ran";
    }
  }

  uint64_t native_before_ = 0;
  std::vector<uint8_t> image_;
  cyc_native_hook_site sites_[kSiteCount];
};

std::string mode_name(const ::testing::TestParamInfo<bool>& info) { return info.param ? "translated" : "interpreted"; }

// Both banks call the routine at $804A once; a plugin that does its work and handles it
// returns to the caller, whose check passes.
TEST_P(HookSites, HandledSiteReturnsToTheCaller) {
  int calls = 0;
  g_handlers[0x804A] = [&](uint16_t) { return ++calls, routine_work(0x4A); };
  nes_mod_set_function_hook_enabled(kRows[kTobble].id, 1);
  ASSERT_EQ(cyc_hooks_armed, 1);
  EXPECT_EQ(run_to_report(), 0);
  EXPECT_EQ(calls, 2);
  expect_mode_ran();
  cyc_hook_stats st{};
  cyc_hooks_stats(kTobble, &st);
  EXPECT_EQ(st.fired, 2u);
  EXPECT_EQ(st.handled, 2u);
  EXPECT_EQ(st.mismatched, 0u);
}

// A plugin that handles the site without the routine's work: the routine did not run.
TEST_P(HookSites, HandledSiteSkipsTheRoutine) {
  g_handlers[0x804A] = [](uint16_t) { return 1; };
  nes_mod_set_function_hook_enabled(kRows[kTobble].id, 1);
  EXPECT_EQ(run_to_report(), kFailHook);
}

// A declining plugin runs once per visit and the routine then runs (the passed site).
TEST_P(HookSites, DecliningPluginLetsTheRoutineRunOnce) {
  int calls = 0;
  g_handlers[0x804A] = [&](uint16_t) { return ++calls, 0; };
  nes_mod_set_function_hook_enabled(kRows[kTobble].id, 1);
  EXPECT_EQ(run_to_report(), 0);
  EXPECT_EQ(calls, 2);
  expect_mode_ran();
  cyc_hook_stats st{};
  cyc_hooks_stats(kTobble, &st);
  EXPECT_EQ(st.fired, 2u);
  EXPECT_EQ(st.handled, 0u);
}

// With an NMI waiting at a site the NMI is taken first; the site's plugin runs when the PC
// comes back to it. The first plugin sends the PC to the cull16 site and raises the NMI.
TEST_P(HookSites, PendingNmiIsTakenBeforeTheSite) {
  uint64_t sent_at = 0;
  uint8_t sent_s = 0;
  g_handlers[0x804A] = [&](uint16_t) {
    if (sent_at) return 0;
    sent_at = cyc_cycle_count();
    sent_s = cpu.s;
    cpu.nmi_taken = 1;
    cpu.pc = 0x82EF;
    return 0;
  };
  int calls = 0;
  uint64_t called_at = 0;
  uint8_t called_s = 0, pending_at_call = 0;
  g_handlers[0x82EF] = [&](uint16_t) {
    if (calls++ == 0) {
      called_at = cyc_cycle_count();
      called_s = cpu.s;
      pending_at_call = cpu.nmi_taken;
    }
    return 0;
  };
  nes_mod_set_function_hook_enabled(kRows[kTobble].id, 1);
  nes_mod_set_function_hook_enabled(kRows[kCull16].id, 1);
  for (int f = 0; f < 300 && !calls; ++f) cyc_run_frame();
  ASSERT_NE(sent_at, 0u);
  ASSERT_GT(calls, 0) << "the site was not tested again after the interrupt";
  EXPECT_EQ(pending_at_call, 0);
  EXPECT_GE(called_at, sent_at + 7) << "the plugin ran before the NMI sequence";
  EXPECT_EQ(called_s, sent_s) << "the plugin did not run after the handler returned";
}

// Bank 4's copy of the $804A routine is patched: that visit counts a mismatch and runs the
// patched routine (whose check fails); bank 5's visit runs the plugin.
TEST_P(HookSites, PatchedSiteCountsAMismatchAndSkipsItsPlugin) {
  int calls = 0;
  g_handlers[0x804A] = [&](uint16_t) { return ++calls, routine_work(0x4A); };
  nes_mod_set_function_hook_enabled(kRows[kTobble].id, 1);
  const uint32_t at = prg_offset(0x10, 0x804A) + 6;  // the operand of EOR #$A5
  ASSERT_EQ(hw_cart.prg_rom[at], 0xA5);
  hw_cart.prg_rom[at] = 0xA4;
  hw_prg_modified = 1;
  hw_rom_reads_refresh();
  hw_prg_guard_load();
  EXPECT_EQ(run_to_report(), kFailHook);
  EXPECT_EQ(calls, 1);
  cyc_hook_stats st{};
  cyc_hooks_stats(kTobble, &st);
  EXPECT_EQ(st.mismatched, 1u);
  EXPECT_EQ(st.fired, 1u);
  cyc_hooks_stats(-1, &st);
  EXPECT_EQ(st.mismatched, 1u);
}

INSTANTIATE_TEST_SUITE_P(Modes, HookSites, ::testing::Bool(), mode_name);

}  // namespace
