// Opening and committing a model, the PLAY gate with its launch states, and the setup-error reveal.
#include <gtest/gtest.h>
#include <unistd.h>

#include "launcher_fixture.h"

namespace {

using lmtest::Opened;

// Opens launcher models through the Opened fixture and checks how settings are repaired, which
// game image is chosen, and when PLAY is allowed. Opening works on a copy of the settings inside
// the model, and launcher_model_commit writes that copy back out. A launch then moves through
// numbered states, from request through due to finish, and a pending action holds it up. These
// zeroed settings are the starting point for the tests that pass a block.
LauncherSettings zero_settings() {
  LauncherSettings s;
  memset(&s, 0, sizeof s);
  return s;
}

TEST(LauncherOpen, NormalisesTheSettingsBlock) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.fast_forward_min = 3;
  info.fast_forward_max = 8;
  struct Row {
    int32_t depth, interval, depth_out, interval_out;
  } rows[] = {{100, 4, 100, 4}, {120, 30, 50, 30}, {0, 0, 50, 15}, {200, 7, 200, 15}};
  // Depth and interval are judged separately, and a bad value becomes the default instead of the
  // nearest valid one: 120 with 30 gives 50 with 30, and 200 with 7 gives 200 with 15.
  for (const Row& r : rows) {
    LauncherSettings s = zero_settings();
    s.rewind_depth = r.depth;
    s.rewind_interval = r.interval;
    Opened m(&s, &info, nullptr);
    EXPECT_EQ(m->settings.rewind_depth, r.depth_out) << r.depth;
    EXPECT_EQ(m->settings.rewind_interval, r.interval_out) << r.interval;
  }
  // An all-zero block opens in range.
  LauncherSettings s = zero_settings();
  // These values are out of range or must not survive an opening. Card 1 at -5 becomes 0, while
  // card 0, left at zero, is switched on.
  s.memcard_enabled[1] = -5;
  s.netplay_launch[3] = 77;
  s.start_sync = 1;
  s.linear_filtering = 9;
  s.sharp_filter = 1;
  s.vsync = 0;
  Opened m(&s, &info, nullptr);
  EXPECT_EQ(m->settings.memcard_enabled[0], 1);
  EXPECT_EQ(m->settings.memcard_enabled[1], 0);
  // The speed was zero, below the range of 3 to 8 set in info, so it becomes the minimum.
  EXPECT_EQ(m->settings.fast_forward_speed, 3);
  EXPECT_EQ(m->settings.netplay_launch[3], 0u);
  EXPECT_EQ(m->settings.start_sync, 0);
  EXPECT_EQ(m->settings.linear_filtering, 1);
  // linear_filtering 9 is brought to 1, and sharp_filter does not stay on beside it.
  EXPECT_EQ(m->settings.sharp_filter, 0);
  EXPECT_EQ(m->settings.vsync, 1);
  EXPECT_EQ(m->players, 1);
  EXPECT_EQ(launcher_model_netplay_room_max_players(m.get(), true), 2);
  EXPECT_STREQ(m->bind_labels[4][0], "X");
  EXPECT_STREQ(m->lobby_ports, "7777");
  // Without anything at all: defaults.
  Opened bare(nullptr, nullptr, nullptr);
  // With no settings, game info or path, the model still gets a title, a profile and two players,
  // so none of the three pointers is required.
  EXPECT_STREQ(bare->title, "Unknown Game");
  EXPECT_STREQ(bare->profile->id, "snes");
  EXPECT_EQ(bare->players, 2);
}

TEST(LauncherOpen, ImageChoicePrecedence) {
  testutil::ScratchDir dir;
  std::string given = dir.file("given.nes"), cached = dir.file("cached.nes"), rom = dir.file("rom.nes"),
              disc = dir.file("disc.cue");
  for (const std::string& p : {given, cached, rom, disc}) testutil::write_file(p, "NES\x1a" + std::string(40, 'x'));
  testutil::write_file(dir.file("game.cfg"), cached + "\n");
  testutil::write_file(dir.file("rom.cfg"), rom + "\n");
  testutil::write_file(dir.file("disc.cfg"), disc + "\n");
  char cwd[1024];
  ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
  // The .cfg names are relative, so the working directory decides which cache files are found.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  info.rom_cache_path = "game.cfg";
  std::vector<std::string> chosen;
  // The model lives only inside this call; the chosen path is copied out before it closes.
  auto open_with = [&](const char* path) {
    Opened m(nullptr, &info, path);
    chosen.push_back(m->media_path);
  };
  open_with(given.c_str());
  // A given path that does not exist loses to the cached one. Each unlink below then removes the
  // current winner and lets the next source through: game.cfg, rom.cfg, disc.cfg.
  open_with(dir.file("missing.nes").c_str());
  unlink("game.cfg");
  open_with(nullptr);
  unlink("rom.cfg");
  open_with(nullptr);
  unlink("disc.cfg");
  // With no cache left, the missing path is kept as it was given.
  open_with("nowhere.nes");
  // The directory is restored before the comparison, so a mismatch cannot leave later tests in the
  // scratch directory.
  ASSERT_EQ(chdir(cwd), 0);
  EXPECT_EQ(chosen, (std::vector<std::string>{given, cached, rom, disc, "nowhere.nes"}));
}

TEST(LauncherOpen, CommitCopiesTheWorkingCopyWhole) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  LauncherSettings s = zero_settings();
  Opened m(&s, &info, nullptr);
  // Two edits make the working copy differ from the block it was opened with, so a commit of the
  // old values would be noticed.
  launcher_model_cycle_fullscreen(m.get());
  launcher_model_set_shader_path(m.get(), "a.glsl");
  LauncherSettings out;
  // The 0xEE fill exposes bytes that commit leaves unwritten, since the comparison covers the
  // whole struct, padding included.
  memset(&out, 0xEE, sizeof out);
  launcher_model_commit(m.get(), &out);
  EXPECT_EQ(memcmp(&out, &m->settings, sizeof out), 0);
  launcher_model_commit(m.get(), nullptr);  // no block: only the remembered path
}

TEST(LauncherGate, LaunchStates) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Opened m(nullptr, &info, nullptr);
  launcher_model_launch_request(m.get());
  // A second request does not push the state past 1.
  launcher_model_launch_request(m.get());
  EXPECT_EQ(m->launch_state, 1);
  EXPECT_TRUE(launcher_model_launch_announced(m.get()));
  // While an action is pending, asking whether the launch is due moves the state to 2 and keeps it
  // there; the answer turns true once the action is gone.
  m->pending_action = 2;
  EXPECT_FALSE(launcher_model_launch_due(m.get()));
  EXPECT_FALSE(launcher_model_launch_due(m.get()));
  EXPECT_EQ(m->launch_state, 2);
  m->pending_action = 0;
  EXPECT_TRUE(launcher_model_launch_due(m.get()));
  launcher_model_launch_finish(m.get(), false);
  EXPECT_EQ(m->launch_state, 0);
  EXPECT_FALSE(launcher_model_launch_announced(m.get()));
}

TEST(LauncherGate, PlayNeedsAVerifiedReadableImage) {
  testutil::ScratchDir dir;
  std::string game = dir.file("game.nes");
  testutil::write_file(game, std::string(100, 'g'));
  uint8_t sha[1][32];
  // The expected digest comes from the sha256sum tool, so the launcher's own hashing is checked
  // against an independent result.
  lmtest::unhex(lmtest::tool_digest("sha256sum", game), sha[0]);
  LauncherGameInfo info = lmtest::nes_info(sha);
  // The game's verifier: a cartridge needs no BIOS.
  info.bios_verify = [](void*, const char*, const char*, LauncherBiosCheck* c) -> int32_t {
    c->usable = 1;
    c->not_needed = 1;
    return 1;
  };
  Opened ok(nullptr, &info, game.c_str());
  EXPECT_TRUE(launcher_model_can_launch(ok.get()));
  EXPECT_TRUE(ok->bios_ok);
  EXPECT_TRUE(ok->bios_not_needed);
  EXPECT_STREQ(ok->bios_status, "");
  EXPECT_FALSE(launcher_model_bios_applies(ok.get()));
  EXPECT_FALSE(launcher_model_bios_blocks_play(ok.get()));
  // The gate also reads the size text: with -- in its place the image no longer counts as
  // readable, though its digest matched.
  safe_copy(ok->media_size_text, sizeof ok->media_size_text, "--");
  EXPECT_FALSE(launcher_model_can_launch(ok.get()));

  std::string other = dir.file("other.nes");
  testutil::write_file(other, std::string(100, 'o'));
  Opened wrong(nullptr, &info, other.c_str());
  EXPECT_FALSE(launcher_model_can_launch(wrong.get()));
  info.expected_sha256_count = 0;  // nothing to verify against: any readable image
  Opened any(nullptr, &info, other.c_str());
  EXPECT_TRUE(launcher_model_can_launch(any.get()));
  // Running preparation blocks launching, opening mods and finishing setup alike, even with an
  // image that passed a moment ago.
  any->prep_running = 1;
  EXPECT_FALSE(launcher_model_can_launch(any.get()));
  EXPECT_FALSE(launcher_model_can_open_mods(any.get()));
  EXPECT_FALSE(launcher_model_can_finish_setup(any.get()));
  Opened none(nullptr, &info, nullptr);
  EXPECT_FALSE(launcher_model_can_launch(none.get()));
}

TEST(LauncherGate, SetupErrorReveal) {
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Opened m(nullptr, &info, nullptr);
  std::vector<int> seen;
  for (const char* text : {"A", "A", "A", "B", "B", "", "A", "A"}) {
    safe_copy(m->setup_error, sizeof m->setup_error, text);
    seen.push_back(launcher_model_setup_error_reveal(m.get()));
  }
  // A new text is revealed on two calls in a row and then no more, so A, A, A gives 1, 1, 0. An
  // empty text gives 0 and resets the memory, which is why the same A is revealed again
  // afterwards.
  EXPECT_EQ(seen, (std::vector<int>{1, 1, 0, 1, 1, 0, 1, 1}));
}

}  // namespace
