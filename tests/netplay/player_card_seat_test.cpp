// The player card during a match: the "NETPLAY" line with the seat the lobby gave this machine.
#include <gtest/gtest.h>

#include <string>

#include "netplay_fixture.h"

namespace {

using fronttest::has_label;
using fronttest::Headless;
using nptest::Np;

// Draws the player card once for each lobby in the table and compares the seat line. The lobby
// counts seats from 0 and the card from 1, so a local peer in seat 1 reads "Seat 2". With no peer
// marked local, the player's name picks the entry: seat 2 gives "Seat 3". With neither, the card
// still shows "Seat 1".
TEST(NetplayPlayerCard, SeatLineDuringAMatch) {
  struct Case {
    const char* name;
    bool in_room;
    std::vector<fakes::FakeNetplay::Peer> peers;
    const char* player_name;
    const char* line;  // null: no NETPLAY line
  } cases[] = {
      {"browsing", false, {{0, "Account", 0, true}}, "Account", nullptr},
      {"marked local", true, {{0, "Ann", 10, false}, {1, "Account", 0, true}}, "Account", "Seat 2 / Account"},
      {"unseated local", true, {{0, "Ann", 10, false}, {-1, "Account", 0, true}}, "Account", "Seat 2 / Account"},
      {"found by name", true, {{3, "Bob", 10, false}, {2, "Account", 0, false}}, "Account", "Seat 3 / Account"},
      {"not found", true, {{1, "Ann", 10, false}}, "Account", "Seat 1 / Account"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Np f;
    Headless h;
    f.fake.in_room = c.in_room;
    f.fake.peers = c.peers;
    snprintf(f.m()->settings.player_name, sizeof f.m()->settings.player_name, "%s", c.player_name);
    auto body = [&] { panel_controller_draw(f.m(), &h.theme); };
    h.frame(body);
    std::string text = nptest::drawn_text(h, body);
    // A null line expects the label and any "Seat " text to be absent, so half a line fails too.
    EXPECT_EQ(has_label("NETPLAY"), c.line != nullptr);
    if (c.line)
      EXPECT_NE(text.find(c.line), std::string::npos) << text;
    else
      EXPECT_EQ(text.find("Seat "), std::string::npos) << text;
  }
}

}  // namespace
