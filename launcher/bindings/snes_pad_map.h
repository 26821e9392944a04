// The "snes" profile's gamepad layout, kept in the configuration file: one [GamepadMap] line of
// twelve controller tokens per player and one [Controller.<guid>] section per remembered pad.
#ifndef LAUNCHER_BINDINGS_SNES_PAD_MAP_H
#define LAUNCHER_BINDINGS_SNES_PAD_MAP_H

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherPadInfo;

extern const char* const kSnesGamepadDefaultControls[12];
extern const int32_t kSnesUiToGamepadConfig[12];

// Players 0..7 (index), buttons in the controller page's order.
void snes_gamepad_read_config_order(int32_t player, char tokens[12][48]);
void snes_gamepad_write_config_order(int32_t player, const char tokens[12][48]);
void snes_gamepad_reset_player(int32_t player);
int32_t snes_profile_get(const char* guid, const char* key, char* out, size_t size);
void snes_gamepad_set_button(LauncherModel* model, int32_t player, int32_t button, int32_t type, int32_t index,
                             int32_t direction);

// Dispatcher operations (players 1..8, "snes" only).
int32_t launcher_binds_snes_profile_exists(const LauncherModel* model, int32_t player);
void launcher_binds_save_snes_gamepad(LauncherModel* model, int32_t player);
void launcher_binds_rename_snes_gamepad(LauncherModel* model, int32_t player, const char* name);
void launcher_binds_delete_snes_gamepad(LauncherModel* model, int32_t player);
void launcher_binds_apply_snes_pad_profile(LauncherModel* model, int32_t player);
void launcher_binds_hydrate_snes_pad_names(LauncherModel* model, const LauncherPadInfo* pads, int32_t count);

#endif
