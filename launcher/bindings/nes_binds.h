// The NES keyboard store: four players' keys, the two Zapper switches and twelve camera keys in one
// INI file ("keybinds.ini" by default). Every call names the file; the store loads on first use.
#ifndef LAUNCHER_BINDINGS_NES_BINDS_H
#define LAUNCHER_BINDINGS_NES_BINDS_H

#include <stdint.h>

void zui_nes_binds_init(const char* path);
int32_t zui_nes_binds_get(const char* path, int32_t player, int32_t button);
void zui_nes_binds_set(const char* path, int32_t player, int32_t button, int32_t scancode);
int32_t zui_nes_binds_default(int32_t player, int32_t button);
void zui_nes_binds_reset(const char* path, int32_t player);
void zui_nes_zapper_get(const char* path, int32_t* mouse, int32_t* crosshair);
void zui_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair);
int32_t zui_nes_camera_bind_get(const char* path, int32_t action);
void zui_nes_camera_bind_set(const char* path, int32_t action, int32_t scancode);
void zui_nes_camera_bind_reset(const char* path);

// Name to scancode: SDL's name lookup, then a few aliases ("enter", "esc", ...); 0 when unknown.
int32_t nes_kb_name_to_scancode(const char* name);
// The text a key is written as: SDL's name of the scancode, or "None".
const char* lb_scancode_file_name(int32_t code);
// Forgets the loaded state (tests open a fresh file per case).
void zui_nes_binds_forget();

#endif
