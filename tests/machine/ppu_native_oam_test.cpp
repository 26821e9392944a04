// The native renderer's sprite side where it departs from a plain object walk: the scan
// starting at the OAM address, fetches taken slot by slot with the height in force, the
// pre-render line fetching what secondary OAM still holds, and patterns left in the
// shifters when a line's fetches ran with rendering off. Each case is read through the
// sprite-0 hit dot.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "tests/machine/ppu_test_board.h"

namespace {

// CHR: tile 1 solid (value 1 on every row); tile 3 opaque on row 7 only; all else clear.
// Every nametable byte is tile 1, so the background is opaque everywhere.
void load_scene() {
  uint8_t* chr = load_chr_ram_board(1);
  reset_picture_clock();
  std::memset(chr, 0, 8192);
  for (int row = 0; row < 8; ++row) chr[1 * 16 + row] = 0xFF;
  chr[3 * 16 + 7] = 0xFF;
  std::memset(ppu.ciram, 1, sizeof ppu.ciram);
  for (int i = 0; i < 0x40; ++i) ppu.ciram[0x3C0 + i] = ppu.ciram[0x7C0 + i] = 0;
  for (int i = 0; i < 32; ++i) ppu.palette[i] = static_cast<uint8_t>(i);
  std::memset(ppu.oam, 0xF0, sizeof ppu.oam);  // every object below the picture
  ppu.t = 0;
  ppu.fine_x = 0;
  // Into vertical blank of the first frame, with rendering still off.
  pn_sync(vblank_dot() + 1);
}

void place(int index, uint8_t y, uint8_t tile, uint8_t attr, uint8_t x) {
  ppu.oam[index * 4] = y;
  ppu.oam[index * 4 + 1] = tile;
  ppu.oam[index * 4 + 2] = attr;
  ppu.oam[index * 4 + 3] = x;
  pn.objects_valid = 0;
}

// Line `line`, dot `dot` of the frame the renderer is in.
uint64_t at(int line, int dot) { return ppu.nat.frame_origin + uint64_t(line) * 341 + dot; }

// Runs to the start of the next frame's line 0.
void next_frame() {
  const uint64_t origin = ppu.nat.frame_origin;
  pn_sync(at(262, 1));
  ASSERT_NE(ppu.nat.frame_origin, origin);
}

// The dot of the hit of pixel x on line `line`, as the $2002 read sees it.
uint64_t hit_dot(int line, int x) { return at(line, 0) + x + 3; }

struct start_case {
  const char* name;
  uint8_t start;  // OAM address the scan of line 20 finds
  int first;      // where the object's four bytes go
  bool hit;       // a sprite-0 hit at line 21, x 100
};

class ScanStart : public ::testing::TestWithParam<start_case> {};

// The first object the scan tests is the line's sprite 0, whichever it is; a misaligned
// start takes the four bytes from there on as one object.
TEST_P(ScanStart, FirstObjectTestedIsSpriteZero) {
  const start_case c = GetParam();
  load_scene();
  const uint8_t bytes[4] = {20, 1, 0, 100};
  for (int k = 0; k < 4; ++k) ppu.oam[c.first + k] = bytes[k];
  pn.objects_valid = 0;
  set_rendering(0x1E);
  next_frame();
  pn_sync(at(19, 330));  // after line 19's fetches have held the address at 0
  ppu.oam_addr = c.start;
  pn_sync(at(30, 0));
  if (c.hit)
    EXPECT_EQ(ppu.nat.s0_dot, hit_dot(21, 100));
  else
    EXPECT_EQ(ppu.nat.s0_dot, ppu_none);
}

INSTANTIATE_TEST_SUITE_P(Oam, ScanStart,
                         ::testing::Values(start_case{"object_32_from_its_address", 0x80, 0x80, true},
                                           start_case{"object_32_from_address_0", 0x00, 0x80, false},
                                           start_case{"misaligned_bytes_from_their_address", 0x81, 0x81, true},
                                           start_case{"misaligned_start_past_the_bytes", 0x85, 0x81, false}),
                         [](const ::testing::TestParamInfo<start_case>& i) { return std::string(i.param.name); });

struct resize_case {
  const char* name;
  int switch_dot;  // dot of line 15 at which 8x16 objects become 8x8; 0 = never
  bool hit;        // the tall object's last row shows on line 16
};

class ResizeDuringFetch : public ::testing::TestWithParam<resize_case> {};

// A tall object found by line 15's scan loads its last row only when its slot's fetch
// still sees the 16-line height.
TEST_P(ResizeDuringFetch, SlotFetchUsesHeightInForce) {
  const resize_case c = GetParam();
  load_scene();
  place(0, 0, 2, 0, 128);  // tiles 2 (clear) over 3 (row 7 opaque)
  ppu.sprite16 = 1;
  set_rendering(0x1E);
  next_frame();
  if (c.switch_dot) {
    pn_sync(at(15, c.switch_dot));
    ppu.sprite16 = 0;
  }
  pn_sync(at(30, 0));
  if (c.hit)
    EXPECT_EQ(ppu.nat.s0_dot, hit_dot(16, 128));
  else
    EXPECT_EQ(ppu.nat.s0_dot, ppu_none);
}

INSTANTIATE_TEST_SUITE_P(Oam, ResizeDuringFetch,
                         ::testing::Values(resize_case{"tall_throughout", 0, true},
                                           resize_case{"small_before_slot_0_fetch", 258, false},
                                           resize_case{"small_after_slot_0_fetch", 270, true},
                                           resize_case{"small_before_the_scan", 60, false}),
                         [](const ::testing::TestParamInfo<resize_case>& i) { return std::string(i.param.name); });

// The pre-render line does not scan OAM: its fetches take what secondary OAM holds, rows
// counted from line 261's low byte, 5. An object at Y 0 left there by line 0 of an
// earlier frame shows on line 0 at row 5, on frames that skip their first dot and on
// frames that do not.
TEST(PreRenderFetch, DrawsLeftoverObjectsOnLineZero) {
  struct {
    const char* name;
    bool rendering_stays_on;  // line 239's scan then replaces the leftovers
    int idle_frames;          // frames with rendering off before the checked one
    int hit_line;
  } const cases[] = {{"leftover_from_line_0", false, 0, 0},
                     {"leftover_other_parity", false, 1, 0},
                     {"replaced_by_line_239", true, 0, 1}};
  int skipped_seen = 0, plain_seen = 0;
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load_scene();
    place(0, 0, 1, 0, 128);
    set_rendering(0x1E);
    next_frame();
    if (!c.rendering_stays_on) {
      pn_sync(at(0, 300));  // line 0's scan and slot 0's fetch are done
      set_rendering(0x06);
      for (int f = 0; f < c.idle_frames; ++f) next_frame();
      pn_sync(at(261, 100));
      set_rendering(0x1E);
    }
    next_frame();
    const bool skipped = ppu.skipped_dot != 0;
    (skipped ? skipped_seen : plain_seen) += c.hit_line == 0;
    pn_sync(at(10, 0));
    EXPECT_EQ(ppu.nat.s0_dot, hit_dot(c.hit_line, 128));
  }
  EXPECT_EQ(skipped_seen, 1);
  EXPECT_EQ(plain_seen, 1);
}

// A line whose fetches run with rendering off keeps the shifters' patterns, and the
// counters are cleared: turned on again, the leftover row of sprite 0 shows from the
// pixel where output resumes.
TEST(StaleSpriteShifters, LeftoverPatternShowsWhereRenderingResumes) {
  struct {
    const char* name;
    int on_line, on_dot;  // where rendering comes back
    int hit_line, hit_x;
  } const cases[] = {{"back_for_the_next_line", 14, 336, 15, 0}, {"back_inside_a_line", 14, 200, 14, 199}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    load_scene();
    place(0, 4, 1, 0, 48);
    set_rendering(0x1E);
    next_frame();
    pn_sync(at(4, 338));  // line 4 fetched the object's first row for line 5
    set_rendering(0x06);
    pn_sync(at(c.on_line, c.on_dot));
    set_rendering(0x1E);
    pn_sync(at(30, 0));
    EXPECT_EQ(ppu.nat.s0_dot, hit_dot(c.hit_line, c.hit_x));
  }
}

}  // namespace

namespace {

struct corruption_case {
  const char* name;
  int off_line, off_dot;  // first dot with rendering off
  int row;                // OAM row that takes row 0's bytes; -1 = none
};

class OamCorruption : public ::testing::TestWithParam<corruption_case> {};

// Switching rendering off mid-line arms a copy of OAM row 0 over the row that the
// secondary-OAM index points at; the copy lands only once sprites are evaluated with
// rendering on again.
TEST_P(OamCorruption, RowTakesRowZeroWhenRenderingResumes) {
  const corruption_case c = GetParam();
  load_scene();
  for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(0xC0 | (i >> 3));  // row r: C0 | r
  for (int i = 0; i < 8; ++i) ppu.oam[i] = static_cast<uint8_t>(0x10 + i);           // objects 0 and 1 at Y 16, 20
  for (int i = 2; i < 256; i += 4) ppu.oam[i] &= 0xE3;
  uint8_t before[256];
  std::memcpy(before, ppu.oam, sizeof before);
  set_rendering(0x1E);
  next_frame();
  // As a $2001 write queues it: output one dot before the evaluation enables.
  const uint64_t off = at(c.off_line, c.off_dot);
  pn_set_pending(pn_slot_2001_output, off - 1, 0x06);
  pn_set_pending(pn_slot_2001_eval, off, 0x06);
  pn_sync(at(c.off_line + 2, 0));
  ASSERT_EQ(ppu.eval_bg | ppu.eval_spr, 0);
  EXPECT_EQ(std::memcmp(ppu.oam, before, sizeof before), 0) << "copied before rendering resumed";
  set_rendering(0x1E);
  pn_sync(at(c.off_line + 3, 0));
  uint8_t want[256];
  std::memcpy(want, before, sizeof want);
  if (c.row > 0) std::memcpy(&want[c.row * 8], before, 8);
  for (int i = 0; i < 256; ++i) EXPECT_EQ(ppu.oam[i], want[i]) << "byte " << i;
}

INSTANTIATE_TEST_SUITE_P(Oam, OamCorruption,
                         ::testing::Values(corruption_case{"clear_even_dot", 0, 10, 4},
                                           corruption_case{"clear_odd_dot", 0, 9, 4},
                                           corruption_case{"clear_last_pair", 5, 63, 31},
                                           corruption_case{"fetch_slot_2_byte_1", 7, 257 + 16 + 1, 9},
                                           corruption_case{"fetch_slot_5_late", 7, 257 + 40 + 6, 23},
                                           corruption_case{"scan_nothing_found", 9, 101, 0},
                                           corruption_case{"scan_inside_object_0_rounds_up", 20, 70, 4},
                                           corruption_case{"scan_after_objects_0_and_1", 20, 81, 8},
                                           corruption_case{"after_the_fetches", 9, 330, 0}),
                         [](const ::testing::TestParamInfo<corruption_case>& i) { return std::string(i.param.name); });

}  // namespace

namespace {

// Whether anybody looks at the picture must not change the machine: an undrawn frame
// still raises the sprite-0 hit on its dot, left column rules included.
TEST(SpriteZeroHit, SameDotWhetherOrNotThePictureIsDrawn) {
  struct {
    const char* name;
    uint8_t x;
    uint8_t mask;
    int hit_x;  // -1 = no hit
  } const cases[] = {{"middle", 50, 0x1E, 50},
                     {"left_column_shown", 2, 0x1E, 2},
                     {"left_column_clipped", 2, 0x18, 8},
                     {"sprites_hidden", 50, 0x0E, -1}};
  for (const auto& c : cases) {
    for (uint32_t unobserved : {0u, 1u}) {
      SCOPED_TRACE(std::string(c.name) + (unobserved ? " undrawn" : " drawn"));
      load_scene();
      place(0, 30, 1, 0, c.x);
      set_rendering(c.mask);
      picture_unobserved = unobserved;
      next_frame();
      pn_sync(at(60, 0));
      picture_unobserved = 0;
      if (c.hit_x < 0)
        EXPECT_EQ(ppu.nat.s0_dot, ppu_none);
      else
        EXPECT_EQ(ppu.nat.s0_dot, hit_dot(31, c.hit_x));
    }
  }
}

}  // namespace

namespace {

// The sprite side caught up dot by dot leaves the same picture unit, OAM and picture as
// the same frame caught up in whole spans: scan from a misaligned address, a corruption,
// stale shifters, a height change during the fetches and crowded lines.
TEST(SpriteSideSpans, DotByDotEqualsWholeSpans) {
  auto run = [](uint64_t step) {
    load_scene();
    lcg r{99};
    for (int i = 0; i < 64; ++i)
      place(i, static_cast<uint8_t>(r.next() % 120), r.next() | 1, r.next() & 0xE3, r.next());
    for (int i = 8; i < 20; ++i) place(i, 70, 1, 0, static_cast<uint8_t>(i * 9));  // a crowded line
    set_rendering(0x1E);
    auto go = [&](uint64_t target) {
      while (ppu.nat.clock < target) pn_sync(std::min(ppu.nat.clock + step, target));
    };
    go(at(262, 1));
    go(at(19, 330));
    ppu.oam_addr = 0x81;
    go(at(40, 100));
    pn_set_pending(pn_slot_2001_output, at(40, 150) - 1, 0x06);
    pn_set_pending(pn_slot_2001_eval, at(40, 150), 0x06);
    pn_set_pending(pn_slot_2001_output, at(44, 200) - 1, 0x1E);
    pn_set_pending(pn_slot_2001_eval, at(44, 200), 0x1E);
    go(at(80, 259));
    ppu.sprite16 = 1;
    pn.objects_valid = 0;
    go(at(100, 280));
    ppu.sprite16 = 0;
    go(at(241, 2));
    uint64_t h = ppu_state_hash(0);
    auto fold = [&h](const void* p, size_t n) {
      for (size_t i = 0; i < n; ++i) h = (h ^ static_cast<const uint8_t*>(p)[i]) * 0x100000001B3ull;
    };
    fold(ppu.oam, sizeof ppu.oam);
    fold(hw_frame_index, sizeof hw_frame_index);
    fold(&ppu.nat.s0_dot, sizeof ppu.nat.s0_dot);
    return h;
  };
  const uint64_t whole = run(1u << 20);
  EXPECT_EQ(run(1), whole);
  EXPECT_EQ(run(7), whole);
}

}  // namespace
