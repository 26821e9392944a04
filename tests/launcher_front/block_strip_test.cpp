// The memory card's 15-block usage strip: its cells' colours by the mask, its size, and its place in the
// save panel of a memory-card profile.
#include <gtest/gtest.h>

#include "front_harness.h"
#include "launcher/media/memcard_block_strip.h"

namespace {
using fronttest::Headless;

// Vertices of the harness window's draw list in a colour.
int vertices_in(ImU32 colour) {
  ImGuiWindow* w = ImGui::FindWindowByName("harness");
  int n = 0;
  for (const ImDrawVert& v : w->DrawList->VtxBuffer)
    if (v.col == colour) n++;
  return n;
}

TEST(MemcardBlockStrip, CellsFollowTheMask) {
  Headless h;
  ImU32 accent = lng_col(h.theme.accent), control = lng_col(h.theme.control);
  ASSERT_NE(accent, control);
  ImVec2 size;
  int empty_control = 0, used_accent = 0, used_control = 0;
  h.frame([&] {
    memcard_block_strip(&h.theme, 0);
    size = ImGui::GetItemRectSize();
  });
  empty_control = vertices_in(control);
  h.frame([&] { memcard_block_strip(&h.theme, 0x4009); });  // blocks 0, 3 and 14
  used_accent = vertices_in(accent);
  used_control = vertices_in(control);
  ASSERT_GT(empty_control, 0);
  ASSERT_EQ(empty_control % 15, 0);
  int per_cell = empty_control / 15;
  EXPECT_EQ(used_accent, 3 * per_cell);
  EXPECT_EQ(used_control, 12 * per_cell);
  // 18 cells at most, and 15 x size + 56 reserved.
  EXPECT_FLOAT_EQ(size.x, 15 * 18 + 56);
  EXPECT_FLOAT_EQ(size.y, 18);
}

TEST(MemcardBlockStrip, NarrowRegionShrinksTheCells) {
  Headless h;
  ImVec2 size;
  float avail = 0;
  h.frame([&] {
    ImGui::BeginChild("narrow", ImVec2(206, 60));
    avail = ImGui::GetContentRegionAvail().x;
    memcard_block_strip(&h.theme, 0x7FFF);
    size = ImGui::GetItemRectSize();
    ImGui::EndChild();
  });
  float cell = (avail - 56) / 15;
  ASSERT_LT(cell, 18);
  EXPECT_FLOAT_EQ(size.y, cell);
  EXPECT_FLOAT_EQ(size.x, 15 * cell + 56);
}

// A profile that keeps memory-card files shows the chosen card's strip in the save panel.
TEST(MemcardBlockStrip, InTheSavePanel) {
  Headless h;
  LauncherGameInfo g = fronttest::game_info(nullptr);
  lmtest::Model model(&g);
  LauncherModel* m = model.get();
  LauncherSystemProfile cards = *m->profile;
  cards.dashboard_tabs = 1;
  cards.card_kind = 2;
  cards.card_slots = 2;
  ImU32 accent = lng_col(h.theme.accent);
  auto body = [&] { draw_save_row(m, &h.theme); };
  h.frame(body);
  EXPECT_EQ(vertices_in(accent), 0);  // the NES profile keeps no cards
  m->profile = &cards;
  m->memcard[1].inspected = 1;
  m->memcard[1].block_mask = 0x3;
  launcher_model_set_card_tab(m, 1);
  h.frame(body);
  int two = vertices_in(accent);
  EXPECT_GT(two, 0);
  m->memcard[1].block_mask = 0x7;
  h.frame(body);
  EXPECT_EQ(vertices_in(accent) * 2, two * 3);
}

}  // namespace
