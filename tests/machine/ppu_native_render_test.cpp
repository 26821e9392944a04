// The native renderer driven directly: frame timing, pending effects and the
// background picture against a plain tile-walk of the same memory.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_test_board.h"
#include "tests/machine/ppu_tile_walk.h"

namespace {

uint8_t* chr;

// A CHR-RAM NROM board with the given mirroring, and the picture unit powered on.
void power_on_board(uint8_t mirroring) {
  chr = load_chr_ram_board(mirroring);
  reset_picture_clock();
}

void fill_memory(uint32_t seed) {
  lcg r{seed};
  for (int i = 0; i < 8192; ++i) chr[i] = r.next();
  for (int i = 0; i < 4096; ++i) ppu.ciram[i] = r.next();
  for (int i = 0; i < 32; ++i) ppu.palette[i] = r.next() & 0x3F;
}

uint8_t expected_pixel(int x, int y, int sx, int sy, int nt, uint8_t mirroring, bool bg_table, bool left) {
  return walk_pixel(chr, x, y, sx, sy, nt, mirroring, bg_table, left);
}

// Scroll registers as the CPU would leave them: t and fine x.
void set_scroll(int sx, int sy, int nt) {
  ppu.t = static_cast<uint16_t>((sy & 7) << 12 | (nt & 3) << 10 | (sy >> 3) << 5 | (sx >> 3));
  ppu.fine_x = sx & 7;
}

struct scroll_case {
  int sx, sy, nt;
  uint8_t mirroring;
  bool bg_table;
  bool left;
};

class NativeBackground : public ::testing::TestWithParam<scroll_case> {};

TEST_P(NativeBackground, MatchesTileWalk) {
  const scroll_case c = GetParam();
  power_on_board(c.mirroring);
  fill_memory(static_cast<uint32_t>(c.sx * 977 + c.sy * 13 + c.nt));
  set_scroll(c.sx, c.sy, c.nt);
  ppu.bg_table = c.bg_table;
  set_rendering(static_cast<uint8_t>(0x08 | (c.left ? 0x02 : 0)));
  // Frame 0 starts mid-way in the unit's life; frame 1 is drawn from the loaded scroll.
  pn_sync(vblank_dot() + 1);
  pn_sync(ppu.nat.frame_origin + 89342 + 241 * 341 + 2);
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t want = expected_pixel(x, y, c.sx, c.sy, c.nt, c.mirroring, c.bg_table, c.left);
      const uint16_t got = hw_frame_index[y][x];
      if (got != want && mismatches++ == 0)
        first = "x=" + std::to_string(x) + " y=" + std::to_string(y) + " got " + std::to_string(got) + " want " +
                std::to_string(want);
    }
  EXPECT_EQ(mismatches, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Scrolls, NativeBackground,
                         ::testing::Values(scroll_case{0, 0, 0, 1, false, true}, scroll_case{3, 0, 0, 1, true, true},
                                           scroll_case{13, 7, 1, 0, false, false},
                                           scroll_case{250, 200, 3, 0, true, true},
                                           scroll_case{128, 239, 2, 1, false, true},
                                           scroll_case{77, 5, 0, 2, false, true},
                                           scroll_case{201, 100, 1, 3, true, false}));

TEST(NativeFrame, VblankSetAndClearDots) {
  power_on_board(1);
  const uint64_t set = vblank_dot();
  pn_sync(set);  // the set dot itself has not run yet
  EXPECT_EQ(ppu.vblank, 0);
  EXPECT_EQ(hw_frame_done, 0);
  pn_sync(set + 1);
  EXPECT_EQ(ppu.vblank, 1);
  EXPECT_EQ(hw_frame_done, 1);
  EXPECT_EQ(hw_frame_end_hit, 1);
  EXPECT_EQ(ppu.scanline, 241);
  EXPECT_EQ(ppu.dot, 1);
  const uint64_t clear = ppu.nat.frame_origin + 261 * 341 + 1;
  pn_sync(clear);
  EXPECT_EQ(ppu.vblank, 1);
  pn_sync(clear + 1);
  EXPECT_EQ(ppu.vblank, 0);
}

// Frame lengths in dots for rendering off and on: with rendering on every second
// frame is one dot shorter on NTSC.
TEST(NativeFrame, OddFrameSkipsOneDotOnlyWithRendering) {
  for (int rendering = 0; rendering < 2; ++rendering) {
    power_on_board(1);
    set_rendering(rendering ? 0x08 : 0x00);
    uint64_t origins[5];
    for (int f = 0; f < 5; ++f) {
      origins[f] = ppu.nat.frame_origin;
      pn_sync(ppu.nat.frame_origin + 89342 + 10);
    }
    for (int f = 1; f < 5; ++f) {
      const uint64_t length = origins[f] - origins[f - 1];
      if (!rendering)
        EXPECT_EQ(length, 89342u) << "frame " << f;
      else
        EXPECT_EQ(length, (f % 2 == 0) ? 89341u : 89342u) << "frame " << f;
    }
  }
}

TEST(NativeFrame, ExtraLinesDelayVblankAndRaiseTheExtraFlag) {
  power_on_board(1);
  hw_extra_timing.scanlines = 3;
  ppu.nat.extra_lines = 3;
  const uint64_t start = ppu.nat.frame_origin + 241 * 341;
  pn_sync(start + 5);
  EXPECT_EQ(hw_extra_timing.active, 1);
  EXPECT_EQ(hw_extra_timing.line, 1);
  EXPECT_EQ(ppu.vblank, 0);
  pn_sync(start + 2 * 341 + 5);
  EXPECT_EQ(hw_extra_timing.line, 3);
  pn_sync(start + 3 * 341 + 1);
  EXPECT_EQ(hw_extra_timing.active, 0);
  EXPECT_EQ(ppu.vblank, 0);
  pn_sync(start + 3 * 341 + 2);
  EXPECT_EQ(ppu.vblank, 1);
  hw_extra_timing.scanlines = 0;
}

TEST(NativeFrame, ObserveLineStopsAtItsStart) {
  power_on_board(1);
  hw_observe_line = 100;
  pn_sync(ppu.nat.frame_origin + 100 * 341);
  EXPECT_EQ(hw_observe_hit, 0);
  pn_sync(ppu.nat.frame_origin + 100 * 341 + 1);
  EXPECT_EQ(hw_observe_hit, 1);
  EXPECT_EQ(hw_frame_done, 1);
  EXPECT_EQ(hw_frame_end_hit, 0);
  hw_observe_line = -1;
  hw_observe_hit = 0;
}

// Effects due on the same dot apply in slot order: a $2005 value lands in t before a
// $2006 copy takes t into v.
TEST(NativePending, SameDotEffectsApplyInSlotOrder) {
  power_on_board(1);
  const uint64_t due = ppu.nat.clock + 50;
  ppu.t = 0;
  ppu.nat.toggle_2005 = 0;
  pn_set_pending(pn_slot_2006, due, 0x0000);
  pn_set_pending(pn_slot_2005, due, 0xF8);  // coarse X 31
  pn_sync(due + 1);
  EXPECT_EQ(ppu.t & 0x1F, 31);
  EXPECT_EQ(ppu.v, 0x0000) << "the copy carries the value it was written with";
  // Slot 4 loses a tie with slot 0: the output enables land first, then evaluation.
  pn_set_pending(pn_slot_2001_output, due + 10, 0x08);
  pn_set_pending(pn_slot_2001_eval, due + 10, 0x08);
  pn_sync(due + 10);
  EXPECT_EQ(ppu.show_bg, 1);
  EXPECT_EQ(ppu.eval_bg, 1);
  EXPECT_EQ(pn_hr_lands >= 4, true);
}

// A horizontal scroll change shows from the line after the next dot-257 copy.
TEST(NativeBackgroundSplit, ScrollChangeShowsAfterTheNextCopy) {
  for (int write_dot : {100, 300}) {
    power_on_board(1);
    fill_memory(99);
    set_scroll(0, 0, 0);
    set_rendering(0x0A);
    pn_sync(vblank_dot() + 1);
    const uint64_t origin = ppu.nat.frame_origin + 89342;
    const uint64_t at = origin + 100 * 341 + write_dot;
    pn_sync(at);
    // A $2005 first write of 40: coarse X 5, fine X 0.
    ppu.nat.toggle_2005 = 0;
    pn_set_pending(pn_slot_2005, at, 40);
    pn_sync(origin + 241 * 341 + 2);
    const int first_new = write_dot < 257 ? 101 : 102;
    for (int y = 95; y < 110; ++y) {
      const int sx = y >= first_new ? 40 : 0;
      int bad = 0;
      for (int x = 0; x < 256; ++x)
        if (hw_frame_index[y][x] != expected_pixel(x, y, sx, 0, 0, 1, false, true)) ++bad;
      EXPECT_EQ(bad, 0) << "line " << y << " write at dot " << write_dot;
    }
  }
}

TEST(NativeBackground, RenderingOffShowsTheBackdropOrThePaletteEntryUnderV) {
  power_on_board(1);
  fill_memory(5);
  set_rendering(0);
  ppu.v = 0x3F05;
  pn_sync(vblank_dot() + 1);
  EXPECT_EQ(hw_frame_index[10][10], ppu.palette[5]);
  EXPECT_EQ(hw_frame_bg[10][10], 0);
  ppu.v = 0x2000;
  pn_sync(ppu.nat.frame_origin + 89342 + 241 * 341 + 2);
  EXPECT_EQ(hw_frame_index[10][10], ppu.palette[0]);
}

TEST(NativeBackground, UnobservedPictureWritesNoPixels) {
  power_on_board(1);
  fill_memory(6);
  set_rendering(0x0A);
  std::memset(hw_frame_index, 0xAB, sizeof hw_frame_index);
  cyc_picture_unobserved(1, 1);
  const uint64_t drawn = pn_hr_frames_drawn, undrawn = pn_hr_frames_undrawn;
  pn_sync(vblank_dot() + 1);
  EXPECT_EQ(hw_frame_index[100][100], 0xABAB);
  EXPECT_EQ(pn_hr_frames_undrawn, undrawn + 1);
  EXPECT_EQ(pn_hr_frames_drawn, drawn);
  cyc_picture_unobserved(1, 0);
  EXPECT_EQ(picture_unobserved, 0u);
}

}  // namespace

namespace {

// Tile 1 solid in both tables, the whole nametable of tile 1, sprite 0 at (x, y).
void solid_scene(int x, int y, uint8_t attr) {
  power_on_board(1);
  std::memset(chr, 0, 8192);
  for (int table = 0; table < 2; ++table) std::memset(chr + table * 0x1000 + 16, 0xFF, 16);
  std::memset(ppu.ciram, 1, 0x3C0);
  std::memset(ppu.ciram + 0x3C0, 0, 0x40);
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF8, sizeof ppu.oam);  // every other sprite below the picture
  ppu.oam[0] = static_cast<uint8_t>(y);
  ppu.oam[1] = 1;
  ppu.oam[2] = attr;
  ppu.oam[3] = static_cast<uint8_t>(x);
  set_scroll(0, 0, 0);
  set_rendering(0x1E);
}

TEST(NativeSprites, SpriteZeroHitIsPredictedAtItsFirstOpaquePixel) {
  solid_scene(100, 50, 0);
  pn_sync(vblank_dot() + 1);
  const uint64_t origin = ppu.nat.frame_origin + 89342;
  pn_sync(origin + 10);
  EXPECT_EQ(ppu.nat.s0_dot, ppu_none) << "cleared on the pre-render line";
  pn_sync(origin + 241 * 341 + 2);
  // The sprite's top row is line 51 (one below its Y), its first pixel x = 100.
  EXPECT_EQ(ppu.nat.s0_dot, origin + 51 * 341 + 100 + 3);
  // Sprite pixels (value 3 of palette 4) cover the background (value 3 of palette 0).
  EXPECT_EQ(hw_frame_index[51][100], 0x13);
  EXPECT_EQ(hw_frame_index[58][107], 0x13);
  EXPECT_EQ(hw_frame_index[59][107], 0x03);
  EXPECT_EQ(hw_frame_index[51][108], 0x03);
  EXPECT_EQ(hw_frame_bg[51][100], 1);
}

TEST(NativeSprites, PriorityAndLeftColumn) {
  struct row {
    int x;
    uint8_t attr;
    uint8_t mask;
    uint16_t pixel;  // at (x, 51)
    bool hit;
  };
  const row rows[] = {
      {100, 0x20, 0x1E, 0x03, true},                                   // behind the background, still hits
      {100, 0x03, 0x1E, 0x1F, true},                                   // palette 7
      {0, 0x00, 0x1A, 0x03, false},                                    // left column hides the sprite: no hit there
      {0, 0x00, 0x1E, 0x13, true},    {255, 0x00, 0x1E, 0x13, false},  // x = 255 never hits
      {100, 0x00, 0x0E, 0x03, false},                                  // sprites off
  };
  for (const row& r : rows) {
    solid_scene(r.x, 50, r.attr);
    set_rendering(r.mask);
    pn_sync(vblank_dot() + 1);
    const uint64_t origin = ppu.nat.frame_origin + 89342;
    pn_sync(origin + 241 * 341 + 2);
    EXPECT_EQ(hw_frame_index[51][r.x], r.pixel) << "x " << r.x << " attr " << int(r.attr);
    EXPECT_EQ(ppu.nat.s0_dot != ppu_none, r.hit) << "x " << r.x << " attr " << int(r.attr);
  }
}

}  // namespace

namespace {

// PAL frames have 312 lines and never skip a dot.
TEST(NativeFrame, PalFramesAreLongerAndNeverSkip) {
  power_on_board(1);
  hw_region_timing.pal = 1;
  set_rendering(0x08);
  uint64_t origins[4];
  for (int f = 0; f < 4; ++f) {
    origins[f] = ppu.nat.frame_origin;
    pn_sync(ppu.nat.frame_origin + 241 * 341 + 2);
    EXPECT_EQ(ppu.vblank, 1);
    pn_sync(ppu.nat.frame_origin + 311 * 341 + 2);
    EXPECT_EQ(ppu.vblank, 0) << "cleared on line 311";
    pn_sync(ppu.nat.frame_origin + 312 * 341 + 10);
  }
  for (int f = 1; f < 4; ++f) EXPECT_EQ(origins[f] - origins[f - 1], 312u * 341);
  hw_region_timing.pal = 0;
}

}  // namespace

// Rendering switched off and on again inside a line, the way a $2001 pair lands: the output
// enables a dot before the fetch enables. Pattern memory is blank, so any opaque pixel
// comes from the shifters' serial inputs, reached only when a reload is missed.
struct off_on_case {
  uint16_t eval_off, eval_on;  // dots of the line on which the fetch enables change
  int opaque;                  // opaque background pixels on the line
};

class NativeBackgroundSerialIn : public ::testing::TestWithParam<off_on_case> {};

TEST_P(NativeBackgroundSerialIn, MissedReloadShowsShiftedInOnes) {
  const off_on_case c = GetParam();
  power_on_board(1);
  std::memset(chr, 0, 8192);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  set_scroll(0, 0, 0);
  set_rendering(0x0A);
  pn_sync(vblank_dot() + 1);
  pn_sync(ppu.nat.frame_origin + 89342 + 5 * 341);  // a few lines into the next frame
  const int line = 10;
  const uint64_t start = ppu.nat.frame_origin + uint64_t{line} * 341;
  ASSERT_LT(ppu.nat.clock, start);
  pn_set_pending(pn_slot_2001_output, start + c.eval_off - 1, 0x00);
  pn_set_pending(pn_slot_2001_eval, start + c.eval_off, 0x00);
  pn_sync(start + c.eval_off + 1);
  pn_set_pending(pn_slot_2001_output, start + c.eval_on - 1, 0x0A);
  pn_set_pending(pn_slot_2001_eval, start + c.eval_on, 0x0A);
  pn_sync(start + 341);
  int opaque = 0;
  for (int x = 0; x < 256; ++x) opaque += hw_frame_bg[line][x];
  EXPECT_EQ(opaque, c.opaque);
}

INSTANTIATE_TEST_SUITE_P(Windows, NativeBackgroundSerialIn,
                         ::testing::Values(off_on_case{119, 137, 6}, off_on_case{120, 138, 6}, off_on_case{121, 139, 0},
                                           off_on_case{115, 117, 0}, off_on_case{100, 200, 0}));
