// Operations of neighbouring parts of the launcher that are built elsewhere. Until they arrive,
// launcher_standins.cpp gives each a weak stand-in with the final signature; the real definitions
// replace them at link time.
#ifndef LAUNCHER_STANDINS_H
#define LAUNCHER_STANDINS_H

#include <stdint.h>

#include "launcher/model/launcher_records.h"

struct LauncherModel;

// Binding stores and labels.
void launcher_binds_load(LauncherModel* model, const char* config_path, const char* keybinds_path);
// The launcher's own settings file ("SUPER NINTENDO" only).
void launcher_settings_load(LauncherSettings* settings, const LauncherGameInfo* info);
int32_t launcher_settings_save(const LauncherSettings* settings, const LauncherSettings* backup,
                               const LauncherGameInfo* info);
// Binding capture of the controller page.
void launcher_model_begin_capture(LauncherModel* model, int32_t button);
void launcher_model_begin_pad_capture(LauncherModel* model, int32_t button);
void launcher_model_begin_hk_capture(LauncherModel* model, int32_t action);
void launcher_model_begin_assist_capture(LauncherModel* model, int32_t action, bool pad);

#endif
