// Keyboard profiles: one player's keys saved under a name, one INI file per profile in a
// per-console folder. The console's keys are reached only through its adapter.
#ifndef LAUNCHER_BINDINGS_KB_PROFILES_H
#define LAUNCHER_BINDINGS_KB_PROFILES_H

#include <stddef.h>
#include <stdint.h>

struct KbAdapter {
  const char* id;
  const char* profiles_dir_env;
  const char* profiles_folder;
  void* user;
  int32_t players;
  int32_t buttons;
  int32_t slots;
  const char* const* ids;
  int32_t (*get)(const KbAdapter* adapter, const char* data, int32_t player, int32_t button, int32_t slot);
  int32_t (*default_code)(const KbAdapter* adapter, int32_t player, int32_t button, int32_t slot);
  void (*apply)(const KbAdapter* adapter, const char* data, int32_t player, const int32_t* codes);
  // Console-specific file handling (optional).
  void (*reset)(const KbAdapter* adapter, const char* data, int32_t player);
  int32_t (*save_file)(const KbAdapter* adapter, const char* data, int32_t player, const char* path);
  int32_t (*load_file)(const KbAdapter* adapter, const char* data, int32_t player, const char* path);
  int32_t (*matches_file)(const KbAdapter* adapter, const char* data, int32_t player, const char* path);
  int32_t (*is_default)(const KbAdapter* adapter, const char* data, int32_t player);
};

// Result codes.
enum {
  KBP_OK = 0,
  KBP_BAD_NAME = 1,
  KBP_DEFAULT = 2,
  KBP_EXISTS = 3,
  KBP_MISSING = 4,
  KBP_UNREADABLE = 5,
  KBP_FAILED = 6
};

int32_t zui_kbp_dir(const KbAdapter* adapter, char* buffer, size_t size);
int32_t zui_kbp_check_name(const char* name);
int32_t zui_kbp_list(const char* folder, char (*names)[33], int32_t capacity);
int32_t zui_kbp_save_as(const KbAdapter* adapter, const char* folder, const char* name, const char* data,
                        int32_t player, int32_t overwrite);
int32_t zui_kbp_load(const KbAdapter* adapter, const char* folder, const char* name, const char* data, int32_t player);
int32_t zui_kbp_load_file(const KbAdapter* adapter, const char* data, int32_t player, const char* path);
int32_t zui_kbp_rename(const char* folder, const char* old_name, const char* new_name);
int32_t zui_kbp_delete(const char* folder, const char* name);
void zui_kbp_invalidate();
int32_t zui_kbp_in_use(const KbAdapter* adapter, const char* folder, const char* data, int32_t player, char* buffer,
                       size_t size);
// The key stamp of a player's current keys (FNV-1a over each code's four bytes, low byte first).
uint32_t zui_kbp_key_hash(const KbAdapter* adapter, const char* data, int32_t player);

#endif
