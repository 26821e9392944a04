// The launcher's own part of a "SUPER NINTENDO" host's settings file, read before the model opens
// and written after the commit. Every other platform keeps its settings itself.
#ifndef LAUNCHER_BINDINGS_SNES_SETTINGS_H
#define LAUNCHER_BINDINGS_SNES_SETTINGS_H

#include <stdint.h>

struct LauncherSettings;
struct LauncherGameInfo;

int32_t launcher_settings_supported(const LauncherGameInfo* info);
void launcher_settings_load(LauncherSettings* settings, const LauncherGameInfo* info);
int32_t launcher_settings_save(const LauncherSettings* settings, const LauncherSettings* backup,
                               const LauncherGameInfo* info);

#endif
