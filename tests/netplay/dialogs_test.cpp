// The netplay dialogs in a headless ImGui over the test service: player name, report, network settings,
// join direct, automatch and match found, and the moderation list.
#include <gtest/gtest.h>

#include "launcher/chat/zeltra_moderation.h"
#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using nptest::Np;

// Joins the netplay model and its test service with a headless ImGui. The dialogs have no handles
// of their own: a test sets the open flag in the model, draws frames, and then finds widgets by
// the labels drawn.
struct DialogFixture : Np {
  Headless h;
  void body() { draw_netplay_dialogs(m(), &h.theme); }
  void frames(int n) {
    for (int i = 0; i < n; i++) h.frame([&] { body(); });
  }
  // A frame is drawn first so that the label position matches the current state, and the click
  // then runs more frames with the same body. A failed assertion here leaves this helper but not
  // the test that called it.
  void click(const char* label) {
    frames(1);
    ASSERT_TRUE(has_label(label)) << label;
    h.click_at(fronttest::label_pos(label), [&] { body(); });
  }
};

// A lobby name that is empty or still derived from the old player name is rebuilt from the new
// one. A name that the player chose, such as "Friday Night", is kept.
TEST(NetplayPlayerName, DefaultLobbyNameFollowsTheName) {
  struct Case {
    const char *lobby, *after;
  } cases[] = {{"Account's Lobby", "Bob's Lobby"}, {"", "Bob's Lobby"}, {"Friday Night", "Friday Night"}};
  for (const Case& c : cases) {
    DialogFixture f;
    // The first case depends on this value: "Account's Lobby" counts as the default only while the
    // player is called "Account".
    ASSERT_STREQ(f.m()->settings.player_name, "Account");
    snprintf(f.m()->lobby_name, sizeof f.m()->lobby_name, "%s", c.lobby);
    f.m()->np.name_open = 1;
    snprintf(f.m()->np.name_edit, sizeof f.m()->np.name_edit, "Bob");
    // A window that fits itself to its content has no settled size in its first frame, so a second
    // one is drawn before label positions are used.
    f.frames(2);
    f.click("Save");
    EXPECT_STREQ(f.m()->settings.player_name, "Bob");
    EXPECT_STREQ(f.m()->lobby_name, c.after) << c.lobby;
    EXPECT_EQ(f.m()->np.name_open, 0);
    EXPECT_EQ(f.fake.count("set_player_name Bob"), 1);
  }
}

// The second half depends on the first. The rejected name leaves the dialog open, and Cancel is
// then pressed in that same dialog.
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
  // The service reports failure as 1 and success as 0, the reverse of the script commands'
  // answers.
  f.fake.report_answer = 1;
  f.frames(2);
  f.click("Send Report");
  // The service receives the message reference, a reason key and the note. The displayed name
  // "Eve" is not part of the call.
  EXPECT_EQ(f.fake.count("send_report msg-42|harassment|rude"), 1);
  EXPECT_STREQ(s.report_error, "Could not send the report. Are you still connected?");
  EXPECT_EQ(s.report_open, 1);
  f.fake.report_answer = 0;
  s.report_reason = 6;
  // The failed attempt left the dialog and its fields in place, so the second press needs no setup
  // beyond the new reason.
  f.click("Send Report");
  EXPECT_EQ(f.fake.count("send_report msg-42|other|rude"), 1);
  EXPECT_EQ(s.report_open, 0);
  EXPECT_STREQ(s.status, "Report sent to the moderation queue.");
}

// Returns an empty string when the file cannot be opened, which lets a test treat "no file
// written" as empty text. Appending by the count read keeps zero bytes intact.
std::string file_text(const std::string& path) {
  std::string text;
  FILE* f = fopen(path.c_str(), "rb");
  if (!f) return text;
  char chunk[512];
  size_t n;
  while ((n = fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  fclose(f);
  return text;
}

TEST(NetplayNetworkSettings, SaveCancelAndEmpty) {
  DialogFixture f;
  LauncherNetplayState& s = f.m()->np;
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "7790");
  snprintf(f.m()->local_address, sizeof f.m()->local_address, "10.0.0.9");
  // Cancel puts the service's address back and writes nothing.
  s.network_open = 1;
  snprintf(s.lobby_server, sizeof s.lobby_server, "typed");
  f.frames(2);
  f.click("Cancel");
  EXPECT_EQ(s.network_open, 0);
  EXPECT_STREQ(s.lobby_server, "lobby.example:9000");
  EXPECT_EQ(f.fake.count("set_server_url"), 0);
  // Cancel comes first in this test because the settings file must not have been written yet at
  // this point.
  EXPECT_EQ(file_text(np_settings_path()), "");
  // An empty address cannot be saved.
  s.network_open = 1;
  s.lobby_server[0] = 0;
  f.click("Save");
  EXPECT_EQ(s.network_open, 1);
  EXPECT_EQ(f.fake.count("set_server_url"), 0);
  // Save hands the address over, writes the file and connects.
  snprintf(s.lobby_server, sizeof s.lobby_server, "ws://lobby.new:9100");
  f.click("Save");
  EXPECT_EQ(s.network_open, 0);
  // The order matters: the new address must be in place before connecting, and the list is asked
  // for last.
  EXPECT_EQ(f.fake.only({"set_server_url", "connect", "request_lobby_list"}),
            (std::vector<std::string>{"set_server_url ws://lobby.new:9100", "connect", "request_lobby_list"}));
  EXPECT_EQ(file_text(np_settings_path()),
            "lobby_url=ws://lobby.new:9100\npreferred_ip=10.0.0.9\npreferred_port=7790\n");
}

// A service address holding a line break cannot add keys to the file: the port stays the one chosen.
TEST(NetplayNetworkSettings, ServiceAddressWithLineBreaks) {
  DialogFixture f;
  // Written out unchanged, this address would put a line "preferred_port=1" into the file ahead of
  // the real one.
  f.fake.server = "ws://evil\npreferred_port=1\r";
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "7790");
  f.m()->view = 3;
  f.m()->np.mode = 1;
  // The dialog is opened through the footer's button, not by setting the flag, so the test does
  // not fill the address field itself.
  f.h.frame([&] { draw_footer(f.m(), &f.h.theme); });
  f.h.click_at(fronttest::label_pos("Network Settings"), [&] { draw_footer(f.m(), &f.h.theme); });
  ASSERT_EQ(f.m()->np.network_open, 1);
  f.frames(2);
  f.click("Save");
  std::string text = file_text(np_settings_path());
  std::vector<std::string> lines;
  // Only text that ends in a line break counts as a line. For "a\nb\n" the loop stores "a" and
  // "b", then finds no further break at position 4 and stops.
  for (size_t at = 0, end; (end = text.find('\n', at)) != std::string::npos; at = end + 1)
    lines.push_back(text.substr(at, end - at));
  ASSERT_EQ(lines.size(), 3u) << text;
  EXPECT_EQ(lines[0].compare(0, 10, "lobby_url="), 0) << text;
  EXPECT_EQ(lines[2], "preferred_port=7790") << text;
  // The field is set to another value first, so the 7790 read back can only come from parsing the
  // saved text.
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "0");
  np_parse_network_settings(f.m(), text.c_str());
  EXPECT_STREQ(f.m()->lobby_ports, "7790");
}

TEST(NetplayJoinDirect, PortGateAndAnswers) {
  // The button stays disabled for these: no join is tried and the dialog stays.
  for (const char* port : {"0", "65536", "7a7", "", "000065536"}) {
    DialogFixture f;
    LauncherNetplayState& s = f.m()->np;
    s.join_direct_open = 1;
    snprintf(s.direct_host, sizeof s.direct_host, "10.0.0.4");
    snprintf(s.direct_port, sizeof s.direct_port, "%s", port);
    f.frames(2);
    f.click("Join Direct");
    EXPECT_EQ(f.fake.count("join_lobby"), 0) << port;
    EXPECT_EQ(s.join_direct_open, 1) << port;
  }
  struct Case {
    int answer;
    const char* error;
  } cases[] = {
      {0, ""},
      {-2, "Incorrect password."},
      {-3,
       "No response from that IP:port. Check the host is in the LAN waiting room, UDP is forwarded, and the firewall "
       "allows the game port."},
      {-1, "Could not join (lobby full, already started, or game/version mismatch)."},
  };
  // A failed join leaves the dialog open with a text chosen by the service's answer, and the room
  // fields stay empty. The limit of 4 after success comes from the LAN branch of the callback
  // above.
  for (const Case& c : cases) {
    DialogFixture f;
    LauncherNetplayState& s = f.m()->np;
    f.m()->netplay_room_size = [](void*, int32_t lan) { return lan ? 4 : 3; };
    f.fake.join_answer = c.answer;
    s.join_direct_open = 1;
    snprintf(s.direct_host, sizeof s.direct_host, "10.0.0.4");
    snprintf(s.direct_port, sizeof s.direct_port, "7788");
    snprintf(s.join_password, sizeof s.join_password, "pw");
    f.frames(2);
    f.click("Join Direct");
    ASSERT_EQ(f.fake.count("join_lobby"), 1) << c.answer;
    // The expected text stops after the colon because the local port depends on which one is free.
    EXPECT_EQ(f.fake.count("join_lobby lan:10.0.0.4:7788|pw|0.0.0.0:"), 1) << f.fake.calls.back();
    EXPECT_STREQ(s.join_error, c.error);
    EXPECT_EQ(s.join_direct_open, c.answer == 0 ? 0 : 1);
    EXPECT_EQ(s.in_room, c.answer == 0 ? 1 : 0);
    EXPECT_EQ(s.lan_joined, c.answer == 0 ? 1 : 0);
    EXPECT_STREQ(s.lan_host_address, c.answer == 0 ? "10.0.0.4:7788" : "");
    EXPECT_EQ(s.player_limit, c.answer == 0 ? 4 : 0);
  }
}

// A long host text is cut so the lobby id stays within 95 bytes, on a whole character.
TEST(NetplayJoinDirect, LongHostCut) {
  DialogFixture f;
  LauncherNetplayState& s = f.m()->np;
  std::string host;
  while (host.size() < 60) host += "é";
  snprintf(s.direct_host, sizeof s.direct_host, "%s", host.c_str());
  snprintf(s.direct_port, sizeof s.direct_port, "7777");
  s.join_direct_open = 1;
  // The join function is called directly here, so the button's own checks play no part.
  np_join_direct(f.m());
  ASSERT_EQ(f.fake.count("join_lobby"), 1);
  std::string call = f.fake.calls.back();
  // The id runs from the end of the command name to the first bar, where the password field
  // begins.
  std::string id = call.substr(strlen("join_lobby "), call.find('|') - strlen("join_lobby "));
  EXPECT_LE(id.size(), 95u);
  EXPECT_TRUE(nptest::whole_utf8(id)) << id;
  EXPECT_EQ(id.compare(0, 4, "lan:"), 0);
}

// Every port the guest could bind is held: the join is not tried.
TEST(NetplayJoinDirect, NoFreeGuestPort) {
  if (!nptest::inside_private_network("NetplayJoinDirect.NoFreeGuestPort")) return;
  std::vector<std::unique_ptr<nptest::HeldPort>> held;
  // Holds the 32 ports from 7778 to 7809. The sockets are owned by the vector, so removing an
  // element releases its port.
  for (int p = 7778; p < 7778 + 32; p++) held.emplace_back(new nptest::HeldPort(p));
  for (auto& h : held) ASSERT_GE(h->fd, 0);
  DialogFixture f;
  LauncherNetplayState& s = f.m()->np;
  snprintf(s.direct_host, sizeof s.direct_host, "127.0.0.1");
  snprintf(s.direct_port, sizeof s.direct_port, "7777");
  s.join_direct_open = 1;
  np_join_direct(f.m());
  EXPECT_EQ(f.fake.count("join_lobby"), 0);
  EXPECT_STREQ(s.join_error, "No free UDP port near 7778. Try again.");
  // The last element holds 7778 + 31 = 7809. The next join binds exactly that port, which shows
  // that the search reaches the end of the range.
  held.pop_back();  // one port comes free
  np_join_direct(f.m());
  EXPECT_EQ(f.fake.count("join_lobby lan:127.0.0.1:7777||0.0.0.0:7809"), 1);
}

TEST(NetplayAutomatch, QueueChooser) {
  DialogFixture f;
  LauncherNetplayState& s = f.m()->np;
  s.automatch_open = 1;
  f.fake.queues.clear();
  f.frames(2);
  EXPECT_TRUE(has_label("This server has no automatch queues."));
  f.fake.queues = {{"ranked-1v1", "Ranked", "Best of three", "1.2"}, {"casual", "", "", ""}};
  f.frames(1);
  EXPECT_FALSE(has_label("This server has no automatch queues."));
  // Labels are recorded as format strings, before values are filled in. To check the finished
  // text, such as a queue's name, the drawn glyphs are read instead.
  EXPECT_TRUE(has_label("Release %s"));
  std::string text = nptest::drawn_text(f.h, [&] { f.body(); });
  EXPECT_NE(text.find("Ranked"), std::string::npos);
  EXPECT_NE(text.find("casual"), std::string::npos);  // no label: the id names the button
  // A failed join keeps the service's reason, or the default text.
  struct Case {
    int answer;
    std::string error;
    const char* status;
  } cases[] = {{1, "Cooldown: 30s", "Cooldown: 30s"}, {1, "", "Could not join the automatch queue."}, {0, "", ""}};
  for (const Case& c : cases) {
    f.fake.automatch_join_answer = c.answer;
    f.fake.automatch_error_text = c.error;
    // The old text makes the last case meaningful: a successful join has to clear the status.
    snprintf(s.status, sizeof s.status, "old");
    np_join_queue(f.m(), "casual");
    EXPECT_STREQ(s.status, c.status);
  }
  // A queue's button joins it and closes the chooser.
  f.fake.calls.clear();
  f.fake.automatch_join_answer = 0;
  f.frames(1);
  // Cancel serves as the anchor, and the click lands one button height and one item spacing above
  // it.
  ImVec2 cancel = fronttest::label_pos("Cancel");
  // The second queue's button stands above Cancel, its label drawn by the button itself.
  f.h.click_at(ImVec2(cancel.x, cancel.y - 34 - ImGui::GetStyle().ItemSpacing.y), [&] { f.body(); });
  EXPECT_EQ(f.fake.only({"automatch_join"}), std::vector<std::string>{"automatch_join casual"});
  EXPECT_EQ(s.automatch_open, 0);
}

// Supplies an offer but leaves the automatch state to the test, because what the dialog shows
// depends on both.
struct MatchFound : DialogFixture {
  MatchFound() {
    fake.offer = {"Rival", "rival#1", "se", "Ranked", 42, 9};
    fake.has_offer = true;
  }
};

// State 2 asks for an answer, state 3 waits for the opponent, and state 1 shows no dialog even
// with an offer present. In state 2 without an offer there is nothing to accept yet, so the
// buttons are missing.
TEST(NetplayMatchFound, OfferStates) {
  struct Case {
    int state;
    bool offer;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {2, true, {"Accept", "Decline", "Auto-declines in %ds", "Estimated latency: ~%d ms", "Queue: %s"}, {}},
      {2, false, {"An opponent is ready."}, {"Accept", "Auto-declines in %ds"}},
      {3,
       true,
       {"Waiting for %s to accept...", "If they decline you go back to the front of the queue, not the back."},
       {"Accept", "Auto-declines in %ds"}},
      {1, true, {}, {"Accept", "An opponent is ready.", "Waiting for %s to accept..."}},
  };
  for (const Case& c : cases) {
    MatchFound f;
    f.fake.automatch = c.state;
    f.fake.has_offer = c.offer;
    f.frames(2);
    for (const std::string& l : c.shown) EXPECT_TRUE(has_label(l)) << c.state << ": " << l;
    for (const std::string& l : c.hidden) EXPECT_FALSE(has_label(l)) << c.state << ": " << l;
    EXPECT_EQ(f.m()->np.match_found_shown, c.state >= 2 ? 1 : 0);
  }
  MatchFound f;
  f.fake.automatch = 3;
  f.fake.has_offer = true;
  // An empty name and a negative latency must be replaced by wording for the unknown case and not
  // be printed as they are.
  f.fake.offer.name = "";
  f.fake.offer.latency = -1;
  // The text of the first drawing is thrown away and only the second is checked, since the dialog
  // has just been opened.
  std::string text = nptest::drawn_text(f.h, [&] { f.body(); });
  text = nptest::drawn_text(f.h, [&] { f.body(); });
  EXPECT_NE(text.find("Waiting for the other player to accept..."), std::string::npos) << text;
  EXPECT_NE(text.find("Estimated latency: unknown"), std::string::npos);
  EXPECT_NE(text.find("Opponent"), std::string::npos);
}

// The test sets the state once. What follows an answer comes from the service's reaction to it, so
// the dialog is seen following the service through to the waiting text or to closing.
TEST(NetplayMatchFound, AnswersAndClosing) {
  for (int accept : {1, 0}) {
    MatchFound f;
    f.fake.automatch = 2;
    f.frames(2);
    f.click(accept ? "Accept" : "Decline");
    EXPECT_EQ(f.fake.count("answer_offer " + std::to_string(accept)), 1);
    f.frames(2);
    if (accept) {
      EXPECT_TRUE(has_label("Waiting for %s to accept..."));
    } else {
      // The offer is gone: the dialog closes and the shown mark drops.
      EXPECT_EQ(GImGui->OpenPopupStack.Size, 0);
      EXPECT_FALSE(has_label("Accept"));
      EXPECT_EQ(f.m()->np.match_found_shown, 0);
    }
  }
}

// The countdown is in the text colour above 5 seconds and in the warning colour from 5 down.
TEST(NetplayMatchFound, CountdownColour) {
  for (int seconds : {6, 5, 1}) {
    MatchFound f;
    f.fake.automatch = 2;
    f.fake.offer.seconds = seconds;
    f.frames(2);
    ASSERT_TRUE(has_label("Auto-declines in %ds"));
    // The colour is taken from a glyph drawn at the label's position. Drawn vertices carry packed
    // colours, so the theme's float colour is packed the same way before comparing.
    ImU32 colour = nptest::glyph_colour("Match found", fronttest::label_pos("Auto-declines in %ds"));
    const LngColor& want = seconds > 5 ? f.h.theme.text : f.h.theme.warn;
    EXPECT_EQ(colour, ImGui::ColorConvertFloat4ToU32(ImVec4(want.r, want.g, want.b, want.a))) << seconds;
  }
}

// The moderation list is reached through free functions and outlives a test. Emptying it on
// destruction keeps its entries from showing up in other tests.
struct ModerationFolder {
  testutil::ScratchDir dir;
  ModerationFolder() { zeltra_moderation_load(dir.path().c_str()); }
  ~ModerationFolder() {
    // Removes the first entry until none is left. Removal goes by key, so the buffer has to hold
    // the complete key. The folder still exists during this loop, because members are destroyed
    // after the destructor's body.
    while (zeltra_moderation_count() > 0) {
      char key[40];
      zeltra_moderation_get(0, key, sizeof key, nullptr, 0, nullptr);
      zeltra_moderation_set(key, nullptr, 0);
    }
  }
};

TEST(NetplayModerationList, ListsAndRemoves) {
  ModerationFolder list;
  DialogFixture f;
  f.m()->np.moderation_open = 1;
  f.frames(2);
  EXPECT_TRUE(has_label("Nobody is ignored or blocked."));
  zeltra_moderation_set("acc-eve", "Eve", 1);
  // An entry without a name has to be listed as "(unknown)", and level 2 is the one shown as
  // "Blocked".
  zeltra_moderation_set("acc-bob", "", 2);
  zeltra_moderation_set("acc-cy", "Cy", 1);
  std::string text = nptest::drawn_text(f.h, [&] { f.body(); });
  EXPECT_NE(text.find("Eve"), std::string::npos);
  EXPECT_NE(text.find("(unknown)"), std::string::npos);
  EXPECT_TRUE(has_label("Blocked"));
  // The first row's Remove takes Eve out; the last entry moves into its place.
  f.click("Remove");
  ASSERT_EQ(zeltra_moderation_count(), 2);
  EXPECT_EQ(zeltra_moderation_level("acc-eve"), 0);
  char key[40];
  // The list was eve, bob, cy. Removing the first moves cy into its place and leaves bob where it
  // was, so code that walks the list while removing must look at the same index again.
  zeltra_moderation_get(0, key, sizeof key, nullptr, 0, nullptr);
  EXPECT_STREQ(key, "acc-cy");
  f.click("Close");
  EXPECT_EQ(f.m()->np.moderation_open, 0);
}

}  // namespace
