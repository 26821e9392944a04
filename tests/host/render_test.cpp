// Width modes and render composition: the fit-width table, pending widths while the window is
// live, composition once per generation, pillarboxing, the scanline queries and the engine
// widescreen switch.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_render.h"
#include "host/cyc_session_links.h"
#include "host/cyc_video.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// Gives each test native width, no compositor, and a real picture: three frames are run and then
// announced with cyc_render_frame_done, which begins a new generation.
class Render : public ::testing::Test {
 protected:
  void SetUp() override {
    cyc_video_reset_for_tests();
    cyc_render_set_compositor(nullptr, nullptr);
    const std::vector<uint8_t> image = read_test_image(CYC_MOD_FIXTURE_NES);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    for (int i = 0; i < 3; ++i) cyc_run_frame();
    cyc_render_frame_done();
  }
  void TearDown() override {
    // The compositor and the video mode are global and outlive the test object. A compositor left
    // set could be called later with a user pointer to a local that is gone.
    cyc_render_set_compositor(nullptr, nullptr);
    cyc_video_reset_for_tests();
  }
};

TEST(Video, FitWidths) {
  // The cases follow 240 * w / h rounded to the nearest even number: 2560x1080 gives 568.9 and so
  // 568, 3840x1080 gives 853.3 and so 854. Narrow, zero and negative sizes end at the native 256.
  const struct {
    int w, h, width;
  } cases[] = {{1920, 1080, 426}, {2560, 1080, 568}, {256, 240, 256}, {800, 600, 320},  {3840, 1080, 854},
               {0, 600, 256},     {-5, 10, 256},     {100, 200, 256}, {3413, 1080, 758}};
  for (const auto& c : cases) EXPECT_EQ(cyc_video_fit_width(c.w, c.h), c.width) << c.w << "x" << c.h;
}

TEST(Video, ModesPendingWidthsAndRestore) {
  cyc_video_reset_for_tests();
  cyc_video_set_mode(2);
  EXPECT_EQ(cyc_video_width(), 560);  // not live: at once
  // The native picture is centred: (560 - 256) / 2 = 152.
  EXPECT_EQ(cyc_video_native_x0(), 152);
  // Mode 5 is out of range and must leave the current mode alone.
  cyc_video_set_mode(5);
  EXPECT_EQ(cyc_video_mode(), 2);
  cyc_video_set_mode(0);
  // From here on the window is live, so a new mode or window size waits until
  // cyc_video_apply_pending takes it over.
  cyc_video_window_ready();
  cyc_video_set_mode(1);
  EXPECT_EQ(cyc_video_width(), 256);
  cyc_video_set_mode(0);
  EXPECT_FALSE(cyc_video_apply_pending());  // the change back cancelled the pending one
  EXPECT_EQ(cyc_video_width(), 256);
  cyc_video_set_mode(4);
  cyc_video_window_resized(2560, 1080);
  EXPECT_EQ(cyc_video_width(), 256);
  EXPECT_TRUE(cyc_video_apply_pending());
  EXPECT_EQ(cyc_video_width(), 568);
  EXPECT_FALSE(cyc_video_apply_pending());
  // Each refused call differs in one value from 1, 426, 0, 0: the width 427 or 866, the window
  // height 600, or the mode 5. None of them may change the width.
  EXPECT_FALSE(cyc_video_restore(1, 427, 0, 0));
  EXPECT_FALSE(cyc_video_restore(1, 426, 0, 600));
  EXPECT_FALSE(cyc_video_restore(5, 426, 0, 0));
  EXPECT_FALSE(cyc_video_restore(1, 866, 0, 0));
  EXPECT_EQ(cyc_video_width(), 568);
  ASSERT_TRUE(cyc_video_restore(3, 854, 1, 1));  // at once, also while live
  EXPECT_EQ(cyc_video_width(), 854);
  EXPECT_EQ(cyc_video_mode(), 3);
  int w = 0, h = 0;
  cyc_video_drawable_size(&w, &h);
  EXPECT_EQ(w, 1);
  EXPECT_EQ(h, 1);
  // The request returns the width still in use, because the new one is pending. The odd 301
  // becomes 300 when it is applied.
  EXPECT_EQ(cyc_video_request_width(301), 854);
  EXPECT_TRUE(cyc_video_apply_pending());
  EXPECT_EQ(cyc_video_width(), 300);
  cyc_video_reset_for_tests();
}

TEST_F(Render, StockWidthIsTheConsoleFrameOncePerGeneration) {
  cyc_render_counters a{}, b{};
  cyc_render_stats(&a);
  int w = 0, h = 0;
  const uint32_t* p = cyc_render_present(&w, &h);
  EXPECT_EQ(w, 256);
  EXPECT_EQ(h, 240);
  EXPECT_EQ(0, std::memcmp(p, cyc_frame_argb(), 256 * 240 * 4));
  cyc_render_present(&w, &h);
  cyc_render_stats(&b);
  // The counters are running totals, so only differences count: two presents of one generation
  // cost a single composition.
  EXPECT_EQ(b.native - a.native, 1u);
  cyc_render_frame_done();
  cyc_render_present(&w, &h);
  cyc_render_stats(&b);
  EXPECT_EQ(b.native - a.native, 2u);
}

TEST_F(Render, WideFramesArePillarboxed) {
  std::vector<uint32_t> frame(cyc_frame_argb(), cyc_frame_argb() + 256 * 240);
  cyc_video_set_mode(1);
  int w = 0, h = 0;
  const uint32_t* p = cyc_render_present(&w, &h);
  ASSERT_EQ(w, 426);
  // Mismatches are counted and checked once, so a wrong picture gives one failure instead of up to
  // 102240.
  size_t wrong = 0;
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < 426; ++x) {
      // The bars are (426 - 256) / 2 = 85 pixels wide, so the picture covers columns 85 to 340.
      const uint32_t want = x >= 85 && x < 341 ? frame[y * 256 + x - 85] : 0xFF000000u;
      wrong += p[y * 426 + x] != want;
    }
  EXPECT_EQ(wrong, 0u);
}

int g_calls = 0;
int g_x0 = -1;
// Returning 0 hands the frame back for pillarboxing, which draws the native picture but does not
// clear the canvas again.
int declining(uint32_t* canvas, int width, int, int x0, const uint32_t*, void*) {
  ++g_calls;
  g_x0 = x0;
  canvas[0] = 0xFF123456u;  // drawn, then declined: it stays
  (void)width;
  return 0;
}
// Returning 1 claims the whole canvas. A non-null user also moves the native origin ten pixels
// right, from 152 to 162 at width 560.
int painting(uint32_t* canvas, int width, int, int x0, const uint32_t*, void* user) {
  ++g_calls;
  for (int i = 0; i < width * 240; ++i) canvas[i] = 0xFF00FF00u;
  if (user) cyc_render_set_native_origin(x0 + 10);
  return 1;
}

TEST_F(Render, CompositorCalledOncePerGeneration) {
  cyc_video_set_mode(2);
  cyc_render_set_compositor(declining, nullptr);
  g_calls = 0;
  cyc_render_counters a{}, b{};
  cyc_render_stats(&a);
  int w = 0, h = 0;
  const uint32_t* p = cyc_render_present(&w, &h);
  cyc_render_present(&w, &h);
  EXPECT_EQ(g_calls, 1);
  EXPECT_EQ(g_x0, 152);
  EXPECT_EQ(p[0], 0xFF123456u);
  EXPECT_EQ(0, std::memcmp(p + 152, cyc_frame_argb(), 256 * 4));
  EXPECT_EQ(p[151], 0xFF000000u);
  EXPECT_EQ(p[152 + 256], 0xFF000000u);
  cyc_render_stats(&b);
  EXPECT_EQ(b.pillarboxed - a.pillarboxed, 1u);
  cyc_render_frame_done();
  cyc_render_present(&w, &h);
  EXPECT_EQ(g_calls, 2);

  // A painting compositor moves the picture; margins cut what lies beyond them.
  int user = 1;
  cyc_render_set_compositor(painting, &user);
  cyc_render_set_margins(20, 30);
  // No new generation was begun since the last present, so the changed compositor and margins
  // alone must bring about this composition.
  p = cyc_render_present(&w, &h);
  EXPECT_EQ(cyc_render_native_origin(560), 162);
  // Margins count outward from the moved picture: 162 - 20 = 142 is the first painted column, and
  // 162 + 256 + 30 = 448 is the first black one on the right.
  EXPECT_EQ(p[141], 0xFF000000u);
  EXPECT_EQ(p[142], 0xFF00FF00u);
  EXPECT_EQ(p[162 + 256 + 29], 0xFF00FF00u);
  EXPECT_EQ(p[162 + 256 + 30], 0xFF000000u);
  cyc_render_set_margins(-1, -1);
  cyc_render_stats(&b);
  EXPECT_EQ(b.composed - a.composed, 1u);
}

TEST_F(Render, ScrollQueries) {
  hw_frame_line saved = hw_frame_lines[10];
  hw_frame_lines[10].v = 2;  // coarse X 2, nametable 0
  hw_frame_lines[10].fine_x = 3;
  // The PPU has fetched two tiles by the start of a line, so 16 pixels come off: 2 * 8 + 3 - 16 =
  // 3. With coarse X 0 the result is -13, which wraps in the 512-pixel plane to 499.
  EXPECT_EQ(cyc_render_line_scroll_x(10), 3);
  hw_frame_lines[10].v = 0;
  EXPECT_EQ(cyc_render_line_scroll_x(10), 499);
  hw_frame_lines[10].v = uint16_t(0x0800 | 3 << 12 | 5 << 5);
  // Bit 11 selects the lower nametable and adds 240; coarse Y 5 and fine Y 3 add 5 * 8 + 3 = 43.
  EXPECT_EQ(cyc_render_line_scroll_y(10), 240 + 43);
  hw_frame_lines[10] = saved;
  hw_frame_lines[239].ctrl = 0x38;
  EXPECT_EQ(cyc_render_line_bg_table(999), 0x1000);
  EXPECT_EQ(cyc_render_line_sprite_table(239), 0x1000);
  EXPECT_TRUE(cyc_render_line_sprite16(239));
}

// A board that picks the nametable page itself: TxSROM (118) takes bit 10 from CHR bank bit 7, so
// with R0 = $80 the first two nametables read CIRAM's second page.
TEST(RenderBoard, NametableQueryFollowsTheBoardsPage) {
  std::vector<uint8_t> image(16 + 128 * 1024 + 128 * 1024, 0);
  // Eight 16 KiB program banks and sixteen 8 KiB character banks match the image size. The high
  // nibbles of bytes 6 and 7 form the mapper number, 0x76 = 118.
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 8, 16, 0x60, 0x70};
  std::memcpy(image.data(), header, sizeof header);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  ASSERT_EQ(hw_cart.mapper, 118);
  cyc_power_on(0);
  // $8000 picks a bank register and $8001 loads it, so each pair of writes must stay in this
  // order.
  hw_cart_cpu_write(0x8000, 0);
  hw_cart_cpu_write(0x8001, 0x80);
  hw_cart_cpu_write(0x8000, 1);
  hw_cart_cpu_write(0x8001, 0x00);
  uint8_t* ciram = cyc_ppu_ciram(nullptr);
  ciram[0x005] = 0x11;
  ciram[0x405] = 0x22;
  EXPECT_EQ(cyc_render_nametable(0x2005), 0x22);
  EXPECT_EQ(cyc_render_nametable(0x2805), 0x11);
}

TEST_F(Render, MemoryQueriesAndTiles) {
  // Vertical mirroring is 0 here (header flags 0 = horizontal): $2400 reads bank 0.
  cyc_ppu_ciram(nullptr)[5] = 0x99;
  EXPECT_EQ(cyc_render_nametable(0x2405), 0x99);
  EXPECT_EQ(cyc_render_chr(0x0010), uint8_t(7));  // tile 1 row 0 of the fixture's pattern
  std::vector<uint32_t> canvas(16 * 16, 0);
  std::vector<uint8_t> drawn(16 * 16, 0);
  // Placed at x = 12, y = -4, the tile is cut on two sides: at most columns 12 to 15 and rows 0 to
  // 3 of the canvas may be marked as drawn.
  cyc_render_tile(canvas.data(), 16, 16, 12, -4, 0x0010, 1, 0, nullptr, drawn.data());
  int count = 0;
  for (int y = 0; y < 16; ++y)
    for (int x = 0; x < 16; ++x) {
      if (!drawn[y * 16 + x]) continue;
      ++count;
      EXPECT_TRUE(x >= 12 && y < 4);
    }
  // Without this, a tile that drew nothing at all would pass the loop.
  EXPECT_GT(count, 0);
}

struct WsCall {
  int count = 0;
  bool on = false;
  std::string aspect;
};
void ws_fn(void* user, bool on, const char* aspect) {
  auto* c = static_cast<WsCall*>(user);
  ++c->count;
  c->on = on;
  // The text is copied, so the record does not depend on the pointer after the call. A null aspect
  // gets its own mark, which keeps it apart from an empty one.
  c->aspect = aspect ? aspect : "(none)";
}

TEST(Widescreen, ActivationAndReset) {
  cyc_video_reset_for_tests();
  EXPECT_FALSE(cyc_widescreen_register(nullptr));
  WsCall calls;
  const cyc_widescreen_plugin plugin{ws_fn, &calls};
  ASSERT_TRUE(cyc_widescreen_register(&plugin));
  cyc_widescreen_apply("21-9");
  EXPECT_EQ(cyc_video_width(), 560);
  EXPECT_TRUE(calls.on);
  EXPECT_EQ(calls.aspect, "21-9");
  // An empty aspect selects mode 4, the one that follows the window size; a null one maps to the
  // same mode below.
  cyc_widescreen_apply("");
  EXPECT_EQ(cyc_video_mode(), 4);
  // The mod runtime runs the reset callbacks before every activation round.
  nes_mod_runtime_activate_plugins_c();
  EXPECT_EQ(cyc_video_mode(), 0);
  EXPECT_FALSE(calls.on);
  EXPECT_EQ(calls.aspect, "(none)");
  EXPECT_EQ(cyc_widescreen_mode("32-9"), 3);
  EXPECT_EQ(cyc_widescreen_mode(nullptr), 4);
  cyc_video_reset_for_tests();
}

}  // namespace
