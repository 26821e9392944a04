/*
 * Runs the launcher once for a host game: it opens a window, fills a model from the host's
 * settings, lets launcher_backend_run loop until an action is chosen, closes the window and turns
 * the action into a result code. launcher_entry_result does that last step apart from any window.
 * The runs share g_last_relaunch_exe, which is cleared at the start of each run, so
 * zeltra_launcher_relaunch_exe must be asked before the next one.
 */
#include "launcher/shell/launcher_entry.h"

#include <SDL.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <memory>
#include <new>

#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_pickers.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_script.h"
#include "launcher/shell/launcher_services.h"
#include "launcher/shell/launcher_theme.h"
#include "launcher/shell/launcher_window_ini.h"

#include "launcher/shell/launcher_standins.h"

namespace {

char g_last_relaunch_exe[512];

void copy_out(char* out, size_t size, const char* text) {
  if (!out || !size) return;
  snprintf(out, size, "%s", text ? text : "");
}

}  // namespace

void zeltra_launcher_set_preserve_sdl(int32_t preserve) { launcher_platform_set_quit_sdl(preserve ? 0 : 1); }
void zeltra_launcher_set_window_hidden(int32_t hidden) { launcher_platform_set_hidden_window(hidden ? 1 : 0); }

int32_t zeltra_launcher_relaunch_exe(char* buffer, size_t size) {
  if (!buffer || !size || !g_last_relaunch_exe[0]) return 0;
  copy_out(buffer, size, g_last_relaunch_exe);
  return 1;
}

int32_t zeltra_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherGameInfo* info,
                                   const char* assets_base, const char* image_path, char* out_path, size_t out_size) {
  g_last_relaunch_exe[0] = 0;
  if (launcher_file_picker_selftest()) return 2;
  const char* launch = getenv("ZELTRA_NETPLAY_LAUNCH");
  // A non-empty variable bypasses the window altogether, and the handoff's answer becomes the
  // result of the run.
  if (launch && *launch) return launcher_netplay_launch_handoff(info, settings, image_path, out_path, out_size);
  launcher_boot_timing_mark("zui:run_window:enter");

  char ini_path[1100];
  bool have_ini = launcher_window_ini_path(info ? info->config_path : nullptr, ini_path, sizeof ini_path) != 0;
  int32_t width = 1100, height = 880;
  if (have_ini) launcher_window_ini_read(ini_path, &width, &height);

  LauncherPlatform platform;
  if (!launcher_platform_open(&platform, title ? title : "Launcher", width, height)) return 2;

  std::unique_ptr<LauncherModel> model(new (std::nothrow) LauncherModel);
  std::unique_ptr<LauncherSettings> backup(new (std::nothrow) LauncherSettings);
  if (!model || !backup) {
    fprintf(stderr, "[launcher] out of memory\n");
    launcher_platform_close(&platform);
    return 2;
  }
  if (info) launcher_platform_set_icon(&platform, info->icon);
  // Loading comes before launcher_model_init, which receives these settings. A host that owns its
  // settings has already filled them, so the load is skipped.
  if (info && settings && !info->host_owns_settings) launcher_settings_load(settings, info);
  launcher_model_init(model.get(), settings, info, image_path);
  model->snes_settings = info && info->platform && strcasecmp(info->platform, "SUPER NINTENDO") == 0 ? 1 : 0;
  launcher_binds_load(model.get(), info ? info->config_path : nullptr, info ? info->keybinds_path : nullptr);
  // Taken after settings and key bindings are loaded and before the loop can change anything;
  // launcher_settings_save later gets it beside the committed settings.
  memcpy(backup.get(), &model->settings, sizeof *backup);
  launcher_boot_timing_mark("zui:model+binds_ready");

  static char assets[4097];
  bool have_assets = assets_base && launcher_assets_dir_resolve(assets_base, assets, sizeof assets) > 0;
  if (!launcher_theme_game_overrides_loaded() && have_assets) {
    char theme_path[4200];
    // The longest folder, 4096 characters, plus the 15 of the file name and a terminator needs
    // 4112 bytes, so the path is not cut.
    snprintf(theme_path, sizeof theme_path, "%s/theme_game.ini", assets);
    launcher_theme_load_game_overrides(theme_path);
  }
  LauncherTheme theme;
  launcher_theme_for_game(&theme, info ? info->theme_id : nullptr);

  launcher_backend_set_assets_directory(have_assets ? assets : nullptr);
  int32_t action = launcher_backend_run(&platform, model.get(), &theme);
  launcher_backend_set_assets_directory(nullptr);

  if (have_ini) {
    // A window minimised or gone reports sizes out of range, which are never written.
    launcher_window_ini_write(ini_path, platform.logical_width, platform.logical_height);
  }
  launcher_platform_close(&platform);
  launcher_boot_timing_mark("zui:platform_closed");

  return launcher_entry_result(model.get(), settings, backup.get(), info, action, image_path, out_path, out_size);
}

// A quit request returns before the commit, so the host's settings stay untouched. Every other
// action commits and, with info, saves, even when the user just closes the window: action 2 keeps
// the edits and gives 1.
int32_t launcher_entry_result(LauncherModel* model, LauncherSettings* settings, const LauncherSettings* backup,
                              const LauncherGameInfo* info, int32_t action, const char* image_path, char* out_path,
                              size_t out_size) {
  if (model->quit_requested) return 4;
  if (settings) {
    launcher_model_commit(model, settings);
    if (info) launcher_settings_save(settings, backup, info);
  }
  if (action == 1 || action == 3) {
    if (out_path && out_size) {
      const char* chosen = launcher_model_effective_rom_path(model);
      copy_out(out_path, out_size, chosen && *chosen ? chosen : image_path ? image_path : "");
    }
    if (action == 1) return 0;
    // Result 3 is returned even when the model names no program; zeltra_launcher_relaunch_exe then
    // answers 0.
    if (model->relaunch_exe[0]) snprintf(g_last_relaunch_exe, sizeof g_last_relaunch_exe, "%s", model->relaunch_exe);
    return 3;
  }
  // Without play the host must not find netplay launch data. This comes after the save, so it
  // changes only the host's copy.
  if (settings) memset(settings->netplay_launch, 0, sizeof settings->netplay_launch);
  return 1;
}
