// The player-name and report dialogs in a headless ImGui over the test service.
#include <gtest/gtest.h>

#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using nptest::Np;

struct DialogFixture : Np {
  Headless h;
  void body() { draw_netplay_dialogs(m(), &h.theme); }
  void frames(int n) {
    for (int i = 0; i < n; i++) h.frame([&] { body(); });
  }
  void click(const char* label) {
    frames(1);
    ASSERT_TRUE(has_label(label)) << label;
    h.click_at(fronttest::label_pos(label), [&] { body(); });
  }
};

TEST(NetplayPlayerName, DefaultLobbyNameFollowsTheName) {
  struct Case {
    const char *lobby, *after;
  } cases[] = {{"Account's Lobby", "Bob's Lobby"}, {"", "Bob's Lobby"}, {"Friday Night", "Friday Night"}};
  for (const Case& c : cases) {
    DialogFixture f;
    ASSERT_STREQ(f.m()->settings.player_name, "Account");
    snprintf(f.m()->lobby_name, sizeof f.m()->lobby_name, "%s", c.lobby);
    f.m()->np.name_open = 1;
    snprintf(f.m()->np.name_edit, sizeof f.m()->np.name_edit, "Bob");
    f.frames(2);
    f.click("Save");
    EXPECT_STREQ(f.m()->settings.player_name, "Bob");
    EXPECT_STREQ(f.m()->lobby_name, c.after) << c.lobby;
    EXPECT_EQ(f.m()->np.name_open, 0);
    EXPECT_EQ(f.fake.count("set_player_name Bob"), 1);
  }
}

TEST(NetplayPlayerName, RejectedNameAndCancelWithoutName) {
  DialogFixture f;
  f.fake.rejected_names = {"Bad"};
  f.m()->np.name_open = 1;
  snprintf(f.m()->np.name_edit, sizeof f.m()->np.name_edit, "Bad");
  f.frames(2);
  f.click("Save");
  EXPECT_STREQ(f.m()->np.name_error, "That name can't be used. Please pick another one.");
  EXPECT_EQ(f.m()->np.name_open, 1);
  EXPECT_STREQ(f.m()->settings.player_name, "Account");
  // Cancel with no display name leaves netplay for the dashboard.
  f.m()->settings.player_name[0] = 0;
  f.m()->view = 3;
  f.m()->np.name_asked = 1;
  f.click("Cancel");
  EXPECT_EQ(f.m()->np.name_open, 0);
  EXPECT_EQ(f.m()->np.name_asked, 0);
  EXPECT_EQ(f.m()->view, 0);
}

TEST(NetplayReport, SendsTheReasonKey) {
  DialogFixture f;
  LauncherNetplayState& s = f.m()->np;
  s.report_open = 1;
  snprintf(s.report_ref, sizeof s.report_ref, "msg-42");
  snprintf(s.report_name, sizeof s.report_name, "Eve");
  s.report_reason = 9;  // outside 0..6: taken as the first reason
  snprintf(s.report_note, sizeof s.report_note, "rude");
  f.fake.report_answer = 1;
  f.frames(2);
  f.click("Send Report");
  EXPECT_EQ(f.fake.count("send_report msg-42|harassment|rude"), 1);
  EXPECT_STREQ(s.report_error, "Could not send the report. Are you still connected?");
  EXPECT_EQ(s.report_open, 1);
  f.fake.report_answer = 0;
  s.report_reason = 6;
  f.click("Send Report");
  EXPECT_EQ(f.fake.count("send_report msg-42|other|rude"), 1);
  EXPECT_EQ(s.report_open, 0);
  EXPECT_STREQ(s.status, "Report sent to the moderation queue.");
}

}  // namespace
