// The host lobby's name: room for a long player's default name, the host dialog's field, and the
// default that follows a rename built as Host Lobby builds it.
#include <gtest/gtest.h>

#include <string>

#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;
using nptest::Np;

struct NameFixture : Np {
  Headless h;
  void body() {
    draw_footer(m(), &h.theme);
    draw_netplay_dialogs(m(), &h.theme);
  }
  void frames(int n = 1) {
    for (int i = 0; i < n; i++) h.frame([&] { body(); });
  }
  void click(const char* label) {
    frames(2);
    ASSERT_TRUE(has_label(label)) << label;
    h.click_at(label_pos(label), [&] { body(); });
  }
};

// A 60-byte player name gives a 68-byte default, kept whole.
TEST(NetplayLobbyName, HostLobbyKeepsTheWholeDefault) {
  NameFixture f;
  std::string name(60, 'N');
  snprintf(f.m()->settings.player_name, sizeof f.m()->settings.player_name, "%s", name.c_str());
  f.m()->lobby_name[0] = 0;
  f.m()->view = 3;
  f.m()->np.mode = 1;
  f.click("Host Lobby");
  ASSERT_EQ(f.m()->np.host_open, 1);
  EXPECT_EQ(std::string(f.m()->lobby_name), name + "'s Lobby");
}

// The dialog's field takes 95 bytes.
TEST(NetplayLobbyName, HostDialogFieldHolds95Bytes) {
  NameFixture f;
  f.m()->lobby_name[0] = 0;
  f.m()->np.host_open = 1;
  f.frames(2);
  ImVec2 at = label_pos("Lobby name");
  ASSERT_GE(at.y, 0);
  f.h.click_at(ImVec2(at.x + 20, at.y + ImGui::GetTextLineHeightWithSpacing() + 2), [&] { f.body(); });
  ImGuiIO& io = ImGui::GetIO();
  for (int i = 0; i < 120; i++) io.AddInputCharacter('a' + i % 26);
  f.frames(2);
  EXPECT_EQ(strlen(f.m()->lobby_name), 95u);
}

// A name over 50 bytes: its default, as Host Lobby built it, still follows a rename.
TEST(NetplayLobbyName, LongNamesDefaultFollowsARename) {
  for (size_t length : {10u, 55u, 63u}) {
    SCOPED_TRACE(length);
    NameFixture f;
    std::string old(length, 'A');
    snprintf(f.m()->settings.player_name, sizeof f.m()->settings.player_name, "%s", old.c_str());
    snprintf(f.m()->lobby_name, sizeof f.m()->lobby_name, "%s's Lobby", old.c_str());
    f.m()->np.name_open = 1;
    snprintf(f.m()->np.name_edit, sizeof f.m()->np.name_edit, "Bob");
    f.frames(2);
    f.click("Save");
    EXPECT_STREQ(f.m()->settings.player_name, "Bob");
    EXPECT_STREQ(f.m()->lobby_name, "Bob's Lobby");
  }
}

}  // namespace
