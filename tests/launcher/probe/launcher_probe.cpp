// Test-only program: one launcher run for the NES game, driven by LNG_SCRIPT, with its result as JSON.
//   launcher_probe FOLDER   (the game's settings file is FOLDER/settings.ini)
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
