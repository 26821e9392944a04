// The pixel renderer of the runtime menu and its pointer input: the 256 x 224 layout by pixel
// probes, the font, the unit at larger sizes, a toast alone, and presses and releases.
#include <gtest/gtest.h>
#include <zlib.h>

#include <cstring>
#include <string>
#include <vector>

#include "launcher/shell/launcher_theme.h"
#include "menu/zeltra_runtime_ui.h"

namespace {

uint32_t rgb(const LngColor& c) {
  const auto ch = [](float v) { return uint32_t(v * 255.0f); };
  return 0xFF000000u | ch(c.r) << 16 | ch(c.g) << 8 | ch(c.b);
}

int get_value(void*, const ZeltraRuntimeUiItem* item, int32_t* out) {
  *out = item->kind == ZRUI_RANGE ? 42 : 1;
  return 1;
}
int set_value(void*, const ZeltraRuntimeUiItem*, int32_t) { return 1; }
int actions = 0;
int run_action(void*, const ZeltraRuntimeUiItem*) { return ++actions; }

struct Soft : ::testing::Test {
  LauncherTheme theme{};
  std::vector<ZeltraRuntimeUiItem> items{
      {"a", "A", "Alpha", nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
      {"b", "A", "Beta", nullptr, ZRUI_RANGE, 0, 100, 1, nullptr, 0, nullptr},
      {"c", "A", "Go", nullptr, ZRUI_ACTION, 0, 0, 0, nullptr, 0, nullptr},
      {"d", "Second", "Delta", nullptr, ZRUI_TOGGLE, 0, 1, 1, nullptr, 0, nullptr},
  };
  ZeltraRuntimeUi* ui = nullptr;
  void SetUp() override {
    launcher_theme_for_game(&theme, "nes");
    ZeltraRuntimeUiDesc d{};
    d.title = "T";
    d.items = items.data();
    d.item_count = items.size();
    d.get_value = get_value;
    d.set_value = set_value;
    d.run_action = run_action;
    d.theme_game_id = "nes";
    ui = zeltra_runtime_ui_create(&d);
    actions = 0;
  }
  void TearDown() override { zeltra_runtime_ui_destroy(ui); }
  std::vector<uint32_t> draw(int w, int h, uint32_t fill = 0xFF000000u) {
    std::vector<uint32_t> px(size_t(w) * size_t(h), fill);
    zeltra_runtime_ui_render_argb8888(ui, px.data(), w, h, w * 4);
    return px;
  }
};

TEST_F(Soft, LayoutAt256x224) {
  zeltra_runtime_ui_open(ui);
  const auto px = draw(256, 224, 0xFFFFFFFFu);
  const auto at = [&](int x, int y) { return px[size_t(y) * 256 + size_t(x)]; };
  // Backdrop: white under black at alpha 130.
  const uint32_t dark = (255u * 125 / 255);
  EXPECT_EQ(at(2, 2), 0xFF000000u | dark << 16 | dark << 8 | dark);
  // The 244 x 212 panel at (6, 6) with a one-pixel outline.
  EXPECT_EQ(at(6, 6), rgb(theme.accent2));
  EXPECT_EQ(at(249, 217), rgb(theme.accent2));
  EXPECT_NE(at(250, 100), rgb(theme.accent2));
  EXPECT_NE(at(100, 218), rgb(theme.accent2));
  EXPECT_EQ(at(7, 100) & 0xFF000000u, 0xFF000000u);
  // The separator 24 units below the panel top.
  EXPECT_EQ(at(20, 30), rgb(theme.border));
  // Rows 15 pixels high, the first 3 units above the list top (38): the selected section row.
  EXPECT_NE(at(10, 34), rgb(theme.control_hovered));
  EXPECT_EQ(at(10, 35), rgb(theme.control_hovered));
  EXPECT_EQ(at(10, 49), rgb(theme.control_hovered));
  EXPECT_NE(at(10, 50), rgb(theme.control_hovered));
  // 'A' is the first section's name at (14, 38), in the text colour on the selected row.
  const uint64_t a = 0x4631fc62eull;
  for (int r = 0; r < 7; ++r)
    for (int c = 0; c < 5; ++c) {
      const bool on = (a >> (5 * r + 4 - c)) & 1;
      EXPECT_EQ(at(14 + c, 38 + r) == rgb(theme.text), on) << r << "," << c;
    }
  // A regression pin of the whole picture.
  EXPECT_EQ(crc32(0, reinterpret_cast<const Bytef*>(px.data()), uInt(px.size() * 4)), 0x6c3a8349u);
}

TEST_F(Soft, UnitGrowsInWholeSteps) {
  zeltra_runtime_ui_open(ui);
  const auto px = draw(1024, 896, 0xFFFFFFFFu);
  const auto at = [&](int x, int y) { return px[size_t(y) * 1024 + size_t(x)]; };
  // Unit 4: panel 976 wide at (24, 24), outline 4 pixels, rows 60 pixels from 140.
  EXPECT_EQ(at(24, 24), rgb(theme.accent2));
  EXPECT_EQ(at(27, 100), rgb(theme.accent2));
  EXPECT_NE(at(28, 100), rgb(theme.accent2));
  EXPECT_EQ(at(999, 100), rgb(theme.accent2));
  EXPECT_EQ(at(40, 140), rgb(theme.control_hovered));
  EXPECT_EQ(at(40, 199), rgb(theme.control_hovered));
  EXPECT_NE(at(40, 200), rgb(theme.control_hovered));
}

TEST_F(Soft, LowerCaseDrawsAsUpperAndHighBytesAreSkipped) {
  zeltra_runtime_ui_open(ui);
  ui->desc.title = "AB";
  const auto upper = draw(256, 224);
  ui->desc.title =
      "a\xC3\xA9"
      "b";
  const auto mixed = draw(256, 224);
  EXPECT_EQ(upper, mixed);
}

TEST_F(Soft, ClosedMenuDrawsOnlyTheToastBox) {
  zeltra_runtime_ui_set_toast(ui, "SAVED", "slot 1\nline two");
  const uint32_t game = 0xFF123456u;
  const auto px = draw(256, 224, game);
  // Box: 6 x 8 + 8 = 56 wide, centred at x 100, top 4, 3 lines: 33 high.
  int changed_outside = 0, changed_inside = 0;
  for (int y = 0; y < 224; ++y)
    for (int x = 0; x < 256; ++x) {
      const bool inside = x >= 100 && x < 156 && y >= 4 && y < 37;
      if (px[size_t(y) * 256 + size_t(x)] != game) (inside ? changed_inside : changed_outside)++;
    }
  EXPECT_EQ(changed_outside, 0);
  EXPECT_GT(changed_inside, 56 * 33 / 2);
  EXPECT_EQ(px[size_t(4) * 256 + 100], rgb(theme.accent2));
}

TEST_F(Soft, PointerPressAndReleaseOnTheSameTarget) {
  zeltra_runtime_ui_open(ui);
  // Section rows: 35..49 and 50..64. Press on the first, release on the second: nothing.
  EXPECT_EQ(zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 40, 1), 1);
  EXPECT_EQ(zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 55, 0), 1);
  EXPECT_EQ(ui->in_page, 0);
  // Press and release on the second: that section opens.
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 55, 1);
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 56, 0);
  EXPECT_EQ(ui->in_page, 1);
  EXPECT_EQ(ui->section, 1);
  zeltra_runtime_ui_handle_input(ui, ZRUI_IN_BACK, 1, 0);
  zeltra_runtime_ui_enter_section(ui, 0);
  // A row click selects it; actions run, ranges are not changed by a plain click.
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, 1);
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, 0);
  EXPECT_EQ(ui->selected, 2);
  EXPECT_EQ(actions, 1);
  // A cancel lets go of a press; a closed menu answers 0.
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, 1);
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, -1);
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, 0);
  EXPECT_EQ(actions, 1);
  zeltra_runtime_ui_close(ui);
  EXPECT_EQ(zeltra_runtime_ui_handle_pointer(ui, 256, 224, 100, 70, 1), 0);
}

TEST_F(Soft, TouchFooterButtons) {
  ui->desc.touch_controls = 1;
  zeltra_runtime_ui_open(ui);
  // Unit 1: list bottom 6 + 212 - 32 = 186, buttons 22 high from 187, (244 - 28) / 4 = 54 wide.
  const int close_x = 6 + 8 + 3 * (54 + 4) + 10;
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, close_x, 190, 1);
  zeltra_runtime_ui_handle_pointer(ui, 256, 224, close_x, 200, 0);
  EXPECT_EQ(zeltra_runtime_ui_is_open(ui), 0);
}

}  // namespace
