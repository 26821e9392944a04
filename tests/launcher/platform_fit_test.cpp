// The launcher window's fits and metrics as pure functions, and an open that fails without GL.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>

#include "launcher/shell/launcher_platform.h"

namespace {

TEST(LauncherPlatformFit, FirstFit) {
  struct Case {
    int32_t bw, bh, w, h;
  } const kCases[] = {
      {1280, 720, 820, 656}, {1366, 768, 880, 704},   {1280, 800, 920, 736}, {900, 600, 820, 536}, {800, 600, 670, 536},
      {800, 900, 736, 600},  {1920, 1080, 1100, 880}, {0, 0, 1100, 880},     {64, 900, 1100, 880},
  };
  for (const Case& c : kCases) {
    int32_t w = 0, h = 0;
    launcher_platform_first_fit(1100, 880, c.bw, c.bh, &w, &h);
    EXPECT_EQ(w, c.w) << c.bw << "x" << c.bh;
    EXPECT_EQ(h, c.h) << c.bw << "x" << c.bh;
  }
  int32_t w = 0, h = 0;
  launcher_platform_first_fit(0, 880, 800, 600, &w, &h);
  EXPECT_EQ(w, 0);
  EXPECT_EQ(h, 880);
}

TEST(LauncherPlatformFit, SecondFitCentresAndShrinksToTheRoom) {
  // Fits: centred, not maximised.
  LauncherPlacement p = launcher_platform_second_fit(1100, 880, 1.0f, 0, 0, 1920, 1080, 30, 2, 2, 2);
  EXPECT_EQ(p.width, 1100);
  EXPECT_EQ(p.height, 880);
  EXPECT_EQ(p.maximise, 0);
  EXPECT_EQ(p.x, 2 + (1920 - 1104) / 2);
  EXPECT_EQ(p.y, 30 + (1080 - 912) / 2);
  // Does not fit: the room (bounds less borders less 2 x 16 x f), maximised, clamped to the corner.
  p = launcher_platform_second_fit(1650, 1320, 1.5f, 100, 50, 1280, 800, 30, 2, 2, 2);
  EXPECT_EQ(p.width, 1280 - 4 - 48);
  EXPECT_EQ(p.height, 800 - 32 - 48);
  EXPECT_EQ(p.maximise, 1);
  EXPECT_EQ(p.x, 100 + 2 + (1280 - (p.width + 4)) / 2);
  // Rooms of 0 or less take the target as it is.
  p = launcher_platform_second_fit(1100, 880, 1.0f, 0, 0, 20, 20, 0, 0, 0, 0);
  EXPECT_EQ(p.width, 1100);
  EXPECT_EQ(p.maximise, 0);
  EXPECT_EQ(p.x, 0);
}

TEST(LauncherPlatformFit, Metrics) {
  struct Case {
    int32_t w, h, dw, dh;
    float dpi, forced;
    float ui_scale, window_scale;
    int32_t lw, lh;
  } const kCases[] = {
      {1100, 880, 2200, 1760, 96, 0, 2.0f, 1.0f, 1100, 880},      // drawable larger: window units are logical
      {1650, 1320, 1650, 1320, 144, 0, 1.5f, 1.5f, 1100, 880},    // pixels on a 150 % display
      {1000, 800, 1000, 800, 0, 0, 1.0f, 1.0f, 1000, 800},        // no DPI known
      {2000, 800, 2001, 800, 192, 0, 2.0f, 1.0f, 2000, 800},      // 1.0005 is no ratio; DPI decides, W != DW
      {2200, 1760, 2200, 1760, 96, 2.0f, 2.0f, 2.0f, 1100, 880},  // forced
      {0, 0, 0, 0, 144, 0, 1.5f, 1.0f, 0, 0},
  };
  for (const Case& c : kCases) {
    LauncherPlatform p{};
    launcher_platform_compute_metrics(&p, c.w, c.h, c.dw, c.dh, c.dpi, c.forced);
    EXPECT_FLOAT_EQ(p.ui_scale, c.ui_scale) << c.w << " " << c.dw;
    EXPECT_FLOAT_EQ(p.window_scale, c.window_scale) << c.w << " " << c.dw;
    EXPECT_EQ(p.logical_width, c.lw) << c.w << " " << c.dw;
    EXPECT_EQ(p.logical_height, c.lh) << c.w << " " << c.dw;
    EXPECT_EQ(p.drawable_width, c.dw);
  }
}

TEST(LauncherPlatformFit, ForcedScale) {
  struct Case {
    const char* value;
    float scale;
  } const kCases[] = {{"2", 2.0f}, {"4", 4.0f}, {"1", 0}, {"5", 0}, {"", 0}, {"x", 0}, {"1.5", 1.5f}};
  for (const Case& c : kCases) {
    setenv("LNG_FORCE_SCALE", c.value, 1);
    EXPECT_EQ(launcher_platform_forced_scale(), c.scale) << c.value;
  }
  unsetenv("LNG_FORCE_SCALE");
}

TEST(LauncherPlatformOpen, WithoutGlTheWindowFailsWithItsMessage) {
  setenv("SDL_VIDEODRIVER", "dummy", 1);
  LauncherPlatform p;
  testing::internal::CaptureStderr();
  EXPECT_FALSE(launcher_platform_open(&p, nullptr, 1100, 880));
  std::string err = testing::internal::GetCapturedStderr();
  EXPECT_NE(err.find("[launcher] SDL_CreateWindow failed: "), std::string::npos) << err;
  EXPECT_EQ(p.window, nullptr);
  EXPECT_EQ(p.gl_context, nullptr);
  launcher_platform_close(&p);
  unsetenv("SDL_VIDEODRIVER");
}

}  // namespace
