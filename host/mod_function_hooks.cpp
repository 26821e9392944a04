// The function-entry plugin registry. Entries are only ever appended; registration runs in
// static constructors, everything else on the thread that runs frames.
#include "host/mod_function_hooks.h"

#include <cstring>

namespace {

// One registered plugin. The id pointer is stored as given, without copying the text, and enabled
// is 0 or 1.
struct nes_mod_function_hook {
  const char* id;
  uint16_t address;
  uint32_t enabled;
  nes_mod_function_hook_fn callback;
};

nes_mod_function_hook s_hooks[nes_mod_function_hook_capacity];
int s_count;
// Number of entries with enabled set. It must follow every change of that flag, because
// nes_mod_function_entry skips the search when it is 0.
int s_active;
uint64_t s_hits;
void (*s_listener)();

nes_mod_function_hook* find(const char* id) {
  if (!id) return nullptr;
  for (int i = 0; i < s_count; ++i)
    if (std::strcmp(s_hooks[i].id, id) == 0) return &s_hooks[i];
  return nullptr;
}

}  // namespace

int nes_mod_register_function_entry_plugin(const char* id, uint16_t address, nes_mod_function_hook_fn callback) {
  if (!id || !*id || !callback) return 0;
  // Repeating a registration succeeds without adding an entry or touching its enabled flag; the
  // same id with another address or callback is refused and the first stays.
  if (const nes_mod_function_hook* h = find(id)) return h->address == address && h->callback == callback;
  if (s_count >= nes_mod_function_hook_capacity) return 0;
  s_hooks[s_count++] = {id, address, 0, callback};
  return 1;
}

int nes_mod_set_function_hook_enabled(const char* id, int enabled) {
  nes_mod_function_hook* h = find(id);
  if (!h) return 0;
  const uint32_t on = enabled != 0;
  // Setting the state it already has must not reach the count below, or enabling twice would count
  // one plugin as two. The listener isn't called either.
  if (h->enabled == on) return 1;
  h->enabled = on;
  s_active += on ? 1 : -1;
  if (s_listener) s_listener();
  return 1;
}

void nes_mod_disable_all_function_hooks() {
  for (int i = 0; i < s_count; ++i) s_hooks[i].enabled = 0;
  s_active = 0;
  // Called even when no plugin was enabled, unlike the single switch above.
  if (s_listener) s_listener();
}

int nes_mod_function_hook_enabled(const char* id) {
  const nes_mod_function_hook* h = find(id);
  return h ? static_cast<int>(h->enabled) : 0;
}

int nes_mod_function_entry(uint16_t address) {
  if (s_active == 0) return 0;
  // The count is read anew each pass: a callback may register more plugins.
  for (int i = 0; i < s_count; ++i) {
    const nes_mod_function_hook& h = s_hooks[i];
    if (!h.enabled || h.address != address) continue;
    // A callback returning 0 passes the entry on. With A, B and C enabled at one address, A
    // returning 0 and B returning 1, C isn't called and the hit count rises by one.
    if (h.callback(address)) {
      ++s_hits;
      return 1;
    }
  }
  return 0;
}

uint64_t nes_mod_function_hook_hits() { return s_hits; }
int nes_mod_function_hook_count() { return s_count; }

int nes_mod_function_hook_at(int index, const char** id, uint16_t* address, uint32_t* enabled,
                             nes_mod_function_hook_fn* callback) {
  // Any of the output pointers may be null; on a bad index none is written.
  if (index < 0 || index >= s_count) return 0;
  const nes_mod_function_hook& h = s_hooks[index];
  if (id) *id = h.id;
  if (address) *address = h.address;
  if (enabled) *enabled = h.enabled;
  if (callback) *callback = h.callback;
  return 1;
}

int nes_mod_function_hooks_active() { return s_active; }
void nes_mod_function_hooks_set_listener(void (*listener)()) { s_listener = listener; }
