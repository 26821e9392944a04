// Machine snapshots: a full take in the middle of a frame (the power-on frame too), a detour of
// real instructions and the restore leave the run exactly as the undisturbed one; an isolated take
// on an MMC1 board with 8 KiB of PRG RAM holds and restores only those 8 KiB.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_snapshot.h"
#include "machine/cpu6502_interp.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/support/test_image.h"

namespace {

cyc_snapshot* g_snap = nullptr;
bool g_in_detour = false;
uint64_t g_returns = 0;
uint64_t g_detours = 0;
// The cycles the detours may start in, and every how many returns one starts.
uint64_t g_from = 0, g_until = UINT64_MAX, g_every = 7;

// Every g_every-th return inside the window: take, run 300 real instructions, put the machine back.
void detour(uint16_t*, uint8_t, uint16_t, hw_record*) {
  if (g_in_detour || ++g_returns % g_every != 0) return;
  const uint64_t now = cyc_cycle_count();
  if (now < g_from || now >= g_until) return;
  g_in_detour = true;
  cyc_snapshot_take(g_snap);
  for (int i = 0; i < 300 && !cpu.jammed; ++i) cpu_interp_step();
  // The detour may have spent its time in an idle loop: scribble over the memories as well.
  std::memset(hw.ram, 0xA5, sizeof hw.ram);
  std::memset(hw_cart.prg_ram, 0xA5, sizeof hw_cart.prg_ram);
  if (hw_cart.chr_ram_size) std::memset(hw_cart.chr_mem + hw_cart.chr_ram_offset, 0xA5, hw_cart.chr_ram_size);
  std::memset(ppu.oam, 0xA5, sizeof ppu.oam);
  cyc_snapshot_restore(g_snap);
  ++g_detours;
  g_in_detour = false;
}

run_compare::setting undisturbed() { return {"undisturbed", nullptr, nullptr}; }
run_compare::setting with_detours() {
  return {"take, detour, restore",
          [] {
            g_snap = cyc_snapshot_new();
            ASSERT_NE(g_snap, nullptr);
            g_returns = g_detours = 0;
            cyc_cpu_rts_observer = detour;
          },
          [] {
            cyc_cpu_rts_observer = nullptr;
            cyc_snapshot_free(g_snap);
            g_snap = nullptr;
          }};
}

void expect_detours_invisible(const std::vector<uint8_t>& image, int frames, uint64_t from = 100000,
                              uint64_t until = UINT64_MAX, uint64_t every = 7, uint64_t least = 20) {
  ASSERT_FALSE(image.empty());
  g_from = from;
  g_until = until;
  g_every = every;
  run_compare::options o;
  o.image = image;
  o.frames = frames;
  const run_compare::outcome r = run_compare::compare(o, undisturbed(), with_detours());
  EXPECT_GT(g_detours, least) << "too few returns to take snapshots at";
  EXPECT_TRUE(r.same) << r.difference;
}

// A restore makes the picture unit re-derive its next stop, which must then be the one the
// undisturbed run stops at: in the power-on frame too, on the observe line set after power-on.
TEST(Snapshot, DetoursInThePowerOnFrame) {
  // The power-on frame ends near cycle 27,400 (NTSC, vertical blank from line 241).
  // Most test cartridges wait for two vertical blanks before their first return; these two do not.
  for (const char* name : {"/apu_reset/4017_timing.nes", "/apu_reset/works_immediately.nes"}) {
    SCOPED_TRACE(name);
    expect_detours_invisible(run_compare::read_image(std::string(CYC_TESTROMS) + name, true), 3, 0, 27000, 1, 50);
  }
}

TEST(Snapshot, DetoursAreInvisibleOnTheStandIn) { expect_detours_invisible(read_test_image(CYC_STANDIN_NES), 40); }

TEST(Snapshot, DetoursAreInvisibleOnMmc3) {
  expect_detours_invisible(run_compare::read_image(CYC_TESTROMS "/mmc3_test_2/rom_singles/4-scanline_timing.nes", true),
                           40);
}

TEST(Snapshot, DetoursAreInvisibleOnAChrRomCartridge) {
  // NROM with CHR ROM: the snapshot holds a one-byte CHR-RAM placeholder.
  expect_detours_invisible(run_compare::read_image(CYC_TESTROMS "/apu_reset/4017_timing.nes", true), 40);
}

class SnapshotCart : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
    ASSERT_FALSE(image.empty());
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_run_frame();
    ASSERT_EQ(hw_cart.mapper, 1);
    ASSERT_EQ(hw_cart.prg_ram_size, 8192u);
    ASSERT_TRUE(hw_cart.prg_ram_present);
    for (uint32_t i = 0; i < sizeof hw_cart.prg_ram; ++i) hw_cart.prg_ram[i] = uint8_t(i * 7 + 3);
    snap_ = cyc_snapshot_new();
    ASSERT_NE(snap_, nullptr);
  }
  void TearDown() override { cyc_snapshot_free(snap_); }
  cyc_snapshot* snap_ = nullptr;
};

TEST_F(SnapshotCart, IsolatedTakeOnBoardOneRestoresOnlyItsRam) {
  cyc_snapshot_take_isolated(snap_);
  EXPECT_EQ(cyc_snapshot_prg_ram_bytes(snap_), 8192u);
  uint64_t length = 0;
  EXPECT_NE(cyc_snapshot_cart_ram(snap_, &length), nullptr);
  EXPECT_EQ(length, 8192u);
  hw_cart.prg_ram[0x100] = 0xEE;
  hw_cart.prg_ram[0x1FFF] = 0xEE;
  hw_cart.prg_ram[0x2000] = 0xA5;   // a sentinel beyond the board's RAM
  hw_cart.prg_ram[0x1FFFF] = 0x5A;  // and at the end of the area
  hw_cart.prg_ram_size = 4096;      // a register the snapshot holds
  cyc_snapshot_restore(snap_);
  EXPECT_EQ(hw_cart.prg_ram[0x100], uint8_t(0x100 * 7 + 3));
  EXPECT_EQ(hw_cart.prg_ram[0x1FFF], uint8_t(0x1FFF * 7 + 3));
  EXPECT_EQ(hw_cart.prg_ram[0x2000], 0xA5);
  EXPECT_EQ(hw_cart.prg_ram[0x1FFFF], 0x5A);
  EXPECT_EQ(hw_cart.prg_ram_size, 8192u);
}

TEST_F(SnapshotCart, FullTakeRestoresTheWholeArea) {
  cyc_snapshot_take(snap_);
  EXPECT_EQ(cyc_snapshot_prg_ram_bytes(snap_), 131072u);
  hw_cart.prg_ram[0x2000] = 0xA5;
  hw_cart.prg_ram[0x1FFFF] = 0x5A;
  cyc_snapshot_restore(snap_);
  EXPECT_EQ(hw_cart.prg_ram[0x2000], uint8_t(0x2000 * 7 + 3));
  EXPECT_EQ(hw_cart.prg_ram[0x1FFFF], uint8_t(0x1FFFF * 7 + 3));
}

TEST_F(SnapshotCart, WithoutPrgRamTheIsolatedTakeHoldsNone) {
  hw_cart.prg_ram_present = 0;
  cyc_snapshot_take_isolated(snap_);
  EXPECT_EQ(cyc_snapshot_prg_ram_bytes(snap_), 0u);
  uint64_t length = 1;
  cyc_snapshot_cart_ram(snap_, &length);
  EXPECT_EQ(length, 0u);
  hw_cart.prg_ram[0] = 0xEE;
  cyc_snapshot_restore(snap_);
  EXPECT_EQ(hw_cart.prg_ram[0], 0xEE);
  EXPECT_EQ(hw_cart.prg_ram_present, 0);
}

TEST_F(SnapshotCart, FlagsOfTheTakeComeBack) {
  hw_frame_done = 1;
  hw_observe_hit = 1;
  cyc_ram_code_dirty = 1;
  cyc_snapshot_take(snap_);
  hw_frame_done = 0;
  hw_observe_hit = 0;
  cyc_ram_code_dirty = 0;
  cyc_snapshot_restore(snap_);
  EXPECT_EQ(hw_frame_done, 1);
  EXPECT_EQ(hw_observe_hit, 1);
  EXPECT_EQ(cyc_ram_code_dirty, 1);
  hw_frame_done = 0;
  hw_observe_hit = 0;
  cyc_ram_code_dirty = 0;
}

// The RAM-view counters come back whole, all seven of them, from a full and an isolated take.
TEST_F(SnapshotCart, RamViewCountersComeBack) {
  static_assert(sizeof cyc_ramview_stats == 56);
  uint64_t saved[7];
  std::memcpy(saved, cyc_ramview_stats, sizeof saved);
  for (bool isolated : {false, true}) {
    for (int i = 0; i < 7; ++i) cyc_ramview_stats[i] = 0x1111111111111111ull * uint64_t(i + 1);
    isolated ? cyc_snapshot_take_isolated(snap_) : cyc_snapshot_take(snap_);
    for (uint64_t& v : cyc_ramview_stats) v = ~v;
    cyc_snapshot_restore(snap_);
    for (int i = 0; i < 7; ++i)
      EXPECT_EQ(cyc_ramview_stats[i], 0x1111111111111111ull * uint64_t(i + 1)) << i << (isolated ? " isolated" : "");
  }
  std::memcpy(cyc_ramview_stats, saved, sizeof saved);
}

}  // namespace
