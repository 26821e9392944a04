// The dot-exact reference engine driven dot by dot: frame geometry (the odd-frame skip,
// extra lines) and whole frames of a static scene against the native renderer.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_audio.h"
#include "hardware/hw_palette.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_machine.h"
#include "machine/hw_native.h"
#include "tests/machine/ppu_test_board.h"

namespace {

struct forced_reference {
  forced_reference() { ppu_test_force_reference = 1; }
  ~forced_reference() { ppu_test_force_reference = 0; }
};

// Dots from now until the next vertical-blank start (line 241, dot 1).
uint64_t dots_to_vblank() {
  hw_frame_end_hit = 0;
  uint64_t n = 0;
  while (!hw_frame_end_hit && n < 200000) {
    half_and_dot();
    ++n;
  }
  return n;
}

TEST(ReferencePpu, FrameLengthFollowsOddFramesAndExtraLines) {
  struct row {
    const char* what;
    uint8_t mask;
    uint16_t extra;
    uint64_t first, second;  // lengths of two frames in a row
  };
  const row rows[] = {
      {"rendering off: every frame 262 lines", 0x00, 0, 89342, 89342},
      {"rendering on: every other frame loses a dot", 0x08, 0, 89342, 89341},
      {"two extra lines repeat line 240", 0x00, 2, 89342 + 682, 89342 + 682},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    ASSERT_EQ(ppu_native_on, 0);
    hw_extra_timing.scanlines = r.extra;
    set_rendering(r.mask);
    dots_to_vblank();
    EXPECT_EQ(dots_to_vblank(), r.first);
    EXPECT_EQ(dots_to_vblank(), r.second);
    EXPECT_EQ(hw_extra_timing.active, 0);
  }
  hw_extra_timing.scanlines = 0;
}

TEST(ReferencePpu, ExtraLinesAreFlaggedWhileTheyRun) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  hw_extra_timing.scanlines = 3;
  while (!(ppu.scanline == 240 && ppu.dot == 340)) half_and_dot();
  int flagged = 0;
  for (int i = 0; i < 4 * 341; ++i) {
    half_and_dot();
    flagged += hw_extra_timing.active;
  }
  EXPECT_EQ(flagged, 3 * 341);
  EXPECT_EQ(ppu.scanline, 241);
  hw_extra_timing.scanlines = 0;
}

// A scene of random patterns, nametables, attributes, palette and objects (8x8 and 8x16),
// drawn by each engine alone for two frames: the same pixels, opaque flags and flags.
TEST(ReferencePpu, StaticSceneDrawsAsTheNativeRendererDoes) {
  for (uint8_t tall : {0, 1}) {
    SCOPED_TRACE(tall ? "8x16 objects" : "8x8 objects");
    struct picture {
      std::vector<uint16_t> index;
      std::vector<uint8_t> bg;
      uint8_t s0hit, overflow, vblank;
    } drawn[2];
    for (int engine = 0; engine < 2; ++engine) {
      ppu_test_force_reference = engine == 0 ? 1 : 0;
      uint8_t* chr = load_chr_ram_board(1);
      reset_picture_clock();
      ppu_test_force_reference = 0;
      ASSERT_EQ(ppu_native_on, engine == 0 ? 0 : 1);
      lcg g{77};
      for (int i = 0; i < 8192; ++i) chr[i] = g.next();
      for (int i = 0; i < 2048; ++i) ppu.ciram[i] = g.next();
      for (int i = 0; i < 32; ++i) ppu.palette[i] = g.next() & 0x3F;
      for (int i = 0; i < 256; ++i) ppu.oam[i] = (i & 3) == 2 ? (g.next() & 0xE3) : g.next();
      ppu.oam[0] = 30;  // sprite 0 on the picture
      ppu.sprite16 = tall;
      ppu.sprite_table = 1;
      ppu.fine_x = 3;
      ppu.t = 0x0123;
      set_rendering(0x1E);
      for (int f = 0; f < 2; ++f) {
        if (engine == 0) {
          dots_to_vblank();
        } else {
          // The native renderer catches up a line at a time (vertical blank draws nothing).
          hw_frame_end_hit = 0;
          while (!hw_frame_end_hit) pn_sync(ppu.nat.clock + 341);
        }
      }
      drawn[engine].index.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
      drawn[engine].bg.assign(&hw_frame_bg[0][0], &hw_frame_bg[0][0] + 240 * 256);
      drawn[engine].s0hit = engine == 0 ? ppu.s0hit : ppu.nat.s0_dot != ppu_none;
      drawn[engine].overflow = engine == 0 ? ppu.overflow : ppu.nat.overflow_dot != ppu_none;
      drawn[engine].vblank = ppu.vblank;
    }
    int differing = 0, first = -1;
    for (int i = 0; i < 240 * 256; ++i)
      if (drawn[0].index[i] != drawn[1].index[i] || drawn[0].bg[i] != drawn[1].bg[i]) {
        if (first < 0) first = i;
        ++differing;
      }
    EXPECT_EQ(differing, 0) << "first at line " << first / 256 << " x " << first % 256;
    EXPECT_EQ(drawn[0].s0hit, drawn[1].s0hit);
    EXPECT_EQ(drawn[0].overflow, drawn[1].overflow);
    EXPECT_EQ(drawn[0].vblank, 1);
    EXPECT_EQ(drawn[1].vblank, 1);
  }
}

}  // namespace

namespace {

// MMC5 with 8x16 objects: the sprite fetches read the sprite set ($5120-$5127), the
// background fetches the background set ($5128-$512B), whichever was written last.
TEST(ReferencePpu, Mmc5TallObjectsUseTheSpriteSet) {
  std::vector<uint8_t> image(16 + 32768 + 65536, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 8, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  // 1 KiB bank 10: solid colour 3; bank 20: empty.
  std::memset(image.data() + 16 + 32768 + 10 * 1024, 0xFF, 1024);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  reset_picture_clock();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
  hw_cart_cpu_write(0x5101, 3);  // 1 KiB CHR pages
  for (uint16_t r = 0x5120; r <= 0x5127; ++r) hw_cart_cpu_write(r, 10);
  for (uint16_t r = 0x5128; r <= 0x512B; ++r) hw_cart_cpu_write(r, 20);
  hw_cart_cpu_write(0x2000, 0x20);  // the board sees 8x16 objects
  ppu.sprite16 = 1;
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  const uint8_t object[4] = {50, 0x00, 0x01, 100};  // palette 5
  std::memcpy(ppu.oam, object, 4);
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  set_rendering(0x1E);
  dots_to_vblank();
  dots_to_vblank();
  EXPECT_EQ(hw_frame_index[51][100] & 0x3F, 0x17) << "the object's colour 3 of palette 5";
  EXPECT_EQ(hw_frame_index[66][107] & 0x3F, 0x17);
  EXPECT_EQ(hw_frame_index[51][99] & 0x3F, 0x00) << "the background set is empty";
  EXPECT_EQ(hw_frame_index[67][100] & 0x3F, 0x00);
}

}  // namespace

namespace {

// MMC5 extended attributes ($5104 = 1): each tile's ExRAM byte picks its palette and its
// 4 KiB pattern bank, over whatever the nametable's attribute bytes say.
TEST(ReferencePpu, Mmc5ExtendedAttributesPickPaletteAndBankPerTile) {
  std::vector<uint8_t> image(16 + 32768 + 65536, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 8, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  // 4 KiB bank 3 holds tiles of colour 1 (low plane set); bank 0 stays empty.
  for (int i = 0; i < 4096; ++i) image[16 + 32768 + 3 * 4096 + i] = (i & 8) ? 0x00 : 0xFF;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  reset_picture_clock();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
  hw_cart_cpu_write(0x5104, 1);     // ExRAM as extended attributes
  hw_cart_cpu_write(0x5105, 0x00);  // every nametable from CIRAM page 0
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  std::memset(hw_cart.exram, 0, sizeof hw_cart.exram);
  hw_cart.exram[5 * 32 + 7] = 0xC3;    // tile (7, 5): palette 3, bank 3
  hw_cart.exram[20 * 32 + 30] = 0x43;  // tile (30, 20): palette 1, bank 3
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x0A);
  for (int f = 0; f < 3; ++f) dots_to_vblank();
  EXPECT_EQ(hw_frame_index[5 * 8 + 3][7 * 8 + 2] & 0x3F, 3 * 4 + 1);
  EXPECT_EQ(hw_frame_index[20 * 8][30 * 8 + 7] & 0x3F, 1 * 4 + 1);
  EXPECT_EQ(hw_frame_index[5 * 8 + 3][8 * 8 + 2] & 0x3F, 0) << "the next tile: bank 0, empty";
  EXPECT_EQ(hw_frame_index[100][100] & 0x3F, 0);
}

}  // namespace

namespace {

// MMC5 vertical split ($5200-$5202): from tile column 16 rightwards the tiles come from
// ExRAM, at the split's vertical scroll and from the split's 4 KiB bank.
TEST(ReferencePpu, Mmc5SplitScreenRightOfItsColumn) {
  std::vector<uint8_t> image(16 + 32768 + 65536, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 8, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  // 4 KiB bank 3: even tiles solid colour 1, odd tiles empty. Bank 0 (the main picture) empty.
  for (int t = 0; t < 256; t += 2) std::memset(image.data() + 16 + 32768 + 3 * 4096 + t * 16, 0xFF, 8);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  reset_picture_clock();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
  hw_cart_cpu_write(0x5104, 0);     // ExRAM as nametable data
  hw_cart_cpu_write(0x5105, 0x00);  // the main picture from CIRAM page 0
  hw_cart_cpu_write(0x5200, 0xC0 | 16);
  hw_cart_cpu_write(0x5201, 8);  // the split starts at its tile row 1
  hw_cart_cpu_write(0x5202, 3);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  for (int row = 0; row < 30; ++row)
    for (int col = 0; col < 32; ++col) hw_cart.exram[row * 32 + col] = static_cast<uint8_t>(row);
  std::memset(hw_cart.exram + 0x3C0, 0xFF, 64);  // palette 3 everywhere in the split
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x0A);
  for (int f = 0; f < 3; ++f) dots_to_vblank();
  EXPECT_EQ(hw_frame_index[0][200] & 0x3F, 0) << "split row 1: odd tile, empty";
  EXPECT_EQ(hw_frame_index[8][200] & 0x3F, 3 * 4 + 1) << "split row 2: even tile";
  EXPECT_EQ(hw_frame_index[8][16 * 8] & 0x3F, 3 * 4 + 1) << "the split's first column";
  EXPECT_EQ(hw_frame_index[8][16 * 8 - 1] & 0x3F, 0) << "left of the split: the main picture";
  EXPECT_EQ(hw_frame_index[100][50] & 0x3F, 0);
}

}  // namespace

namespace {

// Each condition that keeps a visible dot off the render span, met at a chosen dot of a
// busy scene: the run with the fast paths must leave the same record and buffers as the run
// with every dot on the general path, never take the span while the condition holds, and
// take it again once the condition has cleared.
struct span_fallback_row {
  const char* what;
  uint16_t line, dot;
  void (*act)();
};

bool span_must_wait() {
  return ppu.w2001_delay || ppu.w2001_emph_delay || ppu.w2001_oam_delay || ppu.w2005_delay || ppu.w2006_delay ||
         ppu.rd_sr || ppu.read2002 || ppu.oamc_pending || ppu.palc_disabled || ppu.eval_bg != ppu.show_bg ||
         ppu.eval_spr != ppu.show_spr;
}

struct span_run {
  std::vector<uint8_t> record;
  std::vector<uint16_t> index;
  std::vector<uint8_t> bg;
  uint64_t span_dots_after = 0;  // render-span dots from the access to the end of its line
};

span_run run_scene(const span_fallback_row& row, uint8_t dot_by_dot) {
  const forced_reference forced;
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  lcg g{91};
  for (int i = 0; i < 8192; ++i) chr[i] = g.next();
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = g.next();
  for (int i = 0; i < 32; ++i) ppu.palette[i] = g.next() & 0x3F;
  for (int i = 0; i < 256; ++i) ppu.oam[i] = g.next();
  ppu.oam[0] = 20;  // sprite 0 on the picture
  ppu.t = 0x0123;
  ppu.fine_x = 5;
  set_rendering(0x1E);
  reference_ppu_test_dot_by_dot = dot_by_dot;
  dots_to_vblank();
  while (!(ppu.scanline == row.line && ppu.dot == row.dot)) half_and_dot();
  const uint64_t before = hr_dot_kind[3];
  row.act();
  span_run r;
  while (ppu.scanline == row.line) {
    half_and_dot();
    if (span_must_wait()) {
      EXPECT_NE(dot_kind, 3) << "render span chosen with a condition in flight at dot " << ppu.dot;
    }
  }
  r.span_dots_after = hr_dot_kind[3] - before;
  dots_to_vblank();
  reference_ppu_test_dot_by_dot = 0;
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ppu);
  r.record.assign(bytes, bytes + sizeof ppu);
  r.index.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
  r.bg.assign(&hw_frame_bg[0][0], &hw_frame_bg[0][0] + 240 * 256);
  return r;
}

TEST(ReferencePpu, RenderSpanFallsBackWhileAConditionIsInFlight) {
  const span_fallback_row rows[] = {
      {"$2001 write: show and evaluation copies lag", 40, 60, [] { ppu_write(0x2001, 0x1A); }},
      {"$2001 off and on: OAM-row corruption pending", 50, 90,
       [] {
         ppu_write(0x2001, 0x00);
         step_dots(9);
         ppu_write(0x2001, 0x1E);
       }},
      {"$2005 write in flight", 60, 130, [] { ppu_write(0x2005, 0x4D); }},
      {"$2006 copy in flight", 70, 100,
       [] {
         ppu_write(0x2006, 0x21);
         ppu_write(0x2006, 0x47);
       }},
      {"$2007 read strobe while rendering", 80, 170, [] { ppu_read(0x2007); }},
      {"$2007 write while rendering", 85, 20, [] { ppu_write(0x2007, 0x5A); }},
      {"$2002 read", 90, 30, [] { ppu_read(0x2002); }},
      {"$2002 read before the secondary-OAM reset at dot 63", 95, 62, [] { ppu_read(0x2002); }},
      {"$2000 write (no delay)", 100, 120, [] { ppu_write(0x2000, 0x18); }},
      {"access just before the span ends", 110, 248, [] { ppu_write(0x2005, 0x11); }},
      {"access before dot 8", 120, 3, [] { ppu_write(0x2001, 0x1E); }},
  };
  for (const span_fallback_row& row : rows) {
    SCOPED_TRACE(row.what);
    const span_run general = run_scene(row, 1);
    const span_run fast = run_scene(row, 0);
    EXPECT_EQ(general.span_dots_after, 0u);
    if (row.dot < 240) {
      EXPECT_GT(fast.span_dots_after, 0u) << "the span never resumed on the line";
    }
    ASSERT_EQ(general.record.size(), fast.record.size());
    size_t first = 0;
    while (first < fast.record.size() && general.record[first] == fast.record[first]) ++first;
    EXPECT_EQ(first, fast.record.size()) << "record byte " << first << " differs";
    EXPECT_TRUE(general.index == fast.index) << "frame pixels differ";
    EXPECT_TRUE(general.bg == fast.bg) << "opaque flags differ";
  }
}

// A $2007 read returns a palette byte when the picture bus, not v, is in palette space.
TEST(ReferencePpu, DataReadAnswersFromThePaletteByTheBusAddress) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  ASSERT_EQ(ppu_native_on, 0);
  struct Case {
    uint16_t v, vbus;
    uint8_t value;
  };
  for (Case c : {Case{0x3F05, 0x3F05, 0x2A}, Case{0x2105, 0x3F05, 0x2A}, Case{0x3F05, 0x2105, 0x77}}) {
    ppu.palette[5] = 0x2A;
    ppu.read_buffer = 0x77;
    ppu.io_bus = 0;
    ppu.v = c.v;
    ppu.vbus = c.vbus;
    EXPECT_EQ(ppu_read(0x2007), c.value) << std::hex << "v " << c.v << " bus " << c.vbus;
  }
}

// Why a cycle runs fully clocked, per dot kind: board 4 fetching backgrounds from $1000 with
// A12 low is an A12 wait on every kind but the idle span.
TEST(ReferencePpu, FullClockReasonByKindAndTheBoardFourA12Rule) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  ASSERT_EQ(ppu_native_on, 0);
  struct Case {
    uint16_t mapper;
    uint8_t bg_table, a12, kind;
    uint16_t dot;
    int reason;
  };
  const Case cases[] = {
      {4, 1, 0, 0, 100, 4}, {4, 1, 0, 1, 100, 4}, {4, 1, 0, 2, 100, 4}, {4, 1, 0, 3, 100, 4}, {4, 1, 0, 3, 250, 4},
      {4, 1, 0, 4, 100, 6}, {4, 1, 0, 4, 335, 3}, {4, 1, 1, 0, 100, 2}, {4, 1, 1, 1, 100, 0}, {4, 1, 1, 2, 100, 1},
      {4, 0, 0, 1, 100, 0}, {0, 1, 0, 2, 100, 1}, {0, 1, 0, 3, 100, 6}, {0, 1, 0, 3, 250, 5},
  };
  const uint16_t mapper = hw_cart.mapper;
  for (const Case& c : cases) {
    hw_cart.mapper = c.mapper;
    ppu.bg_table = c.bg_table;
    hw_cart.a12 = c.a12;
    dot_kind = c.kind;
    ppu.dot = c.dot;
    EXPECT_EQ(hr_ppu_reason(), c.reason) << "mapper " << c.mapper << " bg " << int(c.bg_table) << " a12 " << int(c.a12)
                                         << " kind " << int(c.kind) << " dot " << c.dot;
  }
  hw_cart.mapper = mapper;
  dot_kind = 0;
}

// After a general dot the half-dot looks at the kind again: the secondary-OAM reset that
// dot 63 set runs out in the half-dot after dot 64, so dot 65 already takes the render span.
TEST(ReferencePpu, HalfDotLetsTheNextDotTakeTheRenderSpan) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x18);
  dots_to_vblank();
  while (!(ppu.scanline == 100 && ppu.dot == 62)) half_and_dot();
  dot_kind = 0;  // as a register access leaves it: dots 63 and 64 run on the general path
  const uint64_t unknown = hr_dot_kind[0], general = hr_dot_kind[2], span = hr_dot_kind[3];
  half_and_dot();
  half_and_dot();
  ASSERT_EQ(ppu.dot, 64);
  EXPECT_EQ(dot_kind, 2) << "the reset is still counting down after the dot";
  ppu_half_dot();
  EXPECT_EQ(ppu.oam2_reset, 0);
  EXPECT_EQ(dot_kind, 3) << "the half-dot chose the render span";
  while (ppu.dot != 70) half_and_dot();
  EXPECT_EQ(hr_dot_kind[0] - unknown, 1u) << "dot 63 found its kind unknown";
  EXPECT_EQ(hr_dot_kind[2] - general, 1u) << "general dot 64";
  EXPECT_EQ(hr_dot_kind[3] - span, 6u) << "render-span dots 65-70";
}

}  // namespace

namespace {

// PAL lines 265-310 keep evaluating objects with rendering off: the OAM address is zeroed
// at dots 257-320, a ninth object in range sets the overflow flag, and $2004 reads the
// evaluation's latch. NTSC vertical blank evaluates nothing.
TEST(ReferencePpu, PalVerticalBlankKeepsEvaluatingObjects) {
  struct row {
    const char* what;
    uint8_t pal;
    uint16_t line;
    uint8_t oam_addr_after;  // after dot 320 of the line
    uint8_t overflow;
  };
  const row rows[] = {
      {"PAL line 270", 1, 270, 0x00, 1},
      {"PAL line 262, before the refresh lines", 1, 262, 0x41, 0},
      {"NTSC line 250", 0, 250, 0x41, 0},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    hw_region_timing.pal = r.pal;
    ppu_power_on();
    ASSERT_EQ(ppu_native_on, 0);
    set_rendering(0x00);
    ppu.sprite16 = 1;
    // Nine 8x16 objects at Y 255: in range on lines 265-270 when the line is not cut to 8 bits.
    std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
    for (int i = 0; i < 9; ++i) ppu.oam[i * 4] = 0xFF;
    while (!(ppu.scanline == r.line && ppu.dot == 0)) half_and_dot();
    ppu_write(0x2003, 0x41);
    while (ppu.dot != 100) half_and_dot();
    const uint8_t read = ppu_read(0x2004);
    if (r.pal && r.line == 270) {
      EXPECT_EQ(read, ppu.oam_latch) << "the evaluation's latch";
    }
    while (ppu.dot != 321) half_and_dot();
    EXPECT_EQ(ppu.oam_addr, r.oam_addr_after);
    EXPECT_EQ(ppu.overflow, r.overflow);
  }
}

}  // namespace

namespace {

// Rendering switched off on a Famicom with v in $3C00-$3FFF at a dot whose bits 1-2 are
// clear (up to dot 250) rewrites the entry v selects: AND with the drawn pixel's entry of
// its palette, or OR with the palette's first entry when the pixel is transparent.
TEST(ReferencePpu, PaletteCorruptionWhenRenderingStopsOnPaletteAddress) {
  struct row {
    const char* what;
    int console;
    uint8_t pattern;  // both planes of every background row
    uint16_t dot;     // the $2001 write lands after this dot and its half-dot
    uint16_t v;
    int expect;  // -1: entry 6 unchanged; else the entry it must hold, 0-3 naming the formula
  };
  enum { kept = -1, and_7 = 0, and_5 = 1, or_4 = 2 };
  const row rows[] = {
      {"pixel 3: AND with entry 7", 2, 0xFF, 96, 0x3F26, and_7},
      {"pixel 0: OR with entry 4", 2, 0x00, 96, 0x3F26, or_4},
      {"pixel 1: AND with entry 5 (low plane only)", 2, 0xF0, 104, 0x3F26, and_5},
      {"the NES keeps its palette", 1, 0xFF, 96, 0x3F26, kept},
      {"dot with bit 1 set", 2, 0xFF, 98, 0x3F26, kept},
      {"dot past 250", 2, 0xFF, 256, 0x3F26, kept},
      {"v below $3C00", 2, 0xFF, 96, 0x3B26, kept},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    uint8_t* chr = load_chr_ram_board(1);
    reset_picture_clock();
    apu_set_console(r.console);
    for (int i = 0; i < 8192; ++i) chr[i] = (i & 8) && r.pattern == 0xF0 ? 0x00 : (r.pattern ? 0xFF : 0x00);
    for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(0x15 + 7 * i) & 0x3F;
    // Entry 6 against 4, 5 and 7: every formula gives a different value.
    ppu.palette[4] = 0x21, ppu.palette[5] = 0x1C, ppu.palette[6] = 0x12, ppu.palette[7] = 0x0B;
    const uint8_t before[8] = {ppu.palette[0], ppu.palette[1], ppu.palette[2], ppu.palette[3],
                               ppu.palette[4], ppu.palette[5], ppu.palette[6], ppu.palette[7]};
    std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
    set_rendering(0x0A);
    dots_to_vblank();
    while (!(ppu.scanline == 100 && ppu.dot == r.dot)) half_and_dot();
    // v is set where a program's $2006 copy could have left it: after the half-dot, which
    // on a high-plane read dot moves v on to the next tile.
    ppu_half_dot();
    ppu.v = r.v;
    ppu_write(0x2001, 0x00);
    ppu_dot();
    for (int i = 0; i < 7; ++i) half_and_dot();
    apu_set_console(0);
    int want = before[6];
    if (r.expect == and_7) want = before[6] & before[7];
    if (r.expect == and_5) want = before[6] & before[5];
    if (r.expect == or_4) want = (before[6] | before[4]) & 0x3F;
    EXPECT_EQ(ppu.palette[6], want);
    EXPECT_EQ(ppu.palc_disabled, 0);
    for (int i = 0; i < 8; ++i)
      if (i != 6) {
        EXPECT_EQ(ppu.palette[i], before[i]) << "entry " << i;
      }
  }
}

}  // namespace

namespace {

// A native interval that ends inside a render span brings the engine up in one call (the
// sprite pixels of the whole run prepared at once, whole tiles fetched and drawn together);
// it must leave the record and buffers of
// the same dots stepped one by one on the general path, each with its half-dot before it
// (phases 0 and 1: the interval opens between a dot and its half-dot) or after it (2 and 3).
TEST(ReferencePpu, IntervalInsideVisibleLineEqualsDotByDot) {
  struct row {
    const char* what;
    uint16_t line, dot;
    uint32_t cycles;
    uint8_t phase;
  };
  const row rows[] = {
      {"from the span's first dot over sprite 0", 30, 8, 80, 0},
      {"eight cycles", 30, 17, 8, 0},
      {"seven cycles, the short path", 31, 100, 7, 0},
      {"across the end of the secondary-OAM clear", 45, 40, 20, 0},
      {"up to dot 249", 50, 201, 16, 0},
      {"a misaligned start", 34, 13, 60, 0},
      {"half-dots last, over sprite 0", 30, 8, 80, 2},
      {"half-dots last, the short path", 31, 100, 7, 3},
      {"half-dots last, across the secondary-OAM reset", 45, 40, 20, 2},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> record[2], pixels[2], at_end[2];
    for (int general = 0; general < 2; ++general) {
      const forced_reference forced;
      uint8_t* chr = load_chr_ram_board(1);
      reset_picture_clock();
      lcg g{5};
      for (int i = 0; i < 8192; ++i) chr[i] = g.next();
      for (int i = 0; i < 2048; ++i) ppu.ciram[i] = g.next();
      for (int i = 0; i < 32; ++i) ppu.palette[i] = g.next() & 0x3F;
      // Ten objects near each probed line, overlapping, some flipped or behind.
      for (int i = 0; i < 64; ++i) {
        ppu.oam[i * 4] = static_cast<uint8_t>(i < 40 ? 24 + (i % 10) * 3 : 0xF0);
        ppu.oam[i * 4 + 1] = g.next();
        ppu.oam[i * 4 + 2] = g.next() & 0xE3;
        ppu.oam[i * 4 + 3] = g.next();
      }
      const uint8_t zero[4] = {28, 0x11, 0x00, 60};
      std::memcpy(ppu.oam, zero, 4);
      ppu.t = 0x0041;
      ppu.fine_x = 6;
      set_rendering(0x1E);
      reference_ppu_test_dot_by_dot = static_cast<uint8_t>(general);
      dots_to_vblank();
      while (!(ppu.scanline == r.line && ppu.dot == r.dot)) half_and_dot();
      // Half-dots last: the interval opens after the last dot's half-dot.
      const bool last = r.phase >= 2;
      if (last) ppu_half_dot();
      if (general) {
        step_dots(3 * r.cycles, last);
      } else {
        ASSERT_EQ(dot_kind, 3) << "not in a render span";
        const uint64_t tiles = ppu_native_raster_tiles;
        ppu_native_interval_run(r.cycles, r.phase);
        if (r.cycles > 7) {
          EXPECT_GT(ppu_native_raster_tiles, tiles) << "no whole tile was run";
        }
      }
      const uint8_t* right_after = reinterpret_cast<const uint8_t*>(&ppu);
      at_end[general].assign(right_after, right_after + sizeof ppu);
      dots_to_vblank();
      reference_ppu_test_dot_by_dot = 0;
      EXPECT_EQ(ppu.s0hit, 1);
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ppu);
      record[general].assign(bytes, bytes + sizeof ppu);
      const uint8_t* frame = reinterpret_cast<const uint8_t*>(hw_frame_index);
      pixels[general].assign(frame, frame + sizeof hw_frame_index);
      pixels[general].insert(pixels[general].end(), &hw_frame_bg[0][0], &hw_frame_bg[0][0] + sizeof hw_frame_bg);
    }
    size_t first = 0;
    while (first < record[0].size() && record[0][first] == record[1][first]) ++first;
    EXPECT_EQ(first, record[0].size()) << "record byte " << first << " differs";
    EXPECT_TRUE(pixels[0] == pixels[1]) << "frame buffers differ";
    first = 0;
    while (first < at_end[0].size() && at_end[0][first] == at_end[1][first]) ++first;
    EXPECT_EQ(first, at_end[0].size()) << "record byte " << first << " differs at the interval's end";
  }
}

// Whole CPU cycles through the bus: picture dots and the board's clock, so the MMC5 sees the
// picture unit stop reading in the vertical blank as it does on the console.
void bus_frames(int n) {
  for (int f = 0; f < n; ++f) {
    hw_frame_end_hit = 0;
    for (int i = 0; i < 40000 && !hw_frame_end_hit; ++i) {
      hw_cycle_start(0x0000, HW_KIND_IO_READ);
      hw_bus_read(0x0000);
      hw_cycle_finish(0);
    }
  }
}

void bus_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, HW_KIND_IO_WRITE);
  hw_write(address, value);
  hw_cycle_finish(0);
}

uint8_t bus_read(uint16_t address) {
  hw_cycle_start(address, HW_KIND_IO_READ);
  const uint8_t v = hw_bus_read(address);
  hw_cycle_finish(0);
  return v;
}

// The byte at a picture address through $2006/$2007 (the second read of two), with the
// instruction cycles between the accesses that let the address copy land.
uint8_t data_read(uint16_t address) {
  bus_write(0x2006, static_cast<uint8_t>(address >> 8));
  bus_write(0x2006, static_cast<uint8_t>(address));
  for (int k = 0; k < 3; ++k) bus_read(0x0000);
  bus_read(0x2007);
  for (int k = 0; k < 3; ++k) bus_read(0x0000);
  return bus_read(0x2007);
}

// An MMC5 image whose CHR 4 KiB bank 3 holds tile 0 with only its top row set (colour 1).
void load_mmc5_top_row_bank3() {
  std::vector<uint8_t> image(16 + 32768 + 65536, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 8, 0x50, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  image[16 + 32768 + 3 * 4096] = 0xFF;
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  reset_picture_clock();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
}

// A left split of four columns: tiles 0 and 1 of each line are fetched at the end of the line
// before (those of line 0 on the pre-render line), yet show the split's row of their own line.
TEST(ReferencePpu, Mmc5LeftSplitFirstTwoColumnsTakeTheirOwnLine) {
  load_mmc5_top_row_bank3();
  hw_cart_cpu_write(0x5104, 0);     // ExRAM as nametable data
  hw_cart_cpu_write(0x5105, 0x00);  // the main picture from CIRAM page 0 (empty)
  hw_cart_cpu_write(0x5200, 0x80 | 4);
  hw_cart_cpu_write(0x5201, 0);
  hw_cart_cpu_write(0x5202, 3);
  std::memset(hw_cart.exram, 0, 0x3C0);
  std::memset(hw_cart.exram + 0x3C0, 0xAA, 64);  // palette 2 everywhere in the split
  set_rendering(0x0A);
  bus_frames(3);
  int wrong = 0;
  for (int line = 0; line < 40; ++line)
    for (int x = 0; x < 256; ++x) {
      const int want = x < 32 && line % 8 == 0 ? 2 * 4 + 1 : 0;
      if ((hw_frame_index[line][x] & 0x3F) != want && wrong++ < 8)
        ADD_FAILURE() << "line " << line << " x " << x << ": " << (hw_frame_index[line][x] & 0x3F) << ", want " << want;
    }
  EXPECT_EQ(wrong, 0);
}

// Extended attributes are what the rendering fetches see: a $2007 read of an attribute byte
// returns the nametable's own byte.
TEST(ReferencePpu, Mmc5DataReadOfAnAttributeByteIsThePlainByte) {
  load_mmc5_top_row_bank3();
  hw_cart_cpu_write(0x5104, 1);
  hw_cart_cpu_write(0x5105, 0x00);
  hw_cart.exram[0] = 0xC3;
  ppu.ciram[0] = 0x21;
  ppu.ciram[0x3C0] = 0x1B;
  EXPECT_EQ(data_read(0x2000), 0x21);
  EXPECT_EQ(data_read(0x23C0), 0x1B) << "not the tile's extended palette";
  // A pattern read takes the plain banks and leaves nothing behind for the next fetch.
  EXPECT_EQ(data_read(0x0000), 0);
  EXPECT_EQ(hw_cart.mmc5.data_read, 0);
}

}  // namespace

namespace {

// Until a $2005 write's value lands a dot later, t and fine X hold what the data bus carried
// as the write began, and the toggle waits; the native renderer keeps the old values meanwhile.
TEST(ReferencePpu, ScrollWriteFirstTakesTheDataBus) {
  struct row {
    const char* what;
    uint8_t second;  // the toggle's state
    uint16_t t_bus, t_value;
    uint8_t fine_bus, fine_value;
  };
  const row rows[] = {{"first write: coarse X and fine X", 0, 0x000B, 0x0004, 5, 3},
                      {"second write: coarse Y and fine Y", 1, 0x5160, 0x3080, 0, 0}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    run_to(100, 40);
    ppu.t = 0;
    ppu.fine_x = 0;
    ppu.addr_latch = r.second;
    hw.data_bus = 0x5D;
    ppu_write(0x2005, 0x23);
    EXPECT_EQ(ppu.t, r.t_bus) << std::hex << ppu.t;
    EXPECT_EQ(ppu.fine_x, r.fine_bus);
    EXPECT_EQ(ppu.addr_latch, r.second) << "the toggle waits for the value";
    half_and_dot();
    EXPECT_EQ(ppu.t, r.t_value) << std::hex << ppu.t;
    EXPECT_EQ(ppu.fine_x, r.fine_value);
    EXPECT_EQ(ppu.addr_latch, r.second ^ 1);
  }
}

// Rendering switched on so that the evaluation copy comes on at dot 256 itself: the vertical
// increment waits for the first dot after rendering came on and is left out; a dot earlier it
// is made. The native renderer makes it on that dot too.
TEST(ReferencePpu, VerticalIncrementWaitsForTheDotAfterRenderingCameOn) {
  struct row {
    uint16_t write_after;
    uint16_t fine_y;
  };
  const row rows[] = {{252, 2}, {253, 1}};
  for (const row& r : rows) {
    SCOPED_TRACE(r.write_after);
    const forced_reference forced;
    load_chr_ram_board(1);
    reset_picture_clock();
    std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
    set_rendering(0x00);
    run_to(100, r.write_after);
    ppu.v = 0x1000;
    ppu.t = 0;
    ppu_write(0x2001, 0x18);
    run_to(100, 258);
    EXPECT_EQ(ppu.v >> 12, r.fine_y) << std::hex << ppu.v;
    EXPECT_EQ(ppu.v & 0x0BE0, 0) << "coarse Y untouched";
  }
}

}  // namespace

namespace {

// PAL with rendering on for part of the frame and off in the rest: the blank dots (with the
// object slots still loaded, and their hand-over to the lines 265-310 that evaluate objects
// whatever the enables) leave the record and buffers of every dot
// run on the general path.
TEST(ReferencePpu, PalBlankDotsEqualDotByDot) {
  struct result {
    std::vector<uint8_t> record;
    std::vector<uint16_t> index;
    uint64_t blank = 0;
  };
  const auto run = [](uint8_t general) {
    const forced_reference forced;
    uint8_t* chr = load_chr_ram_board(1);
    reset_picture_clock();
    hw_region_timing.pal = 1;
    ppu_power_on();
    lcg g{17};
    for (int i = 0; i < 8192; ++i) chr[i] = g.next();
    for (int i = 0; i < 256; ++i) ppu.oam[i] = g.next();
    ppu.oam[20] = 235;  // found by line 239, not by the vertical-blank lines that evaluate
    for (int i = 0; i < 32; ++i) ppu.palette[i] = g.next() & 0x3F;
    ppu.v = 0x3F05;
    reference_ppu_test_dot_by_dot = general;
    const uint64_t blank = hr_dot_kind[1];
    run_to(100, 50);
    ppu_write(0x2001, 0x18);
    // Off in vertical blank: no OAM-row corruption is armed, so the blank dots resume.
    run_to(250, 90);
    ppu_write(0x2001, 0x00);
    run_to(300, 0);
    run_to(120, 0);
    EXPECT_EQ(ppu.scanline, 120);
    result r;
    r.blank = hr_dot_kind[1] - blank;
    reference_ppu_test_dot_by_dot = 0;
    const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ppu);
    r.record.assign(bytes, bytes + sizeof ppu);
    r.index.assign(&hw_frame_index[0][0], &hw_frame_index[0][0] + 240 * 256);
    std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
    return r;
  };
  const result general = run(1), fast = run(0);
  EXPECT_EQ(general.blank, 0u);
  EXPECT_GT(fast.blank, 0u) << "no blank dot ran";
  EXPECT_TRUE(general.record == fast.record) << "picture-unit record";
  EXPECT_TRUE(general.index == fast.index) << "frame buffer";
}

}  // namespace

namespace {

// Loads an iNES image with no CHR ROM on the reference engine (MMC5, Oeka Kids and BA-JUMP2 stay
// on it; other boards are forced onto it).
void load_reference_board(uint8_t flags6, uint8_t flags7, uint8_t prg_16k) {
  std::vector<uint8_t> image(16 + prg_16k * 16384, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, prg_16k, 0, flags6, flags7, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  ::testing::internal::CaptureStderr();
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  reset_picture_clock();
  ::testing::internal::GetCapturedStderr();
  ASSERT_EQ(ppu_native_on, 0);
}

// The reference engine forced on the CHR-RAM board with the given enables, its dots run on
// the general path when `general` is set.
struct reference_path {
  forced_reference forced;
  reference_path(uint8_t mask, uint8_t general) {
    load_chr_ram_board(1);
    reset_picture_clock();
    set_rendering(mask);
    reference_ppu_test_dot_by_dot = general;
  }
  ~reference_path() { reference_ppu_test_dot_by_dot = 0; }
};

// With rendering off the object counters of a fetching line (visible or pre-render) are
// cleared at dot 339, on the blank-dot path as on the general one; vertical blank keeps them.
TEST(ReferencePpu, ObjectCountersClearAtDot339WithRenderingOff) {
  struct Case {
    uint16_t line;
    bool cleared;
  };
  for (const uint8_t general : {0, 1}) {
    for (Case c : {Case{100, true}, Case{261, true}, Case{250, false}}) {
      SCOPED_TRACE(std::string(general ? "general path" : "blank dots") + " line " + std::to_string(c.line));
      const reference_path path(0x00, general);
      run_to(c.line, 330);
      for (int i = 0; i < 8; ++i) ppu.spr_x[i] = uint8_t(i + 1);
      run_to(c.line, 338);
      for (int i = 0; i < 8; ++i) ASSERT_EQ(ppu.spr_x[i], i + 1) << "slot " << i << " before dot 339";
      run_to(c.line, 339);
      for (int i = 0; i < 8; ++i) EXPECT_EQ(ppu.spr_x[i], c.cleared ? 0 : i + 1) << "slot " << i;
    }
  }
}

// Blank dots (rendering off, nothing in flight): the palette-enable latch follows the bus,
// set while it carries a palette address, as on the general path; and each blank dot shows
// the board a read strobe (MMC5 sees a fetch).
TEST(ReferencePpu, BlankDotsDrivePaletteEnableFromTheBus) {
  for (const uint8_t general : {0, 1}) {
    SCOPED_TRACE(general ? "general path" : "blank dots");
    const reference_path path(0x00, general);
    run_to(20, 0);
    const uint64_t blank = hr_dot_kind[1];
    ppu_write(0x2006, 0x3F);
    ppu_write(0x2006, 0x04);
    run_to(20, 40);
    EXPECT_EQ(ppu.vbus, 0x3F04);
    EXPECT_EQ(ppu.pal_enable, 1);
    ppu_write(0x2006, 0x23);
    ppu_write(0x2006, 0xC0);
    run_to(20, 80);
    EXPECT_EQ(ppu.vbus, 0x23C0);
    EXPECT_EQ(ppu.pal_enable, 0);
    EXPECT_EQ(hr_dot_kind[1] > blank, general == 0) << "blank dots ran";
  }
}

// The blanking latch: set on the dots of lines that fetch nothing, clear again on the
// fetching dots of the next frame, on the render span and on the general path alike.
TEST(ReferencePpu, FetchingDotsClearTheBlankingLatch) {
  for (const uint8_t general : {0, 1}) {
    SCOPED_TRACE(general ? "general path" : "render span");
    const reference_path path(0x1E, general);
    run_to(250, 100);
    EXPECT_EQ(ppu.blnk_latch, 1);
    run_to(10, 100);
    EXPECT_EQ(ppu.blnk_latch, 0);
    EXPECT_EQ(dot_kind == 3, general == 0) << "the render span ran";
  }
}

TEST(ReferencePpu, BlankDotsShowTheBoardAReadStrobe) {
  load_reference_board(0x50, 0x00, 2);
  set_rendering(0x00);
  run_to(20, 100);
  ASSERT_EQ(dot_kind, 1);
  hw_cart.mmc5.fetch_seen = 0;
  half_and_dot();
  EXPECT_EQ(hw_cart.mmc5.fetch_seen, 1);
}

// An idle span (post-render and vertical-blank dots, nothing in flight) advanced in one step
// after a native interval leaves what its dots leave, stepped as idle dots or on the general
// path. Each run starts from latches left unsettled: the picture not blanked, the strobes
// and the copy flag up, the flags' late copies stale, the OAM latch, bus and palette enable
// not yet driven, the colour pipeline holding older entries, the light gun's clock behind.
TEST(ReferencePpu, IdleSpanInOneStepLeavesWhatItsDotsLeave) {
  struct row {
    const char* what;
    uint8_t mask;
    uint16_t line, dot;
    uint32_t cycles;
    uint8_t phase;
  };
  const row rows[] = {
      {"rendering off: the bus goes back to v", 0x00, 250, 20, 30, 0},
      {"rendering on: the bus keeps its address", 0x1E, 245, 100, 70, 2},
      {"one cycle, half-dots last", 0x00, 241, 200, 1, 3},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.what);
    std::vector<uint8_t> record[3];
    uint64_t stamp[3] = {}, clock[3] = {};
    // 0: in one step; 1: as idle dots; 2: on the general path.
    for (int way = 0; way < 3; ++way) {
      const forced_reference forced;
      load_chr_ram_board(1);
      reset_picture_clock();
      hw_zapper.port = 1;
      set_rendering(r.mask);
      run_to(r.line, r.dot);
      const bool last = r.phase >= 2;
      if (last) ppu_half_dot();
      ASSERT_EQ(dot_kind, 4) << "not in an idle span";
      ppu.blnk_latch = 0;
      ppu.pal_enable = 0;
      ppu.rd = ppu.ale = ppu.wr = 1;
      ppu.copy_v = 1;
      ppu.overflow = ppu.s0hit = 1;
      ppu.overflow_late = ppu.s0hit_late = 0;
      ppu.oam_buffer = ppu.oam_buffer_in = 0x5A;
      ppu.oam_latch = 0xA5;
      ppu.v = 0x3F05;
      ppu.vbus = r.mask ? 0x3F12 : 0x1234;
      const uint8_t older[4] = {7, 1, 2, 3};
      std::memcpy(ppu.color, older, 4);
      hw_zapper.time_stamp = 0;
      if (way == 0) {
        ppu_native_interval_run(r.cycles, r.phase);
      } else {
        if (way == 2) {
          reference_ppu_test_dot_by_dot = 1;
          dot_kind = 2;
        }
        step_dots(3 * r.cycles, last);
        reference_ppu_test_dot_by_dot = 0;
      }
      EXPECT_EQ(ppu.blnk_latch, 1) << way;
      EXPECT_EQ(ppu.pal_enable, 1) << way;
      EXPECT_EQ(ppu.rd | ppu.ale | ppu.wr | ppu.copy_v, 0) << way;
      EXPECT_EQ(ppu.overflow_late, 1) << way;
      EXPECT_EQ(ppu.s0hit_late, 1) << way;
      EXPECT_EQ(ppu.oam_latch, 0x5A) << way;
      EXPECT_EQ(ppu.vbus, r.mask ? 0x3F12 : 0x3F05) << way;
      EXPECT_EQ(ppu.render_count, r.mask ? 5 : 0) << way;
      for (int i = 1; i < 4; ++i) EXPECT_EQ(ppu.color[i], 7) << way << " colour stage " << i;
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ppu);
      record[way].assign(bytes, bytes + sizeof ppu);
      stamp[way] = hw_zapper.time_stamp;
      clock[way] = ppu.nat.clock;
      hw_zapper.port = 0;
    }
    EXPECT_EQ(stamp[0], clock[0] - 1) << "the light gun's clock is the last dot's";
    for (int way = 1; way < 3; ++way) {
      size_t first = 0;
      while (first < record[0].size() && record[0][first] == record[way][first]) ++first;
      EXPECT_EQ(first, record[0].size()) << "record byte " << first << " differs from way " << way;
      EXPECT_EQ(stamp[way], stamp[0]) << way;
    }
  }
}

// A light seen at the foot of the picture lasts 20 lines from that pixel and has gone when a
// read in vertical blank comes after them: the gun's clock runs on through the dots that draw
// nothing.
TEST(ReferencePpu, LightSeenAtTheFootOfThePictureGoesOutInVerticalBlank) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  hw_palette_init();
  ASSERT_EQ(cyc_zapper_attach(1), 1);
  cyc_set_zapper(128, 236, 0);
  ppu.palette[0] = 0x30;  // a white backdrop
  cyc_zapper_info z;
  run_to(239, 200);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.light, 1) << "the white picture under the aim";
  // The last lit pixel is x 132 of line 239, 6820 dots (20 lines) before line 259, x 132.
  run_to(259, 100);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.light, 1) << "within 20 lines of the lit pixel";
  run_to(259, 200);
  cyc_zapper_state(&z);
  EXPECT_EQ(z.light, 0) << "20 lines after the lit pixel";
  cyc_zapper_attach(0);
}

}  // namespace

namespace {

// A native interval on an MMC3 board whose background comes from $1000, so that A12 falls
// and rises on every tile inside the interval: the board's A12 watch gets the stamps the
// master clock gives the same dots, at every CPU/PPU alignment.
TEST(ReferencePpu, Mmc3IntervalStampsA12AsTheClockDoes) {
  std::vector<uint8_t> image(16 + 32768, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 0, 0x40, 0};
  std::memcpy(image.data(), header, 16);
  constexpr uint32_t cycles = 20;
  for (uint8_t align = 0; align < 4; ++align) {
    SCOPED_TRACE(static_cast<int>(align));
    std::vector<uint8_t> record[2];
    uint64_t low_stamp[2] = {}, machine_cycles[2] = {};
    uint8_t level[2] = {};
    for (int way = 0; way < 2; ++way) {
      const forced_reference forced;
      ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
      reset_picture_clock();
      hw.align = align;
      ppu_power_on();
      ASSERT_EQ(hw_cart.watch, 1);
      lcg g{9};
      for (int i = 0; i < 2048; ++i) ppu.ciram[i] = g.next();
      set_rendering(0x0A);
      ppu.bg_table = 1;
      // Inside a render span, with A12 left high by a pattern fetch (the interval's condition).
      int guard = 0;
      while (!(ppu.scanline == 60 && ppu.dot >= 40 && dot_kind == 3 && hw_cart.a12 &&
               ppu_native_interval_limit() >= cycles) &&
             ++guard < 200000)
        bus_read(0x0000);
      ASSERT_LT(guard, 200000) << "no room for the interval";
      const uint64_t stamp_before = hw_cart.a12_low_stamp;
      if (way == 0) {
        const uint64_t span_dots = hr_sprite_span_dots;
        hw_native_interval_run(cycles);
        EXPECT_EQ(hr_sprite_span_dots - span_dots, 3 * cycles) << "not run as a sprite output span";
      } else {
        for (uint32_t k = 0; k < cycles; ++k) bus_read(0x0000);
      }
      EXPECT_NE(hw_cart.a12_low_stamp, stamp_before) << "A12 did not fall in the interval";
      low_stamp[way] = hw_cart.a12_low_stamp;
      level[way] = hw_cart.a12;
      machine_cycles[way] = hw.cycles;
      const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&ppu);
      record[way].assign(bytes, bytes + sizeof ppu);
    }
    EXPECT_EQ(low_stamp[0], low_stamp[1]);
    EXPECT_EQ(level[0], level[1]);
    EXPECT_EQ(machine_cycles[0], machine_cycles[1]) << "the count is restored after the interval";
    size_t first = 0;
    while (first < record[0].size() && record[0][first] == record[1][first]) ++first;
    EXPECT_EQ(first, record[0].size()) << "record byte " << first << " differs";
  }
}

}  // namespace

namespace {

// Oeka Kids: the lower CHR bank latches A8-A9 of the address each time the bus enters
// nametable space, so each quarter of the screen (nametable rows 0-7, 8-15, ...) draws its
// tiles from its own bank. No A12 change marks those fetches.
TEST(ReferencePpu, OekaKidsEachScreenQuarterDrawsFromItsOwnBank) {
  load_reference_board(0x00, 0x60, 8);
  ASSERT_GE(hw_cart.chr_len, 32768u);
  std::memset(hw_cart.chr_mem, 0, hw_cart.chr_len);
  // Tile 0 of bank b has colour b + 1 (bank 3: colour 0).
  for (int b = 0; b < 3; ++b) {
    uint8_t* tile = hw_cart.chr_mem + b * 4096;
    if ((b + 1) & 1) std::memset(tile, 0xFF, 8);
    if ((b + 1) & 2) std::memset(tile + 8, 0xFF, 8);
  }
  std::memset(ppu.ciram, 0, sizeof ppu.ciram);
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);
  set_rendering(0x0A);
  for (int f = 0; f < 3; ++f) dots_to_vblank();
  for (int q = 0; q < 4; ++q) EXPECT_EQ(hw_frame_index[q * 64 + 10][100] & 0x3F, (q + 1) & 3) << "quarter " << q;
}

// BA-JUMP2: A10-A11 pick the CHR register that drives the outer PRG line, so the board
// follows the nametable and pattern fetches of a tile, none of which moves A12.
TEST(ReferencePpu, BaJump2FollowsAddressLinesTenAndEleven) {
  load_reference_board(0x90, 0x90, 32);
  set_rendering(0x0A);
  ppu.t = 0x0400;  // nametable 1: its fetches at $2400-$27FF
  run_to(100, 97);
  half_and_dot();  // a nametable address dot
  EXPECT_EQ(ppu.vbus & 0x3C00, 0x2400);
  EXPECT_EQ(hw_cart.bank_select & 3, 1);
  for (int i = 0; i < 4; ++i) half_and_dot();  // to the low-plane address dot, table $0000
  EXPECT_EQ(ppu.vbus & 0x3C00, 0x0000);
  EXPECT_EQ(hw_cart.bank_select & 3, 0);
}

}  // namespace

namespace {

// A record loaded with the secondary-OAM address at 32 (the load check accepts it; the native
// renderer leaves it there when secondary OAM is full) keeps the scan's writes inside
// secondary OAM: the byte after it is the address itself.
TEST(ReferencePpu, SecondaryOamAddressOf32StaysInsideSecondaryOam) {
  const forced_reference forced;
  load_chr_ram_board(1);
  reset_picture_clock();
  set_rendering(0x1E);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);  // no object in range: each Y is written, the slot kept
  run_to(100, 101);
  ppu.oam2_addr = 32;
  ppu.oam2_full = 0;
  ppu_state_reloaded();
  for (int i = 0; i < 8; ++i) half_and_dot();
  EXPECT_EQ(ppu.oam2_addr, 32);
  EXPECT_EQ(ppu.oam2[0], 0xF0);
}

}  // namespace

namespace {

// A $2007 read made during rendering is served by a fetch dot's read, in place of the
// fetch's own; that read is still a read strobe for the board (MMC5 counts it as a fetch
// seen), whichever phase serves it.
TEST(ReferencePpu, DataReadServedByAFetchIsAReadStrobeForTheBoard) {
  for (int start = 0; start < 8; ++start) {
    SCOPED_TRACE(start);
    load_reference_board(0x50, 0x00, 2);
    set_rendering(0x0A);
    run_to(100, static_cast<uint16_t>(120 + start));
    ppu_read(0x2007);
    ASSERT_NE(ppu.rd_sr, 0) << "served by the fetches";
    for (int i = 0; i < 8 && ppu.rd_sr; ++i) {
      hw_cart.mmc5.fetch_seen = 0;
      half_and_dot();
    }
    ASSERT_EQ(ppu.rd_sr, 0);
    EXPECT_EQ(hw_cart.mmc5.fetch_seen, 1) << "served on phase " << ((ppu.dot - 1) & 7);
  }
}

}  // namespace
