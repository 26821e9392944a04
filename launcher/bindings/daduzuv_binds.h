// The Daduzuv store: six players' keys and pad sources for the twelve buttons, kept in the player
// sections ("[input.p%d]") of the runtime's own settings file.
#ifndef LAUNCHER_BINDINGS_DADUZUV_BINDS_H
#define LAUNCHER_BINDINGS_DADUZUV_BINDS_H

#include <stdint.h>

int32_t zui_daduzuv_binds_init(const char* path);
int32_t zui_daduzuv_binds_get_key(const char* path, int32_t player, int32_t button);
int32_t zui_daduzuv_binds_get_pad(const char* path, int32_t player, int32_t button, int32_t* kind, int32_t* number,
                                  int32_t* direction);
void zui_daduzuv_binds_set_key(const char* path, int32_t player, int32_t button, int32_t scancode);
void zui_daduzuv_binds_set_pad(const char* path, int32_t player, int32_t button, int32_t kind, int32_t number,
                               int32_t direction);
int32_t zui_daduzuv_binds_default_key(int32_t player, int32_t button);
void zui_daduzuv_binds_reset(const char* path, int32_t player);
void zui_daduzuv_binds_forget();

#endif
