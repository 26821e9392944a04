// The automation script's netplay commands over the test service, and the host dialog's port checks on
// real UDP sockets inside a private network namespace.
#include <gtest/gtest.h>

#include "launcher/shell/launcher_net.h"
#include "netplay_fixture.h"

namespace {

using nptest::Np;

// With false the fixture has no service, and then even well-formed commands are refused with -1,
// just like an unknown command or a null one.
TEST(NetplayCommand, RefusedWithoutService) {
  Np f(false);
  for (const char* c : {"chat=hi", "host=0.0.0.0:7777", "wait-players=2", "play", "wait-start", "leave", "bogus"})
    EXPECT_EQ(np_debug_lan_command(f.m(), c), -1) << c;
  EXPECT_EQ(np_debug_lan_command(f.m(), nullptr), -1);
}

// An answer of 1 means done or reached, 0 means not yet, so the script can ask again, and -1 means
// refused. Malformed or out-of-range numbers are refused outright and are not treated as a wait
// that might still end.
TEST(NetplayCommand, Table) {
  struct Case {
    const char* command;
    bool in_room;
    int peers;
    int answer;
  } cases[] = {
      {"wait-players=2", true, 2, 1},
      {"wait-players=2", true, 1, 0},
      {"wait-players=2", false, 2, 0},
      {"wait-players=5", true, 2, -1},
      {"wait-players=", true, 2, -1},
      {"wait-players=1", true, 1, -1},
      {"wait-players=2x", true, 2, -1},
      {"wait-rtt=30", true, 2, 1},
      {"wait-rtt=31", true, 2, 0},
      {"wait-rtt=60000", true, 2, 0},
      {"wait-rtt=60001", true, 2, -1},
      {"wait-rtt=10", true, 1, 0},
      {"wait-rtt=10", false, 2, 0},
      {"chat=hi", false, 2, -1},
      {"chat=hi", true, 2, 1},
      {"wait-chat=1", true, 2, 0},
      {"wait-chat=0", true, 2, -1},
      {"wait-chat=65", true, 2, -1},
      {"panel=chat", true, 2, -1},
      {"wait-start", true, 2, 0},
      {"leave", false, 2, -1},
      {"play", false, 2, 0},
      {"play", true, 2, -1},  // a guest: the start gate is closed
      {"unknown", true, 2, -1},
  };
  for (const Case& c : cases) {
    Np f;
    f.m()->view = 3;
    // The service and the launcher's model each hold their own in-room flag. Both are set so that
    // they agree, whichever one a command reads.
    f.fake.in_room = c.in_room;
    f.m()->np.in_room = c.in_room;
    f.fake.peers = {{0, "Me", 0, true}, {1, "Guest", 30, false}};
    // Cutting the list to one peer leaves the local player, whose round trip is 0. That is why
    // wait-rtt=10 answers 0 in that row.
    f.fake.peers.resize(static_cast<size_t>(c.peers));
    EXPECT_EQ(np_debug_lan_command(f.m(), c.command), c.answer) << c.command << " room " << c.in_room;
    // Refused commands poll the service too, so a script makes progress with whatever it sends.
    EXPECT_GE(f.fake.polls, 1) << c.command;
    if (strcmp(c.command, "leave") == 0) {
      EXPECT_EQ(f.m()->view, 3);
    }
  }
}

// The join argument is the host's address, a comma and the local address to bind. Leaving has to
// undo more than the room: the view returns to 3 and the pending list request is dropped.
TEST(NetplayCommand, LeaveAndJoin) {
  Np f;
  f.m()->view = 7;
  // The two room sizes differ so that the limit of 4 below can only come from asking for the LAN
  // size.
  f.m()->netplay_room_size = [](void*, int32_t lan) { return lan ? 4 : 3; };
  EXPECT_EQ(np_debug_lan_command(f.m(), "join=10.0.0.9:7777,0.0.0.0:7778"), 1);
  EXPECT_EQ(f.fake.count("join_lobby lan:10.0.0.9:7777||0.0.0.0:7778"), 1);
  EXPECT_STREQ(f.m()->np.lan_host_address, "10.0.0.9:7777");
  EXPECT_EQ(f.m()->np.player_limit, 4);  // the room of a LAN lobby
  f.m()->np.list_requested = 1;
  EXPECT_EQ(np_debug_lan_command(f.m(), "leave"), 1);
  EXPECT_EQ(f.m()->view, 3);
  EXPECT_EQ(f.m()->np.list_requested, 0);
  EXPECT_EQ(f.fake.count("leave_lobby"), 1);
  // An overlong part is refused and not cut: 96 characters are too many for the host and 64 for
  // the local address. An empty host is refused as well.
  EXPECT_EQ(np_debug_lan_command(f.m(), ("join=" + std::string(96, '1')).c_str()), -1);
  EXPECT_EQ(np_debug_lan_command(f.m(), "join=,0.0.0.0:1"), -1);
  EXPECT_EQ(np_debug_lan_command(f.m(), ("join=a," + std::string(64, '1')).c_str()), -1);
  f.fake.join_answer = -3;
  EXPECT_EQ(np_debug_lan_command(f.m(), "join=10.0.0.9:7777,"), -1);
}

// The command looks for a cartridge library on the model, and an empty one is enough. The panel
// names must match exactly, including letter case and with no trailing space.
TEST(NetplayCommand, PanelNeedsTheCartridgeLibrary) {
  Np f;
  LauncherCartLibrary library;
  memset(&library, 0, sizeof library);
  EXPECT_EQ(np_debug_lan_command(f.m(), "panel=chat"), -1);
  f.m()->cart_library = &library;
  f.m()->np.room_panel = 0;
  EXPECT_EQ(np_debug_lan_command(f.m(), "panel=chat"), 1);
  EXPECT_EQ(f.m()->np.room_panel, 1);
  EXPECT_EQ(np_debug_lan_command(f.m(), "panel=cartridges"), 1);
  EXPECT_EQ(f.m()->np.room_panel, 0);
  // Starting from the chat panel makes it visible if a bad name were taken for the cartridge
  // panel.
  f.m()->np.room_panel = 1;
  for (const char* bad : {"panel=", "panel=Chat", "panel=chat ", "panel=mods"})
    EXPECT_EQ(np_debug_lan_command(f.m(), bad), -1) << bad;
  EXPECT_EQ(f.m()->np.room_panel, 1);
  // The library is declared after the fixture and so is destroyed before it. Clearing the pointer
  // keeps the model from referring to it during its own teardown.
  f.m()->cart_library = nullptr;
}

// "play" waits on the same checks as the footer's PLAY and starts only when they all hold.
TEST(NetplayCommand, PlayWaitsOnTheRoomsStartChecks) {
  struct Case {
    bool host;
    int players;
    bool rom;
    int unavailable;
    int answer;
  } const kCases[] = {
      {false, 2, true, 0, -1},  // a guest: the gate is closed
      {true, 1, true, 0, 0},    // alone in the room
      {true, 2, false, 0, 0},   // no copy of the game chosen
      {true, 2, true, 1, 0},    // the mods still need a file
      {true, 2, true, 0, 1},
  };
  // Conditions that may still come true answer 0, so the script can keep asking. A guest gets -1,
  // since waiting would not make it the host.
  for (const Case& c : kCases) {
    Np f;
    f.fake.in_room = true;
    f.fake.host = c.host;
    f.m()->np.in_room = 1;
    for (int i = 0; i < c.players; i++) f.fake.peers.push_back({i, i == 0 ? "Me" : "Other", 30, i == 0});
    if (c.rom) launcher_model_set_rom(f.m(), CYC_STANDIN_NES);
    if (c.unavailable) f.fake.cb.plan_unavailable_count = [](ZnUser) { return 1; };
    // Capturing starts just before the command and ends just after it, in every round. The start
    // line must be the first output when the match starts and must be absent otherwise.
    testing::internal::CaptureStderr();
    EXPECT_EQ(np_debug_lan_command(f.m(), "play"), c.answer) << c.host << c.players << c.rom << c.unavailable;
    std::string err = testing::internal::GetCapturedStderr();
    EXPECT_EQ(f.fake.count("start_match"), c.answer == 1 ? 1 : 0);
    EXPECT_EQ(err.find("[dbg] netplay-start ") == 0, c.answer == 1) << err;
  }
}

// Host, a guest joins after a few polls, the round trip shows, chat goes out and the match starts.
TEST(NetplayCommand, HostWaitAndPlay) {
  // The port number is fixed, so the test needs a network of its own. Where the helper answers
  // false the body is skipped. The text passed in is this test's own suite and name.
  if (!nptest::inside_private_network("NetplayCommand.HostWaitAndPlay")) return;
  Np f;
  launcher_model_set_rom(f.m(), CYC_STANDIN_NES);
  f.fake.peer_joins_after = 3;
  f.fake.guest_rtt = 90;
  EXPECT_EQ(np_debug_lan_command(f.m(), "host=127.0.0.1:7777"), 1);
  // The recorded call lists name, endpoint, password, LAN flag and player limit. The empty field
  // is the password, and the 1 after it marks a LAN lobby.
  EXPECT_EQ(f.fake.count("create_lobby Native LAN check|127.0.0.1:7777||1|2"), 1);
  EXPECT_STREQ(f.m()->np.hosted_endpoint, "127.0.0.1:7777");
  // The guest turns up after a few polls, so the script's retry loop is imitated here. The limit
  // of 10 keeps a broken join from hanging the test.
  int waits = 0;
  while (np_debug_lan_command(f.m(), "wait-players=2") == 0 && waits < 10) waits++;
  // One wait answered 0 and the next answered 1.
  EXPECT_EQ(waits, 1);
  EXPECT_EQ(np_debug_lan_command(f.m(), "wait-rtt=90"), 1);
  EXPECT_EQ(np_debug_lan_command(f.m(), "chat=hi"), 1);
  // The line sent by this side is enough to meet the count. In the table above, where nothing was
  // sent first, the same command answers 0.
  EXPECT_EQ(np_debug_lan_command(f.m(), "wait-chat=1"), 1);
  f.m()->np.rollback = 1;
  EXPECT_EQ(np_debug_lan_command(f.m(), "play"), 1);
  EXPECT_EQ(f.fake.delay_set, 7);
  EXPECT_EQ(f.m()->pending_action, 1);
  EXPECT_EQ(f.m()->settings.netplay_launch[0], f.fake.session[0]);
}

TEST(NetplayHost, HeldPorts) {
  if (!nptest::inside_private_network("NetplayHost.HeldPorts")) return;
  // The socket lives until the end of the test, so the three blocks below all find port 7777
  // taken. A negative descriptor would mean that it is not held and that the blocks prove nothing.
  nptest::HeldPort held(7777);
  ASSERT_GE(held.fd, 0);
  {
    Np f;  // the command refuses a port in use before asking the service
    EXPECT_EQ(np_debug_lan_command(f.m(), "host=127.0.0.1:7777"), -1);
    EXPECT_EQ(f.fake.count("create_lobby"), 0);
  }
  {
    Np f;  // a LAN host needs that very port
    f.m()->np.lan_host = 1;
    snprintf(f.m()->public_address, sizeof f.m()->public_address, "127.0.0.1");
    // This check passes although the port is taken. The conflict shows up only when np_host_create
    // runs.
    ASSERT_TRUE(np_host_can_create(f.m()));
    np_host_create(f.m());
    EXPECT_STREQ(np_host_error_line(), "Port 7777 is already in use. Choose a different port for this LAN lobby.");
    EXPECT_EQ(f.fake.count("create_lobby"), 0);
    EXPECT_EQ(f.m()->np.in_room, 0);
  }
  {
    Np f;  // online hosting moves on to the next free port and keeps it
    f.m()->np.lan_host = 0;
    snprintf(f.m()->public_address, sizeof f.m()->public_address, "127.0.0.1");
    np_host_create(f.m());
    // The error line is read without a model, and the block before this one left a text in it. It
    // must be empty again after a successful create.
    EXPECT_STREQ(np_host_error_line(), "");
    // Port 7777 is held, so 7778 is used, and the number is written back to the port field and the
    // hosted endpoint. The 0 in the call marks an online lobby.
    EXPECT_EQ(f.fake.count("create_lobby Account's Lobby|127.0.0.1:7778||0|2"), 1);
    EXPECT_STREQ(f.m()->lobby_ports, "7778");
    EXPECT_STREQ(f.m()->np.hosted_endpoint, "127.0.0.1:7778");
    EXPECT_EQ(f.m()->np.in_room, 1);
  }
}

// The port must be a whole number from 1 to 65535, and a digit string with a letter inside is
// refused. The address field can hold status texts such as "Detecting...", which must not pass for
// an address.
TEST(NetplayHost, CreateEnabled) {
  struct Case {
    const char *port, *address;
    bool ok;
  } cases[] = {{"7777", "10.0.0.2", true},     {"1", "10.0.0.2", true},      {"65535", "10.0.0.2", true},
               {"0", "10.0.0.2", false},       {"65536", "10.0.0.2", false}, {"77a7", "10.0.0.2", false},
               {"", "10.0.0.2", false},        {"7777", "", false},          {"7777", "Unavailable", false},
               {"7777", "Detecting...", false}};
  for (const Case& c : cases) {
    Np f;
    snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "%s", c.port);
    snprintf(f.m()->public_address, sizeof f.m()->public_address, "%s", c.address);
    EXPECT_EQ(np_host_can_create(f.m()), c.ok) << c.port << " " << c.address;
  }
  // Port and address would do here, so the missing service alone accounts for the refusal.
  Np none(false);
  snprintf(none.m()->public_address, sizeof none.m()->public_address, "10.0.0.2");
  EXPECT_FALSE(np_host_can_create(none.m()));
}

}  // namespace
