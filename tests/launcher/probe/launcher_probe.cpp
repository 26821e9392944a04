// Test-only program: one launcher run for the NES game, driven by LNG_SCRIPT, with its result as JSON.
//   launcher_probe FOLDER [SHA256]   (the game's settings file is FOLDER/settings.ini; SHA256, 64 hex
//   digits, is the one image the game accepts, none for a game without digests)
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "launcher/model/launcher_records.h"
#include "launcher/shell/launcher_entry.h"

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: launcher_probe FOLDER\n");
    return 2;
  }
  std::string config = std::string(argv[1]) + "/settings.ini";
  LauncherGameInfo info;
  memset(&info, 0, sizeof info);
  info.title = "Gravenhall";
  info.platform = "NINTENDO ENTERTAINMENT SYSTEM";
  info.media_noun = "ROM";
  info.theme_id = "nes";
  info.players = 1;
  info.host_keeps_media = 1;
  info.config_path = config.c_str();
  static uint8_t expected[1][32];
  if (argc > 2 && strlen(argv[2]) == 64) {
    for (int i = 0; i < 32; i++) {
      unsigned v = 0;
      sscanf(argv[2] + 2 * i, "%2x", &v);
      expected[0][i] = (uint8_t)v;
    }
    info.expected_sha256 = expected;
    info.expected_sha256_count = 1;
  }
  std::unique_ptr<LauncherSettings> settings(new LauncherSettings);
  memset(settings.get(), 0, sizeof *settings);
  settings->netplay_launch[0] = 0x1234;
  char out[1024] = "";
  int32_t result =
      zeltra_launcher_run_window("Launcher probe", settings.get(), &info, nullptr, nullptr, out, sizeof out);
  printf("{\"result\": %d, \"out\": \"%s\", \"netplay_launch0\": %llu}\n", result, out,
         (unsigned long long)settings->netplay_launch[0]);
  return 0;
}
