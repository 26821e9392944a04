// The N64 binding store ("input.cfg"): 18 inputs, keyboard and shared pad, two slots each, in a
// line-per-binding file the N64 runtimes read too.
#ifndef LAUNCHER_BINDINGS_N64_BINDS_H
#define LAUNCHER_BINDINGS_N64_BINDS_H

#include <stddef.h>
#include <stdint.h>

int32_t zui_n64_binds_init(const char* path);
void zui_n64_binds_get(const char* path, int32_t device, int32_t input, int32_t slot, int32_t* kind, int32_t* number);
void zui_n64_binds_set(const char* path, int32_t device, int32_t input, int32_t slot, int32_t kind, int32_t number);
void zui_n64_binds_default(int32_t device, int32_t input, int32_t slot, int32_t* kind, int32_t* number);
void zui_n64_binds_reset_device(const char* path, int32_t device);
void zui_n64_binds_label(int32_t kind, int32_t number, char* buffer, size_t size);
void zui_n64_binds_forget();

#endif
