// Named save-state sections of plugins: each registered section is written as a "MOD " (or, for
// a presentation section, "MOUT") chunk under its id and handed its bytes back on load.
#pragma once

#include <cstddef>
#include <cstdint>

using nes_mod_savestate_save_fn = int (*)(uint8_t* buffer, size_t capacity);
using nes_mod_savestate_load_fn = int (*)(const uint8_t* data, size_t length);
using nes_mod_savestate_validate_fn = int (*)(const uint8_t* data, size_t length);

constexpr int nes_mod_savestate_capacity = 32;
constexpr size_t nes_mod_savestate_id_size = 64;  // at most 63 characters and the terminator

struct nes_mod_savestate_section {
  char id[nes_mod_savestate_id_size];
  nes_mod_savestate_save_fn save;
  nes_mod_savestate_load_fn load;
  nes_mod_savestate_validate_fn validate;
  int32_t presentation;
};

int nes_mod_register_savestate_hook(const char* id, nes_mod_savestate_save_fn save, nes_mod_savestate_load_fn load);
int nes_mod_register_presentation_savestate_hook(const char* id, nes_mod_savestate_save_fn save,
                                                 nes_mod_savestate_load_fn load);
int nes_mod_register_savestate_validator(const char* id, nes_mod_savestate_validate_fn validate);
int nes_mod_savestate_hook_count();
const char* nes_mod_savestate_hook_id_at(int index);
nes_mod_savestate_save_fn nes_mod_savestate_hook_get_at(int index);
nes_mod_savestate_validate_fn nes_mod_savestate_hook_validate_at(int index);
int nes_mod_savestate_hook_presentation_at(int index);
nes_mod_savestate_load_fn nes_mod_savestate_hook_find_set(const char* id);

// Tests only: forgets every section.
void nes_mod_savestate_reset_for_tests();
