// The netplay pages in a headless ImGui over the test service: the mode page's online card on an
// injected clock, the lobby list and its joins, and the chat panel's sending rules.
#include <gtest/gtest.h>

#include "launcher/chat/zeltra_moderation.h"
#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using nptest::Np;

TEST(NetplayModePage, OnlineCardStates) {
  struct Case {
    bool service, connect, signin_slots;
    int offered, state;
    double since, now;
    const char* body;
    bool disabled;
  } cases[] = {
      {false, false, false, 0, 0, 0, 1, "Online play is not available in this build.", true},
      {true, true, false, 0, 0, 0, 1, "Online play requires Discord sign-in. Sign-in is currently unavailable.", false},
      {true, false, false, 0, 0, 0, 1, "Online play is not available in this build.", true},
      {true, true, true, 1, 1, 0, 100, "Checking your saved sign-in…", true},
      {true, true, true, 1, 1, 100, 105, "Checking your saved sign-in…", true},
      {true, true, true, 1, 1, 100, 105.5,
       "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.", false},
      {true, false, true, 1, 1, 100, 200, "Online play is not available in this build.", true},
      {true, true, true, 1, 2, 0, 1,
       "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.", false},
      {true, true, true, 0, 1, 0, 1, "Online play requires Discord sign-in. Sign-in is currently unavailable.", false},
      {true, true, true, 1, 3, 0, 1,
       "Find players on the lobby server. Sign in with Discord so your name is yours across sessions.", false},
  };
  for (const Case& c : cases) {
    Np f(c.service);
    if (!c.connect) f.fake.cb.connect = nullptr;
    if (!c.signin_slots) f.fake.cb.signin_state = nullptr;
    f.fake.signin_offered = c.offered;
    f.fake.signin = c.state;
    double since = c.since;
    NpOnlineCard card = np_online_card(f.m(), c.now, &since);
    EXPECT_STREQ(card.body, c.body) << c.state << " at " << c.now;
    EXPECT_EQ(card.disabled, c.disabled) << c.state << " at " << c.now;
    if (card.checking) {
      EXPECT_EQ(since, c.since == 0 ? c.now : c.since);
    } else {
      EXPECT_EQ(since, 0);  // any other state starts the wait again
    }
  }
}

double s_now = 0;
double fake_clock() { return s_now; }

TEST(NetplayModePage, CardsAndSignInPage) {
  Np f;
  Headless h;
  g_np_clock = fake_clock;
  f.fake.signin = 0;
  auto mode = [&] { draw_netplay_mode(f.m(), &h.theme); };
  h.frame(mode);
  EXPECT_TRUE(
      has_label("Find players on the lobby server. Sign in with Discord so your name is yours across sessions."));
  ImVec2 lan = fronttest::label_pos("LAN / Direct IP");
  h.click_at(ImVec2(lan.x + 10, lan.y - 80), mode);
  EXPECT_EQ(f.m()->view, 3);
  EXPECT_EQ(f.m()->np.mode, 1);
  // The sign-in page offers the retry only after 10 seconds of waiting.
  f.fake.signin = 1;
  auto signin = [&] { draw_netplay_signin(f.m(), &h.theme); };
  s_now = 50;
  h.frame(signin);
  EXPECT_TRUE(has_label("Waiting for Discord…"));
  EXPECT_FALSE(has_label("Retry Discord Sign In"));
  s_now = 60.5;
  h.frame(signin);
  EXPECT_TRUE(has_label("Retry Discord Sign In"));
  h.click_at(fronttest::label_pos("Retry Discord Sign In"), signin);
  EXPECT_EQ(f.fake.count("begin_signin"), 1);
  h.frame(signin);
  EXPECT_FALSE(has_label("Retry Discord Sign In"));  // the wait starts again
  // Signed in: straight to the lobby list in online mode, nothing drawn.
  f.fake.signin = 2;
  h.frame(signin);
  EXPECT_FALSE(has_label("SIGN IN"));
  EXPECT_EQ(f.m()->view, 3);
  EXPECT_EQ(f.m()->np.mode, 2);
  EXPECT_STREQ(f.m()->np.status, "Connecting to lobby server…");
  g_np_clock = [] { return ImGui::GetTime(); };
}

struct ListFixture : Np {
  Headless h;
  void draw() {
    h.frame([&] {
      draw_netplay(m(), &h.theme);
      draw_netplay_dialogs(m(), &h.theme);
    });
  }
};

TEST(NetplayLobbyList, RowsAndStatus) {
  ListFixture f;
  f.m()->np.mode = 2;
  f.fake.signin = 2;
  f.fake.connected = false;
  f.draw();
  EXPECT_TRUE(has_label("No lobbies yet - host one."));
  EXPECT_EQ(f.fake.count("connect"), 1);
  f.draw();  // the attempt runs: the status stays
  EXPECT_STREQ(f.m()->np.status, "Connecting to lobby server…");
  f.fake.connecting = false;  // the attempt failed
  f.draw();
  EXPECT_STREQ(f.m()->np.status, "Could not reach lobby server.");
  EXPECT_FALSE(has_label("SERVER CHAT"));
  // A new attempt that connects empties the status; the server chat shows in online mode.
  f.m()->np.list_requested = 0;
  f.draw();
  EXPECT_EQ(f.fake.count("connect"), 2);
  f.fake.connecting = false;
  f.fake.connected = true;
  f.draw();
  EXPECT_STREQ(f.m()->np.status, "");
  EXPECT_TRUE(has_label("SERVER CHAT"));
  EXPECT_GE(f.fake.count("set_list_kind 2"), 1);
  // Local network mode shows neither, whatever the service offers.
  f.m()->np.mode = 1;
  f.m()->np.list_requested = 0;
  f.fake.lobbies = {{"lan:10.0.0.4:7777", "Ann's Lobby", 1, 2, 0, 12, 0, 0, "de"}};
  f.draw();
  EXPECT_FALSE(has_label("SERVER CHAT"));
  EXPECT_FALSE(has_label("PLAYERS ONLINE"));
  EXPECT_FALSE(has_label("No lobbies yet - host one."));
  EXPECT_TRUE(has_label("%d ms"));
}

TEST(NetplayLobbyList, Joining) {
  struct Case {
    std::string id;
    int locked, limit, answer;
    const char* status;
    bool in_room;
    const char* lan_address;
    int player_limit;
  } cases[] = {
      {"lan:10.0.0.4:7777", 0, 4, 0, "", true, "10.0.0.4:7777", 4},
      {"abc123", 0, 1, 0, "", true, "", 3},                          // a limit of 1 leaves the room size to the model
      {"lan:10.0.0.5:7777", 0, 0, 0, "", true, "10.0.0.5:7777", 4},  // ... for that kind of lobby
      {"abc123", 0, 2, -3, "No LAN/Direct IP lobby at that address. If the host is online, join from the server list.",
       false, "", 0},
      {"abc123", 0, 2, -1, "Could not join lobby.", false, "", 0},
      {"abc123", 1, 2, 0, "", false, "", 0},  // locked: the password dialog instead
  };
  for (const Case& c : cases) {
    ListFixture f;
    f.fake.lobbies = {{c.id, "Room", 1, c.limit, c.locked, 20, 0, 0, "US"}};
    f.fake.join_answer = c.answer;
    f.m()->netplay_room_size = [](void*, int32_t lan) { return lan ? 4 : 3; };
    f.m()->np.selected_lobby = 0;
    np_join_selected(f.m());
    EXPECT_STREQ(f.m()->np.status, c.status) << c.id;
    EXPECT_EQ(f.m()->np.in_room, c.in_room) << c.id;
    EXPECT_STREQ(f.m()->np.lan_host_address, c.lan_address) << c.id;
    EXPECT_EQ(f.m()->np.player_limit, c.player_limit) << c.id;
    EXPECT_EQ(f.fake.count("join_lobby"), c.locked ? 0 : 1) << c.id;
    EXPECT_EQ(f.m()->np.join_password_open, c.locked) << c.id;
  }
  ListFixture f;
  f.m()->np.selected_lobby = -1;
  np_join_selected(f.m());
  EXPECT_STREQ(f.m()->np.status, "Select a lobby from the server list.");
  f.m()->np.selected_lobby = 3;
  np_join_selected(f.m());
  EXPECT_STREQ(f.m()->np.status, "Selected lobby is no longer available.");
}

// The Join button of a locked lobby's row opens the password dialog and never calls join_lobby.
TEST(NetplayLobbyList, LockedRowJoinButton) {
  ListFixture f;
  f.m()->np.mode = 1;
  f.fake.lobbies = {{"abc", "Secret", 1, 2, 1, 20, 0, 0, "US"}};
  f.draw();
  ASSERT_TRUE(has_label("Join"));
  ImVec2 p = ImVec2(-1, -1);
  for (const fronttest::Label& l : fronttest::labels())
    if (l.text == "Join") p = l.pos;  // the last one is the row's button, not the header
  f.h.click_at(p, [&] {
    draw_netplay(f.m(), &f.h.theme);
    draw_netplay_dialogs(f.m(), &f.h.theme);
  });
  EXPECT_EQ(f.m()->np.join_password_open, 1);
  EXPECT_EQ(f.fake.count("join_lobby"), 0);
  EXPECT_EQ(f.m()->np.selected_lobby, 0);
}

TEST(NetplayChat, SendRules) {
  Np f;
  ChatPanelIo io{&f.fake, f.fake.cb.lobby_chat_send, f.fake.cb.lobby_chat_count, f.fake.cb.lobby_chat_get};
  NpChatState chat{};
  snprintf(chat.edit, sizeof chat.edit, "    ");
  EXPECT_FALSE(np_chat_send(f.m(), io, "Chat is not available in this room.", &chat));
  EXPECT_EQ(f.fake.count("lobby_chat_send"), 0);
  EXPECT_STREQ(chat.edit, "    ");
  snprintf(chat.edit, sizeof chat.edit, "  hello there  ");
  EXPECT_TRUE(np_chat_send(f.m(), io, "Chat is not available in this room.", &chat));
  EXPECT_EQ(f.fake.count("lobby_chat_send hello there"), 1);
  EXPECT_STREQ(chat.edit, "");
  f.fake.chat_answer = 1;
  snprintf(chat.edit, sizeof chat.edit, "again");
  EXPECT_FALSE(np_chat_send(f.m(), io, "Chat is not available in this room.", &chat));
  EXPECT_STREQ(chat.edit, "again");
  EXPECT_STREQ(f.m()->np.status, "Chat is not available in this room.");
}

TEST(NetplayChat, PanelTextsAndFallback) {
  Np f;
  Headless h;
  h.frame([&] { draw_lobby_chat(f.m(), &h.theme, &f.fake.cb, false); });
  EXPECT_TRUE(has_label("CHAT"));
  EXPECT_TRUE(has_label("Say hello — everyone in the room sees this."));
  f.fake.cb.lobby_chat_get = nullptr;
  h.frame([&] { draw_lobby_chat(f.m(), &h.theme, &f.fake.cb, false); });
  EXPECT_TRUE(has_label("This build does not have lobby chat."));
}

// Lines from ignored or blocked senders are left out of the log; own lines and notices always show, and a
// sender taken off the list shows again in the next frame.
TEST(NetplayChat, ModerationHidesLines) {
  testutil::ScratchDir folder;
  zeltra_moderation_load(folder.path().c_str());
  zeltra_moderation_set("acc-eve", "Eve", 1);
  zeltra_moderation_set("acc-bob", "Bob", 2);
  Np f;
  Headless h;
  f.fake.room_chat = {
      {"Ann", "m1", "acc-ann", "line-from-ann"},        {"Eve", "m2", "acc-eve", "line-from-eve"},
      {"Bob", "m3", "acc-bob", "line-from-bob"},        {"Me", "m4", "acc-eve", "line-of-mine", 1},
      {"", "m5", "acc-bob", "notice-about-bob", 0, 1},  {"", "m6", "", "line-without-key"},
      {"ANN", "m7", "ACC-EVE", "line-from-other-case"},  // keys match with case
  };
  auto panel = [&] { draw_lobby_chat(f.m(), &h.theme, &f.fake.cb, false); };
  std::string text = nptest::drawn_text(h, panel);
  for (const char* shown :
       {"line-from-ann", "line-of-mine", "notice-about-bob", "line-without-key", "line-from-other-case"})
    EXPECT_NE(text.find(shown), std::string::npos) << shown << " in\n" << text;
  for (const char* hidden : {"line-from-eve", "line-from-bob"})
    EXPECT_EQ(text.find(hidden), std::string::npos) << hidden << " in\n" << text;
  EXPECT_EQ(text.find("Eve"), std::string::npos);  // the name goes with the line
  EXPECT_NE(text.find("?"), std::string::npos);    // a sender without a name
  zeltra_moderation_set("acc-eve", nullptr, 0);
  text = nptest::drawn_text(h, panel);
  EXPECT_NE(text.find("line-from-eve"), std::string::npos);
  EXPECT_EQ(text.find("line-from-bob"), std::string::npos);
  zeltra_moderation_set("acc-bob", nullptr, 0);
}

}  // namespace
