// The network settings file (read, written through the crash-safe replacement, the user folder when the
// working folder cannot hold it), the host address choices and the lobby connection.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <fstream>
#include <sstream>

#include "launcher/lobby/np_chat_links.h"
#include "netplay_fixture.h"

namespace {

using nptest::Np;

// Calls the netplay core functions directly on a model opened over the fake service, then checks
// the model's text fields and the fake's recorded calls. Nearly every case builds a new Np, so it
// starts from fresh fields and an empty call log in its own scratch folder. Settings travel from
// the model to a file and back into a second model, and slurp checks the exact bytes in between,
// giving an empty text for a file it cannot open. The moderation list lives outside the Np, so a
// test that fills it must empty it again.
std::string slurp(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The expected columns repeat the fresh model's own texts wherever a key is absent or empty: a
// line with only the port 1234 leaves the server and the address as they were. The last line needs
// no newline to count, and a carriage return before the newline is dropped.
TEST(NetplaySettingsFile, ParseRules) {
  struct Case {
    const char* text;
    const char *server, *advertised, *port;
  } cases[] = {
      {"lobby_url=ws://a\npreferred_ip=10.0.0.5\npreferred_port=9000\n", "ws://a", "10.0.0.5", "9000"},
      {"lobby_url=\npreferred_port=\n", "lobby.example:9000", "Detecting...", "7777"},  // empty values are ignored
      {"lobby_url=ws://a\r\npreferred_ip=10.0.0.5\r\n", "ws://a", "10.0.0.5", "7777"},
      {"lobby_url=ws://a\nlobby_url=ws://b\n", "ws://b", "Detecting...", "7777"},  // a later line wins
      {"no equals sign\nother=1\npreferred_port=1234", "lobby.example:9000", "Detecting...", "1234"},
      {"lobby_url=ws://x=y\n", "ws://x=y", "Detecting...", "7777"},  // the value is the rest after the first "="
  };
  for (const Case& c : cases) {
    Np f;
    np_parse_network_settings(f.m(), c.text);
    EXPECT_STREQ(f.m()->np.lobby_server, c.server) << c.text;
    EXPECT_STREQ(f.m()->public_address, c.advertised) << c.text;
    EXPECT_STREQ(f.m()->lobby_ports, c.port) << c.text;
  }
}

TEST(NetplaySettingsFile, WrittenWholeAndReadBack) {
  Np f;
  snprintf(f.m()->np.lobby_server, sizeof f.m()->np.lobby_server, "ws://lobby");
  snprintf(f.m()->local_address, sizeof f.m()->local_address, "10.1.2.3");
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "7790");
  np_write_network_settings(f.m());
  // The preferred_ip line is written from local_address, while the parser puts that key into
  // public_address, so the two directions use different model fields.
  EXPECT_EQ(slurp(f.dir.file(np_settings_path())),
            "lobby_url=ws://lobby\npreferred_ip=10.1.2.3\npreferred_port=7790\n");
  // No temporary file is left beside it.
  std::vector<std::string> beside;
  for (const auto& e : std::filesystem::directory_iterator(f.dir.file("saves/netplay")))
    beside.push_back(e.path().filename().string());
  EXPECT_EQ(beside, std::vector<std::string>{"network settings"});
  // Opening g moves the process into g's folder and remembers f's. The two are destroyed in
  // reverse order, which leads the process back through f's folder to where it started.
  Np g;
  g.fake.addresses = {{"10.1.2.3", "Wired"}};
  np_read_network_settings(g.m());  // g works in its own folder: nothing there yet
  EXPECT_STREQ(g.m()->np.lobby_server, "lobby.example:9000");
  EXPECT_EQ(g.fake.count("set_server_url"), 0);
  // Direct IP and LAN discovery are switched on even when no settings file is found; only the
  // server address waits for a stored value.
  EXPECT_EQ(g.fake.only({"set_direct_ip", "set_lan_discovery"}),
            (std::vector<std::string>{"set_direct_ip 1", "set_lan_discovery 1"}));
  {
    // The settings path is relative, so stepping into f's folder is enough to make g find f's
    // file. The block's end returns to g's folder.
    nptest::WorkingFolder back(f.dir.path());
    np_read_network_settings(g.m());
  }
  EXPECT_STREQ(g.m()->np.lobby_server, "ws://lobby");
  EXPECT_EQ(g.fake.count("set_server_url ws://lobby"), 1);
  EXPECT_STREQ(g.m()->public_address, "10.1.2.3");
  EXPECT_STREQ(g.m()->lobby_ports, "7790");
}

// A working folder where "saves" is a file: the settings go to the user folder and are read from there.
TEST(NetplaySettingsFile, UserFolderWhenTheWorkingFolderCannotHoldIt) {
  Np f;
  { std::ofstream(f.dir.file("saves")) << "not a folder"; }
  testutil::ScratchDir user;
  snprintf(f.m()->base_dir, sizeof f.m()->base_dir, "%s/", user.path().c_str());
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "7801");
  np_write_network_settings(f.m());
  // The fallback must leave the file that blocks the folder untouched.
  EXPECT_EQ(slurp(f.dir.file("saves")), "not a folder");
  EXPECT_NE(slurp(user.file(np_settings_path())).find("preferred_port=7801\n"), std::string::npos);
  // Puts another port in the model first, so that 7801 can come only from the file.
  snprintf(f.m()->lobby_ports, sizeof f.m()->lobby_ports, "7777");
  np_read_network_settings(f.m());
  EXPECT_STREQ(f.m()->lobby_ports, "7801");
}

TEST(NetplayHostAddresses, Choices) {
  struct Case {
    std::vector<fakes::FakeNetplay::Address> addresses;
    const char* lan;
    const char* chosen;
    int count;
    const char* advertised;
  } cases[] = {
      {{{"10.0.0.2", "Wired"}, {"10.0.0.2", "Wi-Fi"}, {"10.0.0.3", "Wi-Fi"}}, "", "", 2, "10.0.0.2"},
      {{{"10.0.0.2", "Wired"}, {"10.0.0.3", "Wi-Fi"}}, "", "10.0.0.3", 2, "10.0.0.3"},
      {{{"10.0.0.2", "Wired"}, {"10.0.0.3", "Wi-Fi"}}, "", "172.16.0.1", 2, "10.0.0.2"},  // gone: the first
      {{{"", "Empty"}}, "192.168.1.20", "", 1, "192.168.1.20"},
      {{}, "", "", 0, "Unavailable"},
  };
  for (const Case& c : cases) {
    Np f;
    f.fake.addresses = c.addresses;
    f.fake.lan = c.lan;
    snprintf(f.m()->local_address, sizeof f.m()->local_address, "%s", c.chosen);
    np_refresh_host_addresses(f.m());
    EXPECT_EQ(f.m()->np.choice_count, c.count) << c.advertised;
    EXPECT_STREQ(f.m()->public_address, c.advertised);
    // With no choices only public_address is checked, which then reads "Unavailable".
    if (c.count) {
      EXPECT_STREQ(f.m()->local_address, c.advertised);
    }
  }
  Np lan;
  lan.fake.addresses.clear();
  np_refresh_host_addresses(lan.m());
  ASSERT_EQ(lan.m()->np.choice_count, 1);
  EXPECT_STREQ(lan.m()->np.choices[0].label, "Local network");
  // An address that fills its 64 bytes without an end is cut to 63.
  Np full;
  full.fake.addresses = {{std::string(64, '7'), std::string(64, 'L')}};
  np_refresh_host_addresses(full.m());
  EXPECT_EQ(std::string(full.m()->np.choices[0].address), std::string(63, '7'));
  EXPECT_EQ(std::string(full.m()->np.choices[0].label), std::string(63, 'L'));
}

TEST(NetplayConnect, ConnectsOnceAndLists) {
  Np f;
  snprintf(f.m()->settings.player_name, sizeof f.m()->settings.player_name, "Ann");
  f.m()->np.mode = 2;
  np_connect_and_list(f.m());
  // The player name has to reach the service before the connection is opened, and the list kind,
  // here the mode 2, before the list is requested.
  EXPECT_EQ(f.fake.only({"set_player_name", "connect", "set_list_kind", "request_lobby_list"}),
            (std::vector<std::string>{"set_player_name Ann", "connect", "set_list_kind 2", "request_lobby_list"}));
  EXPECT_STREQ(f.m()->np.status, "Connecting to lobby server…");
  EXPECT_EQ(f.m()->np.list_requested, 1);
  f.fake.calls.clear();
  // An attempt still under way must not be started a second time. The log was cleared above, so
  // the count covers this call alone.
  f.fake.connecting = true;
  np_connect_and_list(f.m());
  EXPECT_EQ(f.fake.count("connect"), 0);
}

// "[", "#" and ";" are refused as the first character, while "mid[dle" passes; "=" and control
// characters are refused inside a key too. Bytes above 0x7F pass, so UTF-8 keys can be stored.
TEST(NetplayModeration, ServerKeysAndLabels) {
  struct Case {
    const char* key;
    bool ok;
  } cases[] = {{"user-123", true},  {"", false},       {"a=b", false},        {"[blocked]", false},
               {"#x", false},       {";x", false},     {"a\nb", false},       {"a\rb", false},
               {"tab\tkey", false}, {"mid[dle", true}, {"caf\xC3\xA9", true}, {nullptr, false}};
  for (const Case& c : cases) EXPECT_EQ(np_key_storable(c.key), c.ok) << (c.key ? c.key : "(null)");
  char label[64];
  // Control characters are removed without a space in their place, so the three lines run
  // together; brackets and "=" may stay in a label.
  np_clean_label(label, sizeof label, "Eve\n[blocked]\nX = y\r\x01");
  EXPECT_STREQ(label, "Eve[blocked]X = y");
  // The second argument picks the action: false switches between 0 and ignored (1), true raises
  // either of them to blocked (2).
  EXPECT_EQ(np_menu_next_level(0, false), 1);
  EXPECT_EQ(np_menu_next_level(1, false), 0);
  EXPECT_EQ(np_menu_next_level(0, true), 2);
  EXPECT_EQ(np_menu_next_level(1, true), 2);
  EXPECT_EQ(np_menu_next_level(2, true), 0);  // blocking a blocked player removes them entirely
}

// Each letter becomes a regional indicator whose last byte is 0xA6 plus its place after A: U is 20
// places on, giving 0xBA, and S is 18, giving 0xB8. "@" and "[" are the neighbours of A and Z in
// ASCII, so they test both ends of the range.
TEST(NetplayFlags, LetterPairs) {
  struct Case {
    const char* country;
    const char* pair;
  } cases[] = {{"US", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"},
               {"us", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"},
               {"uS", "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8"},
               {"AZ", "\xF0\x9F\x87\xA6\xF0\x9F\x87\xBF"},
               {"U1", nullptr},
               {"U", nullptr},
               {"", nullptr},
               {"@[", nullptr},
               {nullptr, nullptr}};
  for (const Case& c : cases) {
    // Two characters of four bytes each and the terminator fill the 9 bytes exactly.
    char out[9] = {}, letters[2];
    bool ok = np_flag_text(c.country, out, letters);
    EXPECT_EQ(ok, c.pair != nullptr) << (c.country ? c.country : "(null)");
    if (c.pair) {
      EXPECT_STREQ(out, c.pair);
    }
  }
}

}  // namespace

namespace {

TEST(NetplayModeration, BlockedListGoesOutOncePerConnection) {
  nptest::Np f;
  zeltra_moderation_set("k1", "Eve", 2);
  zeltra_moderation_set("k2", "Ivy", 1);  // ignored only: not on the list
  f.fake.connected = true;
  np_send_blocked_list(f.m());
  np_send_blocked_list(f.m());
  EXPECT_EQ(f.fake.only({"set_blocked_list"}), std::vector<std::string>{"set_blocked_list k1"});
  zeltra_moderation_set("k3", "Max", 2);
  np_send_blocked_list(f.m());
  // A changed list goes out again on the same connection, with its keys joined by semicolons.
  EXPECT_EQ(f.fake.count("set_blocked_list k1;k3"), 1);
  f.fake.connected = false;
  // The fake only holds a flag, so the drop is noticed by a call made while it is false; without
  // this call the reconnect would look like the same connection.
  np_send_blocked_list(f.m());
  f.fake.connected = true;
  np_send_blocked_list(f.m());  // a new connection hears the list again
  EXPECT_EQ(f.fake.count("set_blocked_list k1;k3"), 2);
  // Level 0 takes an entry off the list. The checks above are EXPECTs, which do not end the test,
  // so this runs even after one fails and later tests do not inherit the keys.
  for (const char* k : {"k1", "k2", "k3"}) zeltra_moderation_set(k, "", 0);
}

}  // namespace
