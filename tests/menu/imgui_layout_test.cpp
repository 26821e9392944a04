// The ImGui renderer of the runtime menu in a headless ImGui context (a display size and a built
// font atlas, no back end): window sizes and columns per display, the status countdown, the
// one-time reveal of a row reached by keys, and text editing ended by Escape or Enter.
#include <gtest/gtest.h>
#include <imgui.h>
#include <imgui_internal.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "launcher/shell/launcher_theme.h"
#include "menu/zeltra_runtime_ui.h"

namespace {

// Collects each text the menu commits, so a test can tell a cancelled edit from a committed one
// and see a double commit.
struct Host {
  std::vector<std::string> texts_set;
};

int get_value(void*, const ZeltraRuntimeUiItem*, int32_t* out) {
  *out = 0;
  return 1;
}
int set_value(void*, const ZeltraRuntimeUiItem*, int32_t) { return 1; }
// The text before editing. The editing test depends on it being replaced and not extended.
int get_text(void*, const ZeltraRuntimeUiItem*, char* b, size_t n) {
  std::snprintf(b, n, "old");
  return 1;
}
// The user pointer is the fixture's Host, set as d.user in SetUp.
int set_text(void* u, const ZeltraRuntimeUiItem*, const char* t) {
  static_cast<Host*>(u)->texts_set.push_back(t);
  return 1;
}

// Runs the menu in an ImGui context without a window or renderer. Tests feed keys and pointer
// positions into ImGuiIO, draw frames, and then read the menu's state or ImGui's own window data.
struct Layout : ::testing::Test {
  Host host;
  std::vector<std::string> ids;
  std::vector<ZeltraRuntimeUiItem> items;
  ZeltraRuntimeUi* ui = nullptr;
  ImGuiContext* ctx = nullptr;

  void SetUp() override {
    ctx = ImGui::CreateContext();
    ImGuiIO& io = ImGui::GetIO();
    // Without file names ImGui neither loads nor saves window positions, so runs do not affect
    // each other.
    io.IniFilename = nullptr;
    io.LogFilename = nullptr;
    unsigned char* px;
    int w, h;
    // Asking for the pixels builds the font atlas, which NewFrame requires. The pixels themselves
    // are not used.
    io.Fonts->GetTexDataAsRGBA32(&px, &w, &h);
    // Maps the two keys to slots 1 and 2 of KeysDown, which the editing test presses.
    io.KeyMap[ImGuiKey_Escape] = 1;
    io.KeyMap[ImGuiKey_Enter] = 2;
    // The items keep c_str() pointers into these strings. Room for all 41 is reserved, because a
    // reallocation would move short strings and leave the pointers dangling.
    ids.reserve(41);
    for (int i = 0; i < 40; ++i) ids.push_back("row" + std::to_string(i));
    ids.push_back("name");
    for (int i = 0; i < 40; ++i)
      items.push_back({ids[i].c_str(), "Long", ids[i].c_str(), nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr});
    items.push_back({ids[40].c_str(), "Text", "Name", nullptr, ZRUI_TEXT, 0, 0, 0, nullptr, 0, nullptr});
    items.push_back({"other", "Other", "Other", nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr});
    // Zeroed, so callbacks and options not set below stay off.
    ZeltraRuntimeUiDesc d{};
    d.items = items.data();
    d.item_count = items.size();
    d.user = &host;
    d.get_value = get_value;
    d.set_value = set_value;
    d.get_text = get_text;
    d.set_text = set_text;
    d.theme_game_id = "nes";
    ui = zeltra_runtime_ui_create(&d);
  }
  void TearDown() override {
    zeltra_runtime_ui_destroy(ui);
    ImGui::DestroyContext(ctx);
  }
  // Draws one whole frame. Input placed in ImGuiIO before the call takes part in it, and dt drives
  // the countdowns.
  void frame(float w, float h, float dt = 1.0f / 60.0f) {
    ImGuiIO& io = ImGui::GetIO();
    io.DisplaySize = ImVec2(w, h);
    io.DeltaTime = dt;
    ImGui::NewFrame();
    zeltra_runtime_ui_render_imgui(ui);
    ImGui::Render();
  }
  // Child windows have names built from their parent's, so this looks for a part of the name.
  // Active leaves out windows that were not drawn in the latest frame.
  ImGuiWindow* window_containing(const char* part) {
    for (ImGuiWindow* w : GImGui->Windows)
      if (std::strstr(w->Name, part) && w->Active) return w;
    return nullptr;
  }
};

TEST_F(Layout, WindowSizeAndColumnsFollowTheDisplay) {
  struct Case {
    float w, h, ww, wh;
    bool two_columns;
  };
  // At 720 lines the height is 720 - 48 = 672. At 2160 everything is three times as large: 780 * 3
  // = 2340 and 672 * 3 = 2016. The small display takes its width less 48, 640 - 48 = 592, and
  // drops to one column.
  const Case cases[] = {
      {1280, 720, 780, 672, true},
      {3840, 2160, 2340, 2016, true},
      {640, 480, 592, 432, false},
  };
  zeltra_runtime_ui_open(ui);
  for (const Case& c : cases) {
    frame(c.w, c.h);
    // A second frame lets the windows settle after the display size has changed.
    frame(c.w, c.h);
    ImGuiWindow* w = ImGui::FindWindowByName("##zeltra-runtime-ui");
    ASSERT_NE(w, nullptr);
    EXPECT_FLOAT_EQ(w->Size.x, c.ww) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(w->Size.y, c.wh) << c.w << "x" << c.h;
    EXPECT_FLOAT_EQ(w->Pos.x, (c.w - c.ww) / 2);
    EXPECT_EQ(window_containing("##sections") != nullptr, c.two_columns);
    EXPECT_EQ(window_containing("##content") != nullptr, !c.two_columns);
  }
}

TEST_F(Layout, StatusLivesItsCountInSixtieths) {
  zeltra_runtime_ui_open(ui);
  for (float dt : {1.0f / 60.0f, 1.0f / 30.0f}) {
    zeltra_runtime_ui_set_status(ui, "x");
    // Set after the status, so that 90 is the count that runs down.
    ui->status_ttl = 90;
    int frames = 0;
    // The limit ends the loop if the count never falls.
    while (ui->status_ttl > 0 && frames < 1000) {
      frame(1280, 720, dt);
      ++frames;
    }
    // A frame of 1/30 s uses up two sixtieths, so 90 are gone after 45 frames.
    EXPECT_EQ(frames, dt > 0.02f ? 45 : 90);
  }
}

TEST_F(Layout, ToastWhileClosedIsDrawnAlone) {
  zeltra_runtime_ui_set_toast(ui, "STATE SAVED", "slot 1");
  frame(1280, 720);
  EXPECT_NE(window_containing("##zeltra-runtime-ui-toast"), nullptr);
  ImGuiWindow* menu = ImGui::FindWindowByName("##zeltra-runtime-ui");
  // The menu window may not exist yet, or may exist without having been drawn.
  EXPECT_TRUE(menu == nullptr || !menu->Active);
  EXPECT_EQ(ImGui::GetBackgroundDrawList()->VtxBuffer.Size, 0);  // no backdrop
}

TEST_F(Layout, RowReachedByKeysIsRevealedOnce) {
  zeltra_runtime_ui_open_section(ui, "Long");
  frame(1280, 720);
  ImGuiWindow* items_window = window_containing("##items");
  ASSERT_NE(items_window, nullptr);
  EXPECT_EQ(items_window->Scroll.y, 0.0f);
  for (int i = 0; i < 30; ++i) zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  frame(1280, 720);
  // ImGui applies a scroll request in the following frame, so one frame is not enough.
  frame(1280, 720);
  const float revealed = items_window->Scroll.y;
  EXPECT_GT(revealed, 0.0f);
  // Scrolled back by hand, the row stays out of view while the selection does not change.
  items_window->Scroll.y = 0;
  frame(1280, 720);
  frame(1280, 720);
  EXPECT_EQ(items_window->Scroll.y, 0.0f);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  frame(1280, 720);
  frame(1280, 720);
  // The next key press moves the selection one row on, and revealing that row scrolls further than
  // before.
  EXPECT_GT(items_window->Scroll.y, revealed);
}

TEST_F(Layout, EscapeEndsEditingWithoutSetTextAndEnterCommitsOnce) {
  zeltra_runtime_ui_open_section(ui, "Text");
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  ASSERT_EQ(ui->editing, 1);
  ImGuiIO& io = ImGui::GetIO();
  frame(1280, 720);
  // Gives the text field time to take the focus before a key is pressed.
  frame(1280, 720);
  io.KeysDown[1] = true;
  frame(1280, 720);
  // The release needs a frame of its own, so that the next press counts as new.
  io.KeysDown[1] = false;
  frame(1280, 720);
  EXPECT_EQ(ui->editing, 0);
  EXPECT_TRUE(host.texts_set.empty());
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_ACCEPT, 1, 0);
  frame(1280, 720);
  frame(1280, 720);
  io.AddInputCharacter('x');
  frame(1280, 720);
  io.KeysDown[2] = true;
  frame(1280, 720);
  io.KeysDown[2] = false;
  frame(1280, 720);
  frame(1280, 720);
  EXPECT_EQ(ui->editing, 0);
  // Exactly one entry: the frames after Enter did not commit again, and the Escape before it left
  // nothing.
  EXPECT_EQ(host.texts_set, std::vector<std::string>{"x"});  // auto-select-all: typing replaced "old"
}

TEST_F(Layout, PointingAtAnotherSectionShowsItsPageNotTheOldFolder) {
  // A folder "Deep" inside "Long"; the pointer then moves down the section column.
  std::vector<ZeltraRuntimeUiItem> with_folder = items;
  with_folder.push_back({"deep", "Long/Deep", "Deep one", nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr});
  // Copied before the old menu is destroyed, since the description is read from it.
  ZeltraRuntimeUiDesc d = ui->desc;
  d.items = with_folder.data();
  d.item_count = with_folder.size();
  zeltra_runtime_ui_destroy(ui);
  ui = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_open_section(ui, "Long");
  // The folder was added last, so it is the last entry of the page.
  const size_t folder_row = zeltra_runtime_ui_page_entry_count(ui) - 1;
  ASSERT_EQ(zeltra_runtime_ui_enter_folder(ui, int32_t(folder_row)), 1);
  ASSERT_STREQ(ui->folder, "Deep");
  frame(1280, 720);
  ImGuiWindow* sections = window_containing("##sections");
  ASSERT_NE(sections, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  const float x = sections->Pos.x + sections->Size.x * 0.5f;
  // Moves down 3 pixels per frame, so the pointer crosses the sections in between as a real one
  // would. Sections are numbered in item order: Long 0, Text 1, Other 2.
  for (float y = sections->Pos.y + 2; y < sections->Pos.y + sections->Size.y && ui->section != 2; y += 3) {
    io.MousePos = ImVec2(x, y);
    frame(1280, 720);
  }
  ASSERT_EQ(ui->section, 2);
  EXPECT_STREQ(ui->folder, "");
  EXPECT_EQ(ui->depth, 0);
  EXPECT_EQ(ui->selected, 0);
  EXPECT_EQ(ui->in_page, 1);
  char title[64];
  zeltra_runtime_ui_page_title(ui, title, sizeof title);
  EXPECT_STREQ(title, "Other");
  // A click on the current section changes nothing.
  io.MouseDown[0] = true;
  frame(1280, 720);
  // Press and release in separate frames make a click. The pointer is still on "Other".
  io.MouseDown[0] = false;
  frame(1280, 720);
  EXPECT_EQ(ui->section, 2);
  EXPECT_EQ(ui->in_page, 1);
}

// A pointer resting on a row must not take the selection back from the keys.
TEST_F(Layout, RestingPointerLeavesTheKeysSelection) {
  zeltra_runtime_ui_open_section(ui, "Long");
  frame(1280, 720);
  ImGuiWindow* items_window = window_containing("##items");
  ASSERT_NE(items_window, nullptr);
  ImGuiIO& io = ImGui::GetIO();
  io.MousePos = ImVec2(items_window->Pos.x + 40, items_window->Pos.y + items_window->Size.y * 0.5f);
  frame(1280, 720);
  io.MousePos.y += 1;  // a real move: hovering selects
  frame(1280, 720);
  const int32_t hovered = ui->selected;
  ASSERT_GT(hovered, 0);
  for (int i = 0; i < 3; ++i) zeltra_runtime_ui_handle_input(ui, ZRUI_IN_DOWN, 1, 0);
  // The pointer stays still in these frames, so hovering must not select its row again.
  for (int i = 0; i < 3; ++i) frame(1280, 720);
  EXPECT_EQ(ui->selected, hovered + 3);
}

// Touch layout: a range row's buttons are sized from the row's own height, help text included.
TEST_F(Layout, TouchRangeButtonsFollowTheRowHeight) {
  std::vector<ZeltraRuntimeUiItem> range = {
      {"vol", "Sound", "Volume", "Louder or softer.", ZRUI_RANGE, 0, 10, 1, nullptr, 0, nullptr}};
  ZeltraRuntimeUiDesc d = ui->desc;
  d.items = range.data();
  d.item_count = range.size();
  d.touch_controls = 1;
  zeltra_runtime_ui_destroy(ui);
  ui = zeltra_runtime_ui_create(&d);
  zeltra_runtime_ui_open_section(ui, "Sound");
  frame(1280, 720);
  ImGuiWindow* items_window = window_containing("##items");
  ASSERT_NE(items_window, nullptr);
  int row = 0;
  // Rebuilds the ID that ImGui gives the button: the window's ID, hashed with the row number and
  // then with the label "-". It has to follow the same order of pushes as the renderer.
  const ImGuiID minus = ImHashStr("-", 0, ImHashData(&row, sizeof row, items_window->IDStack[0]));
  ImGuiIO& io = ImGui::GetIO();
  // Reports whether the "-" button is hovered with the pointer at this point. Two frames are drawn
  // because hovering is worked out from the windows of the frame before.
  auto hovered_at = [&](float x, float y) {
    io.MousePos = ImVec2(x, y);
    frame(1280, 720);
    frame(1280, 720);
    return GImGui->HoveredIdPreviousFrame == minus || GImGui->HoveredId == minus;
  };
  float hit_y = -1, hit_x = -1;
  // A coarse search in steps of 8 pixels finds some point on the button. The loops below then walk
  // to its edges one pixel at a time.
  for (float y = items_window->Pos.y; y < items_window->Pos.y + 300 && hit_y < 0; y += 8)
    for (float x = items_window->Pos.x; x < items_window->Pos.x + items_window->Size.x && hit_y < 0; x += 8)
      if (hovered_at(x, y)) hit_y = y, hit_x = x;
  ASSERT_GE(hit_y, 0) << "no \"-\" button found";
  float left = hit_x, right = hit_x;
  while (hovered_at(left - 1, hit_y)) left -= 1;
  while (hovered_at(right + 1, hit_y)) right += 1;
  LauncherTheme theme;
  launcher_theme_for_game(&theme, "nes");
  // 0.085 * 720 = 61.2 is raised to the lower limit of 92, so the scaled row height is 92.
  const float s = std::clamp(0.085f * 720, 92.0f, 124.0f) / theme.row_height;
  const float row_h = theme.row_height * s + theme.space_sm * s;  // one line of help adds no height
  // Both edge pixels belong to the button, hence the + 1. With a row of at least 92, 0.9 of it is
  // at least 82.8, so the minimum of 76 does not come into play here.
  EXPECT_NEAR(right - left + 1, std::max(0.9f * row_h, 76.0f), 1.5f);
}

}  // namespace
