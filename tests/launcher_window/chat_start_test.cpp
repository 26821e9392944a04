// Every launcher start loads the moderation list and the flag sheet and logs the emoji back end.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <stdio.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <string>

#include "../launcher/launcher_fixture.h"
#include "../support/standin_game_info.h"
#include "launcher/chat/zeltra_emoji.h"
#include "launcher/chat/zeltra_moderation.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_theme.h"

namespace {

// Runs a whole one-frame launcher start in a child process and judges it by its exit code and by
// what it writes to stderr. The test body prepares the folder named here, first without the
// optional files and then with them, and start_once checks the resulting flag and moderation
// state.
std::string g_folder;

// In a process of its own: the back end is probed and logged once per process.
void start_once(bool with_files) {
  launcher_platform_set_hidden_window(1);
  launcher_backend_set_assets_directory(g_folder.c_str());
  setenv("LNG_SMOKE_FRAMES", "1", 1);
  unsetenv("LNG_SCRIPT");
  LauncherGameInfo info = standin_game_info();
  std::string config = g_folder + "/settings.ini";
  info.config_path = config.c_str();
  std::unique_ptr<LauncherModel> model(new LauncherModel);
  launcher_model_init(model.get(), nullptr, &info, nullptr);
  LauncherTheme theme;
  launcher_theme_for_game(&theme, "nes");
  LauncherPlatform platform{};
  // A code of its own tells a window that did not open from a wrong state, which exits with 1.
  if (!launcher_platform_open(&platform, "chat", 800, 600)) _exit(3);
  int32_t r = launcher_backend_run(&platform, model.get(), &theme);
  launcher_platform_close(&platform);
  bool ok = r == 2 && zeltra_emoji_flags_available() == (with_files ? 1 : 0) &&
            zeltra_emoji_flags_has('U', 'S') == (with_files ? 1 : 0) &&
            zeltra_moderation_level("acct-7") == (with_files ? 2 : 0) &&
            std::string(zeltra_moderation_path()).rfind(g_folder + "/", 0) == 0;
  fprintf(stderr, "%s\n", ok ? "checked" : "wrong state");
  _exit(ok ? 0 : 1);
}

TEST(LauncherChatStart, LoadsTheListAndTheSheetAndLogsTheBackEnd) {
  if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
  // In this style the child starts the program anew and runs the test body down to its own
  // EXPECT_EXIT, so it makes its own folder and files. Whatever a start needs must be prepared
  // above its EXPECT_EXIT.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  testutil::ScratchDir dir;
  g_folder = dir.path();
  std::filesystem::create_directories(dir.file("assets/img"));
  // The name this machine's font gives (the child finds the same system font).
  const std::string backend = zeltra_emoji_backend_name();
  EXPECT_EXIT(start_once(false), ::testing::ExitedWithCode(0),
              "no flag sheet at assets/img/flags.png; flags fall back to the emoji provider"
              ".*\\[zui\\] emoji back end: " +
                  backend + "; flags from the emoji font.*checked");
  uint8_t px[26 * 26 * 4] = {};
  // The sheet is 26 by 26, one pixel per letter pair: U is row 20, S is column 18, and + 3 is the
  // alpha byte.
  px[(20 * 26 + 18) * 4 + 3] = 255;  // U-S
  ASSERT_NE(stbi_write_png(dir.file("assets/img/flags.png").c_str(), 26, 26, 4, px, 26 * 4), 0);
  // The temporary stream closes at the end of the statement, so the list is on disk before the
  // start.
  std::ofstream(dir.file("moderation.ini")) << "[blocked]\nacct-7 = Seven\n";
  EXPECT_EXIT(start_once(true), ::testing::ExitedWithCode(0),
              "\\[zui\\] emoji back end: " + backend + "; flags from the flag sheet.*checked");
}

}  // namespace
