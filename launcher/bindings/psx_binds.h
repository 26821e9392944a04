// The PlayStation keyboard store: five players, a primary and an alternate key for each of the 24
// DualShock inputs, in a "keybinds.ini" that the PlayStation runtime also reads and regenerates.
// Players 0..4, inputs 0..23, slot 1 the alternate (any other slot the primary).
#ifndef LAUNCHER_BINDINGS_PSX_BINDS_H
#define LAUNCHER_BINDINGS_PSX_BINDS_H

#include <stdint.h>

struct KbAdapter;

void zui_psx_binds_init(const char* path);
int32_t zui_psx_binds_get(const char* path, int32_t player, int32_t input);
int32_t zui_psx_binds_get_slot(const char* path, int32_t player, int32_t input, int32_t slot);
void zui_psx_binds_set(const char* path, int32_t player, int32_t input, int32_t code);
void zui_psx_binds_set_slot(const char* path, int32_t player, int32_t input, int32_t slot, int32_t code);
void zui_psx_binds_save(const char* path);
void zui_psx_binds_reset(const char* path, int32_t player);
int32_t zui_psx_binds_default_key(int32_t player, int32_t input, int32_t slot);
int32_t zui_psx_binds_is_default(const char* path, int32_t player);
int32_t zui_psx_binds_save_profile(const char* path, int32_t player, const char* profile_path);
int32_t zui_psx_binds_load_profile(const char* path, int32_t player, const char* profile_path);
int32_t zui_psx_binds_matches_profile(const char* path, int32_t player, const char* profile_path);
void zui_psx_binds_host_defaults(const int32_t (*rows)[24], int32_t count);
int32_t zui_psx_binds_check_saved(const char* path);
const KbAdapter* zui_psx_kb_adapter(const char* system_id);

// Name to code: SDL's names, the NES store's aliases, "lalt", "ralt", "none", mouse1..5, lmb/mmb/rmb.
int32_t psx_kb_name_to_scancode(const char* name);
// The reader over bytes (the fuzz target's door): fills the tables, returns the counted keys.
int32_t psx_kb_parse_text(const char* text, uint64_t size, int32_t (*primary)[24], int32_t (*alternate)[24],
                          uint32_t* seen);
// Forgets the loaded state and any host defaults (tests).
void zui_psx_binds_forget();

#endif
