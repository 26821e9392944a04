// Test-only program: one launcher run for the NES game, driven by LNG_SCRIPT, with its result as JSON.
//   launcher_probe FOLDER              (the game's settings file is FOLDER/settings.ini)
//   launcher_probe FOLDER SHA256       (SHA256, 64 hex digits, is the one image the game accepts; none for a
//                                       game without digests)
//   launcher_probe FOLDER verify-quit  (a disc game whose verifier asks to quit for FOLDER/disc.cue)
//   launcher_probe FOLDER mods         (the NES mod runtime over FOLDER/mods, for game "gravenhall-usa"
//                                       and ROM CRC-32 0123abcd)
//   launcher_probe FOLDER virtual-pad PRESS RELEASE UNPLUG
//                                      (a virtual SDL gamepad, plugged in at the first frame; button 0 is held
//                                       from frame PRESS to RELEASE and the pad unplugged at frame UNPLUG, 0
//                                       for never; the result adds player 1's source, its pad code for A and
//                                       what the launcher saw of the pad)
//   launcher_probe FOLDER ps2          (a PS2 game, FOLDER/SLUS_200.62.iso chosen)
//   launcher_probe FOLDER psx-gallery  (a PSX game whose disc FOLDER/disc.cue is identified as SLUS-01234;
//                                       FOLDER is the assets base, so its pictures are in
//                                       FOLDER/artwork/SLUS-01234)
//   launcher_probe FOLDER assist       (a PSX game that offers assist tools with four assist controls and a
//                                       fast-forward range of 2x to 8x; its keys are kept in the [KeyMap] of
//                                       FOLDER/settings.ini; the result adds the page's switch, the speed
//                                       and the first assist key as the last frame saw them)
//   launcher_probe FOLDER setup        (a game that offers a prepare job and has no image yet: the launcher
//                                       opens on its setup wizard)
//   launcher_probe FOLDER prep-dialog KIND
//                                      (a PSX game built on this machine, FOLDER/disc.cue chosen; at its
//                                       second frame the confirmation KIND is raised: switch (a retail BIOS
//                                       picked), play (Play with that BIOS), pgo or fmv (the optimisers))
#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>

#include "../../support/standin_game_info.h"
#include "launcher/model/launcher_model.h"
#include "launcher/model/launcher_records.h"
#include "launcher/panels/lng_front.h"
#include "launcher/panels/lng_settings.h"
#include "launcher/shell/launcher_entry.h"
#include "mods/nes_mod.h"

namespace {

int32_t prepare_copy(const char* path, char* result, int32_t size, char*, int32_t) {
  snprintf(result, (size_t)size, "%s", path);
  return 1;
}

int32_t verify_and_quit(const char*, LauncherDiscVerifyResult* result) {
  result->quit = 1;
  return 1;
}

// The virtual pad's schedule and what the launcher made of it.
struct VirtualPad {
  int press = 0, release = 0, unplug = 0;
  int frame = 0;
  int device = -1;
  SDL_Joystick* joystick = nullptr;
  int seen = 0;           // the most pads the launcher listed at once
  int source_after = -1;  // player 1's source once the pad was gone
  int selected_after = -1;
  int selected_before = -1;  // the capture pad the frame before the unplug
};
VirtualPad g_vpad;

void pad_frame(void*, LauncherModel* m, LauncherPlatform*, int32_t phase) {
  if (phase != 0) return;
  VirtualPad& v = g_vpad;
  v.frame++;
  if (v.frame == 1) {
    v.device = SDL_JoystickAttachVirtual(SDL_JOYSTICK_TYPE_GAMECONTROLLER, SDL_CONTROLLER_AXIS_MAX,
                                         SDL_CONTROLLER_BUTTON_MAX, 0);
    if (v.device >= 0) v.joystick = SDL_JoystickOpen(v.device);
  }
  int32_t n = 0;
  lng_connected_pads(&n);
  if (n > v.seen) v.seen = n;
  if (v.joystick && v.frame == v.press) SDL_JoystickSetVirtualButton(v.joystick, 0, 1);
  if (v.joystick && v.frame == v.release) SDL_JoystickSetVirtualButton(v.joystick, 0, 0);
  if (v.frame == v.unplug - 1) v.selected_before = selected_capture_pad_instance(m);
  if (v.joystick && v.frame == v.unplug) {
    SDL_JoystickClose(v.joystick);
    v.joystick = nullptr;
    SDL_JoystickDetachVirtual(v.device);
  }
  if (v.unplug && v.frame > v.unplug + 5) {
    v.source_after = m->settings.player_source[0];
    v.selected_after = selected_capture_pad_instance(m);
  }
}

// The assist page's state as the last frame left it.
struct AssistSeen {
  int enabled = -1;
  int speed = -1;
  int key0 = -1;
  int views = 0;  // bit v: view v was shown
};
AssistSeen g_assist;

void assist_frame(void*, LauncherModel* m, LauncherPlatform*, int32_t phase) {
  if (phase != 1 || !m) return;
  g_assist.enabled = m->assist_enabled;
  g_assist.speed = m->settings.fast_forward_speed;
  g_assist.key0 = m->settings.assist_key_codes[0];
  if (m->view >= 0 && m->view < 31) g_assist.views |= 1 << m->view;
}

const char* const kAssistRows[] = {"Rewind", "Save-state menu", "Turbo", "Turbo toggle"};

// The build confirmations: a verifier that wants "retail" files built in, and jobs that never run.
std::string g_prep_kind, g_prep_bios;
int g_prep_frame = 0;
int32_t prep_verifier(void*, const char* bios, const char*, LauncherBiosCheck* c) {
  if (!*bios) c->usable = 1;
  if (strstr(bios, "retail")) c->needs_regen = 1;
  return 1;
}
int32_t prep_optimise(const char*, char*, int32_t, char*, int32_t, LauncherProgressFn, void*) { return 0; }

void prep_frame(void*, LauncherModel* m, LauncherPlatform*, int32_t phase) {
  if (phase != 0 || ++g_prep_frame != 2) return;
  if (g_prep_kind == "switch") {
    launcher_model_request_bios_path(m, g_prep_bios.c_str());
  } else if (g_prep_kind == "play") {
    launcher_model_set_bios_path(m, g_prep_bios.c_str());
    launcher_model_bios_play_prompt(m);
  } else if (g_prep_kind == "pgo") {
    launcher_model_request_pgo_optimize(m);
  } else if (g_prep_kind == "fmv") {
    launcher_model_request_fmv_timing_optimize(m);
  }
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) {
    fprintf(stderr, "usage: launcher_probe FOLDER\n");
    return 2;
  }
  std::string config = std::string(argv[1]) + "/settings.ini";
  LauncherGameInfo info = standin_game_info();
  info.host_keeps_media = 1;
  info.config_path = config.c_str();
  bool verify_quit = argc > 2 && strcmp(argv[2], "verify-quit") == 0;
  bool virtual_pad = argc > 5 && strcmp(argv[2], "virtual-pad") == 0;
  if (virtual_pad) {
    g_vpad.press = atoi(argv[3]);
    g_vpad.release = atoi(argv[4]);
    g_vpad.unplug = atoi(argv[5]);
    info.host_bindings = 1;
    zeltra_launcher_set_host_frame_hook(pad_frame, nullptr);
  }
  std::string disc = std::string(argv[1]) + "/disc.cue";
  if (verify_quit) {
    info.platform = "PLAYSTATION";
    info.media_noun = "Disc";
    info.theme_id = "psx";
    info.host_keeps_media = 0;
    info.disc_verify = verify_and_quit;
  }
  bool ps2 = argc > 2 && strcmp(argv[2], "ps2") == 0;
  bool gallery = argc > 2 && strcmp(argv[2], "psx-gallery") == 0;
  std::string image = std::string(argv[1]) + (ps2 ? "/SLUS_200.62.iso" : "/disc.cue");
  if (ps2 || gallery) {
    info.platform = ps2 ? "PLAYSTATION 2" : "PLAYSTATION";
    info.theme_id = ps2 ? "ps2" : "psx";
    info.media_noun = "Disc";
    info.region = "NTSC-U";
    // The host keeps the media, so no remembered-path file is written beside the program.
    info.disk_patterns = kPs2Patterns;
    info.disk_pattern_count = ps2 ? 2 : 0;
    info.disk_type_label = "PlayStation 2 disc (.iso/.bin)";
    if (gallery) info.disc_verify = identify_as_slus;
  }
  bool assist = argc > 2 && strcmp(argv[2], "assist") == 0;
  if (assist) {
    info.platform = "PLAYSTATION";
    info.theme_id = "psx";
    info.media_noun = "Disc";
    info.assist_mode_offered = 1;
    info.assist_bindings_offered = 1;
    info.assist_labels = kAssistRows;
    info.assist_count = 4;
    info.fast_forward_min = 2;
    info.fast_forward_max = 8;
    zeltra_launcher_set_host_frame_hook(assist_frame, nullptr);
  }
  if (argc > 2 && strcmp(argv[2], "mods") == 0) {
    std::string mods = std::string(argv[1]) + "/mods";
    if (!nes_mod_runtime_initialize_c(mods.c_str(), "gravenhall-usa", "0123abcd")) {
      fprintf(stderr, "mod runtime: %s\n", nes_mod_runtime_last_error_c());
      return 2;
    }
    info.mod_provider = nes_mod_runtime_launcher_provider_c();
  }
  bool prep = argc > 3 && strcmp(argv[2], "prep-dialog") == 0;
  if (prep) {
    g_prep_kind = argv[3];
    g_prep_bios = std::string(argv[1]) + "/scph_retail.bin";
    info.platform = "PLAYSTATION";
    info.theme_id = "psx";
    info.media_noun = "Disc";
    info.region = "NTSC-U";
    info.bios_offered = 1;
    info.bios_verify = prep_verifier;
    info.prepare_offered = 1;
    info.disc_prepare = prepare_copy;
    info.pgo_optimize = prep_optimise;
    info.fmv_timing_optimize = prep_optimise;
    zeltra_launcher_set_host_frame_hook(prep_frame, nullptr);
  }
  if (argc > 2 && strcmp(argv[2], "setup") == 0) {
    info.prepare_offered = 1;
    info.disc_prepare = prepare_copy;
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
  const char* chosen = verify_quit || prep ? disc.c_str() : ps2 || gallery ? image.c_str() : nullptr;
  int32_t result = zeltra_launcher_run_window("Launcher probe", settings.get(), &info, gallery ? argv[1] : nullptr,
                                              chosen, out, sizeof out);
  printf("{\"result\": %d, \"out\": \"%s\", \"netplay_launch0\": %llu, \"settings_same\": %s", result, out,
         (unsigned long long)settings->netplay_launch[0],
         memcmp(before.get(), settings.get(), sizeof *before) == 0 ? "true" : "false");
  if (virtual_pad)
    printf(
        ", \"source\": %d, \"pad_a\": %d, \"pads_seen\": %d, \"source_after\": %d, \"selected_before\": %d, "
        "\"selected_after\": %d",
        settings->player_source[0], settings->player_pad_codes[0][4], g_vpad.seen, g_vpad.source_after,
        g_vpad.selected_before, g_vpad.selected_after);
  if (assist)
    printf(", \"assist_enabled\": %d, \"speed\": %d, \"assist_key0\": %d, \"views\": %d", g_assist.enabled,
           g_assist.speed, g_assist.key0, g_assist.views);
  printf("}\n");
  return 0;
}
