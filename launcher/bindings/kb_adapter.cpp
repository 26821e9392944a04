// Per-console keyboard adapters over the stores, and the profile operations the page calls.
#include "launcher/bindings/kb_adapter.h"

#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include "launcher/bindings/daduzuv_binds.h"
#include "launcher/bindings/gb_binds.h"
#include "launcher/bindings/keybinds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher/model/launcher_model.h"

namespace {

// Chooses a KbAdapter from the model's profile id, so that differently stored console key bindings
// share one get, default and apply interface, and runs the page's profile operations through it.
// Page calls count players from 1; usable() checks the number and the operations pass player - 1
// on to the zui_kbp functions. Codes travel as one flat array indexed by button * slots + slot.
// The n64 and generic adapters live in static storage that kb_adapter() refills on each such call,
// so their contents follow the latest model asked about.
const char* const kNesIds[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// The position is the button index given to the daduzuv store, and the text is the key name in
// profile files, so reordering would rebind saved profiles.
const char* const kDzIds[12] = {"up", "down", "left", "right", "a", "b", "c", "start", "x", "y", "z", "mode"};
// Maps a profile button position to a button number of the shared keybinds store. Number 3 is left
// out, so position 7 gives 4.
const int32_t k3doKbIndex[11] = {8, 9, 10, 11, 0, 1, 2, 4, 5, 6, 7};
// Numbers 2 and 3 are left out here, so position 6 gives 4.
const int32_t kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
const int32_t kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

KbAdapter make(const char* id, int32_t players, int32_t buttons, int32_t slots, const char* const* ids,
               int32_t (*get)(const KbAdapter*, const char*, int32_t, int32_t, int32_t),
               int32_t (*def)(const KbAdapter*, int32_t, int32_t, int32_t),
               void (*apply)(const KbAdapter*, const char*, int32_t, const int32_t*)) {
  // The braces zero what is not assigned below, such as user and the optional hooks;
  // kb_profiles.cpp falls back to its own file handling where a hook is null.
  KbAdapter a{};
  a.id = id;
  a.players = players;
  a.buttons = buttons;
  a.slots = slots;
  a.ids = ids;
  a.get = get;
  a.default_code = def;
  a.apply = apply;
  return a;
}

const KbAdapter kKbNes = make(
    "nes", 4, 8, 1, kNesIds,
    [](const KbAdapter*, const char* f, int32_t p, int32_t b, int32_t) { return zui_nes_binds_get(f, p, b); },
    [](const KbAdapter*, int32_t p, int32_t b, int32_t) { return zui_nes_binds_default(p, b); },
    [](const KbAdapter*, const char* f, int32_t p, const int32_t* codes) {
      // With one slot per button the code index is the button index. Zeros are written too, so an
      // input saved as None becomes unbound.
      for (int32_t b = 0; b < 8; ++b) zui_nes_binds_set(f, p, b, codes[b]);
    });

const KbAdapter kKbDaduzuv = make(
    "daduzuv", 2, 12, 1, kDzIds,
    [](const KbAdapter*, const char* f, int32_t p, int32_t b, int32_t) { return zui_daduzuv_binds_get_key(f, p, b); },
    [](const KbAdapter*, int32_t p, int32_t b, int32_t) { return zui_daduzuv_binds_default_key(p, b); },
    [](const KbAdapter*, const char* f, int32_t p, const int32_t* codes) {
      for (int32_t b = 0; b < 12; ++b) zui_daduzuv_binds_set_key(f, p, b, codes[b]);
    });

// The store call has no player argument; the adapters using it declare one player.
int32_t gb_get(const KbAdapter*, const char* f, int32_t, int32_t b, int32_t s) {
  return zui_gb_binds_get_slot(f, b, s);
}
int32_t gb_def(const KbAdapter*, int32_t, int32_t b, int32_t s) { return zui_gb_binds_default(b, s); }
// Clears all sixteen slots before writing the first new code, so no new key is set while a later
// button still holds an old one. Codes are read at b * 2 + s, so the alternate key of button 3 is
// codes[7]; zero or negative codes leave the slot cleared.
void gb_apply(const KbAdapter*, const char* f, int32_t, const int32_t* codes) {
  for (int32_t b = 0; b < 8; ++b)
    for (int32_t s = 0; s < 2; ++s) zui_gb_binds_set_slot(f, b, s, 0);
  for (int32_t b = 0; b < 8; ++b)
    for (int32_t s = 0; s < 2; ++s)
      if (codes[b * 2 + s] > 0) zui_gb_binds_set_slot(f, b, s, codes[b * 2 + s]);
}
// gb and gbc share these functions and the same settings file; the differing id gives each its own
// default profile folder.
const KbAdapter kKbGb = make("gb", 1, 8, 2, kNesIds, gb_get, gb_def, gb_apply);
const KbAdapter kKbGbc = make("gbc", 1, 8, 2, kNesIds, gb_get, gb_def, gb_apply);

// File key names from the profile's button names, rebuilt when the profile changes.
struct LabelIds {
  // Compared by address, so a profile edited in place would keep its old names.
  const LauncherSystemProfile* profile = nullptr;
  char names[32][24];
  // Points into names of the same object, so a copied LabelIds would still refer to the original.
  const char* pointers[32];
};
LabelIds s_n64_ids, s_generic_ids;

// Lowercases letters and turns anything but letters and digits into an underscore, so "C-Up"
// becomes "c_up". Positions without a label become "button5" and the like, which leaves all 32
// pointers usable. If two labels reduce to the same text, reading a profile assigns the key to the
// first of them.
const char* const* kb_label_ids(LabelIds* ids, const LauncherSystemProfile* profile) {
  if (ids->profile != profile || !ids->pointers[0]) {
    ids->profile = profile;
    for (int32_t i = 0; i < 32; ++i) {
      const char* name = i < profile->pad_button_count && profile->pad_buttons ? profile->pad_buttons[i].name : nullptr;
      if (name && *name) {
        size_t n = 0;
        // Stops at 23 characters to leave room for the terminator.
        for (; name[n] && n < 23; ++n) {
          // isalnum and tolower are undefined for negative values, which a plain char above 127
          // can be.
          unsigned char c = static_cast<unsigned char>(name[n]);
          ids->names[i][n] = isalnum(c) ? static_cast<char>(tolower(c)) : '_';
        }
        ids->names[i][n] = 0;
      } else {
        snprintf(ids->names[i], sizeof ids->names[i], "button%d", i);
      }
      ids->pointers[i] = ids->names[i];
    }
  }
  return ids->pointers;
}

// kb_adapter() hands out the addresses of these. An operation that also asks for the profile
// folder refills them halfway through, which is harmless because the same model gives the same
// contents.
KbAdapter s_n64, s_generic;
const int32_t* s_generic_table = kKbIndexSnes;

// Reports a binding as a key when its kind is 1 and its value positive; anything else reads as 0,
// unbound.
int32_t n64_get(const KbAdapter*, const char* f, int32_t, int32_t b, int32_t s) {
  int32_t kind, value;
  zui_n64_binds_get(f, 0, b, s, &kind, &value);
  return kind == 1 && value > 0 ? value : 0;
}
int32_t n64_def(const KbAdapter*, int32_t, int32_t b, int32_t s) {
  int32_t kind, value;
  zui_n64_binds_default(0, b, s, &kind, &value);
  return kind == 1 && value > 0 ? value : 0;
}
// Stores an unbound code as kind 0 with value -1, which n64_get reads back as 0, so a saved and
// reloaded profile compares equal.
void n64_apply(const KbAdapter*, const char* f, int32_t, const int32_t* codes) {
  for (int32_t b = 0; b < 18; ++b)
    for (int32_t s = 0; s < 2; ++s) {
      int32_t c = codes[b * 2 + s];
      zui_n64_binds_set(f, 0, b, s, c > 0 ? 1 : 0, c > 0 ? c : -1);
    }
}

// The keybinds store counts players from 1 and has its own button numbers, found through the table
// in user. For 3do, button 7 reads number 4. The file argument is ignored.
int32_t generic_get(const KbAdapter* a, const char*, int32_t p, int32_t b, int32_t) {
  return zeltraui_keybinds_get_button(p + 1, static_cast<const int32_t*>(a->user)[b]);
}
int32_t generic_def(const KbAdapter* a, int32_t p, int32_t b, int32_t) {
  return zeltraui_keybinds_default_button(p + 1, static_cast<const int32_t*>(a->user)[b]);
}
// Saves once after the whole set is in place, not after each button.
void generic_apply(const KbAdapter* a, const char*, int32_t p, const int32_t* codes) {
  for (int32_t b = 0; b < a->buttons; ++b)
    zeltraui_keybinds_set_button(p + 1, static_cast<const int32_t*>(a->user)[b], codes[b]);
  zeltraui_keybinds_save();
}

// Needs a non-null profile and id, which kb_adapter() checks before the first call.
bool is(const LauncherModel* m, const char* id) { return strcmp(m->profile->id, id) == 0; }

// Accepts players from 1 up to the adapter's count, capped at 8 to match the per-player limit in
// kb_profiles.cpp. The file may be filled in even when the player is refused, so test the returned
// pointer first.
const KbAdapter* usable(const LauncherModel* m, int32_t player, const char** file) {
  const KbAdapter* a = kb_adapter(m, file);
  int32_t top = a ? (a->players < 8 ? a->players : 8) : 0;
  return a && player >= 1 && player <= top ? a : nullptr;
}

// Needed after a load because the stores have changed beneath the launcher's own bindings; saving,
// renaming and deleting profiles leave the keys alone.
void rebuild(LauncherModel* m) { launcher_binds_refresh(m); }

}  // namespace

// Returns null without a usable profile id, in host-bindings mode, or for a generic console with
// no pad buttons; store_file is then null too.
const KbAdapter* kb_adapter(const LauncherModel* m, const char** store_file) {
  if (store_file) *store_file = nullptr;
  if (!m || !m->profile || !m->profile->id || m->host_bindings) return nullptr;
  const char* file;
  const KbAdapter* a = nullptr;
  if (is(m, "nes")) {
    a = &kKbNes;
    file = launcher_binds_bindings_path("keybinds.ini");
  } else if (is(m, "daduzuv")) {
    a = &kKbDaduzuv;
    file = launcher_binds_bindings_path("settings.ini");
  } else if (is(m, "gb") || is(m, "gbc")) {
    a = is(m, "gb") ? &kKbGb : &kKbGbc;
    file = launcher_binds_bindings_path("runtime_prefs.ini");
  } else if (is(m, "n64")) {
    s_n64 = make("n64", 4, 18, 2, kb_label_ids(&s_n64_ids, m->profile), n64_get, n64_def, n64_apply);
    a = &s_n64;
    file = launcher_binds_bindings_path("input.cfg");
  } else if (is(m, "psx") || is(m, "ps2")) {
    a = zui_psx_kb_adapter(m->profile->id);
    file = launcher_binds_bindings_path("keybinds.ini");
  } else {
    int32_t count = m->profile->pad_button_count;
    // The limit is the length of the index table chosen below, so a gba profile listing 12 buttons
    // uses 10 and cannot read past the table.
    int32_t limit = is(m, "3do") ? 11 : is(m, "gba") ? 10 : 12;
    if (count <= 0) return nullptr;
    s_generic_table = is(m, "3do") ? k3doKbIndex : is(m, "gba") ? kGbaKbIndex : kKbIndexSnes;
    s_generic = make(m->profile->id, 8, count < limit ? count : limit, 1, kb_label_ids(&s_generic_ids, m->profile),
                     generic_get, generic_def, generic_apply);
    // make() does not set user, and the generic callbacks dereference it. The cast only fits the
    // field's type; the callbacks read the table as const.
    s_generic.user = const_cast<int32_t*>(s_generic_table);
    a = &s_generic;
    // The generic callbacks ignore this name, but it still forms part of the in-use cache key.
    file = "keybinds.ini";
  }
  if (store_file) *store_file = file;
  return a;
}

int32_t launcher_binds_kb_profiles_supported(const LauncherModel* m, int32_t player) {
  return usable(m, player, nullptr) ? 1 : 0;
}

// Returns a static buffer that the next call overwrites. It is empty when there is no adapter or
// no folder can be formed.
const char* launcher_binds_kb_profiles_dir(const LauncherModel* m) {
  static char buffer[1024];
  buffer[0] = 0;
  const KbAdapter* a = kb_adapter(m, nullptr);
  if (a) zui_kbp_dir(a, buffer, sizeof buffer);
  return buffer;
}

// Profiles belong to a console, not a player, so no player is checked. Each name holds 32
// characters and a terminator.
int32_t launcher_binds_kb_profile_list(const LauncherModel* m, char (*names)[33], int32_t capacity) {
  const KbAdapter* a = kb_adapter(m, nullptr);
  if (!a || a->players <= 0) return 0;
  return zui_kbp_list(launcher_binds_kb_profiles_dir(m), names, capacity);
}

int32_t launcher_binds_kb_profile_in_use(const LauncherModel* m, int32_t player, char* text, size_t size) {
  if (text && size > 0) text[0] = 0;
  const char* file;
  const KbAdapter* a = usable(m, player, &file);
  if (!a) return 0;
  return zui_kbp_in_use(a, launcher_binds_kb_profiles_dir(m), file, player - 1, text, size);
}

uint32_t launcher_binds_kb_keys_stamp(const LauncherModel* m, int32_t player) {
  const char* file;
  const KbAdapter* a = usable(m, player, &file);
  if (!a) return 0;
  // This is the start value of zui_kbp_key_hash, so an adapter without keys gets the hash of an
  // empty set, distinct from the 0 for no adapter.
  if (a->buttons <= 0 || a->slots <= 0) return 0x811C9DC5u;
  return zui_kbp_key_hash(a, file, player - 1);
}

int32_t launcher_binds_kb_profile_save_as(LauncherModel* m, int32_t player, const char* name, int32_t overwrite) {
  const char* file;
  const KbAdapter* a = usable(m, player, &file);
  if (!a) return KBP_FAILED;
  return zui_kbp_save_as(a, launcher_binds_kb_profiles_dir(m), name, file, player - 1, overwrite);
}

int32_t launcher_binds_kb_profile_load(LauncherModel* m, int32_t player, const char* name) {
  const char* file;
  const KbAdapter* a = usable(m, player, &file);
  if (!a) return KBP_FAILED;
  int32_t r = zui_kbp_load(a, launcher_binds_kb_profiles_dir(m), name, file, player - 1);
  // Runs after a failure too, because loading Default can write keys and still report KBP_FAILED.
  rebuild(m);
  return r;
}

int32_t launcher_binds_kb_profile_rename(LauncherModel* m, const char* old_name, const char* new_name) {
  const KbAdapter* a = kb_adapter(m, nullptr);
  if (!a || a->players <= 0) return KBP_FAILED;
  return zui_kbp_rename(launcher_binds_kb_profiles_dir(m), old_name, new_name);
}

int32_t launcher_binds_kb_profile_delete(LauncherModel* m, const char* name) {
  const KbAdapter* a = kb_adapter(m, nullptr);
  if (!a || a->players <= 0) return KBP_FAILED;
  return zui_kbp_delete(launcher_binds_kb_profiles_dir(m), name);
}

// Takes a path directly, with no name check or profile folder, and returns 1 or 0 instead of a KBP
// code.
int32_t launcher_binds_load_keyboard_file(LauncherModel* m, int32_t player, const char* path) {
  const char* file;
  const KbAdapter* a = usable(m, player, &file);
  if (!a) return 0;
  int32_t r = zui_kbp_load_file(a, file, player - 1, path);
  rebuild(m);
  return r;
}
