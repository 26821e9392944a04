// Shared widgets, tab rows, the background's scan lines and the dashboard's layout switch, drawn
// headless.
#include <gtest/gtest.h>

#include "front_harness.h"

namespace {
using fronttest::Headless;

bool valid_utf8(const std::string& s) {
  for (size_t i = 0; i < s.size();) {
    unsigned char c = (unsigned char)s[i];
    size_t n = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 0;
    if (!n || i + n > s.size()) return false;
    for (size_t k = 1; k < n; k++)
      if (((unsigned char)s[i + k] & 0xC0) != 0x80) return false;
    i += n;
  }
  return true;
}

TEST(LauncherWidgets, ElideLeftKeepsWholeCharacters) {
  Headless h;
  h.frame([] {
    char out[320];
    EXPECT_EQ(elide_left("short", 1000, out, sizeof out), 5);
    EXPECT_STREQ(out, "short");
    elide_left("x", 0.5f, out, sizeof out);
    EXPECT_STREQ(out, "\xE2\x80\xA6");
    // Two-, three- and four-byte letters: every cut lands between characters.
    std::string text = "/home/\xC3\xA9l\xC3\xA8ve/\xE6\x97\xA5\xE6\x9C\xAC/\xF0\x9F\x8E\xAE/game.nes";
    float full = ImGui::CalcTextSize(text.c_str()).x;
    for (float w = 4; w < full; w += 3) {
      elide_left(text.c_str(), w, out, sizeof out);
      std::string got = out;
      ASSERT_TRUE(valid_utf8(got)) << "width " << w;
      ASSERT_EQ(got.compare(0, 3, "\xE2\x80\xA6"), 0);
    }
  });
}

// A text longer than the 320-byte scratch comes back as its end preceded by the ellipsis, never its middle.
TEST(LauncherWidgets, ElideLeftKeepsTheEndOfALongText) {
  Headless h;
  h.frame([] {
    std::string path = "/";
    for (int i = 0; path.size() < 395; i++) path += "folder" + std::to_string(i) + "/";
    path += "game.nes";
    ASSERT_GT(path.size(), 400u);
    char out[384];
    // A narrow width, and one that takes about 340 of the path's last bytes (more than the old scratch).
    for (size_t end_bytes : {size_t(20), size_t(340)}) {
      float w = ImGui::CalcTextSize(("\xE2\x80\xA6" + path.substr(path.size() - end_bytes)).c_str()).x + 2;
      int n = elide_left(path.c_str(), w, out, sizeof out);
      std::string got = out;
      EXPECT_EQ(n, (int)got.size());
      ASSERT_EQ(got.compare(0, 3, "\xE2\x80\xA6"), 0) << got;
      std::string tail = got.substr(3);
      EXPECT_GE(tail.size(), end_bytes);
      EXPECT_EQ(path.compare(path.size() - tail.size(), tail.size(), tail), 0) << got;
      EXPECT_LE(ImGui::CalcTextSize(out).x, w);
      // The longest end that fits: one more character would not.
      std::string longer = "\xE2\x80\xA6" + path.substr(path.size() - tail.size() - 1);
      EXPECT_GT(ImGui::CalcTextSize(longer.c_str()).x, w);
    }
  });
}

TEST(LauncherWidgets, SettingsFitWidthNeverBelow150) {
  Headless h;
  h.frame([&] {
    ImGui::BeginChild("narrow", ImVec2(180, 100));
    EXPECT_EQ(settings_fit_w("A very long label for a setting", &h.theme, 400, true), 150.0f);
    EXPECT_EQ(settings_fit_w("V", &h.theme, 10, false), 150.0f);
    ImGui::EndChild();
    ImGui::BeginChild("wide", ImVec2(900, 100));
    float w = settings_fit_w("V", &h.theme, 300, false);
    EXPECT_FLOAT_EQ(w, 300 + 2 * ImGui::GetStyle().FramePadding.x);
    ImGui::EndChild();
  });
}

TEST(LauncherWidgets, DisabledCallToActionNeverFires) {
  Headless h;
  bool fired = false;
  auto body = [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    fired |= neon_cta("##play", "PLAY", ImVec2(210, 46), false, true);
  };
  h.click_at(ImVec2(150, 110), body);
  ImGuiIO& io = ImGui::GetIO();
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = true;
  h.frame(body);
  io.KeysDown[io.KeyMap[ImGuiKey_Enter]] = false;
  h.frame(body);
  EXPECT_FALSE(fired);
  bool enabled_fired = false;
  h.click_at(ImVec2(150, 110), [&] {
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    enabled_fired |= neon_cta("##play", "PLAY", ImVec2(210, 46), true, true);
  });
  EXPECT_TRUE(enabled_fired);
}

// Disabled, the whole button is drawn in ImGui's disabled scope (dimmed); the gradient fills the
// whole rectangle.
TEST(LauncherWidgets, DisabledCallToActionIsDrawnDimmedWithAFullGradient) {
  Headless h;
  h.frame([&] {
    ImDrawList* dl = ImGui::GetWindowDrawList();
    ImGui::SetCursorScreenPos(ImVec2(100, 100));
    const int first = dl->VtxBuffer.Size;
    neon_cta("##play", "PLAY", ImVec2(210, 46), false, true);
    const float dim = ImGui::GetStyle().Alpha * ImGui::GetStyle().DisabledAlpha;
    float brightest = 0;
    for (const LngColor* c : {&h.theme.panel_hovered, &h.theme.panel, &h.theme.border, &h.theme.text_muted})
      brightest = std::max(brightest, c->a);
    const ImU32 top = ImGui::GetColorU32(ImVec4(h.theme.panel_hovered.r, h.theme.panel_hovered.g,
                                                h.theme.panel_hovered.b, h.theme.panel_hovered.a * dim));
    bool gradient_corner = false;
    int too_bright = 0;
    for (int i = first; i < dl->VtxBuffer.Size; ++i) {
      const ImDrawVert& v = dl->VtxBuffer[i];
      too_bright += int(v.col >> IM_COL32_A_SHIFT & 0xFF) > int(brightest * dim * 255 + 1.5f);
      gradient_corner |= v.pos.x == 100 && v.pos.y == 100 && v.col == top;
    }
    EXPECT_GT(dl->VtxBuffer.Size, first);
    EXPECT_EQ(too_bright, 0);
    EXPECT_TRUE(gradient_corner);
  });
}

TEST(LauncherWidgets, SettingsTooltipsOnlyForKnownLabels) {
  EXPECT_NE(settings_label_tooltip("Volume"), nullptr);
  EXPECT_EQ(settings_label_tooltip("Window scale"), nullptr);
  g_psx_compact_settings = true;
  EXPECT_EQ(settings_label_tooltip("Volume"), nullptr);
  g_psx_compact_settings = false;
}

TEST(LauncherTabRows, SelectionClampsStepsAndWraps) {
  Headless h;
  const char* nine[9] = {"P1", "P2", "P3", "P4", "P5", "P6", "P7", "P8", "P9"};
  ZuiPlayerTabsLook look = dash_tabs_look(&h.theme);
  struct Case {
    int count, selected, step, want;
  } cases[] = {{9, 8, 0, 7}, {5, 12, 0, 4}, {5, -3, 0, 0}, {5, 4, 1, 0}, {5, 0, -1, 4}, {3, 1, 1, 2}, {0, 3, 1, 0}};
  for (const Case& c : cases) {
    int got = -1;
    h.frame([&] { got = zui_tab_rows("tabs", c.count, c.selected, nine, nullptr, 900, look, 8, c.step, nullptr); });
    EXPECT_EQ(got, c.want) << c.count << " " << c.selected << " " << c.step;
  }
  // Nine labels draw eight tabs.
  h.frame([&] { zui_tab_rows("tabs", 9, 0, nine, nullptr, 900, look, 8, 0, nullptr); });
  int drawn = 0;
  for (const auto& l : fronttest::labels()) drawn += l.text[0] == 'P';
  EXPECT_EQ(drawn, 16);  // each label is measured once and drawn once
}

// A step on a later frame, long after the window appeared, moves the keyboard focus to the new tab.
TEST(LauncherTabRows, StepMovesTheFocusAfterTheWindowAppears) {
  Headless h;
  ZuiPlayerTabsLook look = dash_tabs_look(&h.theme);
  const char* const four[] = {"P1", "P2", "P3", "P4"};
  int sel = 0;
  auto draw = [&](int step) {
    h.frame([&] { sel = zui_tab_rows("tabs", 4, sel, four, nullptr, 900, look, 4, step, nullptr); });
  };
  for (int i = 0; i < 5; i++) draw(0);
  draw(+1);
  EXPECT_EQ(sel, 1);
  ImGuiID focused = ImGui::GetCurrentContext()->NavId;
  EXPECT_NE(focused, 0u);
  draw(+1);
  EXPECT_EQ(sel, 2);
  ImGuiID next = ImGui::GetCurrentContext()->NavId;
  EXPECT_NE(next, 0u);
  EXPECT_NE(next, focused);
  draw(-1);
  EXPECT_EQ(ImGui::GetCurrentContext()->NavId, focused);
}

// A row of no width (or less) still draws its tabs and answers the selection: ImGui's assertion on an item
// of width 0 would end the launcher.
TEST(LauncherTabRows, ZeroWidthRowDoesNotAbort) {
  Headless h;
  ZuiPlayerTabsLook look = dash_tabs_look(&h.theme);
  const char* one[] = {"Player 1"};
  const char* four[] = {"P1", "P2", "P3", "P4"};
  for (float width : {0.0f, -3.0f, 4.0f}) {
    int got = -1;
    h.frame([&] { got = zui_tab_rows("tabs", 1, 0, one, nullptr, width, look, 1, 0, nullptr); });
    EXPECT_EQ(got, 0) << width;
    h.frame([&] { got = zui_tab_rows("tabs4", 4, 2, four, nullptr, width, look, 4, 1, nullptr); });
    EXPECT_EQ(got, 3) << width;
  }
}

TEST(LauncherTabRows, ColumnsFallFromFourToTwoToOne) {
  struct Case {
    float width, min_w;
    int want;
  } cases[] = {{400, 90, 4}, {400, 120, 2}, {400, 197, 2}, {400, 199, 1}, {100, 10, 4}};
  for (const Case& c : cases) EXPECT_EQ(zui_tab_columns(4, 4, c.width, 4, c.min_w), c.want) << c.min_w;
  EXPECT_EQ(zui_tab_columns(3, 1, 400, 4, 10), 1);
  Headless h;
  const char* four[4] = {"Player one", "Player two", "Player three", "Player four"};
  ZuiPlayerTabsLook look = dash_tabs_look(&h.theme);
  h.frame([&] {
    ImVec2 start = ImGui::GetCursorScreenPos();
    zui_tab_rows("tabs", 4, 0, four, nullptr, 340, look, 4, 0, nullptr);
    // Two columns of two rows: the block is two tab heights and a gap tall.
    EXPECT_FLOAT_EQ(ImGui::GetCursorScreenPos().y - start.y, 2 * 34 + 4 + ImGui::GetStyle().ItemSpacing.y);
  });
}

TEST(LauncherBackground, ScanLinesEveryThirdPixel) {
  Headless h;
  for (float height : {100.0f, 99.0f, 1.0f, 3.0f}) {
    h.theme.scanlines = 1;
    h.frame(
        [&] {
          draw_crt_background(ImVec2(0, 0), ImVec2(200, height));
          ImDrawList* fg = ImGui::GetForegroundDrawList();
          // Each line is one quad of four vertices.
          EXPECT_EQ(fg->VtxBuffer.Size / 4, (int)((height + 2) / 3)) << height;
        },
        true);
  }
}

TEST(LauncherDashboard, SwitchesToColumnsAt820) {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo g = fronttest::game_info(config.c_str());
  lmtest::Opened m(&g);
  Headless h;
  h.frame([&] { draw_dashboard(m.get(), &h.theme, 819); });
  EXPECT_FALSE(g_game_fill_h);
  h.frame([&] { draw_dashboard(m.get(), &h.theme, 820); });
  EXPECT_TRUE(g_game_fill_h);
}

}  // namespace
