// The generic keyboard store ("keybinds.ini"): eight players, sixteen buttons each, for consoles
// without a store of their own. Players are 1-based (any other number is player 1).
#ifndef LAUNCHER_BINDINGS_KEYBINDS_H
#define LAUNCHER_BINDINGS_KEYBINDS_H

#include <stdint.h>

void zeltraui_keybinds_init(const char* sibling_path);
const int32_t (*zeltraui_keybinds_get())[16];
int32_t zeltraui_keybinds_button_count();
const char* zeltraui_keybinds_button_name(int32_t index);
int32_t zeltraui_keybinds_get_button(int32_t player, int32_t index);
void zeltraui_keybinds_set_button(int32_t player, int32_t index, int32_t code);
int32_t zeltraui_keybinds_default_button(int32_t player, int32_t index);
void zeltraui_keybinds_reset_player(int32_t player);
void zeltraui_keybinds_save();
uint32_t zeltraui_keybinds_read_player(const uint8_t* key_state, int32_t player);
// The path in use ("keybinds.ini" before init).
const char* zeltraui_keybinds_path();
// Back to the built-in defaults with no path (tests).
void zeltraui_keybinds_forget();

#endif
