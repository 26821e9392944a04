// The footer's netplay buttons in a headless ImGui over the test service: which buttons each view shows,
// the lobby list's actions and the automatch button, and the room's row.
#include <gtest/gtest.h>

#include "launcher/chat/emoji_text.h"
#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using fronttest::label_pos;
using nptest::Np;

// A label as the emoji text path shows it (the lightning sign may become a sprite).
std::string shown(const char* text) {
  // The result is built as a std::string before this local buffer goes out of scope, so callers
  // can keep it.
  char out[96];
  return emoji_display(text, out, sizeof out);
}

// Np supplies the model and the fake service and is constructed before the headless ImGui. Tests
// change m() and fake first, then call frame(), click() or hover(), all of which draw through
// body().
struct FooterFixture : Np {
  Headless h;
  explicit FooterFixture(bool service = true, float width = 1100) : Np(service), h(width) {}
  // body() reads this on every frame, so a test that needs the bar without dialogs must clear it
  // before its first frame, click or hover.
  bool dialogs = true;
  void body() {
    draw_footer(m(), &h.theme);
    if (dialogs) draw_netplay_dialogs(m(), &h.theme);
  }
  void frame() {
    h.frame([&] { body(); });
  }
  // A frame is drawn first so that the label and its position reflect what the test has just set
  // in the model. The assertion returns from this helper alone: on a missing label no click
  // happens, yet the calling test runs on to its own checks.
  void click(const char* label) {
    frame();
    ASSERT_TRUE(has_label(label)) << label;
    h.click_at(label_pos(label), [&] { body(); });
  }
  // Same steps as click(), but the pointer only rests on the label, which brings up the tooltip
  // that tests then look for as a label.
  void hover(const char* label) {
    frame();
    ASSERT_TRUE(has_label(label)) << label;
    nptest::hover(h, label_pos(label), [&] { body(); });
  }
};

TEST(NetplayFooter, ButtonsPerView) {
  // View 3 is the lobby list, where mode picks the set: 1 gives Join Direct, 2 gives the automatch
  // button. At width 700 the same view folds its buttons into the Actions menu, and with no
  // service it shows none of them. An empty list checks nothing on that side.
  struct Case {
    bool service;
    int32_t view, mode;
    float width;
    std::vector<std::string> shown, hidden;
  } cases[] = {
      {true, 0, 0, 1100, {"NETPLAY", "PLAY"}, {"Host Lobby"}},
      {false, 0, 0, 1100, {"PLAY"}, {"NETPLAY"}},
      {true, 2, 0, 1100, {"NETPLAY", "PLAY"}, {}},
      {true, 4, 0, 1100, {"PLAY"}, {"NETPLAY"}},
      {true, 8, 0, 1100, {}, {"NETPLAY", "PLAY"}},
      {true, 9, 0, 1100, {"PLAY"}, {"NETPLAY"}},
      {true, 3, 1, 1100, {"Host Lobby", "Network Settings", "Refresh", "Join Direct"}, {"⚡ Automatch", "PLAY"}},
      {true, 3, 2, 1100, {"Host Lobby", "Network Settings", "Refresh", "⚡ Automatch"}, {"Join Direct", "NETPLAY"}},
      {true, 3, 2, 700, {"Actions##np_footer"}, {"Host Lobby", "Refresh"}},
      {false, 3, 1, 1100, {}, {"Host Lobby", "PLAY", "Actions##np_footer"}},
  };
  for (const Case& c : cases) {
    // Service and width are fixed at construction, so each row needs a fixture of its own.
    FooterFixture f(c.service, c.width);
    f.m()->view = c.view;
    f.m()->np.mode = c.mode;
    f.frame();
    // After the fixture: opening the model sets up the emoji path.
    for (const std::string& l : c.shown) EXPECT_TRUE(has_label(shown(l.c_str()))) << "view " << c.view << ": " << l;
    for (const std::string& l : c.hidden) EXPECT_FALSE(has_label(shown(l.c_str()))) << "view " << c.view << ": " << l;
  }
}

TEST(NetplayFooter, NetplayButtonOpensTheModePage) {
  FooterFixture f;
  f.click("NETPLAY");
  EXPECT_EQ(f.m()->view, 8);
}

// The narrow bar's one menu holds the same actions.
TEST(NetplayFooter, ActionsMenu) {
  FooterFixture f(true, 700);
  f.m()->view = 3;
  f.m()->np.mode = 1;
  // ImGui does not display what follows "##", but it belongs to the label's identity, so the
  // lookup needs the full text.
  f.click("Actions##np_footer");
  ASSERT_TRUE(has_label("Join Direct"));
  EXPECT_TRUE(has_label("Host Lobby"));
  // The menu opened by the previous click is still open during the frame that click() draws first,
  // which is how the item is found.
  f.click("Join Direct");
  EXPECT_EQ(f.m()->np.join_direct_open, 1);
}

TEST(NetplayFooter, RefreshByMode) {
  for (int32_t mode : {1, 2}) {
    FooterFixture f;
    f.m()->view = 3;
    f.m()->np.mode = mode;
    // A selection left from the old list must not survive a refresh, since the index could point
    // at another lobby in the new one; hence the -1 expected below.
    f.m()->np.selected_lobby = 2;
    // "old" differs from the result expected in either mode, so the status checks pass only if the
    // refresh itself wrote the text.
    snprintf(f.m()->np.status, sizeof f.m()->np.status, "old");
    f.click("Refresh");
    EXPECT_EQ(f.m()->np.selected_lobby, -1);
    EXPECT_EQ(f.m()->np.list_requested, 1);
    EXPECT_EQ(f.fake.count("request_lobby_list"), 1) << mode;
    if (mode == 1) {
      // The comparison covers order too: discovery is switched on and the list kind set before the
      // list is asked for. Mode 1 stays on the local network, so no connect is expected.
      EXPECT_EQ(f.fake.only({"set_lan_discovery", "set_list_kind", "request_lobby_list"}),
                (std::vector<std::string>{"set_lan_discovery 1", "set_list_kind 1", "request_lobby_list"}));
      EXPECT_STREQ(f.m()->np.status, "");
      EXPECT_EQ(f.fake.count("connect"), 0);
    } else {
      EXPECT_EQ(f.fake.count("connect"), 1);
      EXPECT_STREQ(f.m()->np.status, "Connecting to lobby server…");
      // The online kind goes with the request, before it.
      EXPECT_EQ(f.fake.only({"set_list_kind", "request_lobby_list"}),
                (std::vector<std::string>{"set_list_kind 2", "request_lobby_list"}));
    }
  }
}

TEST(NetplayFooter, HostAction) {
  {
    FooterFixture f;
    f.m()->view = 3;
    f.m()->np.mode = 1;
    f.fake.addresses = {{"192.168.1.20", "Wi-Fi"}};
    // An empty lobby name is what makes the host action fill in a default, the player's name
    // followed by "'s Lobby".
    f.m()->lobby_name[0] = 0;
    // A password typed for an earlier lobby must be gone when the dialog opens, or the new lobby
    // would silently inherit it.
    snprintf(f.m()->np.host_password, sizeof f.m()->np.host_password, "left over");
    f.click("Host Lobby");
    EXPECT_EQ(f.m()->np.host_open, 1);
    EXPECT_EQ(f.m()->np.lan_host, 1);
    EXPECT_STREQ(f.m()->lobby_name, "Account's Lobby");
    EXPECT_STREQ(f.m()->np.host_password, "");
    EXPECT_STREQ(f.m()->public_address, "192.168.1.20");
    EXPECT_EQ(f.fake.count("connect"), 0);  // a LAN host needs no lobby server
  }
  // Without a name the player-name dialog opens instead.
  FooterFixture g;
  g.m()->view = 3;
  g.m()->np.mode = 2;
  // Both the saved player name and the account name callback are taken away, leaving the host
  // action no name to use.
  g.m()->settings.player_name[0] = 0;
  g.fake.cb.account_name = nullptr;
  np_host_action(g.m());
  EXPECT_EQ(g.m()->np.host_open, 0);
  EXPECT_EQ(g.m()->np.name_open, 1);
  // Mode 2 is the online one, so this zero shows that the missing name stops the action before any
  // connection is made.
  EXPECT_EQ(g.fake.count("connect"), 0);
}

TEST(NetplayFooter, AutomatchButtonStates) {
  // State 1 is queued, 2 and 3 are a pending match offer, during which a click does nothing. When
  // idle, one queue is joined at once while two open the chooser. The wait is shown as minutes and
  // seconds: 125 is 2 * 60 + 5, so "2:05", and 59 gives "0:59".
  struct Case {
    bool slots;
    int available, state, size, wait, queues;
    const char *label, *tooltip;
    std::vector<std::string> calls;
    uint8_t chooser;
  } cases[] = {
      {false, 1, 0, 0, 0, 1, "⚡ Automatch", "This build has no automatch support yet", {}, 0},
      {true, 0, 0, 0, 0, 1, "⚡ Automatch", "This lobby server does not offer automatch", {}, 0},
      {true, 1, 2, 0, 0, 1, "⚡ Automatch", "Answer the match offer to continue", {}, 0},
      {true, 1, 3, 0, 0, 1, "⚡ Automatch", "Answer the match offer to continue", {}, 0},
      {true, 1, 0, 0, 0, 1, "⚡ Automatch", "Queue for a match against anyone else waiting", {"automatch_join "}, 0},
      {true, 1, 0, 0, 0, 2, "⚡ Automatch", "Queue for a match against anyone else waiting", {}, 1},
      {true, 1, 1, 1, 125, 1, "⚡ Queued 2:05", "Nobody else is waiting yet - click to leave", {"automatch_leave"}, 0},
      {true,
       1,
       1,
       3,
       59,
       1,
       "⚡ Queued 0:59",
       "Others are waiting in this queue - click to leave",
       {"automatch_leave"},
       0},
  };
  for (const Case& c : cases) {
    FooterFixture f;
    f.dialogs = false;  // the match offer's own dialog would cover the bar
    f.m()->view = 3;
    f.m()->np.mode = 2;
    f.fake.signin = 2;
    // Taking away this one callback is how a row stands for a build without automatch; the button
    // is still drawn, but its click must call nothing.
    if (!c.slots) f.fake.cb.automatch_state = nullptr;
    f.fake.automatch_on = c.available;
    f.fake.automatch = c.state;
    f.fake.queue_size = c.size;
    f.fake.wait_seconds = c.wait;
    // Adds ids until the wanted number is reached: for 1 only q0 goes in, for 2 both do. The table
    // cannot ask for more than two.
    for (const char* id : {"q0", "q1"})
      if (static_cast<int>(f.fake.queues.size()) < c.queues) f.fake.queues.push_back({id, "", "", ""});
    // Must come after the fixture, because opening the model sets up the emoji path that shown()
    // relies on.
    const std::string label = shown(c.label);
    f.hover(label.c_str());
    EXPECT_TRUE(has_label(c.tooltip)) << c.label << " " << c.state;
    if (c.state == 1) {
      char waiting[32];
      snprintf(waiting, sizeof waiting, "%d waiting", c.size);
      // The label is looked up by its unformatted text, so the number appears just in the failure
      // message.
      EXPECT_TRUE(has_label("%d waiting")) << waiting;
    }
    // Drops whatever setup and hovering recorded, so the comparison below sees the calls of the
    // click alone.
    f.fake.calls.clear();
    f.click(label.c_str());
    EXPECT_EQ(f.fake.only({"automatch_join", "automatch_leave"}), c.calls) << c.tooltip;
    EXPECT_EQ(f.m()->np.automatch_open, c.chooser) << c.tooltip;
  }
}

// Puts the model and the fake service in the same joined room, on view 7. The base is built with
// its defaults, service present and width 1100.
struct RoomFixture : FooterFixture {
  RoomFixture(bool host, int players, bool rom) {
    fake.in_room = true;
    fake.host = host;
    // Index 0 is the local member, marked by the last field; index 1, when there is one, is the
    // other player whose record the tests alter.
    for (int i = 0; i < players; i++) fake.peers.push_back({i, i == 0 ? "Me" : "Other", 30, i == 0});
    if (rom) launcher_model_set_rom(m(), CYC_STANDIN_NES);
    m()->view = 7;
    m()->np.in_room = 1;
  }
};

TEST(NetplayFooter, RoomRow) {
  struct Case {
    bool host;
    int players;
    bool rom;
    int unavailable;
    const char *button, *tooltip;
  } cases[] = {
      {true, 1, true, 0, "PLAY", "Waiting for another player to join"},
      {true, 2, false, 0, "PLAY", "Select your copy of the game first"},
      {true, 2, true, 1, "PLAY", "Select the files this lobby's mods need first"},
      {false, 2, false, 0, "Select %s…", "The match cannot start until you select your copy of the game."},
  };
  for (const Case& c : cases) {
    RoomFixture f(c.host, c.players, c.rom);
    // A lambda without captures converts to the plain function pointer this slot takes; it reports
    // one unavailable mod file for any user.
    if (c.unavailable) f.fake.cb.plan_unavailable_count = [](ZnUser) { return 1; };
    f.hover(c.button);
    EXPECT_TRUE(has_label(c.tooltip)) << c.tooltip;
    EXPECT_TRUE(has_label("Leave Lobby"));
    // The guest's row has the select button in place of PLAY, so the click applies to host rows.
    if (c.host) {
      f.click("PLAY");
      EXPECT_EQ(f.fake.count("start_match"), 0) << c.tooltip;  // the gate is closed
    }
  }
  // The other member's relayed readiness: not ready, or lacking the mods' files, keeps the gate shut.
  struct Member {
    // A ready value of 2 means not ready and takes precedence: {2, 1} shows the readiness text
    // although a file is missing too. With 1 or 0 the missing files choose the text, as {1, 2} and
    // {0, 1} show.
    int ready, files_missing;
    const char* tooltip;
  } members[] = {
      {2, 0, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
      {2, 1, "Waiting for every player to be ready (their copy of the game, or this lobby's mods)"},
      {1, 2, "Waiting for every player to select the files this lobby's mods need"},
      {0, 1, "Waiting for every player to select the files this lobby's mods need"},
  };
  for (const Member& c : members) {
    RoomFixture f(true, 2, true);
    f.fake.peers[1].ready = c.ready;
    f.fake.peers[1].files_missing = c.files_missing;
    f.hover("PLAY");
    EXPECT_TRUE(has_label(c.tooltip)) << c.ready << " " << c.files_missing;
    f.click("PLAY");
    EXPECT_EQ(f.fake.count("start_match"), 0) << c.tooltip;
  }
  {
    // The local member's own record never blocks; a ready other member opens the gate.
    RoomFixture open(true, 2, true);
    open.fake.peers[0].ready = 2;
    open.fake.peers[0].files_missing = 3;
    open.fake.peers[1].ready = 1;
    open.click("PLAY");
    EXPECT_EQ(open.fake.count("start_match"), 1);
  }
  // A guest with the game chosen waits for the host.
  RoomFixture guest(false, 2, true);
  guest.frame();
  EXPECT_TRUE(has_label("Waiting for the host to start…"));
  EXPECT_FALSE(has_label("PLAY"));
}

// The room page tells the service, every frame, whether the local copy of the game can launch.
TEST(NetplayFooter, RoomPageRelaysLocalReadiness) {
  for (bool rom : {false, true}) {
    RoomFixture f(false, 2, rom);
    f.h.frame([&] { draw_lobby(f.m(), &f.h.theme); });
    f.h.frame([&] { draw_lobby(f.m(), &f.h.theme); });
    // Two frames must give exactly two identical calls; a relay sent just on a change would leave
    // one entry.
    EXPECT_EQ(f.fake.only({"set_local_ready"}),
              std::vector<std::string>(2, rom ? "set_local_ready 1" : "set_local_ready 0"));
  }
}

TEST(NetplayFooter, RoomPlayAndLeave) {
  RoomFixture f(true, 2, true);
  f.click("PLAY");
  EXPECT_EQ(f.fake.count("start_match"), 1);
  // Both fields are set to non-zero values so that the zeros checked after leaving prove a reset.
  f.m()->np.lan_joined = 1;
  f.m()->np.player_limit = 4;
  f.click("Leave Lobby");
  EXPECT_EQ(f.fake.count("leave_lobby"), 1);
  EXPECT_EQ(f.m()->view, 3);
  EXPECT_EQ(f.m()->np.in_room, 0);
  EXPECT_EQ(f.m()->np.lan_joined, 0);
  EXPECT_EQ(f.m()->np.player_limit, 0);
}

// The room's "Settings" / "Room Info" and, with a mod provider, "Mods" / "View Mods" open their panels on the
// room page; a second press closes the panel, and leaving the room forgets it.
TEST(NetplayFooter, RoomPanels) {
  struct Case {
    bool host, provider;
    const char *settings, *settings_tip, *mods, *mods_tip;
  } cases[] = {
      {true, true, "Settings", "Room address, match settings, and the mod plan", "Mods",
       "Pick the mods everyone in this lobby will run"},
      {false, true, "Room Info", "Room address and the settings the host chose", "View Mods",
       "See the mods the host has enabled for this lobby"},
      {true, false, "Settings", "Room address, match settings, and the mod plan", nullptr, nullptr},
  };
  ZeltraLauncherCModProvider provider;
  // All members are zero: the pointer being set in the model is enough to bring up the mods
  // button. The object is declared outside the loop so that it outlives each fixture holding its
  // address.
  memset(&provider, 0, sizeof provider);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.settings);
    RoomFixture f(c.host, 2, true);
    if (c.provider) f.m()->mod_provider = &provider;
    // Refers into this fixture's model, so it follows each click: 0 is no panel, 1 the settings, 2
    // the mods.
    uint8_t& sheet = f.m()->np.room_sheet;
    // The buttons are in the footer but the panels are on the room page. Clicks draw the footer,
    // so page() must run before looking for a panel's labels.
    auto page = [&] { f.h.frame([&] { draw_lobby(f.m(), &f.h.theme); }); };
    f.hover(c.settings);
    EXPECT_TRUE(has_label(c.settings_tip));
    EXPECT_EQ(has_label("Mods") || has_label("View Mods"), c.provider);
    f.click(c.settings);
    EXPECT_EQ(sheet, 1);
    strcpy(f.m()->np.hosted_endpoint, "203.0.113.5:7778");
    f.m()->np.player_limit = 4;
    page();
    EXPECT_TRUE(has_label("ROOM SETTINGS"));
    EXPECT_TRUE(has_label("Players: %d / %d"));
    EXPECT_FALSE(has_label("LOBBY MODS"));
    f.click(c.settings);
    EXPECT_EQ(sheet, 0);
    page();
    EXPECT_FALSE(has_label("ROOM SETTINGS"));
    // The row without a provider has null mods texts, which must not reach the lookups below.
    if (!c.mods) continue;
    f.hover(c.mods);
    EXPECT_TRUE(has_label(c.mods_tip));
    f.click(c.mods);
    EXPECT_EQ(sheet, 2);
    page();
    EXPECT_TRUE(has_label("LOBBY MODS"));
  }
  RoomFixture f(true, 2, true);
  f.m()->np.room_sheet = 1;
  f.click("Leave Lobby");
  EXPECT_EQ(f.m()->np.room_sheet, 0);
}

// Views 3 and 8 carry the player-name button left of Back; it opens the dialog with the name to edit.
TEST(NetplayHeader, PlayerNameButton) {
  struct Case {
    bool service;
    int32_t view;
    bool shown;
  } cases[] = {{true, 3, true}, {true, 8, true}, {true, 9, false}, {true, 1, false}, {false, 8, false}};
  for (const Case& c : cases) {
    // Np and Headless are used directly because the button belongs to the whole window drawn by
    // draw_ui, not to the footer.
    Np f(c.service);
    Headless h;
    f.m()->settings.player_name[0] = 0;
    f.m()->view = c.view;
    f.m()->np.mode = 1;
    auto ui = [&] { draw_ui(f.m(), &h.theme, 1100, 880); };
    h.frame(ui, true);
    EXPECT_EQ(has_label("Set player name"), c.shown) << c.view;
    EXPECT_TRUE(has_label("< Back")) << c.view;
    if (!c.shown) continue;
    // Both flags start opposite to the values expected after the click, so the click must open the
    // dialog and also clear an earlier name error.
    f.m()->np.name_open = 0;
    f.m()->np.name_error_shown = 1;
    h.click_at(label_pos("Set player name"), ui, true);
    EXPECT_EQ(f.m()->np.name_open, 1) << c.view;
    EXPECT_EQ(f.m()->np.name_error_shown, 0);
    EXPECT_STREQ(f.m()->np.name_edit, "");
  }
  // Signed in, the button reads the signed-in name and hands it to the dialog.
  Np f;
  Headless h;
  f.m()->view = 8;
  f.fake.signin = 2;
  f.fake.signed_name = "Signed Sam";
  auto ui = [&] { draw_ui(f.m(), &h.theme, 1100, 880); };
  h.frame(ui, true);
  EXPECT_FALSE(has_label("Set player name"));
  ImVec2 back = label_pos("< Back");
  // The button now shows a name instead of the fixed prompt, so it is reached by its place: 6 +
  // 170 = 176 to the left of the Back label, on the same line.
  h.click_at(ImVec2(back.x - 6 - 170, back.y), ui, true);
  EXPECT_EQ(f.m()->np.name_open, 1);
  EXPECT_STREQ(f.m()->np.name_edit, "Signed Sam");
}

}  // namespace
