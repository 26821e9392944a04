/*
 * Keeps plugins' save and load functions in a fixed table, looked up by id or walked by index.
 * Index order is the order of first registration, and entries are never removed singly. A
 * validator is optional and attaches to a section that already exists.
 */
#include "host/mod_savestate.h"

#include <cstring>

namespace {

nes_mod_savestate_section s_hooks[nes_mod_savestate_capacity];
int s_count = 0;

// Does not check for null, so callers must reject a null id first.
nes_mod_savestate_section* find(const char* id) {
  for (int i = 0; i < s_count; ++i)
    if (std::strcmp(s_hooks[i].id, id) == 0) return &s_hooks[i];
  return nullptr;
}

int add(const char* id, nes_mod_savestate_save_fn save, nes_mod_savestate_load_fn load, int32_t presentation) {
  // An id of 64 or more characters is refused here, which is what lets the strcpy below fit with
  // its terminator.
  if (!id || !*id || !save || !load || std::strlen(id) >= nes_mod_savestate_id_size) return 0;
  if (nes_mod_savestate_section* e = find(id)) {
    // Same id: new functions in place, so the chunk order follows the first registration.
    e->save = save;
    // The validator is not touched, so one set earlier under this id stays attached to the new
    // functions.
    e->load = load;
    e->presentation = presentation;
    return 1;
  }
  if (s_count == nes_mod_savestate_capacity) return 0;
  nes_mod_savestate_section& e = s_hooks[s_count++];
  // Leaves validate null, which callers of nes_mod_savestate_hook_validate_at get until a
  // validator is registered.
  std::memset(&e, 0, sizeof e);
  std::strcpy(e.id, id);
  e.save = save;
  e.load = load;
  e.presentation = presentation;
  return 1;
}

bool in_range(int index) { return index >= 0 && index < s_count; }

}  // namespace

int nes_mod_register_savestate_hook(const char* id, nes_mod_savestate_save_fn save, nes_mod_savestate_load_fn load) {
  return add(id, save, load, 0);
}

int nes_mod_register_presentation_savestate_hook(const char* id, nes_mod_savestate_save_fn save,
                                                 nes_mod_savestate_load_fn load) {
  return add(id, save, load, 1);
}

int nes_mod_register_savestate_validator(const char* id, nes_mod_savestate_validate_fn validate) {
  if (!id || !validate) return 0;
  nes_mod_savestate_section* e = find(id);
  if (!e) return 0;
  e->validate = validate;
  return 1;
}

int nes_mod_savestate_hook_count() { return s_count; }
// The pointer leads into the table itself, so it stays usable while other sections are added.
const char* nes_mod_savestate_hook_id_at(int index) { return in_range(index) ? s_hooks[index].id : nullptr; }
nes_mod_savestate_save_fn nes_mod_savestate_hook_get_at(int index) {
  return in_range(index) ? s_hooks[index].save : nullptr;
}
nes_mod_savestate_validate_fn nes_mod_savestate_hook_validate_at(int index) {
  return in_range(index) ? s_hooks[index].validate : nullptr;
}
int nes_mod_savestate_hook_presentation_at(int index) { return in_range(index) ? s_hooks[index].presentation : 0; }

nes_mod_savestate_load_fn nes_mod_savestate_hook_find_set(const char* id) {
  if (!id) return nullptr;
  const nes_mod_savestate_section* e = find(id);
  return e ? e->load : nullptr;
}

void nes_mod_savestate_reset_for_tests() {
  std::memset(s_hooks, 0, sizeof s_hooks);
  s_count = 0;
}
