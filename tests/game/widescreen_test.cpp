// The widescreen plugin's option values, placement arithmetic and presentation section.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "game/gh_widescreen.h"
#include "host/cyc_render.h"
#include "host/cyc_video.h"
#include "host/mod_function_hooks.h"

namespace {

// gh_ws_option changes settings that outlive a test, so each test on this fixture begins and ends
// with a reset.
struct WidescreenTest : ::testing::Test {
  void SetUp() override { gh_ws_reset_for_tests(); }
  void TearDown() override { gh_ws_reset_for_tests(); }
};

TEST_F(WidescreenTest, ValuesSelectWidthModes) {
  struct Case {
    const char* value;
    bool accepted;
    int mode;
  } cases[] = {
      {"16:9", true, 1},
      {"21x9", true, 2},
      {"21X9", true, 2},
      {"32-9", true, 3},
      {"32_9", true, 3},
      {"fit", true, 4},
      {"Adaptive", true, 4},
      {"AUTO", true, 4},
      {"stock", false, 0},
      {"4:3", false, 0},
      {"4x3", false, 0},
      {"0", false, 0},
      {"OFF", false, 0},
      {"Off", false, 0},
      {"", false, 0},
      {"16:10", false, 0},
      {"fit            x", false, 0},
  };
  for (const Case& c : cases) {
    // A refused value leaves the current setting alone, so without this reset a refused row would
    // still find the plugin enabled by the row before.
    gh_ws_reset_for_tests();
    EXPECT_EQ(gh_ws_option("--widescreen", c.value), c.accepted) << c.value;
    EXPECT_EQ(gh_ws_enabled(), c.accepted) << c.value;
    if (c.accepted) {
      EXPECT_EQ(gh_ws_aspect(), c.mode) << c.value;
    }
  }
  // Exactly "off" is accepted and disables; a refused value changes nothing.
  ASSERT_TRUE(gh_ws_option("--widescreen", "21x9"));
  EXPECT_FALSE(gh_ws_option("--widescreen", "OFF"));
  EXPECT_TRUE(gh_ws_enabled());
  EXPECT_EQ(gh_ws_aspect(), 2);
  EXPECT_TRUE(gh_ws_option("--widescreen", "off"));
  EXPECT_FALSE(gh_ws_enabled());
  EXPECT_FALSE(gh_ws_option("--widescreen", nullptr));
  // The option name has to match in full; a longer name that starts with it is refused.
  EXPECT_FALSE(gh_ws_option("--widescreenx", "fit"));
}

// Of the 19 letters the first 15 stay, A to O, and the terminator fills the last of the 16 bytes.
// In the second call the X separator becomes a colon.
TEST_F(WidescreenTest, NormalFormKeepsFifteenCharacters) {
  char out[16];
  gh_ws_normalise("ABCDEFGHIJKLMNOPQRS", out);
  EXPECT_STREQ(out, "abcdefghijklmno");
  gh_ws_normalise("21X9", out);
  EXPECT_STREQ(out, "21:9");
}

TEST_F(WidescreenTest, ReportFileMustOpen) {
  EXPECT_FALSE(gh_ws_option("--widescreen-report", "/nonexistent-folder/report.jsonl"));
  EXPECT_TRUE(gh_ws_option("--widescreen-report", "/dev/null"));
}

// The result is the first argument plus the difference of the two, wrapped modulo 512. For 0 and
// 511 the difference 511 becomes -1, so the answer is -1 rather than 511.
TEST(WidescreenPlacement, CameraFollowsTheScrollWithinHalfAScreen) {
  EXPECT_EQ(gh_ws_camera(1000, 1000), 1000);
  EXPECT_EQ(gh_ws_camera(1000, 1000 + 255), 1255);
  EXPECT_EQ(gh_ws_camera(1000, 1000 - 256), 744);
  EXPECT_EQ(gh_ws_camera(1000, 1000 + 256), 744);  // wraps into -256..255
  EXPECT_EQ(gh_ws_camera(0, 511), -1);
}

// Centring a 256-pixel screen in 426 gives (426 - 256) / 2 = 85 on each side. At camera 1792 the
// screen already ends at 2048, so the left margin takes all 170; at 1700 there are 92 pixels left
// on the right, enough for 85.
TEST(WidescreenPlacement, MarginAndOriginKeepTheViewInsideTheLevel) {
  struct Case {
    int width, scene, camera, level, margin, origin;
  } cases[] = {
      {256, 2, 500, 2048, 0, 0},    // no margins at the console width
      {426, 0, 500, 2048, 85, 85},  // no scene: centred
      {426, 1, 500, 2048, 85, 85},  // scene 1: centred, no level arithmetic
      {426, 2, 500, 2048, 85, 85},  // mid-level: centred
      {426, 2, 40, 2048, 40, 40},   // near the level start: the view starts at level x 0
      {426, 2, 0, 2048, 0, 0},
      {426, 2, 1792, 2048, 170, 170},  // at the level end: the view ends at the level's last pixel
      {426, 2, 1700, 2048, 85, 85},
      {864, 2, 100, 512, 276, 276},  // a level narrower than the canvas is centred
      {512, 2, 0, 512, 0, 0},        // as wide as the canvas
  };
  for (const Case& c : cases) {
    EXPECT_EQ(gh_ws_margin_left(c.width, c.scene, c.camera, c.level), c.margin)
        << c.width << " " << c.scene << " " << c.camera << " " << c.level;
    if (c.width > 256) {
      EXPECT_EQ(gh_ws_origin(c.width, c.scene, c.camera, c.level, c.width / 2 - 128), c.origin)
          << c.width << " " << c.scene << " " << c.camera << " " << c.level;
    }
    if (c.scene == 2 && c.width > 256) {
      // The canvas shows level x from camera - origin to camera - origin + width - 1.
      const int left = c.camera - c.origin;
      if (c.width < c.level) {
        EXPECT_GE(left, 0);
        EXPECT_LE(left + c.width, c.level);
      } else {
        // Equal widths also come here and give 0. For 864 over a 512-pixel level the formula gives
        // -176, matching 100 - 276.
        EXPECT_EQ(left, -((c.width - c.level) / 2));
      }
    }
  }
}

TEST(WidescreenScene, LevelPointersAndFlagsGiveTheScene) {
  std::vector<uint8_t> ram(2048, 0);
  EXPECT_EQ(gh_ws_scene(ram.data()), 0);
  ram[0x31] = ram[0x449] = 1;
  // Sets the high bytes of four little-endian pointers, so each reads $9000.
  for (int p = 0x60; p < 0x68; p += 2) ram[p + 1] = 0x90;
  EXPECT_EQ(gh_ws_scene(ram.data()), 1);  // last page 0
  ram[0x32E] = 7;
  EXPECT_EQ(gh_ws_scene(ram.data()), 2);
  ram[0x52] = 0x80;
  EXPECT_EQ(gh_ws_scene(ram.data()), 1);
  ram[0x52] = 0;
  ram[0x65] = 0;  // pointer3 zero
  EXPECT_EQ(gh_ws_scene(ram.data()), 0);
}

// Counts are little-endian, so 0x00, 0x01 is 256, the largest accepted. The 256 spawn bytes fill
// 3084 to 3339, the end of the section, and setting the first and last of them covers both ends of
// the range.
std::vector<uint8_t> good_section() {
  std::vector<uint8_t> s(gh_ws_section_size, 0);
  std::memcpy(s.data(), "GHW1", 4);
  s[4] = 0x00, s[5] = 0x01;  // 256 captured
  s[6] = 0x00, s[7] = 0x01;  // 256 shown
  s[8] = 1;
  s[3084] = 1, s[3339] = 1;
  return s;
}

TEST(WidescreenSection, ValidatorRefusesEveryBadField) {
  EXPECT_EQ(gh_ws_section_validate(nullptr, 0), 1);  // absent
  std::vector<uint8_t> s = good_section();
  EXPECT_EQ(gh_ws_section_validate(s.data(), s.size()), 1);
  EXPECT_EQ(gh_ws_section_validate(s.data(), s.size() - 1), 0);  // 3,339 bytes
  std::vector<uint8_t> longer = s;
  longer.push_back(0);
  EXPECT_EQ(gh_ws_section_validate(longer.data(), longer.size()), 0);
  struct Bad {
    size_t at;
    uint8_t value;
    const char* what;
  } bad[] = {{0, 'X', "magic"},          {4, 0x01, "captured count 257"}, {6, 0x01, "shown count 257"},
             {8, 2, "capturing flag 2"}, {3084, 2, "spawn byte 2"},       {3339, 2, "last spawn byte 2"}};
  // Each row spoils one byte of a fresh copy, so a refusal can come from that field alone. Setting
  // a count's low byte to 1 makes it 257, one over the limit.
  for (const Bad& b : bad) {
    std::vector<uint8_t> t = s;
    t[b.at] = b.value;
    EXPECT_EQ(gh_ws_section_validate(t.data(), t.size()), 0) << b.what;
    EXPECT_EQ(gh_ws_section_read(t.data(), t.size()), 0) << b.what;
  }
}

TEST_F(WidescreenTest, SectionIsWrittenOnlyWhileEnabled) {
  std::vector<uint8_t> buffer(gh_ws_section_size + 8, 0xEE);
  // The return value has three meanings: 0 when the plugin is off, -1 when the buffer is too
  // small, otherwise the size written.
  EXPECT_EQ(gh_ws_section_write(buffer.data(), buffer.size()), 0);
  ASSERT_TRUE(gh_ws_option("--widescreen", "fit"));
  EXPECT_EQ(gh_ws_section_write(buffer.data(), gh_ws_section_size - 1), -1);
  const std::vector<uint8_t> s = good_section();
  ASSERT_EQ(gh_ws_section_read(s.data(), s.size()), 1);
  ASSERT_EQ(gh_ws_section_write(buffer.data(), buffer.size()), int(gh_ws_section_size));
  EXPECT_TRUE(std::equal(s.begin(), s.end(), buffer.begin()));
  EXPECT_EQ(buffer[gh_ws_section_size], 0xEE);
  // Power-on drops what was read in: the capturing flag and the first spawn byte, both 1 before,
  // come back as 0.
  gh_ws_power_on();
  ASSERT_EQ(gh_ws_section_write(buffer.data(), buffer.size()), int(gh_ws_section_size));
  EXPECT_EQ(std::memcmp(buffer.data(), "GHW1", 4), 0);
  EXPECT_EQ(buffer[8], 0);
  EXPECT_EQ(buffer[3084], 0);
}

}  // namespace

// Switching the plugin on and off carries its hooks, the width mode and the compositor with it;
// the engine switch takes the aspect from the mod option, and fits when there is none.
TEST_F(WidescreenTest, SwitchingCarriesHooksWidthAndCompositor) {
  const char* const hooks[] = {"gravenhall.widescreen.draw",   "gravenhall.widescreen.oam-build",
                               "gravenhall.widescreen.dma",    "gravenhall.widescreen.spawn",
                               "gravenhall.widescreen.cull16", "gravenhall.widescreen.cull64"};
  struct Case {
    const char* value;
    bool on;
    // The widths fit a 240-line picture: 240 x 21 / 9 is exactly 560, while 426.7 and 853.3 give
    // the even widths 426 and 854.
    int width;
  } cases[] = {{"21x9", true, 560}, {"off", false, 256}, {"16:9", true, 426}, {"32_9", true, 854}, {"off", false, 256}};
  // The rows run in order without a reset between them, so going from 16:9 to 32_9 also covers a
  // change of width while the plugin is on.
  for (const Case& c : cases) {
    ASSERT_TRUE(gh_ws_option("--widescreen", c.value)) << c.value;
    EXPECT_EQ(cyc_video_width(), c.width) << c.value;
    EXPECT_EQ(cyc_render_has_compositor(), c.on) << c.value;
    for (const char* id : hooks) EXPECT_EQ(nes_mod_function_hook_enabled(id), c.on ? 1 : 0) << c.value << " " << id;
  }
  // The last row left the plugin off, so this call has to turn it on. Mode 4 rather than 2 shows
  // that the text passed here does not pick the aspect.
  cyc_widescreen_apply("21-9");
  EXPECT_TRUE(gh_ws_enabled());
  EXPECT_EQ(gh_ws_aspect(), 4);
  EXPECT_TRUE(cyc_render_has_compositor());
}
