// One overlay frame on SDL's software renderer with the dummy video driver: the renderer's
// logical size, viewport and blend mode are as before, and no ImGui file is written.
#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <string>

#include "menu/cyc_ui.h"
#include "window/cyc_settings.h"

namespace {

// Renders real overlay frames into a hidden window and checks that the renderer comes back
// unchanged. The fixture brings up SDL, moves into a scratch directory and starts the overlay; the
// test then sets a known renderer state and checks it after a frame with nothing, with the menu
// and with a toast.
struct Overlay : ::testing::Test {
  SDL_Window* window = nullptr;
  SDL_Renderer* renderer = nullptr;
  cyc_settings settings;
  cyc_ui_host host{};
  std::string dir, cwd;
  void SetUp() override {
    // Must precede SDL_Init, which picks the video driver.
    setenv("SDL_VIDEODRIVER", "dummy", 1);
    if (SDL_Init(SDL_INIT_VIDEO) != 0) GTEST_SKIP() << "no dummy video driver: " << SDL_GetError();
    window = SDL_CreateWindow("menu", 0, 0, 768, 720, SDL_WINDOW_HIDDEN);
    ASSERT_NE(window, nullptr);
    renderer = SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE);
    ASSERT_NE(renderer, nullptr);
    char tmpl[] = "/tmp/cyc_overlay_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    char here[4096];
    ASSERT_NE(getcwd(here, sizeof here), nullptr);
    cwd = here;
    // Files written under relative names now land in the scratch directory, where the test looks
    // for them.
    ASSERT_EQ(chdir(dir.c_str()), 0);
    cyc_settings_default(&settings);
    host.settings = &settings;
    host.title = "Gravenhall";
    ASSERT_TRUE(cyc_ui_init(window, renderer, &host));
  }
  void TearDown() override {
    // Null when SetUp skipped: nothing was created.
    if (!window) return;
    // The overlay goes first, while its renderer still exists.
    cyc_ui_shutdown();
    SDL_DestroyRenderer(renderer);
    SDL_DestroyWindow(window);
    SDL_Quit();
    if (!cwd.empty()) {
      EXPECT_EQ(chdir(cwd.c_str()), 0);
    }
    std::system(("rm -rf '" + dir + "'").c_str());
  }
  void expect_state_kept(const char* what) {
    int w = 0, h = 0;
    SDL_RenderGetLogicalSize(renderer, &w, &h);
    EXPECT_EQ(w, 256) << what;
    EXPECT_EQ(h, 240) << what;
    SDL_Rect v;
    SDL_RenderGetViewport(renderer, &v);
    // 768x720 is exactly three times 256x240, so no border shifts the viewport.
    EXPECT_EQ(v.x, 0) << what;
    EXPECT_EQ(v.w, 256) << what;
    EXPECT_EQ(v.h, 240) << what;
    SDL_BlendMode mode;
    SDL_GetRenderDrawBlendMode(renderer, &mode);
    EXPECT_EQ(mode, SDL_BLENDMODE_NONE) << what;
  }
};

TEST_F(Overlay, FramesKeepTheRendererStateAndWriteNoFiles) {
  SDL_RenderSetLogicalSize(renderer, 256, 240);
  SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_NONE);
  cyc_ui_render();  // nothing to show
  expect_state_kept("no overlay");
  cyc_ui_toggle_menu();
  ASSERT_TRUE(cyc_ui_menu_open());
  for (int i = 0; i < 3; ++i) cyc_ui_render();
  expect_state_kept("menu open");
  cyc_ui_toggle_menu();
  cyc_ui_set_toast("STATE SAVED", nullptr);
  cyc_ui_render();
  expect_state_kept("toast");
  EXPECT_NE(access("imgui.ini", F_OK), 0);
  EXPECT_NE(access("imgui_log.txt", F_OK), 0);
}

}  // namespace
