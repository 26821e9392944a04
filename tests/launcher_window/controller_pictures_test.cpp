// The Controller page's blocks of the PlayStation and SNES profiles, drawn by the real frame loop in a
// hidden 1100x640 window (run under Xvfb with Mesa: the window label) and pinned by the SHA-256 of their
// pixels. With CYC_LAUNCHER_PICTURES set to a folder, the pictures are copied there for review and their
// hashes printed instead of compared.
#include <SDL.h>
#include <gtest/gtest.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <filesystem>
#include <memory>
#include <string>

#include <stb/stb_image.h>

#include "../launcher/launcher_fixture.h"
#include "../support/standin_game_info.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/panels/lng_front.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_script.h"
#include "launcher/shell/launcher_theme.h"
#include "util/zeltra_digest.h"

namespace fs = std::filesystem;

namespace {

struct Shot {
  std::string path;
  int frames = 0;
  bool taken = false;
};

// Reviewed once; regenerate with CYC_LAUNCHER_PICTURES=FOLDER after a deliberate change.
struct Pinned {
  const char* name;
  const char* sha256;
} const kPinned[] = {
    {"controller_psx_keyboard.png", "5c45e9175d9fd81c77d555b4773023af036370001bf3e6afcc3dde22c456322a"},
    {"controller_snes_keyboard.png", "728612f19510d571d1f1ef7fa461c30ee6b64237f6bb8ebb36dc457f1c152d3e"},
};

std::string pixels_sha256(const std::string& png) {
  int w = 0, h = 0, n = 0;
  unsigned char* rgb = stbi_load(png.c_str(), &w, &h, &n, 3);
  if (!rgb) return "";
  uint8_t digest[32];
  zmod_sha256_compute(rgb, (size_t)w * (size_t)h * 3, digest);
  stbi_image_free(rgb);
  char hex[65];
  for (int i = 0; i < 32; i++) snprintf(hex + 2 * i, 3, "%02x", digest[i]);
  return hex;
}

class ControllerPictures : public ::testing::Test {
 protected:
  void SetUp() override {
    if (!getenv("DISPLAY")) GTEST_SKIP() << "no X display; run the window label under xvfb-run -a";
    unsetenv("LNG_SCRIPT");
    old_cwd = fs::current_path();
    // The generic keybinds store keeps its file beside the program's folder of the moment.
    fs::current_path(dir.path());
    launcher_platform_set_hidden_window(1);
  }
  void TearDown() override {
    zeltra_launcher_set_host_frame_hook(nullptr, nullptr);
    if (platform.window) launcher_platform_close(&platform);
    launcher_platform_set_hidden_window(0);
    if (!old_cwd.empty()) fs::current_path(old_cwd);
  }
  // The Controller view of the profile's game, with player 1 on the keyboard.
  std::string draw(const char* platform_name, const char* theme_id, const char* name) {
    LauncherGameInfo info = standin_game_info();
    std::string config = dir.file("settings.ini"), keybinds = dir.file("keybinds.ini");
    info.platform = platform_name;
    info.theme_id = theme_id;
    info.config_path = config.c_str();
    info.keybinds_path = keybinds.c_str();
    info.host_keeps_media = 1;
    std::unique_ptr<LauncherSettings> settings(new LauncherSettings);
    memset(settings.get(), 0, sizeof *settings);
    settings->player_source[0] = 1;
    model.reset(new LauncherModel);
    launcher_model_init(model.get(), settings.get(), &info, nullptr);
    // Only the NES profile composes the Controller page; the copy lets this one draw its page too.
    profile = *model->profile;
    static const char* const kController[] = {"controller_config", nullptr};
    profile.controller_panels = kController;
    model->profile = &profile;
    launcher_binds_load(model.get(), config.c_str(), keybinds.c_str());
    launcher_model_set_view(model.get(), 2);
    launcher_theme_for_game(&theme, theme_id);
    shot.path = dir.file(name);
    EXPECT_TRUE(launcher_platform_open(&platform, "controller", 1100, 640));
    zeltra_launcher_set_host_frame_hook(take_shot, &shot);
    launcher_backend_run(&platform, model.get(), &theme);
    EXPECT_TRUE(shot.taken);
    return shot.path;
  }
  // The sixth rendered frame is taken (fonts built and the layout settled), then the window closes.
  static void take_shot(void* ctx, LauncherModel*, LauncherPlatform* p, int32_t phase) {
    Shot& s = *static_cast<Shot*>(ctx);
    if (phase != 1 || s.taken) return;
    if (++s.frames < 6) return;
    s.taken = launcher_capture_png(s.path.c_str(), p->drawable_width, p->drawable_height) != 0;
    p->close_requested = 1;
  }
  void pin(const std::string& path) {
    std::string name = fs::path(path).filename().string();
    std::string got = pixels_sha256(path);
    ASSERT_FALSE(got.empty()) << path;
    if (const char* out = getenv("CYC_LAUNCHER_PICTURES")) {
      fs::create_directories(out);
      fs::copy_file(path, fs::path(out) / name, fs::copy_options::overwrite_existing);
      printf("%s %s\n", name.c_str(), got.c_str());
      return;
    }
    for (const Pinned& p : kPinned)
      if (name == p.name) {
        EXPECT_EQ(got, p.sha256) << name;
        return;
      }
    ADD_FAILURE() << "no pinned picture " << name;
  }
  testutil::ScratchDir dir;
  fs::path old_cwd;
  LauncherPlatform platform{};
  std::unique_ptr<LauncherModel> model;
  LauncherSystemProfile profile{};
  LauncherTheme theme;
  Shot shot;
};

// The PlayStation keyboard table: 24 actions in the pad's order, two keys each.
TEST_F(ControllerPictures, PlayStationKeyboardBlocks) {
  pin(draw("PLAYSTATION", "psx", "controller_psx_keyboard.png"));
  EXPECT_STREQ(model->key_labels[0][0], "Up");
}

// The SNES keyboard table: twelve buttons with one key each, as its store keeps them.
TEST_F(ControllerPictures, SnesKeyboardBlocks) {
  pin(draw("SUPER NINTENDO", "snes", "controller_snes_keyboard.png"));
  EXPECT_TRUE(fs::exists(dir.file("keybinds.ini")));
}

}  // namespace
