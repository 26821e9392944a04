// The keyboard-profile adapter of the current console and the controller page's profile
// operations. In host-bindings mode there is no adapter, so profiles are never offered.
#ifndef LAUNCHER_BINDINGS_KB_ADAPTER_H
#define LAUNCHER_BINDINGS_KB_ADAPTER_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/bindings/kb_profiles.h"

struct LauncherModel;

const KbAdapter* kb_adapter(const LauncherModel* model, const char** store_file);
int32_t launcher_binds_kb_profiles_supported(const LauncherModel* model, int32_t player);
const char* launcher_binds_kb_profiles_dir(const LauncherModel* model);
int32_t launcher_binds_kb_profile_list(const LauncherModel* model, char (*names)[33], int32_t capacity);
int32_t launcher_binds_kb_profile_in_use(const LauncherModel* model, int32_t player, char* text, size_t size);
uint32_t launcher_binds_kb_keys_stamp(const LauncherModel* model, int32_t player);
int32_t launcher_binds_kb_profile_save_as(LauncherModel* model, int32_t player, const char* name, int32_t overwrite);
int32_t launcher_binds_kb_profile_load(LauncherModel* model, int32_t player, const char* name);
int32_t launcher_binds_kb_profile_rename(LauncherModel* model, const char* old_name, const char* new_name);
int32_t launcher_binds_kb_profile_delete(LauncherModel* model, const char* name);
int32_t launcher_binds_load_keyboard_file(LauncherModel* model, int32_t player, const char* path);

#endif
