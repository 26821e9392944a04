// Named pad profiles of the PSX, PS2 and N64 profiles: every bound pad remembered under its GUID
// with a name, whether the user chose it, and a deadzone; and the PSX routines that keep the
// players' pads in step with the connected ones.
#ifndef LAUNCHER_BINDINGS_PAD_PROFILES_H
#define LAUNCHER_BINDINGS_PAD_PROFILES_H

#include <stddef.h>
#include <stdint.h>

struct LauncherModel;
struct LauncherPadInfo;

// The name shown for a pad without one: "Controller", "Controller <guid>" or "Controller …<last 8>".
void lb_pad_fallback_name(const char* guid, char out[64]);

void launcher_binds_save_psx_gamepad(LauncherModel* model, int32_t player);
void launcher_binds_rename_psx_gamepad(LauncherModel* model, int32_t player, const char* name);
void launcher_binds_delete_psx_gamepad(LauncherModel* model, int32_t player);
void launcher_binds_apply_psx_pad_profile(LauncherModel* model, int32_t player_index);
void launcher_binds_hydrate_psx_pad_names(LauncherModel* model);
void launcher_binds_save_psx_keyboard(LauncherModel* model, int32_t player);
int32_t launcher_binds_psx_known_count();
int32_t launcher_binds_psx_known_at(int32_t index, char* guid, size_t guid_size, char* name, size_t name_size);
int32_t launcher_binds_psx_name_is_custom(const char* guid);
void launcher_binds_sync_psx_pad_sources(LauncherModel* model, const LauncherPadInfo* pads, int32_t count);
void launcher_binds_prepare_psx_launch(LauncherModel* model, const LauncherPadInfo* pads, int32_t count);

void launcher_binds_save_n64_gamepad(LauncherModel* model, int32_t player);
void launcher_binds_rename_n64_gamepad(LauncherModel* model, int32_t player, const char* name);
void launcher_binds_delete_n64_gamepad(LauncherModel* model, int32_t player);

#endif
