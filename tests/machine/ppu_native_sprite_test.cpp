// The native renderer's sprites against an object walk of the same memory, the A12
// edges it shows to an MMC3 counter, its IRQ prediction, the next-event limit and the
// board-write bracket.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cyc_load.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/machine/ppu_test_board.h"
#include "tests/machine/ppu_tile_walk.h"

namespace {

// ---- sprite pictures ----

// Colour at (x, y) with the objects of OAM over the background: on each line the
// first eight objects (OAM order) whose rows cover the line above, the first opaque
// one wins, behind-background objects only show through transparent background.
uint8_t walk_frame_pixel(const uint8_t* chr, int x, int y, uint8_t mask, bool tall, bool sprite_table, bool bg_table) {
  const bool show_bg = mask & 0x08, show_spr = mask & 0x10;
  const uint8_t bg = show_bg ? walk_pixel(chr, x, y, 0, 0, 0, 1, bg_table, mask & 0x02) : (ppu.palette[0] & 0x3F);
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
        first = "x=" + std::to_string(x) + " y=" + std::to_string(y) + " got " + std::to_string(got) + " want " +
                std::to_string(want);
    }
  EXPECT_EQ(mismatches, 0) << first;
}

INSTANTIATE_TEST_SUITE_P(Objects, NativeSpritePicture,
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
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((mapper & 0x0F) << 4), uint8_t(mapper & 0xF0), 0, 0,
                              0,   0,   0,   0,    0, 0};
  std::memcpy(image.data(), header, 16);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "mapper " << mapper;
}

// Pattern tables and sprite height from a $2000 value, rendering on, the renderer at the
// start of vertical blank; the coming pre-render line keeps its last dot.
void render_from_vblank(uint8_t ctrl) {
  ppu.sprite_table = (ctrl >> 3) & 1;
  ppu.bg_table = (ctrl >> 4) & 1;
  ppu.sprite16 = (ctrl >> 5) & 1;
  set_rendering(0x18);
  pn_sync(vblank_dot() + 1);
  ppu.odd_frame = 1;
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
  uint8_t ctrl;  // $2000 bits: 3 sprite table, 4 background table, 5 tall sprites
  uint8_t latch;
  int sprite_line;  // a tall object covering this evaluation line, -1 = none
  uint8_t tile;     // its tile
  int line;         // expected IRQ line (261 = pre-render)
  int dot;          // and dot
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
  render_from_vblank(c.ctrl);
  hw_cart.irq_latch = c.latch;
  hw_cart.irq_counter = 0;
  hw_cart.irq_reload = 1;
  hw_cart.irq_enable = 1;
  hw_cart.irq_out = 0;
  ppu_native_deadline = 0;
  pn.a12_valid = 0;
  pn_refresh_deadline();
  const uint64_t origin = next_frame_origin();
  const uint64_t want =
      c.line == 261 ? ppu.nat.frame_origin + 261 * 341 + c.dot : origin + static_cast<uint64_t>(c.line) * 341 + c.dot;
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

INSTANTIATE_TEST_SUITE_P(Edges, NativeMmc3Irq,
                         ::testing::Values(irq_case{"latch_0_prerender", 0x08, 0, -1, 0, 261, 261},
                                           irq_case{"latch_1_line_0", 0x08, 1, -1, 0, 0, 261},
                                           irq_case{"latch_100_line_99", 0x08, 100, -1, 0, 99, 261},
                                           // Background at $1000, objects at $0000: the rise after the sprite fetches.
                                           irq_case{"bg1000_latch_0_prerender", 0x10, 0, -1, 0, 261, 325},
                                           irq_case{"bg1000_latch_100_line_99", 0x10, 100, -1, 0, 99, 325},
                                           irq_case{"latch_239_line_238", 0x08, 239, -1, 0, 238, 261},
                                           // Tall objects: empty slots fetch tile $FF from $1000.
                                           irq_case{"tall_empty_slots", 0x20, 20, -1, 0, 19, 261},
                                           irq_case{"tall_even_tile_first", 0x20, 20, 19, 0x10, 19, 269},
                                           irq_case{"tall_odd_tile_first", 0x20, 20, 19, 0x11, 19, 261}),
                         [](const ::testing::TestParamInfo<irq_case>& i) { return std::string(i.param.name); });

// The board's clock trace names the dot of the edge, not the renderer's catch-up target.
TEST(NativeMmc3Edges, ClockTraceNamesTheEdgeDot) {
  ::testing::GTEST_FLAG(death_test_style) = "threadsafe";
  EXPECT_EXIT(
      {
        setenv("CYC_MMC3_TRACE", "1", 1);
        char buf[256] = {};
        cyc_trace_file = fmemopen(buf, sizeof buf - 1, "w");
        load_board(4);
        reset_picture_clock();
        std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
        ppu.sprite_table = 1;
        pn_sync(vblank_dot() + 1);  // rendering off: no edges yet
        set_rendering(0x18);
        ppu.odd_frame = 1;
        hw_cart.irq_counter = 5;
        hw_cart.irq_reload = 0;
        const uint64_t prerender = ppu.nat.frame_origin + 261 * 341;
        const uint64_t origin = next_frame_origin();
        pn_sync(origin + 300);  // one catch-up over both rises
        std::fclose(cyc_trace_file);
        cyc_trace_file = nullptr;
        char want[256];
        std::snprintf(want, sizeof want,
                      "MMC3 clk tc=%u sl=261 dot=261 ctr=04 out=0 vbus=1000\n"
                      "MMC3 clk tc=%u sl=0 dot=261 ctr=03 out=0 vbus=1000\n",
                      static_cast<unsigned>(prerender + 261), static_cast<unsigned>(origin + 261));
        if (std::strcmp(buf, want) != 0) {
          std::fprintf(stderr, "got [%s]", buf);
          std::exit(1);
        }
        std::exit(0);
      },
      ::testing::ExitedWithCode(0), "");
}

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

struct edge_list_case {
  const char* name;
  uint8_t start_at_dot1, bg, slots;
  std::vector<std::pair<int, int>> edges;  // {dot, level}
};

void PrintTo(const edge_list_case& c, std::ostream* os) { *os << c.name; }

class NativeA12Edges : public ::testing::TestWithParam<edge_list_case> {};

// The first entry sets the level of the line's first fetch dot; after it every change
// is listed except a fall and a rise within 6 dots, which cannot clock a counter.
TEST_P(NativeA12Edges, LineListsTheEdgesThatCanClock) {
  const edge_list_case& c = GetParam();
  pn.edges_valid = 0;
  const pn_edge_entry& e = pn_line_edges(c.start_at_dot1, c.bg, c.slots);
  std::vector<std::pair<int, int>> got;
  for (int i = 0; i < e.count; ++i) got.emplace_back(e.edges[i].dot, e.edges[i].level);
  EXPECT_EQ(got, c.edges);
  // Cached entries are kept until the cache is dropped.
  EXPECT_EQ(&pn_line_edges(c.start_at_dot1, c.bg, c.slots), &e);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, NativeA12Edges,
    ::testing::Values(
        // Sprites from $1000 in every slot: one rise at 261, one fall at 321.
        edge_list_case{"sprites_high", 0, 0, 0xFF, {{0, 0}, {261, 1}, {321, 0}}},
        // Slots 0 and 2 high: the low slot between them is a real low of 12 dots.
        edge_list_case{"two_slots", 0, 0, 0x05, {{0, 0}, {261, 1}, {265, 0}, {277, 1}, {281, 0}}},
        // Background at $1000: dot 0 is high, so every low of the line is 4 dots
        // except the sprite fetches from $0000.
        edge_list_case{"background_high", 0, 1, 0x00, {{0, 1}, {257, 0}, {325, 1}, {337, 0}}},
        // The pre-render line's dot 0 drives no pattern address: its first fetch dot is 1,
        // and the rise at 5 after it stays (the level before the line is not known here).
        edge_list_case{"background_high_from_dot1", 1, 1, 0x00, {{1, 0}, {5, 1}, {257, 0}, {325, 1}, {337, 0}}},
        edge_list_case{"both_high", 0, 1, 0xFF, {{0, 1}, {337, 0}}}),
    [](const ::testing::TestParamInfo<edge_list_case>& i) { return std::string(i.param.name); });

struct clock_case {
  const char* name;
  uint8_t ctrl;       // $2000 bits: 3 sprite table, 4 background table, 5 tall sprites
  bool tall_even;     // a tall object from the $0000 table on every evaluation line
  int visible_dot;    // dot of the one clock on each visible line, -1 = none
  int prerender_dot;  // and on the pre-render line
};

void PrintTo(const clock_case& c, std::ostream* os) { *os << c.name; }

class NativeMmc3Clocks : public ::testing::TestWithParam<clock_case> {};

// With rendering on since before vertical blank the counter is clocked once a line, on
// the first rise after a low of more than 2 CPU cycles, and the 4-dot lows around dot 0
// with the background at $1000 never clock it.
TEST_P(NativeMmc3Clocks, OnceALineOnTheExpectedDot) {
  const clock_case c = GetParam();
  load_board(4);
  reset_picture_clock();
  std::memset(ppu.oam, 0xF8, sizeof ppu.oam);
  if (c.tall_even)
    for (int i = 0; i < 15; ++i) {
      ppu.oam[i * 4] = static_cast<uint8_t>(i * 16);
      ppu.oam[i * 4 + 1] = 0x10;
      ppu.oam[i * 4 + 3] = 100;
    }
  render_from_vblank(c.ctrl);
  hw_cart.irq_latch = 0xFF;
  hw_cart.irq_counter = 0xFF;
  hw_cart.irq_reload = 0;
  hw_cart.irq_enable = 0;
  const uint64_t prerender = ppu.nat.frame_origin + 261 * 341;
  const uint64_t origin = next_frame_origin();
  std::vector<std::vector<int>> clocks(262);
  for (uint64_t d = ppu.nat.clock; d < origin + 240 * 341; ++d) {
    const uint8_t before = hw_cart.irq_counter;
    pn_sync(d + 1);
    if (hw_cart.irq_counter == before) continue;
    if (d < prerender) {
      ADD_FAILURE() << "clock in vertical blank at dot " << d;
    } else if (d < origin) {
      clocks[261].push_back(static_cast<int>(d - prerender));
    } else {
      clocks[(d - origin) / 341].push_back(static_cast<int>((d - origin) % 341));
    }
  }
  auto expect = [](int dot) { return dot < 0 ? std::vector<int>{} : std::vector<int>{dot}; };
  EXPECT_EQ(clocks[261], expect(c.prerender_dot)) << "pre-render line";
  for (int line = 0; line < 240; ++line) ASSERT_EQ(clocks[line], expect(c.visible_dot)) << "line " << line;
}

INSTANTIATE_TEST_SUITE_P(Tables, NativeMmc3Clocks,
                         ::testing::Values(clock_case{"bg0000_spr1000", 0x08, false, 261, 261},
                                           clock_case{"bg1000_spr0000", 0x10, false, 325, 325},
                                           clock_case{"bg1000_spr1000", 0x18, false, -1, -1},
                                           // Empty tall slots fetch tile $FF from $1000.
                                           clock_case{"bg0000_tall_empty", 0x20, false, 261, 261},
                                           clock_case{"bg0000_tall_even_tiles", 0x20, true, 269, 261},
                                           // Slot 0 low from 257 to 268 is the only long low; the pre-render
                                           // line loads no objects.
                                           clock_case{"bg1000_tall_even_tiles", 0x30, true, 269, -1}),
                         [](const ::testing::TestParamInfo<clock_case>& i) { return std::string(i.param.name); });

// ---- next event ----

// The deadline is the earliest of the frame events, the pending effects and the IRQ
// edge, and the interval limit runs the CPU right up to it.
TEST(NativeDeadline, LimitReachesTheNextEventExactly) {
  struct row {
    const char* name;
    bool rendering;
    int64_t pending;  // dots after now, -1 = none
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
      {4, 0x6000, false},  {4, 0x8000, true},   {0, 0x7000, false}, {41, 0x6000, true}, {41, 0x67FF, true},
      {41, 0x8000, true},  {34, 0x7FFE, true},  {86, 0x6000, true}, {87, 0x6000, true}, {101, 0x6000, true},
      {140, 0x6000, true}, {184, 0x6000, true}, {1, 0x6000, false},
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
