// The native renderer's sprites against an object walk of the same memory, the A12
// edges it shows to an MMC3 counter, its IRQ prediction, the next-event limit and the
// board-write bracket.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cyc_load.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_test_board.h"
#include "tests/machine/ppu_tile_walk.h"

namespace {

// ---- sprite pictures ----

// Colour at (x, y) with the objects of OAM over the background: on each line the
// first eight objects (OAM order) whose rows cover the line above, the first opaque
// one wins, behind-background objects only show through transparent background.
uint8_t walk_frame_pixel(const uint8_t* chr, int x, int y, uint8_t mask, bool tall,
                         bool sprite_table, bool bg_table) {
  const bool show_bg = mask & 0x08, show_spr = mask & 0x10;
  const uint8_t bg = show_bg ? walk_pixel(chr, x, y, 0, 0, 0, 1, bg_table, mask & 0x02)
                             : (ppu.palette[0] & 0x3F);
  // The palette of the scene is palette[i] = i, so a colour's low two bits are its value.
  const bool bg_opaque = show_bg && (bg & 3) != 0;
  if (!show_spr || (x < 8 && !(mask & 0x04)) || y == 0) return bg;
  const int h = tall ? 16 : 8;
  int found = 0;
  for (int i = 0; i < 64 && found < 8; ++i) {
    const uint8_t* o = &ppu.oam[i * 4];
    int row = y - 1 - o[0];
    if (row < 0 || row >= h) continue;
    ++found;
    const int column = x - o[3];
    if (column < 0 || column >= 8) continue;
    if (o[2] & 0x80) row = h - 1 - row;
    int address;
    if (tall)
      address = (o[1] & 1) * 0x1000 + ((o[1] & 0xFE) + (row >> 3)) * 16 + (row & 7);
    else
      address = (sprite_table ? 0x1000 : 0) + o[1] * 16 + row;
    const int bit = (o[2] & 0x40) ? column : 7 - column;
    const int value = ((chr[address] >> bit) & 1) | ((chr[address + 8] >> bit) & 1) << 1;
    if (!value) continue;
    if ((o[2] & 0x20) && bg_opaque) return bg;
    return ppu.palette[0x10 | (o[2] & 3) << 2 | value] & 0x3F;
  }
  return bg;
}

struct sprite_case {
  const char* name;
  uint8_t mask;
  bool tall;
  bool sprite_table;
  bool bg_table;
  uint32_t seed;
};

class NativeSpritePicture : public ::testing::TestWithParam<sprite_case> {};

TEST_P(NativeSpritePicture, MatchesObjectWalk) {
  const sprite_case c = GetParam();
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  lcg r{c.seed};
  for (int i = 0; i < 8192; ++i) chr[i] = r.next();
  for (int i = 0; i < 4096; ++i) ppu.ciram[i] = r.next();
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  // Objects everywhere, with crowded lines, every flip and priority, and some in the
  // left column.
  for (int i = 0; i < 64; ++i) {
    ppu.oam[i * 4] = static_cast<uint8_t>(r.next() % 250);
    ppu.oam[i * 4 + 1] = r.next();
    ppu.oam[i * 4 + 2] = r.next() & 0xE3;
    ppu.oam[i * 4 + 3] = (i % 7 == 0) ? static_cast<uint8_t>(r.next() % 12) : r.next();
  }
  ppu.t = 0;
  ppu.fine_x = 0;
  ppu.sprite16 = c.tall;
  ppu.sprite_table = c.sprite_table;
  ppu.bg_table = c.bg_table;
  set_rendering(c.mask);
  pn_sync(vblank_dot() + 1);
  pn_sync(ppu.nat.frame_origin + 89342 + 241 * 341 + 2);
  int mismatches = 0;
  std::string first;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 256; ++x) {
      const uint8_t want = walk_frame_pixel(chr, x, y, c.mask, c.tall, c.sprite_table, c.bg_table);
      const uint16_t got = hw_frame_index[y][x];
      if (got != want && mismatches++ == 0)
        first = "x=" + std::to_string(x) + " y=" + std::to_string(y) + " got " +
                std::to_string(got) + " want " + std::to_string(want);
    }
  EXPECT_EQ(mismatches, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(
    Objects, NativeSpritePicture,
    ::testing::Values(sprite_case{"small_all_shown", 0x1E, false, false, true, 1},
                      sprite_case{"small_table_1000", 0x1E, false, true, false, 2},
                      sprite_case{"small_left_clipped", 0x18, false, false, true, 3},
                      sprite_case{"small_sprite_left_only_clipped", 0x1A, false, true, false, 4},
                      sprite_case{"tall_all_shown", 0x1E, true, false, false, 5},
                      sprite_case{"tall_left_clipped", 0x18, true, false, true, 6},
                      sprite_case{"tall_sprites_only", 0x14, true, false, false, 7},
                      sprite_case{"small_sprites_only", 0x16, false, false, false, 8}),
    [](const ::testing::TestParamInfo<sprite_case>& i) { return std::string(i.param.name); });

// ---- A12 edges and the MMC3 counter ----

// An iNES image of the given mapper: 32 KiB PRG, 8 KiB CHR ROM.
void load_board(int mapper) {
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((mapper & 0x0F) << 4),
                              uint8_t(mapper & 0xF0), 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "mapper " << mapper;
}

// Line 0, dot 0 of the next frame (its pre-render line keeps its last dot).
uint64_t next_frame_origin() { return ppu.nat.frame_origin + 262 * 341; }

// Steps the renderer one dot at a time from `from`; returns the dot whose edge raised
// the board's IRQ, or 0.
uint64_t first_irq_dot(uint64_t from, uint64_t to) {
  for (uint64_t d = from; d < to; ++d) {
    pn_sync(d + 1);
    if (hw_cart.irq_out) return d;
  }
  return 0;
}

struct irq_case {
  const char* name;
  uint8_t ctrl;       // $2000 bits: 3 sprite table, 4 background table, 5 tall sprites
  uint8_t latch;
  int sprite_line;    // a tall object covering this evaluation line, -1 = none
  uint8_t tile;       // its tile
  int line;           // expected IRQ line (261 = pre-render)
  int dot;            // and dot
};

class NativeMmc3Irq : public ::testing::TestWithParam<irq_case> {};

// Sprites at $1000 rise on dot 261 of each fetching line; the first clock after the
// reload request loads the latch, so latch n raises the IRQ n clocks later. A tall
// object from the $0000 table moves that line's first rise to the second slot.
TEST_P(NativeMmc3Irq, FiresOnThePredictedEdge) {
  const irq_case c = GetParam();
  load_board(4);
  ASSERT_TRUE(hw_cart.watch);
  reset_picture_clock();
  std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
  if (c.sprite_line >= 0) {
    ppu.oam[0] = static_cast<uint8_t>(c.sprite_line);
    ppu.oam[1] = c.tile;
    ppu.oam[3] = 40;
  }
  ppu.sprite_table = (c.ctrl >> 3) & 1;
  ppu.bg_table = (c.ctrl >> 4) & 1;
  ppu.sprite16 = (c.ctrl >> 5) & 1;
  set_rendering(0x18);
  pn_sync(vblank_dot() + 1);
  ppu.odd_frame = 1;  // the coming pre-render line keeps its last dot
  hw_cart.irq_latch = c.latch;
  hw_cart.irq_counter = 0;
  hw_cart.irq_reload = 1;
  hw_cart.irq_enable = 1;
  hw_cart.irq_out = 0;
  ppu_native_deadline = 0;
  pn.a12_valid = 0;
  pn_refresh_deadline();
  const uint64_t origin = next_frame_origin();
  const uint64_t want = c.line == 261 ? ppu.nat.frame_origin + 261 * 341 + c.dot
                                      : origin + static_cast<uint64_t>(c.line) * 341 + c.dot;
  // A prediction covers the rest of the current frame.
  if (c.line == 261) {
    EXPECT_EQ(pn.a12_dot, want) << "prediction";
  } else {
    EXPECT_EQ(pn.a12_dot, ppu_none) << "prediction";
    pn_sync(origin);
    pn_refresh_deadline();
    EXPECT_EQ(pn.a12_dot, want) << "prediction in the next frame";
  }
  EXPECT_EQ(first_irq_dot(ppu.nat.clock, origin + 241 * 341), want) << "real edges";
}

INSTANTIATE_TEST_SUITE_P(
    Edges, NativeMmc3Irq,
    ::testing::Values(irq_case{"latch_0_prerender", 0x08, 0, -1, 0, 261, 261},
                      irq_case{"latch_1_line_0", 0x08, 1, -1, 0, 0, 261},
                      irq_case{"latch_100_line_99", 0x08, 100, -1, 0, 99, 261},
                      irq_case{"latch_239_line_238", 0x08, 239, -1, 0, 238, 261},
                      // Tall objects: empty slots fetch tile $FF from $1000.
                      irq_case{"tall_empty_slots", 0x20, 20, -1, 0, 19, 261},
                      irq_case{"tall_even_tile_first", 0x20, 20, 19, 0x10, 19, 269},
                      irq_case{"tall_odd_tile_first", 0x20, 20, 19, 0x11, 19, 261}),
    [](const ::testing::TestParamInfo<irq_case>& i) { return std::string(i.param.name); });

// Edges after the reload reach the board with the CPU cycle of their dot.
TEST(NativeMmc3Edges, BoardSeesEachFallOnTheCycleOfItsDot) {
  load_board(4);
  reset_picture_clock();
  std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
  ppu.sprite_table = 1;
  set_rendering(0x18);
  pn_sync(vblank_dot() + 1);
  ppu.odd_frame = 1;
  const uint64_t origin = next_frame_origin();
  // Line 10: rise at 261, fall at 321 (background at $0000).
  pn_sync(origin + 10 * 341 + 262);
  EXPECT_EQ(hw_cart.a12, 1);
  pn_sync(origin + 10 * 341 + 322);
  EXPECT_EQ(hw_cart.a12, 0);
  EXPECT_EQ(hw_cart.a12_low_stamp, (ppu_dot_tick(origin + 10 * 341 + 321) - 1) / 12);
}

TEST(NativeA12, LineEdgesDropShortLowPulses) {
  pn.edges_valid = 0;
  // Sprites from $1000 in every slot: one rise at 261, one fall at 321.
  const pn_edge_entry& spr = pn_line_edges(0, 0, 0xFF);
  ASSERT_EQ(spr.count, 2);
  EXPECT_EQ(spr.edges[0].dot, 261);
  EXPECT_EQ(spr.edges[0].level, 1);
  EXPECT_EQ(spr.edges[1].dot, 321);
  EXPECT_EQ(spr.edges[1].level, 0);
  // Slots 0 and 2 high: the low slot between them is a real low of 12 dots.
  const pn_edge_entry& two = pn_line_edges(0, 0, 0x05);
  ASSERT_EQ(two.count, 4);
  EXPECT_EQ(two.edges[1].dot, 265);
  EXPECT_EQ(two.edges[2].dot, 277);
  // Background at $1000 entering high: the fall at dot 1 and rise at 5 are dropped.
  const pn_edge_entry& bg = pn_line_edges(1, 1, 0);
  ASSERT_GE(bg.count, 1);
  EXPECT_EQ(bg.edges[0].dot, 257);
  EXPECT_EQ(bg.edges[0].level, 0);
  // Cached entries are kept until the cache is dropped.
  EXPECT_EQ(&pn_line_edges(0, 0, 0xFF), &spr);
}

// ---- next event ----

// The deadline is the earliest of the frame events, the pending effects and the IRQ
// edge, and the interval limit runs the CPU right up to it.
TEST(NativeDeadline, LimitReachesTheNextEventExactly) {
  struct row {
    const char* name;
    bool rendering;
    int64_t pending;   // dots after now, -1 = none
    bool irq;
  };
  const row rows[] = {
      {"vblank", false, -1, false},
      {"pending_effect", false, 900, false},
      {"irq_edge", true, -1, true},
      {"pending_before_irq", true, 200, true},
  };
  for (const row& r : rows) {
    load_board(4);
    reset_picture_clock();
    std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
    ppu.sprite_table = 1;
    set_rendering(r.rendering ? 0x18 : 0);
    pn_sync(vblank_dot() + 1);
    ppu.odd_frame = 1;
    const uint64_t origin = next_frame_origin();
    // Bring the CPU and the renderer to line 5 of the next frame.
    const uint64_t now_dot = origin + 5 * 341 + 10;
    pn_sync(now_dot);
    hw.cycles = (ppu_dot_tick(now_dot) - 1) / 12;
    hw.tick = 0;
    hw_cart.irq_latch = 3;
    hw_cart.irq_counter = 0;
    hw_cart.irq_reload = 1;
    hw_cart.irq_enable = r.irq ? 1 : 0;
    pn.a12_valid = 0;
    if (r.pending >= 0) pn_set_pending(pn_slot_2001_emphasis, now_dot + r.pending, 0);
    ppu_native_deadline = 0;
    uint64_t want = vblank_dot();
    bool irq_first = false;
    if (r.irq) {
      want = origin + 8 * 341 + 261;  // the reload and three clocks more
      irq_first = true;
    }
    if (r.pending >= 0 && now_dot + r.pending < want) {
      want = now_dot + r.pending;
      irq_first = false;
    }
    const uint16_t limit = ppu_native_interval_limit();
    // An IRQ edge is due on the tick after its dot's.
    EXPECT_EQ(ppu_native_deadline, ppu_dot_tick(want) + (irq_first ? 1 : 0)) << r.name;
    const uint64_t now = hw.cycles * 12;
    EXPECT_LE(now + uint64_t{limit} * 12 + 2, ppu_native_deadline) << r.name;
    EXPECT_GT(now + uint64_t{limit + 1u} * 12 + 2, ppu_native_deadline) << r.name;
  }
}

// ---- board writes ----

// Writes to board registers sync the renderer first, so the old banks drew everything
// before them; plain RAM writes at $6000-$7FFF do not, except on boards whose
// registers live there.
TEST(NativeCartWrite, BracketSyncsBeforeBoardRegisterWrites) {
  struct row {
    int mapper;
    uint16_t address;
    bool syncs;
  };
  const row rows[] = {
      {4, 0x6000, false}, {4, 0x8000, true},  {0, 0x7000, false}, {41, 0x6000, true},
      {41, 0x67FF, true}, {41, 0x8000, true}, {34, 0x7FFE, true}, {86, 0x6000, true},
      {87, 0x6000, true}, {101, 0x6000, true}, {140, 0x6000, true}, {184, 0x6000, true},
      {1, 0x6000, false},
  };
  for (const row& r : rows) {
    // The rule looks only at the board number, so boards whose banking is not built
    // yet are checked on an NROM image carrying their number.
    load_board(hw_cart_board_built(r.mapper) ? r.mapper : 0);
    hw_cart.mapper = static_cast<uint16_t>(r.mapper);
    reset_picture_clock();
    hw.cycles = 5000;
    const uint64_t before = pn_hr_cart_syncs;
    const uint64_t clock = ppu.nat.clock;
    ppu_native_cart_write(r.address, 0);
    EXPECT_EQ(pn_hr_cart_syncs - before, r.syncs ? 1u : 0u) << "mapper " << r.mapper;
    if (r.syncs)
      EXPECT_EQ(ppu.nat.clock, ppu_access_dot()) << "mapper " << r.mapper;
    else
      EXPECT_EQ(ppu.nat.clock, clock) << "mapper " << r.mapper;
  }
}

}  // namespace
