// The native renderer's catch-up bookkeeping: every span it walks is counted, and output
// enables that change where the background renderer's per-line pipe cannot follow them are
// recorded and counted as approximations.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "tests/machine/ppu_test_board.h"

namespace {

uint64_t at(int line, int dot) { return ppu.nat.frame_origin + uint64_t(line) * 341 + dot; }

void power_native() {
  load_chr_ram_board(1);
  reset_picture_clock();
  ASSERT_EQ(ppu_native_on, 1);
}

TEST(NativeCatchUp, EverySpanWalkedIsCounted) {
  struct Case {
    const char* what;
    uint8_t mask;
    uint16_t extra;
    int from_line, to_line;
    uint64_t spans;  // one per line from the start of from_line to the start of to_line
  };
  const Case cases[] = {
      {"vertical blank, rendering off", 0x00, 0, 241, 250, 9},
      {"vertical blank, rendering on", 0x18, 0, 242, 252, 10},
      {"visible lines, rendering off", 0x00, 0, 10, 20, 10},
      {"pre-render line, rendering off", 0x00, 0, 261, 262, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    power_native();
    set_rendering(c.mask);
    pn_sync(at(c.from_line, 0));
    const uint64_t before = pn_hr_spans;
    pn_sync(at(c.to_line, 0));
    EXPECT_EQ(pn_hr_spans - before, c.spans);
  }
}

TEST(NativeCatchUp, ExtraLinesAreSpansToo) {
  power_native();
  hw_extra_timing.scanlines = 3;
  // The next frame takes the extra lines.
  pn_sync(at(262, 1));
  ASSERT_EQ(ppu.nat.extra_lines, 3);
  pn_sync(at(241, 0));
  const uint64_t before = pn_hr_spans;
  pn_sync(at(244, 0));  // the three extra lines
  EXPECT_EQ(pn_hr_spans - before, 3u);
  hw_extra_timing.scanlines = 0;
}

TEST(NativeCatchUp, OutputEnableChangesReachTheRasterBookkeeping) {
  struct Case {
    const char* what;
    uint8_t before, after;  // $2001 values
    int line, dot;          // where the output part lands
    bool capture;
    bool recorded;
    uint64_t approx;
  };
  const Case cases[] = {
      {"enabled inside the visible dots", 0x00, 0x18, 100, 100, true, true, 0},
      {"enabled during the sprite fetches", 0x00, 0x18, 100, 260, true, true, 1},
      {"enabled after the sprite fetches", 0x00, 0x08, 100, 325, true, true, 0},
      {"enabled during the pre-render line's sprite fetches", 0x00, 0x18, 261, 260, true, true, 0},
      {"disabled after the sprite fetches", 0x18, 0x00, 100, 330, true, true, 1},
      {"disabled on the pre-render line after them", 0x18, 0x10, 261, 330, true, true, 1},
      {"disabled during the sprite fetches", 0x18, 0x00, 100, 300, true, true, 0},
      {"in vertical blank", 0x00, 0x18, 250, 260, true, false, 0},
      {"raster capture off", 0x00, 0x18, 100, 260, false, false, 0},
      {"only the left-column bits", 0x18, 0x1E, 100, 260, true, false, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    power_native();
    set_rendering(c.before);
    hw_ppu_raster.capture = c.capture ? 1 : 0;
    pn_sync(at(c.line, c.dot - 5));
    const uint32_t changes = hw_ppu_raster.enable_changes;
    const uint64_t approx = pn_hr_pipe_approx;
    pn_set_pending(pn_slot_2001_output, at(c.line, c.dot), c.after);
    pn_sync(at(c.line, c.dot + 5));
    EXPECT_EQ(ppu.show_bg, (c.after >> 3) & 1);
    EXPECT_EQ(hw_ppu_raster.enable_changes - changes, c.recorded ? 1u : 0u);
    EXPECT_EQ(pn_hr_pipe_approx - approx, c.approx);
    if (c.recorded) {
      EXPECT_EQ(hw_ppu_raster.enable_line, c.line);
      EXPECT_EQ(hw_ppu_raster.enable_dot, c.dot);
      EXPECT_EQ(hw_ppu_raster.enable_mask, ((c.after >> 3) & 1) | ((c.after >> 4) & 1) << 1);
    }
  }
}

}  // namespace

// A frame's clock events from its origin: with extra lines, their start and end, the vertical
// blank one dot after them, an observe line below the frame's end shifted past them, and dot 1
// of the pre-render line; one past the last there is none.
TEST(NativeCatchUp, FrameEventsOfAFrameWithExtraLines) {
  struct Case {
    uint16_t extra;
    int32_t observe;
    std::vector<uint64_t> dots;  // from the origin
  };
  const Case cases[] = {
      {0, -1, {82181 + 1, 89001 + 1}},
      {0, 100, {100 * 341, 82181 + 1, 89001 + 1}},
      {3, 250, {82181, 82181 + 1023, 82181 + 1023 + 1, 250 * 341 + 1023, 89001 + 1023 + 1}},
      {3, 262, {82181, 82181 + 1023, 82181 + 1023 + 1, 89001 + 1023 + 1}},  // past the frame's lines
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << "extra " << c.extra << " observe " << c.observe);
    power_native();
    hw_observe_line = c.observe;
    const uint64_t origin = 1000000;
    std::vector<uint64_t> seen;
    for (uint64_t now = origin;;) {
      uint64_t best = ppu_none;
      pn_frame_events(best, origin, c.extra, now);
      if (best == ppu_none) break;
      seen.push_back(best - origin);
      now = best + 1;
    }
    EXPECT_EQ(seen, c.dots);
    hw_observe_line = -1;
  }
}
