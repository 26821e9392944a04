// The setup wizard in a headless ImGui: it opens for a game that offers prepare jobs and has no image yet,
// shows its steps, runs the game's prepare job through the model's job runner, and closes on Finish or Quit.
#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "front_harness.h"

namespace {

int g_prepares = 0;
int32_t prepare_disc(const char* path, char* result, int32_t size, char*, int32_t) {
  g_prepares++;
  snprintf(result, (size_t)size, "%s", path);
  return 1;
}

struct Wizard {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info;
  std::unique_ptr<lmtest::Opened> m;
  fronttest::Headless h;
  Wizard() {
    info = fronttest::game_info(config.c_str());
    info.prepare_offered = 1;
    info.disc_prepare = prepare_disc;
    m.reset(new lmtest::Opened(&info));
  }
  void body() { draw_setup_wizard_modal(m->get(), &h.theme); }
  void frame() {
    h.frame([&] { body(); }, true);
    launcher_model_poll_prepare_disc(m->get());
  }
  void click(const char* label) {
    for (int i = 0; i < 4; i++) frame();  // the auto-sized modal settles its size and place
    ImVec2 p = fronttest::label_pos(label);
    ASSERT_GE(p.x, 0) << label;
    h.click_at(
        p, [&] { body(); }, true);
  }
};

TEST(LauncherSetupWizard, RunsThePrepareJobAndFinishes) {
  Wizard w;
  ASSERT_EQ(w.m->get()->setup_open, 1);  // no image yet
  w.frame();
  EXPECT_TRUE(fronttest::has_label("Set up your game"));
  EXPECT_TRUE(fronttest::has_label("Browse For"));
  EXPECT_TRUE(fronttest::has_label("Finish"));
  EXPECT_FALSE(fronttest::has_label("Prepare"));  // nothing to prepare without an image
  launcher_model_set_rom(w.m->get(), CYC_STANDIN_NES);
  w.click("Prepare");
  for (int i = 0; i < 200 && (w.m->get()->prep_running || g_prepares == 0); i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
    w.frame();
  }
  EXPECT_EQ(g_prepares, 1);
  EXPECT_FALSE(w.m->get()->prep_running);
  ASSERT_TRUE(launcher_model_can_finish_setup(w.m->get())) << w.m->get()->setup_error;
  w.click("Finish");
  EXPECT_EQ(w.m->get()->setup_open, 0);
  w.frame();
  EXPECT_FALSE(fronttest::has_label("Set up your game"));
}

TEST(LauncherSetupWizard, QuitClosesItAndAsksToQuit) {
  Wizard w;
  ASSERT_EQ(w.m->get()->setup_open, 1);
  w.click("Quit");
  EXPECT_EQ(w.m->get()->setup_open, 0);
  EXPECT_EQ(w.m->get()->pending_action, 2);
}

TEST(LauncherSetupWizard, ClosedWizardDrawsNothing) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  lmtest::Opened m(&info);
  fronttest::Headless h;
  ASSERT_EQ(m->setup_open, 0);  // a game without prepare jobs
  h.frame([&] { draw_setup_wizard_modal(m.get(), &h.theme); }, true);
  EXPECT_FALSE(fronttest::has_label("Set up your game"));
}

}  // namespace
