// Test-only program: one launcher run for the NES game, driven by LNG_SCRIPT, with its result as JSON.
//   launcher_probe FOLDER              (the game's settings file is FOLDER/settings.ini)
//   launcher_probe FOLDER SHA256       (SHA256, 64 hex digits, is the one image the game accepts; none for a
//                                       game without digests)
//   launcher_probe FOLDER verify-quit  (a disc game whose verifier asks to quit for FOLDER/disc.cue)
//   launcher_probe FOLDER mods         (the NES mod runtime over FOLDER/mods, for game "gravenhall-usa"
//                                       and ROM CRC-32 0123abcd)
#include <stdio.h>
#include <string.h>

#include <memory>
#include <string>

#include "launcher/model/launcher_records.h"
#include "launcher/shell/launcher_entry.h"
#include "mods/nes_mod.h"

namespace {

int32_t verify_and_quit(const char*, LauncherDiscVerifyResult* result) {
  result->quit = 1;
  return 1;
}

}  // namespace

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
  bool verify_quit = argc > 2 && strcmp(argv[2], "verify-quit") == 0;
  std::string disc = std::string(argv[1]) + "/disc.cue";
  if (verify_quit) {
    info.platform = "PLAYSTATION";
    info.media_noun = "Disc";
    info.theme_id = "psx";
    info.host_keeps_media = 0;
    info.disc_verify = verify_and_quit;
  }
  if (argc > 2 && strcmp(argv[2], "mods") == 0) {
    std::string mods = std::string(argv[1]) + "/mods";
    if (!nes_mod_runtime_initialize_c(mods.c_str(), "gravenhall-usa", "0123abcd")) {
      fprintf(stderr, "mod runtime: %s\n", nes_mod_runtime_last_error_c());
      return 2;
    }
    info.mod_provider = nes_mod_runtime_launcher_provider_c();
  }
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
  settings->volume = 33;
  std::unique_ptr<LauncherSettings> before(new LauncherSettings);
  memcpy(before.get(), settings.get(), sizeof *before);
  char out[1024] = "";
  int32_t result = zeltra_launcher_run_window("Launcher probe", settings.get(), &info, nullptr,
                                              verify_quit ? disc.c_str() : nullptr, out, sizeof out);
  printf("{\"result\": %d, \"out\": \"%s\", \"netplay_launch0\": %llu, \"settings_same\": %s}\n", result, out,
         (unsigned long long)settings->netplay_launch[0],
         memcmp(before.get(), settings.get(), sizeof *before) == 0 ? "true" : "false");
  return 0;
}
