// Background tiles and the sprite-fetch stretch are drawn without the dot loop when no dot of
// them can be seen on its own. A frame drawn dot by dot on the dot loop (the eager test switch)
// must leave the same picture unit, memory and picture as the same frame caught up in whole
// spans, dot by dot and in odd steps on the tile paths, for each thing that sends a stretch
// back to the dot loop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "tests/machine/ppu_test_board.h"

namespace {

uint64_t at(int line, int dot) { return ppu.nat.frame_origin + uint64_t(line) * 341 + dot; }

// A register effect landing on a dot of the frame.
struct effect {
  int line, dot, slot;
  uint16_t value;
};

struct tile_case {
  const char* name;
  uint8_t mask;  // $2001 enables at the frame start
  bool unobserved;
  bool zapper;
  std::vector<effect> effects;
  bool generic = false;  // pattern reads through the board's read hook, not the page table
  bool watch = false;    // the board is shown every A12 change
  // ... with the background at $0000: 1 = 8x16 objects (A12 changes on the slots only), 2 = 8x8
  // objects at $0000 too (A12 stays low), 3 = 8x8 objects at $1000 (A12 rises in every slot fetch).
  int watch_low = 0;
};

// Loads the scene of case `c` and runs to the start of the frame's pre-render line.
void start_frame(const tile_case& c) {
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  lcg r{7};
  for (int i = 0; i < 8192; ++i) chr[i] = r.next();
  for (uint8_t& b : ppu.ciram) b = r.next();
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(r.next() & 0x3F);
  for (int i = 0; i < 64; ++i) {
    const uint8_t object[4] = {static_cast<uint8_t>(r.next() % 200), r.next(), static_cast<uint8_t>(r.next() & 0xE3),
                               r.next()};
    std::memcpy(&ppu.oam[i * 4], object, 4);
  }
  // Sprite 0 over the opaque background, and a crowded line.
  const uint8_t zero[4] = {30, 0x11, 0, 100};
  std::memcpy(ppu.oam, zero, 4);
  for (int i = 8; i < 20; ++i) ppu.oam[i * 4] = 70;
  pn.objects_valid = 0;
  ppu.t = 0x0C25;
  ppu.fine_x = 3;
  ppu.nat.toggle_2005 = 0;
  hw_zapper.port = c.zapper ? 2 : 0;
  hw_zapper.x = hw_zapper.y = -1;
  pn_sync(vblank_dot() + 1);
  set_rendering(c.mask);
  picture_unobserved = c.unobserved ? 1 : 0;
  if (c.generic) pn.fast_path = 0;
  if (c.watch) {
    // Background at $1000 and 8x16 objects: A12 changes on every tile and slot.
    hw_cart.watch = 1;
    ppu.bg_table = 1;
    ppu.sprite16 = 1;
  }
  if (c.watch_low) {
    hw_cart.watch = 1;
    ppu.bg_table = 0;
    ppu.sprite16 = c.watch_low == 1;
    ppu.sprite_table = c.watch_low == 3;
  }
}

uint64_t fold_bytes(uint64_t h, const void* p, size_t n) {
  for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
  return h;
}

uint64_t run_frame(const tile_case& c, uint64_t step) {
  start_frame(c);
  const uint64_t offers_before = pn_hr_a12_offers;
  auto go = [&](uint64_t target) {
    while (ppu.nat.clock < target) pn_sync(std::min(ppu.nat.clock + step, target));
  };
  go(at(262, 1));
  for (const effect& e : c.effects) {
    const uint64_t due = at(e.line, e.dot);
    go(due - 2);
    pn_set_pending(e.slot, due, e.value);
  }
  go(at(241, 2));
  picture_unobserved = 0;
  hw_zapper.port = 0;
  pn_classify();
  uint64_t h = ppu_state_hash(0);
  auto fold = [&h](const void* p, size_t n) {
    for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
  };
  fold(ppu.oam, sizeof ppu.oam);
  fold(hw_frame_index, sizeof hw_frame_index);
  fold(hw_frame_bg, sizeof hw_frame_bg);
  fold(&ppu.nat.s0_dot, sizeof ppu.nat.s0_dot);
  fold(&ppu.nat.overflow_dot, sizeof ppu.nat.overflow_dot);
  // What a watching board has been shown: the last level and the number of changes.
  fold(&ppu.nat.a12_level, sizeof ppu.nat.a12_level);
  const uint64_t offers = pn_hr_a12_offers - offers_before;
  fold(&offers, sizeof offers);
  return h;
}

class WholeTiles : public ::testing::TestWithParam<tile_case> {};

// The whole-line renderer's shortcuts against its general forms: a watching board's lines whose
// fetches leave A12 low against the watching form on every line, the fetches walked along the
// nametable row against tile by tile.
TEST_P(WholeTiles, SameAsTheGeneralForms) {
  const tile_case& c = GetParam();
  const struct {
    uint8_t* at;
    uint8_t general, shortcut;
  } switches[] = {{&pn_test_watch_every_line, 1, 0}, {&pn_plain_tiles_enabled, 0, 1}};
  for (const auto& sw : switches) {
    *sw.at = sw.general;
    const uint64_t whole = run_frame(c, 1u << 20);
    const uint64_t steps = run_frame(c, 5);
    *sw.at = sw.shortcut;
    EXPECT_EQ(run_frame(c, 1u << 20), whole);
    EXPECT_EQ(run_frame(c, 5), steps);
  }
}

TEST_P(WholeTiles, SameAsDotByDot) {
  const tile_case& c = GetParam();
  pn_test_eager_sync = 1;  // every dot on the dot loop
  const uint64_t dot_loop = run_frame(c, 1);
  pn_test_eager_sync = 0;
  EXPECT_EQ(run_frame(c, 1u << 20), dot_loop);
  EXPECT_EQ(run_frame(c, 1), dot_loop);
  EXPECT_EQ(run_frame(c, 5), dot_loop);
  EXPECT_EQ(run_frame(c, 341), dot_loop);
}

// The machine at dot `stop` of every line and at every line's end, the frame caught up in spans
// ending there (dot by dot with `eager`): a line drawn whole must leave the same registers as
// the dot loop wherever the rest of the line is picked up.
uint64_t run_frame_stops(const tile_case& c, int stop, bool eager) {
  pn_test_eager_sync = eager ? 1 : 0;
  start_frame(c);
  auto go = [&](uint64_t target) {
    while (ppu.nat.clock < target) pn_sync(eager ? ppu.nat.clock + 1 : target);
  };
  go(at(262, 1));
  const uint64_t offers_before = pn_hr_a12_offers;
  uint64_t h = 0xCBF29CE484222325ull;
  size_t next = 0;
  for (int line = 0; line <= 240; ++line) {
    for (const uint64_t mark : {at(line, stop), at(line + 1, 0)}) {
      for (; next < c.effects.size() && at(c.effects[next].line, c.effects[next].dot) - 2 <= mark; ++next) {
        const effect& e = c.effects[next];
        go(at(e.line, e.dot) - 2);
        pn_set_pending(e.slot, at(e.line, e.dot), e.value);
      }
      go(mark);
      h ^= ppu_state_hash(0);
      h = fold_bytes(h, &ppu.nat.s0_dot, sizeof ppu.nat.s0_dot);
      h = fold_bytes(h, &ppu.nat.overflow_dot, sizeof ppu.nat.overflow_dot);
      // What a watching board has been shown so far: the level, and how many changes.
      h = fold_bytes(h, &ppu.nat.a12_level, sizeof ppu.nat.a12_level);
      const uint64_t offers = pn_hr_a12_offers - offers_before;
      h = fold_bytes(h, &offers, sizeof offers);
      h *= 0x100000001B3ull;
    }
  }
  h = fold_bytes(h, hw_frame_index, sizeof hw_frame_index);
  h = fold_bytes(h, hw_frame_bg, sizeof hw_frame_bg);
  picture_unobserved = 0;
  hw_zapper.port = 0;
  pn_classify();
  pn_test_eager_sync = 0;
  return h;
}

TEST_P(WholeTiles, SameAsDotByDotAtLineStops) {
  const tile_case& c = GetParam();
  for (const int stop : {257, 262, 300, 321, 330, 338}) {
    const uint64_t dot_loop = run_frame_stops(c, stop, true);
    EXPECT_EQ(run_frame_stops(c, stop, false), dot_loop) << "stopping on dot " << stop;
  }
}

INSTANTIATE_TEST_SUITE_P(
    FallbackConditions, WholeTiles,
    ::testing::Values(
        tile_case{"plain", 0x1E, false, false, {}},
        // $2006 copies inside a tile, on the dot-256 Y increment and inside the tile at 321.
        tile_case{"address_copy_in_tile",
                  0x1E,
                  false,
                  false,
                  {{20, 100, pn_slot_2006, 0x0123}, {40, 256, pn_slot_2006, 0x2842}, {60, 324, pn_slot_2006, 0x1000}}},
        // Fine X changed mid-line, the left columns hidden.
        tile_case{
            "fine_x_left_columns", 0x18, false, false, {{30, 77, pn_slot_2005, 0x05}, {90, 200, pn_slot_2005, 0x07}}},
        // Output enables off a while before the fetch enables: fetching without shifting.
        tile_case{"output_off_fetch_on",
                  0x1E,
                  false,
                  false,
                  {{50, 100, pn_slot_2001_output, 0x00},
                   {50, 140, pn_slot_2001_eval, 0x00},
                   {52, 60, pn_slot_2001_output, 0x1E},
                   {52, 61, pn_slot_2001_eval, 0x1E}}},
        // Greyscale and emphasis switched inside lines.
        tile_case{"greyscale_emphasis",
                  0x1E,
                  false,
                  false,
                  {{10, 33, pn_slot_2001_emphasis, 0x21}, {10, 180, pn_slot_2001_emphasis, 0xC0}}},
        // Background only, sprites only.
        tile_case{"background_only", 0x0A, false, false, {}}, tile_case{"sprites_only", 0x14, false, false, {}},
        // An undrawn picture still composes where sprite 0 may hit.
        tile_case{"unobserved_sprite_zero", 0x1E, true, false, {}},
        // A light gun sees every pixel.
        tile_case{"pixel_hooks", 0x1E, false, true, {}},
        // Pattern reads through the board's hook: the lines are drawn whole without the page table.
        tile_case{"board_pattern_reads", 0x1E, false, false, {{40, 256, pn_slot_2006, 0x2842}}, true},
        // A board that watches A12.
        tile_case{"board_watches_a12", 0x1E, false, false, {{20, 100, pn_slot_2006, 0x1234}}, false, true},
        // ... with the background at $0000.
        tile_case{
            "board_watches_a12_background_low", 0x1E, false, false, {{20, 100, pn_slot_2006, 0x1234}}, false, false, 1},
        tile_case{"board_watches_a12_all_low", 0x1E, false, false, {{20, 100, pn_slot_2006, 0x1234}}, false, false, 2},
        tile_case{
            "board_watches_a12_sprites_upper", 0x1E, false, false, {{20, 100, pn_slot_2006, 0x1234}}, false, false, 3},
        // Sprites in the left column shown, the background's hidden.
        tile_case{"left_sprites_only", 0x1C, false, false, {}}),
    [](const ::testing::TestParamInfo<tile_case>& info) { return std::string(info.param.name); });

}  // namespace
