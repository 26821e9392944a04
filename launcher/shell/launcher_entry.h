// The launcher library's entry for a host game: one launcher run from window to result.
#ifndef LAUNCHER_ENTRY_H
#define LAUNCHER_ENTRY_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/model/launcher_records.h"

struct LauncherModel;
struct LauncherPlatform;
struct LauncherTheme;

// 0 play (the image path is in out_path), 1 closed without play, 2 no window (or the picker self-test
// ran), 3 play and start zeltra_launcher_relaunch_exe, 4 the host's verifier asked to quit.
int32_t zeltra_launcher_run_window(const char* title, LauncherSettings* settings, const LauncherGameInfo* info,
                                   const char* assets_base, const char* image_path, char* out_path, size_t out_size);
void zeltra_launcher_set_preserve_sdl(int32_t preserve);
void zeltra_launcher_set_window_hidden(int32_t hidden);
int32_t zeltra_launcher_relaunch_exe(char* buffer, size_t size);

// What a finished run reports (the steps after the window closed): quit, commit, then the result
// for the loop's action (1 play, 3 play through a relaunch, anything else no play).
int32_t launcher_entry_result(LauncherModel* model, LauncherSettings* settings, const LauncherSettings* backup,
                              const LauncherGameInfo* info, int32_t action, const char* image_path, char* out_path,
                              size_t out_size);

// The frame loop: events, metrics, the theme's background, the script step and present, until the
// model asks for an action; 2 when the window is closed.
int32_t launcher_backend_run(LauncherPlatform* platform, LauncherModel* model, const LauncherTheme* theme);
void launcher_backend_set_assets_directory(const char* folder);

#endif
