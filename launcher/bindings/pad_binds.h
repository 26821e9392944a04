// The gamepad mapping store ("input.ini"): per console spec, a default mapping of logical inputs to
// SDL game-controller inputs and one override per pad GUID, with a name and a stick deadzone.
#ifndef LAUNCHER_BINDINGS_PAD_BINDS_H
#define LAUNCHER_BINDINGS_PAD_BINDS_H

#include <stddef.h>
#include <stdint.h>

// Describes one console's logical inputs to the mapping functions below. Calls on a store take the
// spec and a file path and open it on first use, so zui_pad_binds_init is needed only to force a
// new read. The entries of tokens and defaults run in parallel, and the input argument is an index
// into both.
struct PadBindsSpec {
  // In lower case, since keys from the file are lowered before they are compared.
  const char* const* tokens;
  // The array or an entry may be null, which leaves the input unbound.
  const char* const* defaults;
  int32_t count;
  int32_t cardinal_count;
  int32_t default_deadzone;
  // Zero or less means the longest token's length, at least 11.
  int32_t key_width;
  const char* header;
  // Ends with a null entry.
  const char* const* format_markers;
  // First index of the range that is checked for doubled directions; a negative value counts as 0.
  int32_t cardinal_start;
};

// The writing operations return 1 when the file was written, else 0.
int32_t zui_pad_binds_init(const PadBindsSpec* spec, const char* path);
int32_t zui_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                               int32_t deadzone);
int32_t zui_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                                   int32_t custom, int32_t deadzone);
int32_t zui_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name);
int32_t zui_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid);
int32_t zui_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int32_t input, int32_t kind,
                          int32_t index, int32_t direction);
int32_t zui_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid);
void zui_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int32_t input, char* buffer,
                         size_t size);
int32_t zui_pad_binds_known_count(const PadBindsSpec* spec, const char* path);
int32_t zui_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int32_t index, char* guid, size_t guid_size,
                               char* name, size_t name_size);
void zui_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* buffer, size_t size);
int32_t zui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid);
int32_t zui_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid);
void zui_pad_binds_sibling_path(const char* base, const char* file, char* buffer, size_t size);

#endif
