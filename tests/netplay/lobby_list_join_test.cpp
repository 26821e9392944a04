// The lobby list's Join button: why it cannot join while the media is not allowed, its place in the row,
// and the room's endpoint as a field that can be copied.
#include <gtest/gtest.h>

#include <string>

#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using nptest::Np;

struct JoinFixture : Np {
  Headless h;
  explicit JoinFixture(bool disc_profile) {
    if (disc_profile) {
      info.platform = "PLAYSTATION";
      info.theme_id = "psx";
      info.media_noun = "Disc";
      opened.reset(new lmtest::Opened(&info));
    }
    m()->np.mode = 1;
    fake.lobbies = {{"abc", "", 1, 2, 0, 20, 0, 1, "US"}};
  }
  void body() {
    draw_netplay(m(), &h.theme);
    draw_netplay_dialogs(m(), &h.theme);
  }
  void frames(int n = 2) {
    for (int i = 0; i < n; i++) h.frame([&] { body(); });
  }
  // The last label of that text: for "Join", the row's button rather than the header.
  ImVec2 last(const char* text) {
    ImVec2 p(-1, -1);
    for (const fronttest::Label& l : fronttest::labels())
      if (l.text == text) p = l.pos;
    return p;
  }
};

TEST(NetplayLobbyJoin, RefusalTextWhileTheMediaIsNotAllowed) {
  struct Case {
    const char* note;
    const char* status;
  } cases[] = {{"", "Mount the supported .cue dump before joining."},
               {"This disc is not the supported dump.", "This disc is not the supported dump."}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.status);
    JoinFixture f(true);
    ASSERT_FALSE(launcher_model_netplay_disc_ok(f.m()));
    snprintf(f.m()->disc_verification.note, sizeof f.m()->disc_verification.note, "%s", c.note);
    f.frames();
    ImVec2 join = f.last("Join");
    ASSERT_GE(join.x, 0);
    f.h.click_at(join, [&] { f.body(); });
    EXPECT_STREQ(f.m()->np.status, c.status);
    EXPECT_EQ(f.fake.count("join_lobby"), 0);
  }
}

// Texts stand centred in the 32-high row, the 64 by 24 button centred in its 80-wide cell.
TEST(NetplayLobbyJoin, RowTextsAndJoinCentred) {
  JoinFixture f(false);
  f.frames();
  ImVec2 no = f.last("No"), latency = f.last("~%d ms"), join = f.last("Join");
  ASSERT_GE(no.y, 0);
  ASSERT_GE(latency.y, 0);
  ASSERT_GE(join.y, 0);
  float line = ImGui::GetTextLineHeight();
  EXPECT_NEAR(join.y - no.y, (32 - 24) / 2.0f - (32 - line) / 2.0f, 1.0f);
  EXPECT_NEAR(latency.y, no.y, 0.5f);
  // Latency's cell is 64 wide; with the 14 of padding on each side the Join cell starts 92 later.
  EXPECT_NEAR(join.x - latency.x, 92 + (80 - 64) / 2.0f, 1.0f);
}

std::string g_clipboard;

// The room's endpoint is a field: a click selects it whole and Ctrl+C copies it.
TEST(NetplayLobbyJoin, RoomEndpointCanBeCopied) {
  JoinFixture f(false);
  f.fake.in_room = true;
  snprintf(f.m()->np.hosted_endpoint, sizeof f.m()->np.hosted_endpoint, "%s", "192.168.1.20:7777");
  f.m()->view = 7;
  auto body = [&] { draw_lobby(f.m(), &f.h.theme); };
  f.h.frame(body);
  f.h.frame(body);
  ImGuiIO& io = ImGui::GetIO();
  g_clipboard.clear();
  io.SetClipboardTextFn = [](void*, const char* text) { g_clipboard = text; };
  // The field stands on the heading's line, right of "ROOM".
  ImVec2 room = fronttest::label_pos("ROOM");
  ASSERT_GE(room.x, 0);
  f.h.click_at(ImVec2(room.x + ImGui::CalcTextSize("ROOM").x + 30, room.y + 2), body);
  io.KeyCtrl = true;
  io.KeysDown[io.KeyMap[ImGuiKey_C]] = true;
  f.h.frame(body);
  io.KeysDown[io.KeyMap[ImGuiKey_C]] = false;
  io.KeyCtrl = false;
  f.h.frame(body);
  io.SetClipboardTextFn = nullptr;
  EXPECT_EQ(g_clipboard, "192.168.1.20:7777");
  EXPECT_STREQ(f.m()->np.hosted_endpoint, "192.168.1.20:7777");  // read-only
}

}  // namespace
