// The frame loop in a real window with the modes a game info can ask for: resume mode's close, a close
// held while the setup wizard is open, and the loading window.
#include <SDL.h>
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "../launcher/launcher_fixture.h"
#include "../support/standin_game_info.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Runs the launcher's frame loop in a hidden window and steers it from a host frame hook, which
// counts frames and raises close_requested or drops setup_open at chosen frame numbers. The
// fixture's go() builds the model, opens the window and returns the loop's result, which the tests
// compare with the counters left behind. The hook finds its state through ctx, while the commit
// callback reaches the same LoopRun through g_run, so SetUp sets that pointer before a loop
// starts. The loading window and the virtual gamepad have their own setup in their tests.
struct LoopRun {
  int frames = 0;
  int close_at = 1;
  int wizard_closes_at = -1;
  int commits = 0;
  bool model_seen = true;
  bool close_seen = false;  // a close request stood at the frame before the wizard closed
};
// Set in SetUp and cleared in TearDown, so counting_commit may run only in between.
LoopRun* g_run = nullptr;

int counting_commit(void*, const char*) {
  g_run->commits++;
  return 1;
}

void hook(void* ctx, LauncherModel* m, LauncherPlatform* p, int32_t phase) {
  LoopRun& r = *static_cast<LoopRun*>(ctx);
  // The hook is called for more than one phase; taking a single phase counts each frame once.
  if (phase != 1) return;
  // The loading window calls the hook with a null model, so this must return before the setup_open
  // writes below.
  if (!m) {
    r.model_seen = false;
    r.frames++;
    return;
  }
  ++r.frames;
  if (r.frames == r.close_at) p->close_requested = 1;
  // The close request is read while the wizard is still open, so close_seen shows that a request
  // was being held and not that one came later.
  if (r.frames == r.wizard_closes_at) {
    r.close_seen = p->close_requested != 0;
    m->setup_open = 0;
  }
  if (r.frames > 300) {  // a loop that never ends is a failure, not a hang
    m->setup_open = 0;
    p->close_requested = 1;
  }
}

class LauncherLoopModes : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
    // A script inherited from the environment would steer the loop in tests that don't want one.
    unsetenv("LNG_SCRIPT");
    launcher_platform_set_hidden_window(1);
    memset(&provider, 0, sizeof provider);
    provider.commit = counting_commit;
    g_run = &run;
  }
  void TearDown() override {
    zeltra_launcher_set_host_frame_hook(nullptr, nullptr);
    // TearDown also runs after a skipped SetUp, when the zero-initialised platform has no window
    // to close.
    if (platform.window) launcher_platform_close(&platform);
    launcher_platform_set_hidden_window(0);
    g_run = nullptr;
  }
  // Returns the loop's result: the tests get 1 after a commit that succeeds in resume mode and 2
  // for a plain close. info and config live until the loop has returned, so pointers into them
  // hold for the whole run.
  int32_t go(bool resume, bool wizard) {
    LauncherGameInfo info = standin_game_info();
    info.resume_mode = resume;
    info.mod_provider = &provider;
    std::string config = dir.file("settings.ini");
    info.config_path = config.c_str();
    model.reset(new LauncherModel);
    launcher_model_init(model.get(), nullptr, &info, nullptr);
    model->setup_open = wizard;
    launcher_theme_for_game(&theme, "nes");
    EXPECT_TRUE(launcher_platform_open(&platform, "modes", 800, 600));
    zeltra_launcher_set_host_frame_hook(hook, &run);
    return launcher_backend_run(&platform, model.get(), &theme);
  }
  ZeltraLauncherCModProvider provider;
  LauncherPlatform platform{};
  std::unique_ptr<LauncherModel> model;
  LauncherTheme theme;
  testutil::ScratchDir dir;
  LoopRun run;
};

TEST_F(LauncherLoopModes, ClosingInResumeModeCommitsAndResumes) {
  EXPECT_EQ(go(true, false), 1);
  EXPECT_EQ(run.commits, 1);
  EXPECT_EQ(run.frames, 1);
}

TEST_F(LauncherLoopModes, ClosingOutsideResumeModeCommitsNothing) {
  EXPECT_EQ(go(false, false), 2);
  EXPECT_EQ(run.commits, 0);
}

// close_at keeps its default of 1, so the request stands from frame 1 and the loop must still draw
// frames 2 to 6 before it ends.
TEST_F(LauncherLoopModes, AnOpenWizardHoldsTheCloseUntilItCloses) {
  run.wizard_closes_at = 6;
  EXPECT_EQ(go(false, true), 2);
  EXPECT_EQ(run.frames, 6);
}

TEST_F(LauncherLoopModes, ASmokeLimitWaitsForTheWizardToo) {
  setenv("LNG_SMOKE_FRAMES", "2", 1);
  // Frames count from 1, so -1 never matches and the only close request comes from the smoke limit
  // of 2, three frames before the wizard closes.
  run.close_at = -1;
  run.wizard_closes_at = 5;
  int32_t r = go(false, true);
  unsetenv("LNG_SMOKE_FRAMES");
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(run.close_seen);
  EXPECT_EQ(run.frames, 5);
}

TEST_F(LauncherLoopModes, AnAutomationQuitWaitsForTheWizard) {
  setenv("LNG_SCRIPT", "quit", 1);
  run.close_at = -1;
  run.wizard_closes_at = 8;
  int32_t r = go(false, true);
  unsetenv("LNG_SCRIPT");
  EXPECT_EQ(r, 2);
  EXPECT_TRUE(run.close_seen);
  EXPECT_EQ(run.frames, 8);
}

TEST_F(LauncherLoopModes, LoadingWindowDrawsOneFrame) {
  launcher_theme_for_game(&theme, "nes");
  ASSERT_TRUE(launcher_platform_open(&platform, "loading", 640, 360));
  zeltra_launcher_set_host_frame_hook(hook, &run);
  std::string seen;
  // A lambda that captures can't become a plain function pointer, so it reaches the local string
  // through a static one.
  static std::string* s_seen = nullptr;
  s_seen = &seen;
  launcher_i18n_set_observer([](const char* text) { *s_seen += text; });
  EXPECT_EQ(zeltra_launcher_run_loading(&platform, &theme), 1);
  launcher_i18n_set_observer(nullptr);
  // Equality, not a search, shows that this one text reached the observer, and only once.
  EXPECT_EQ(seen, "Starting game\xE2\x80\xA6");
  EXPECT_FALSE(run.model_seen);  // the hook ran with no model
  EXPECT_EQ(run.frames, 1);
  EXPECT_EQ(ImGui::GetCurrentContext(), nullptr);
  EXPECT_EQ(zeltra_launcher_run_loading(nullptr, &theme), 0);
}

// A virtual SDL gamepad on the dashboard: its first d-pad press lands on Play, the next one moves on.
struct PadRoad {
  int frame = 0;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  // 0 is ImGui's value for no item, so a slot that was never filled can be told from a real id.
  uint32_t play = 0, after_first = 0, after_second = 0;
};

void pad_road(void* ctx, LauncherModel* m, LauncherPlatform* p, int32_t phase) {
  PadRoad& r = *static_cast<PadRoad*>(ctx);
  // This phase only samples and closes; the other one advances the frame count and works the pad.
  // The press at 10 is read at 20 and the press at 25 at 40, which leaves ImGui frames to move the
  // focus.
  if (phase == 1) {
    ImGuiWindow* w = ImGui::FindWindowByName("##launcher");
    if (w) r.play = w->GetID("##play");
    if (r.frame == 20) r.after_first = ImGui::GetCurrentContext()->NavId;
    if (r.frame == 40) r.after_second = ImGui::GetCurrentContext()->NavId;
    if (r.frame >= 42) p->close_requested = 1;
    return;
  }
  r.frame++;
  if (r.frame == 2) {
    r.device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    if (r.device >= 0) r.joystick = SDL_JoystickOpen(r.device);
  }
  // Without a pad the run still closes at frame 42, and the test then fails on the device index.
  if (!r.joystick) return;
  if (r.frame == 10) SDL_JoystickSetVirtualButton(r.joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 1);
  if (r.frame == 12) SDL_JoystickSetVirtualButton(r.joystick, SDL_CONTROLLER_BUTTON_DPAD_DOWN, 0);
  if (r.frame == 25) SDL_JoystickSetVirtualButton(r.joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 1);
  if (r.frame == 27) SDL_JoystickSetVirtualButton(r.joystick, SDL_CONTROLLER_BUTTON_DPAD_LEFT, 0);
  (void)m;
}

TEST_F(LauncherLoopModes, VirtualPadFirstPressLandsOnPlay) {
  PadRoad road;
  LauncherGameInfo info = standin_game_info();
  std::string config = dir.file("settings.ini");
  info.config_path = config.c_str();
  model.reset(new LauncherModel);
  launcher_model_init(model.get(), nullptr, &info, nullptr);
  launcher_theme_for_game(&theme, "nes");
  // The hidden test window never has the focus, and SDL drops a pad's events without it.
  SDL_SetHint(SDL_HINT_JOYSTICK_ALLOW_BACKGROUND_EVENTS, "1");
  ASSERT_TRUE(launcher_platform_open(&platform, "pad", 1100, 880));
  zeltra_launcher_set_host_frame_hook(pad_road, &road);
  EXPECT_EQ(launcher_backend_run(&platform, model.get(), &theme), 2);
  // The pad is released before the first ASSERT, which would leave the test early, and while the
  // platform is still open.
  if (road.joystick) {
    SDL_JoystickClose(road.joystick);
    SDL_JoystickDetachVirtual(road.device);
  }
  ASSERT_NE(road.device, -1) << SDL_GetError();
  // Without this check, a launcher window that was never found could pass the next comparison as 0
  // equal to 0.
  EXPECT_NE(road.play, 0u);
  EXPECT_EQ(road.after_first, road.play);
  EXPECT_NE(road.after_second, road.play);
  EXPECT_NE(road.after_second, 0u);
}

}  // namespace
