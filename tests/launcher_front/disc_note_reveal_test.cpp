// The game page's disc note, when it explains a serial mismatch, is scrolled into the launcher's page
// body once, however far below the window's bottom the page drew it.
#include <gtest/gtest.h>

#include <string>

#include "front_harness.h"

namespace {
using fronttest::Headless;

ImGuiWindow* window_named(const char* part) {
  for (ImGuiWindow* w : ImGui::GetCurrentContext()->Windows)
    if (std::string(w->Name).find(part) != std::string::npos) return w;
  return nullptr;
}
ImGuiWindow* body_window() { return window_named("/body_"); }

struct Fixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  std::string disc = dir.file("game.cue");
  LauncherGameInfo info;
  std::unique_ptr<lmtest::Opened> opened;
  LauncherModel* m = nullptr;
  Headless h;
  float width;
  // 800 wide: one column, the body scrolls the page; 1100: the game panel is a full-height column.
  explicit Fixture(float height, float w = 800) : h(w, height), width(w) {
    info = fronttest::game_info(config.c_str());
    info.platform = "PLAYSTATION";
    info.theme_id = "psx";
    info.media_noun = "Disc";
    opened.reset(new lmtest::Opened(&info));
    m = opened->get();
    testutil::write_file(disc, "FILE \"game.bin\" BINARY\n");
    launcher_model_set_rom(m, disc.c_str());
    m->setup_open = 0;
  }
  void frames(int n) {
    for (int i = 0; i < n; i++) h.frame([&] { draw_ui(m, &h.theme, width, h_height()); }, true);
  }
  float h_height() const { return ImGui::GetIO().DisplaySize.y; }
  void mismatch() {
    m->disc_serial_state = 2;
    snprintf(m->disc_serial, sizeof m->disc_serial, "%s", "SLUS-00001");
    snprintf(m->disc_serial_needed, sizeof m->disc_serial_needed, "%s", "SCUS-94163");
  }
};

TEST(LauncherDiscNote, ASerialMismatchIsScrolledIntoTheBodyOnce) {
  Fixture f(300);  // a body that ends above the note
  f.frames(3);
  ImGuiWindow* body = body_window();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Scroll.y, 0);
  ASSERT_GT(body->ScrollMax.y, 0) << "the page fits; the test needs a taller page";
  f.mismatch();
  f.frames(4);
  EXPECT_GT(body->Scroll.y, 0) << "the note stays below the body's bottom";
  // Once revealed the user may scroll away; the page does not pull the note back.
  ImGui::SetScrollY(body, 0);
  f.frames(4);
  EXPECT_EQ(body->Scroll.y, 0);
}

TEST(LauncherDiscNote, AFullHeightGameColumnScrollsItself) {
  Fixture f(300, 1100);
  f.frames(3);
  ImGuiWindow* game = window_named("/game_");
  ASSERT_NE(game, nullptr);
  ASSERT_GT(game->ScrollMax.y, 0);
  EXPECT_EQ(game->Scroll.y, 0);
  f.mismatch();
  f.frames(4);
  EXPECT_GT(game->Scroll.y, 0);
}

TEST(LauncherDiscNote, NoNoteNoScroll) {
  Fixture f(420);
  f.frames(6);
  ImGuiWindow* body = body_window();
  ASSERT_NE(body, nullptr);
  EXPECT_EQ(body->Scroll.y, 0);
}

}  // namespace
