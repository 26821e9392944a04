// The frame loop's rules that need no window: how a run's result is settled, the Saturn profile's pad
// matching and the dropped files that reach a lobby room's cartridge library.
#include <SDL.h>
#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

#include "front_harness.h"
#include "launcher/lobby/netplay_callbacks.h"
#include "launcher/shell/launcher_pads.h"
#include "launcher/shell/launcher_platform.h"

namespace {

struct Fixture {
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  lmtest::Opened m{&info};
};

// A provider whose commit counts its calls and answers as told (2: throws).
struct CountingCommit {
  static int calls, answer;
  static int commit(void*, const char*) {
    calls++;
    if (answer == 2) throw std::runtime_error("the package store is locked");
    return answer;
  }
  static const char* error(void*) { return "a package is missing"; }
};
int CountingCommit::calls, CountingCommit::answer;

TEST(LauncherSettle, ResultTable) {
  struct Case {
    int32_t pending;
    bool close, resume, wizard;
    int answer;  // the provider's commit answer; 2 throws
    int32_t result;
    int commits;
    bool logged;
  } cases[] = {
      {0, true, false, false, 1, 2, 0, false},   // a plain close: quit without playing
      {0, true, true, false, 1, 1, 1, false},    // closing in resume mode commits and resumes
      {0, true, true, false, 0, 1, 1, true},     // a failed commit still resumes, with one line
      {0, true, true, false, 2, 1, 1, true},     // so does one that throws
      {2, true, true, false, 1, 2, 0, false},    // "QUIT GAME" in resume mode commits nothing
      {0, true, false, true, 1, 0, 0, false},    // the wizard is open
      {1, false, false, true, 1, 0, 0, false},   // play was asked with the wizard open
      {1, false, false, false, 1, 1, 0, false},  // Play already committed
      {3, true, false, false, 1, 3, 0, false},   // restart after a build job
  };
  for (const Case& c : cases) {
    Fixture f;
    ZeltraLauncherCModProvider p;
    memset(&p, 0, sizeof p);
    p.commit = CountingCommit::commit;
    p.error = CountingCommit::error;
    CountingCommit::calls = 0;
    CountingCommit::answer = c.answer;
    f.m->mod_provider = &p;
    f.m->pending_action = c.pending;
    f.m->resume_mode = c.resume;
    f.m->setup_open = c.wizard;
    testing::internal::CaptureStderr();
    int32_t r = lng_settle_result(f.m.get(), c.close);
    std::string err = testing::internal::GetCapturedStderr();
    SCOPED_TRACE(testing::Message() << "pending " << c.pending << " resume " << c.resume << " wizard " << c.wizard
                                    << " answer " << c.answer);
    EXPECT_EQ(r, c.result);
    EXPECT_EQ(CountingCommit::calls, c.commits);
    if (c.logged) {
      EXPECT_EQ(err.rfind("[launcher] ", 0), 0u) << err;
      EXPECT_EQ(std::count(err.begin(), err.end(), '\n'), 1) << err;
      EXPECT_NE(err.find(c.answer == 2 ? "the package store is locked" : "a package is missing"), std::string::npos)
          << err;
    } else {
      EXPECT_EQ(err, "");
    }
  }
}

TEST(LauncherSettle, ResumeModeComesFromTheGameInfo) {
  Fixture plain;
  EXPECT_EQ(plain.m->resume_mode, 0);
  testutil::ScratchDir dir;
  std::string config = dir.file("settings.ini");
  LauncherGameInfo info = fronttest::game_info(config.c_str());
  info.resume_mode = 1;
  info.credits_text = "Music: A. Composer";
  info.setup_wizard_offered = 1;
  lmtest::Opened m{&info};
  EXPECT_EQ(m->resume_mode, 1);
  EXPECT_STREQ(m->credits_text, "Music: A. Composer");
  EXPECT_EQ(m->setup_wizard_offered, 1);
  // Without a provider the direct commit has nothing to do and the game resumes.
  EXPECT_EQ(lng_settle_result(m.get(), true), 1);
}

TEST(LauncherSaturnPads, ChosenPadOrDisconnected) {
  Fixture f;
  LauncherSystemProfile saturn = *launcher_profile_by_id("saturn");
  LauncherModel* m = f.m.get();
  const LauncherPadInfo pads[2] = {{3, "Pad Three", "", 0, 0}, {5, "Pad Five", "", 0, 0}};
  auto reset = [&] {
    m->players = 3;
    m->settings.player_source[0] = 2;
    m->settings.player_pad_id[0] = 6;  // instance 5
    m->settings.player_source[1] = 2;
    m->settings.player_pad_id[1] = 9;  // not connected
    m->settings.player_source[2] = 1;  // keyboard: left alone
    m->settings.player_pad_id[2] = 4;
    for (int p = 0; p < 3; p++) {
      m->pad_instance[p] = 77;
      strcpy(m->pad_display_name[p], "old");
    }
  };
  const char* ids[] = {"saturn", "SEGA SATURN", "Sega Saturn"};
  for (const char* id : ids) {
    SCOPED_TRACE(id);
    saturn.id = id;
    m->profile = &saturn;
    reset();
    lng_match_saturn_pads(m, pads, 2);
    EXPECT_EQ(m->pad_instance[0], 5);
    EXPECT_STREQ(m->pad_display_name[0], "Pad Five");
    EXPECT_EQ(m->pad_instance[1], 0);
    EXPECT_STREQ(m->pad_display_name[1], "Gamepad disconnected");
    EXPECT_EQ(m->pad_instance[2], 77);
    EXPECT_STREQ(m->pad_display_name[2], "old");
    // No pad connected at all.
    reset();
    lng_match_saturn_pads(m, nullptr, 0);
    EXPECT_EQ(m->pad_instance[0], 0);
    EXPECT_STREQ(m->pad_display_name[0], "Gamepad disconnected");
  }
  // Another profile is not touched.
  m->profile = launcher_profile_by_id("nes");
  reset();
  lng_match_saturn_pads(m, pads, 2);
  EXPECT_EQ(m->pad_instance[0], 77);
  EXPECT_STREQ(m->pad_display_name[1], "old");
}

// A lobby room with a cartridge library that records what it is given.
struct Room {
  static std::vector<std::string> added;
  static int refuse, in_room;
  static int32_t add(void*, const char* path) {
    added.push_back(path);
    return 1;
  }
  static int32_t refuses(void*) { return refuse; }
  static int lobby(void*) { return in_room; }
  LauncherCartLibrary library{nullptr, refuses, add};
  ZeltraLauncherCNetplayCallbacks netplay{};
  Fixture f;
  Room() {
    added.clear();
    refuse = 0;
    in_room = 1;
    netplay.in_lobby = lobby;
    f.m->netplay_on = 1;
    f.m->np.svc = &netplay;
    f.m->cart_library = &library;
    f.m->view = 7;
  }
};
std::vector<std::string> Room::added;
int Room::refuse, Room::in_room;

TEST(LauncherDrops, OnlyBatterySavesReachTheLibrary) {
  struct Case {
    const char* path;
    bool added;
  } cases[] = {
      {"/saves/game.sav", true},
      {"/saves/GAME.SRM", true},
      {"C:\\s\\a.Sav", true},
      {".srm", true},
      {"/saves/game.nes", false},
      {"/saves/game.sav.bak", false},
      {"/saves/sav", false},
      // Short paths end in neither, so they are refused too.
      {"abc", false},
      {"sav", false},
      {"a", false},
      {"", false},
  };
  for (const Case& c : cases) {
    Room r;
    EXPECT_EQ(lng_drop_to_library(r.f.m.get(), c.path), c.added) << c.path;
    EXPECT_EQ(Room::added.size(), c.added ? 1u : 0u) << c.path;
  }
}

TEST(LauncherDrops, OnlyInTheRoomWithAWillingLibrary) {
  struct Case {
    const char* what;
    std::function<void(Room&)> change;
  } cases[] = {
      {"another view", [](Room& r) { r.f.m->view = 3; }},
      {"no library", [](Room& r) { r.f.m->cart_library = nullptr; }},
      {"no add operation", [](Room& r) { r.library.add_file = nullptr; }},
      {"no netplay record", [](Room& r) { r.f.m->netplay_on = 0; }},
      {"no lobby query", [](Room& r) { r.netplay.in_lobby = nullptr; }},
      {"not in a lobby", [](Room&) { Room::in_room = 0; }},
      {"the library refuses", [](Room&) { Room::refuse = 1; }},
  };
  for (const Case& c : cases) {
    Room r;
    c.change(r);
    EXPECT_FALSE(lng_drop_to_library(r.f.m.get(), "/saves/game.sav")) << c.what;
    EXPECT_TRUE(Room::added.empty()) << c.what;
  }
  Room r;
  r.library.refuses_drops = nullptr;  // no refusal query: nothing refuses
  EXPECT_TRUE(lng_drop_to_library(r.f.m.get(), "/saves/game.sav"));
}

SDL_Event drop(const char* path) {
  SDL_Event e;
  memset(&e, 0, sizeof e);
  e.type = SDL_DROPFILE;
  e.drop.file = SDL_strdup(path);
  return e;
}

TEST(LauncherDrops, TheEventTextIsFreedWhateverHappens) {
  {
    Room r;
    SDL_Event e = drop("/saves/game.srm");
    lng_drop_event(r.f.m.get(), &e, true);
    EXPECT_EQ(e.drop.file, nullptr);
    ASSERT_EQ(Room::added.size(), 1u);
    EXPECT_EQ(Room::added[0], "/saves/game.srm");
  }
  {
    Room r;  // a commit job is running
    SDL_Event e = drop("/saves/game.srm");
    lng_drop_event(r.f.m.get(), &e, false);
    EXPECT_EQ(e.drop.file, nullptr);
    EXPECT_TRUE(Room::added.empty());
  }
  {
    Room r;  // a mod binding is being captured: the drop is no answer to it
    lng_mod_binding_capture_start(false);
    SDL_Event e = drop("/saves/game.srm");
    lng_drop_event(r.f.m.get(), &e, true);
    EXPECT_EQ(e.drop.file, nullptr);
    EXPECT_TRUE(Room::added.empty());
    EXPECT_TRUE(lng_mod_binding_capture_active());
    EXPECT_STREQ(lng_mod_binding_capture_token(), "");
    lng_mod_binding_capture_cancel();
  }
}

}  // namespace

// The frame loop's logical display: only a window with a pixel ratio other than 1 and a known logical
// size replaces what the SDL back end measured.
TEST(LauncherLogicalDisplay, DueOnlyForAScaledWindowOfKnownSize) {
  alignas(16) static char fake_window[16];
  SDL_Window* window = reinterpret_cast<SDL_Window*>(fake_window);
  struct Case {
    bool window;
    float window_scale;
    int32_t width, height;
    bool due;
  } cases[] = {
      {true, 2.0f, 320, 240, true},   {true, 1.0f, 640, 480, false}, {true, 0.0f, 640, 480, false},
      {false, 2.0f, 320, 240, false}, {true, 2.0f, 0, 240, false},   {true, 2.0f, 320, 0, false},
      {true, 1.5f, 426, 320, true},
  };
  for (const Case& c : cases) {
    LauncherPlatform p{};
    p.window = c.window ? window : nullptr;
    p.window_scale = c.window_scale;
    p.ui_scale = c.window_scale > 0 ? c.window_scale : 1.0f;
    p.logical_width = c.width;
    p.logical_height = c.height;
    EXPECT_EQ(lng_logical_display_due(&p), c.due)
        << c.window << " " << c.window_scale << " " << c.width << "x" << c.height;
  }
  EXPECT_FALSE(lng_logical_display_due(nullptr));
}
