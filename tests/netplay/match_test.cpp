// Match start (automatic input delay and prediction), the hand-over to the game and the service's error
// codes turned into status texts, over the test netplay service.
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "netplay_fixture.h"

namespace {

using nptest::Np;

TEST(NetplayMatch, DelayRule) {
  struct Case {
    int rtt;
    bool rollback;
    int delay;
  } cases[] = {{-5, true, 4},      {0, true, 4},           {49, true, 4},      {50, true, 5},    {79, true, 5},
               {80, true, 7},      {119, true, 7},         {120, true, 8},     {159, true, 8},   {160, true, 9},
               {199, true, 9},     {200, true, 10},        {100000, true, 10}, {-1, false, 4},   {0, false, 4},
               {1, false, 4},      {17, false, 5},         {80, false, 8},     {283, false, 20}, {266, false, 19},
               {60001, false, 20}, {2147483647, false, 20}};
  for (const Case& c : cases) EXPECT_EQ(np_auto_delay(c.rtt, c.rollback), c.delay) << c.rtt << " " << c.rollback;
  struct Pred {
    int delay, prediction;
  } preds[] = {{0, 6}, {2, 6}, {4, 8}, {7, 11}, {12, 16}, {20, 16}};
  for (const Pred& p : preds) EXPECT_EQ(np_auto_prediction(p.delay), p.prediction) << p.delay;
}

// One room: the local player and a guest at a round trip; the start goes out and the match has not begun.
TEST(NetplayMatch, StartSendsTheChosenDelay) {
  struct Case {
    int rtt;
    bool rollback, manual_delay;
    int stored_delay;
    int delay, prediction;  // -1: not sent
  } cases[] = {
      {80, true, false, 0, 7, 11},
      {80, false, false, 0, 8, -1},
      {60001, false, false, 0, 20, -1},
      {80, true, true, 3, -1, 7},  // manual delay: the prediction follows the stored delay
  };
  for (const Case& c : cases) {
    Np f;
    launcher_model_set_rom(f.m(), CYC_STANDIN_NES);
    f.fake.peers = {{0, "Me", 0, true}, {1, "Guest", c.rtt, false}};
    f.m()->np.rollback = c.rollback;
    f.m()->np.manual_delay = c.manual_delay;
    f.m()->np.input_delay = c.stored_delay;
    EXPECT_EQ(np_start_match(f.m()), 1);
    EXPECT_EQ(f.fake.count("set_input_delay"), c.delay < 0 ? 0 : 1) << c.rtt;
    if (c.delay >= 0) {
      EXPECT_EQ(f.fake.delay_set, c.delay) << c.rtt;
    }
    EXPECT_EQ(f.fake.count("set_input_prediction"), c.prediction < 0 ? 0 : 1) << c.rtt;
    if (c.prediction >= 0) {
      EXPECT_EQ(f.fake.prediction_set, c.prediction) << c.rtt;
    }
    EXPECT_EQ(
        f.fake
            .only({"set_rollback_enabled", "set_input_delay", "set_input_prediction", "set_plan_ready", "start_match"})
            .back(),
        "start_match");
    // The fake's match begins at once: the hand-over follows and the launcher plays.
    EXPECT_STREQ(f.m()->np.status, "");
    EXPECT_EQ(f.m()->pending_action, 1);
  }
}

TEST(NetplayMatch, RefusedStartAndWaitingStart) {
  Np f;
  f.fake.start_answer = 3;
  EXPECT_EQ(np_start_match(f.m()), 0);
  EXPECT_STREQ(f.m()->np.status, "Could not start lobby (need at least two players, or server rejected start).");
  f.fake.cb.start_match = nullptr;
  EXPECT_EQ(np_start_match(f.m()), 0);
  Np g;
  g.fake.cb.match_started = nullptr;
  EXPECT_EQ(np_start_match(g.m()), 1);
  EXPECT_STREQ(g.m()->np.status, "Starting match…");
  EXPECT_EQ(g.fake.count("set_plan_ready 1"), 1);
}

TEST(NetplayMatch, HandoverCopiesTheSessionAndPlays) {
  Np f;
  launcher_model_set_rom(f.m(), CYC_STANDIN_NES);
  ASSERT_TRUE(launcher_model_can_launch(f.m()));
  f.fake.session[5] = 0xABCDEF;
  f.fake.started = true;
  np_handover(f.m());
  EXPECT_EQ(f.m()->pending_action, 1);
  EXPECT_EQ(f.m()->settings.netplay_launch[5], 0xABCDEFu);
  EXPECT_EQ(f.fake.count("launch_settled"), 1);

  Np refused;  // no ROM chosen
  np_handover(refused.m());
  EXPECT_EQ(refused.m()->pending_action, 0);
  EXPECT_STREQ(refused.m()->np.status, "Cannot start: select your ROM first.");
  EXPECT_EQ(refused.fake.count("launch_settled"), 1);

  Np empty;  // a record whose enabled word is 0 starts nothing
  launcher_model_set_rom(empty.m(), CYC_STANDIN_NES);
  empty.fake.session[0] = 0;
  np_handover(empty.m());
  EXPECT_EQ(empty.m()->pending_action, 0);
  EXPECT_EQ(empty.fake.count("launch_settled"), 0);
}

// The hand-over's mod commit (step 3): a failure, a refusal without a text or an exception holds the match
// back (no session copied, no launch_settled, nothing to play) and says why; a commit that succeeds lets it
// through with the chosen image.
struct NetplayCommit {
  static int result;
  static bool raise;
  static std::string error, seen_path;
  static int commit(void*, const char* rom) {
    seen_path = rom ? rom : "(null)";
    if (raise) throw std::runtime_error("boom");
    return result;
  }
  static const char* last_error(void*) { return error.c_str(); }
};
int NetplayCommit::result;
bool NetplayCommit::raise;
std::string NetplayCommit::error, NetplayCommit::seen_path;

TEST(NetplayMatch, AFailedModCommitHoldsTheMatchBack) {
  ZeltraLauncherCModProvider provider{};
  provider.commit_netplay = NetplayCommit::commit;
  provider.error = NetplayCommit::last_error;
  struct Case {
    int result;
    bool raise;
    const char* error;
    const char* status;
  } const kCases[] = {
      {0, false, "a peer lacks pkg", "Cannot start: a peer lacks pkg"},
      {0, false, "", "Cannot start: this lobby's mods could not be applied on this machine."},
      {1, true, "", "Cannot start: this lobby's mods could not be applied on this machine."},
      {1, false, "", ""},
  };
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.status);
    Np f;
    launcher_model_set_rom(f.m(), CYC_STANDIN_NES);
    f.m()->mod_provider = &provider;
    NetplayCommit::result = c.result;
    NetplayCommit::raise = c.raise;
    NetplayCommit::error = c.error;
    NetplayCommit::seen_path.clear();
    f.fake.session[5] = 0x1234;
    f.fake.started = true;
    f.fake.calls.clear();
    np_handover(f.m());
    EXPECT_EQ(NetplayCommit::seen_path, CYC_STANDIN_NES);
    const bool through = c.result == 1 && !c.raise;
    EXPECT_EQ(f.m()->pending_action, through ? 1 : 0);
    EXPECT_EQ(f.fake.count("launch_settled"), through ? 1 : 0);
    EXPECT_EQ(f.m()->settings.netplay_launch[5], through ? 0x1234u : 0u);
    if (!through) {
      EXPECT_STREQ(f.m()->np.status, c.status);
      EXPECT_STREQ(f.m()->mods_status, c.error);
    }
  }
}

TEST(NetplayErrors, CodesBecomeTheirTexts) {
  struct Case {
    const char *code, *status;
  } cases[] = {
      {"password_invalid", "That password can't be used. Use a shorter one without control characters."},
      {"need_players", "Need two players before starting."},
      {"missing_endpoints", "Peer connection info missing — have guests rejoin, then retry Play."},
      {"host_slot_fixed", "Host stays in seat 1. Rearrange guests among the other seats."},
      {"not_host", "Only the host can start the match."},
      {"peer_disconnected", "The other player stopped responding. Rejoin to retry."},
      {"game_mismatch", "This lobby is for a different game."},
      {"mod_offer_too_large", "Too many mods installed to announce to the lobby. Remove some and try again."},
      {"cooldown", "Matchmaking: Cooldown For Declining"},
      {"something_new", "Lobby error: something_new"},
  };
  for (const Case& c : cases) {
    Np f;
    f.fake.errors = {c.code};
    np_check_error(f.m());
    EXPECT_STREQ(f.m()->np.status, c.status) << c.code;
    EXPECT_EQ(f.fake.count("clear_error"), 1) << c.code;
    np_check_error(f.m());  // nothing pending: nothing changes
    EXPECT_EQ(f.fake.count("clear_error"), 1) << c.code;
  }
}

TEST(NetplayErrors, NameRejectionsReopenTheirDialogs) {
  Np f;
  snprintf(f.m()->settings.player_name, sizeof f.m()->settings.player_name, "Bad Name");
  f.fake.errors = {"name_rejected", "lobby_name_rejected"};
  np_check_error(f.m());
  EXPECT_STREQ(f.m()->settings.player_name, "");  // even with the dialog closed
  EXPECT_EQ(f.m()->np.name_open, 1);
  EXPECT_STREQ(f.m()->np.name_error, "That name can't be used. Please pick another one.");
  np_check_error(f.m());
  EXPECT_EQ(f.m()->np.host_open, 1);
  EXPECT_STREQ(f.m()->np.host_error, "That lobby name can't be used. Please rename the lobby.");
  EXPECT_EQ(f.fake.count("clear_error"), 2);
  EXPECT_STREQ(f.m()->np.status, "");
}

// The status line holds 160 bytes: a long code of two-byte characters is cut before a character, never inside.
TEST(NetplayErrors, LongCodesCutOnWholeCharacters) {
  Np f;
  std::string code = "x";  // puts the 159th byte inside a character
  for (int i = 0; i < 100; i++) code += "é";
  f.fake.errors = {code};
  np_check_error(f.m());
  std::string status = f.m()->np.status;
  EXPECT_EQ(status.size(), 158u);
  EXPECT_TRUE(nptest::whole_utf8(status)) << status;
  EXPECT_EQ(status.compare(0, 13, "Lobby error: "), 0);
}

TEST(NetplayMatch, LocalSeatAndDisplayName) {
  Np f;
  f.fake.peers = {{-1, "Other", 30, false}, {-1, "Me", 0, true}};
  EXPECT_EQ(np_local_seat(f.m()), 1);  // unseated: the list index stands in
  f.fake.peers = {{3, "Account", 30, false}};
  EXPECT_EQ(np_local_seat(f.m()), 3);  // found by the account name when the model has none
  char name[64];
  f.fake.signin = 2;
  f.fake.signed_name = "Signed";
  EXPECT_STREQ(np_display_name(f.m(), name, sizeof name), "Signed");
  f.fake.signin = 1;
  EXPECT_STREQ(np_display_name(f.m(), name, sizeof name), f.m()->settings.player_name);
}

}  // namespace
