// Rows that follow the game's offers: the Settings page's save note and the video panel's own aspect row;
// gamepad navigation around an auto-map walk.
#include <SDL.h>
#include <gtest/gtest.h>

#include "front_harness.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/panels/lng_settings.h"

namespace {
using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;

struct Offers : ::testing::Test {
  Headless h;
  LauncherGameInfo g = fronttest::game_info(nullptr);
  std::unique_ptr<lmtest::Model> model;
  LauncherModel* m = nullptr;
  void open() {
    model.reset(new lmtest::Model(&g));
    m = model->get();
  }
};

const char* kSaveNote = "Changes are saved when you press Play or close the launcher.";

TEST_F(Offers, SettingsNoteFollowsTheModelFlag) {
  open();
  auto body = [&] { draw_settings(m, &h.theme); };
  h.frame(body);
  EXPECT_FALSE(has_label(kSaveNote));
  m->settings_note = 1;
  h.frame(body);
  ASSERT_TRUE(has_label(kSaveNote));
  // It comes first, above the panels.
  EXPECT_LT(label_pos(kSaveNote).y, label_pos("DISPLAY").y);
}

TEST_F(Offers, TheGamesOwnAspectRow) {
  struct Case {
    int32_t offered;
    const char* label;
    const char* tooltip;
    const char* shown;  // null: no row
  } cases[] = {
      {0, nullptr, nullptr, nullptr},
      {1, nullptr, nullptr, "Aspect ratio"},
      {1, "Picture shape", "Stretch the picture to the chosen shape.", "Picture shape"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    g.display_option_a = c.offered;
    g.aspect_notes[0] = c.label;
    g.aspect_notes[1] = c.tooltip;
    open();
    auto body = [&] { panel_video_draw(m, &h.theme); };
    h.frame(body);
    if (!c.shown || c.label) EXPECT_FALSE(has_label("Aspect ratio"));
    if (!c.shown) continue;
    ASSERT_TRUE(has_label(c.shown));
    if (!c.tooltip) continue;
    // The game's tooltip shows over the cycle button, right of the label.
    ImVec2 at = label_pos(c.shown);
    ImGui::GetIO().MousePos = ImVec2(ImGui::GetIO().DisplaySize.x - 40, at.y + 10);
    h.frame(body);
    h.frame(body);
    EXPECT_TRUE(has_label(c.tooltip));
    ImGui::GetIO().MousePos = ImVec2(-1, -1);
  }
}

// Between two steps of an auto-map walk no capture runs, yet the pad must not move the cursor: its next
// press is the next binding.
TEST_F(Offers, NoGamepadNavigationDuringAnAutoMapWalk) {
  g.host_bindings = 1;
  open();
  m->settings.player_source[0] = 1;
  struct Case {
    bool running, armed;
    uint8_t capturing, hotkey, camera;
    bool allowed;
  } cases[] = {{false, true, 0, 0, 0, true},  {true, true, 0, 0, 0, false},  {false, false, 0, 0, 0, false},
               {false, true, 1, 0, 0, false}, {false, true, 0, 1, 0, false}, {false, true, 0, 0, 1, false}};
  for (const Case& c : cases) {
    m->capturing = c.capturing;
    m->hotkey_capturing = c.hotkey;
    m->camera_capturing = c.camera;
    EXPECT_EQ(lng_pad_nav_allowed(m, c.running, c.armed), c.allowed);
  }
  m->capturing = m->hotkey_capturing = m->camera_capturing = 0;
  auto body = [&] { draw_controller_config_view(m, &h.theme); };
  h.frame(body);
  h.frame(body);
  h.click_at(label_pos("Auto Map All"), body);
  h.frame(body);
  ASSERT_EQ(m->capturing, 1);
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_KEYDOWN;
  e.key.keysym.scancode = SDL_SCANCODE_W;
  ASSERT_TRUE(try_capture(m, e));
  ASSERT_EQ(m->capturing, 0);  // the next step starts with the next frame
  ASSERT_TRUE(lng_controller_walk_active());
  EXPECT_FALSE(lng_pad_nav_allowed(m, false, true));
  h.click_at(label_pos("Cancel Auto Map"), body);
  h.frame(body);
  EXPECT_FALSE(lng_controller_walk_active());
  EXPECT_TRUE(lng_pad_nav_allowed(m, false, true));
}

// The capture prompt offers a click only where a click binds: under the game's capture option.
TEST_F(Offers, CapturePromptFollowsWhetherAClickBinds) {
  for (int32_t option : {0, 1}) {
    SCOPED_TRACE(option);
    g.host_bindings = 1;
    g.capture_option = option;
    open();
    m->settings.player_source[0] = 1;
    auto body = [&] { draw_controller_config_view(m, &h.theme); };
    h.frame(body);
    h.frame(body);
    const int32_t before = m->settings.player_key_codes[0][0];
    launcher_model_begin_capture(m, 0);
    h.frame(body);
    EXPECT_EQ(has_label("Press key or click"), option != 0);
    EXPECT_EQ(has_label("[ press a key... ]"), option == 0);
    SDL_Event e;
    memset(&e, 0, sizeof e);
    e.type = SDL_MOUSEBUTTONDOWN;
    e.button.button = SDL_BUTTON_LEFT;
    try_capture(m, e);
    EXPECT_EQ(m->capturing, option ? 0 : 1);  // bound, or still listening
    EXPECT_EQ(m->settings.player_key_codes[0][0], option ? 512 + SDL_BUTTON_LEFT : before);
  }
}

const char* const kShortcutRows[] = {"Menu", "Fast-forward"};

TEST_F(Offers, FastForwardShortcutMode) {
  g.host_bindings = 1;
  g.assist_labels = kShortcutRows;
  g.assist_count = 2;
  g.fast_forward_scale = 10;
  g.fast_forward_min = 10;
  g.fast_forward_max = 50;
  open();
  auto body = [&] { draw_controller_config_view(m, &h.theme); };
  h.frame(body);
  h.frame(body);
  ASSERT_TRUE(has_label("Shortcut mode"));
  EXPECT_TRUE(has_label("Hold"));
  EXPECT_FALSE(has_label("Toggle"));
  // Its tooltip on hover, then Toggle chosen from the list.
  ImVec2 at = label_pos("Hold");
  ImGui::GetIO().MousePos = ImVec2(at.x + 6, at.y + 6);
  h.frame(body);
  h.frame(body);
  EXPECT_TRUE(has_label("Hold: fast-forward while pressed. Toggle: press once to start and again to stop."));
  h.click_at(at, body);
  h.frame(body);
  ASSERT_TRUE(has_label("Toggle"));
  h.click_at(label_pos("Toggle"), body);
  EXPECT_EQ(m->fast_forward_toggle, 1);
  h.frame(body);
  EXPECT_TRUE(has_label("Toggle"));
  EXPECT_FALSE(has_label("Hold"));
  ImGui::GetIO().MousePos = ImVec2(-1, -1);
}

}  // namespace
