// Rows that follow the game's offers: the Settings page's save note and the video panel's own aspect row.
#include <gtest/gtest.h>

#include "front_harness.h"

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

}  // namespace
