// The gamepad mapping store bound to the PlayStation, SNES and N64 input lists: one thin wrapper
// per store operation, plus the N64 path, the SNES page order and the legacy SNES tokens.
#ifndef LAUNCHER_BINDINGS_CONSOLE_PAD_BINDS_H
#define LAUNCHER_BINDINGS_CONSOLE_PAD_BINDS_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/bindings/pad_binds.h"

// Declares one mapping store interface three times, once per console, so that callers choose the
// console by function name and need not pass a spec. The specs are also exported, for code that
// calls the store directly. The macro below produces the prototypes, and its twin in the source
// file produces the bodies; the two lists have to agree. The remaining functions cover the N64
// file path and two SNES conversions.
extern const PadBindsSpec kPsxPadSpec;
extern const PadBindsSpec kSnesPadSpec;
extern const PadBindsSpec kN64PadSpec;

// A search for a full name such as zui_snes_pad_binds_set finds no declaration, because the name
// is pasted together here. The semicolon after the last prototype is part of the macro, so its
// uses take none.
#define LB_PAD_WRAPPERS(console, label_name)                                                                           \
  int32_t zui_##console##_pad_binds_init(const char* path);                                                            \
  void zui_##console##_pad_binds_##label_name(const char* path, const char* guid, int32_t input, char* buffer,         \
                                              size_t size);                                                            \
  int32_t zui_##console##_pad_binds_set(const char* path, const char* guid, int32_t input, int32_t kind,               \
                                        int32_t index, int32_t direction);                                             \
  int32_t zui_##console##_pad_binds_reset(const char* path, const char* guid);                                         \
  int32_t zui_##console##_pad_binds_remember(const char* path, const char* guid, const char* name, int32_t deadzone);  \
  int32_t zui_##console##_pad_binds_save_profile(const char* path, const char* guid, const char* name, int32_t custom, \
                                                 int32_t deadzone);                                                    \
  int32_t zui_##console##_pad_binds_rename(const char* path, const char* guid, const char* name);                      \
  int32_t zui_##console##_pad_binds_delete(const char* path, const char* guid);                                        \
  int32_t zui_##console##_pad_binds_known_count(const char* path);                                                     \
  int32_t zui_##console##_pad_binds_known_at(const char* path, int32_t index, char* guid, size_t guid_size,            \
                                             char* name, size_t name_size);                                            \
  void zui_##console##_pad_binds_name(const char* path, const char* guid, char* buffer, size_t size);                  \
  int32_t zui_##console##_pad_binds_name_is_custom(const char* path, const char* guid);                                \
  int32_t zui_##console##_pad_binds_deadzone(const char* path, const char* guid);

// The second argument names the function that fills a buffer for one input: label for PSX and
// SNES, source for N64.
LB_PAD_WRAPPERS(psx, label)
LB_PAD_WRAPPERS(snes, label)
LB_PAD_WRAPPERS(n64, source)

void zui_n64_pad_binds_path(const char* keyboard_path, char* buffer, size_t size);
// Takes a position from 0 to 11 and returns the index to pass as input to the SNES functions; any
// other position gives -1.
int32_t zui_snes_pad_binds_index_from_ui(int32_t page_index);
// Returns a constant string the caller must not free, or nullptr for a null, empty or unlisted
// token. Blanks are not trimmed.
const char* zui_snes_pad_binds_legacy_token(const char* token);

#endif
