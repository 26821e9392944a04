// The Game Boy key store: two keys per button as "keyboard.<button>.<slot>" lines of the runtime's
// preference file ("runtime_prefs.ini"). A key is bound to at most one button slot.
#ifndef LAUNCHER_BINDINGS_GB_BINDS_H
#define LAUNCHER_BINDINGS_GB_BINDS_H

#include <stdint.h>

void zui_gb_binds_init(const char* path);
int32_t zui_gb_binds_get_slot(const char* path, int32_t button, int32_t slot);
int32_t zui_gb_binds_get(const char* path, int32_t button);
void zui_gb_binds_set_slot(const char* path, int32_t button, int32_t slot, int32_t scancode);
void zui_gb_binds_set(const char* path, int32_t button, int32_t scancode);
int32_t zui_gb_binds_default(int32_t button, int32_t slot);
void zui_gb_binds_reset(const char* path);
void zui_gb_binds_forget();

#endif
