// PSX and N64 named pad profiles over the gamepad mapping store.
#include "launcher/bindings/pad_profiles.h"

#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/bindings/console_pad_binds.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_pads.h"

namespace {

// Connects the launcher model's eight player slots with the stored pad profiles of the PSX and N64
// consoles. The entry points check the console first, then pass a Store of function pointers to
// shared bodies for save, rename and delete. For PSX, the sync step gives gamepad players without
// a GUID a pad and refreshes names and instances, and the launch step fills remaining gaps and
// saves each profile. Player arguments count from 1, while the model's arrays and the index of
// launcher_binds_apply_psx_pad_profile count from 0. Source 2 marks a gamepad player throughout.
bool is(const LauncherModel* m, const char* id) {
  return m && m->profile && m->profile->id && strcmp(m->profile->id, id) == 0;
}
bool is_psx(const LauncherModel* m) { return is(m, "psx") || is(m, "ps2"); }

// "Gamepad" is a placeholder and counts as no name, so a stored or made-up name may replace it.
bool good_name(const char* s) { return s && *s && strcmp(s, "Gamepad") != 0; }

std::string psx_pad_file() {
  char buffer[1024];
  zui_pad_binds_sibling_path(launcher_binds_bindings_path("keybinds.ini"), "input.ini", buffer, sizeof buffer);
  return buffer;
}

std::string n64_pad_file() {
  char buffer[1024];
  zui_n64_pad_binds_path(launcher_binds_bindings_path("input.cfg"), buffer, sizeof buffer);
  return buffer;
}

// Points into the model, so the text can change under a caller once the player's source is set
// again.
char* guid_of(LauncherModel* m, int32_t p) { return m->settings.player_pad_guid[p]; }
char* name_of(LauncherModel* m, int32_t p) { return m->pad_display_name[p]; }
void set_name(LauncherModel* m, int32_t p, const char* name) {
  snprintf(m->pad_display_name[p], sizeof m->pad_display_name[p], "%.63s", name ? name : "");
}
int32_t clamp_pct(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

void rebuild_all(LauncherModel* m) {
  for (int32_t p = 1; p <= 8; ++p) reload_player_display(m, p);
}

// The console's store, so the PSX and N64 twins share one body.
struct Store {
  std::string file;
  // Arguments are file, GUID, name, custom flag and deadzone.
  int32_t (*save_profile)(const char*, const char*, const char*, int32_t, int32_t);
  int32_t (*rename)(const char*, const char*, const char*);
  int32_t (*remove)(const char*, const char*);
  int32_t (*is_custom)(const char*, const char*);
};

Store psx_store() {
  return {psx_pad_file(), zui_psx_pad_binds_save_profile, zui_psx_pad_binds_rename, zui_psx_pad_binds_delete,
          zui_psx_pad_binds_name_is_custom};
}
Store n64_store() {
  return {n64_pad_file(), zui_n64_pad_binds_save_profile, zui_n64_pad_binds_rename, zui_n64_pad_binds_delete,
          zui_n64_pad_binds_name_is_custom};
}

// Does nothing for a player without a gamepad source or GUID. all_labels refreshes the display of
// all eight players instead of only this one.
void save_gamepad(LauncherModel* m, int32_t player, const Store& s, bool all_labels) {
  if (player < 1 || player > 8) return;
  int32_t p = player - 1;
  if (m->settings.player_source[p] != 2 || !guid_of(m, p)[0]) return;
  char name[64];
  if (good_name(name_of(m, p)))
    snprintf(name, sizeof name, "%.63s", name_of(m, p));
  else
    lb_pad_fallback_name(guid_of(m, p), name);
  // The custom flag is read from the store and handed back, so saving does not change whether the
  // name is custom.
  s.save_profile(s.file.c_str(), guid_of(m, p), name, s.is_custom(s.file.c_str(), guid_of(m, p)),
                 clamp_pct(m->settings.player_deadzone[p]));
  set_name(m, p, name);
  if (all_labels)
    rebuild_all(m);
  else
    reload_player_display(m, player);
}

void rename_gamepad(LauncherModel* m, int32_t player, const char* name, const Store& s) {
  if (player < 1 || player > 8 || !name || !*name || !guid_of(m, player - 1)[0]) return;
  s.rename(s.file.c_str(), guid_of(m, player - 1), name);
  set_name(m, player - 1, name);
}

void delete_gamepad(LauncherModel* m, int32_t player, const Store& s) {
  if (player < 1 || player > 8 || !guid_of(m, player - 1)[0]) return;
  // A copy, because the loop changes the sources of players while later ones still have to be
  // compared with this GUID.
  std::string guid = guid_of(m, player - 1);
  s.remove(s.file.c_str(), guid.c_str());
  // One pad may serve several players, so each gamepad player with this GUID is moved to source 1.
  for (int32_t p = 0; p < 8; ++p)
    if (m->settings.player_source[p] == 2 && guid == guid_of(m, p))
      launcher_model_set_source(m, p, 1, 0, nullptr, nullptr);
  rebuild_all(m);
}

// Another player with a gamepad source holds this GUID.
bool guid_taken(LauncherModel* m, const char* guid, int32_t self, int32_t below) {
  // Only players before "below" are looked at: 8 checks all of them, the player's own index only
  // the earlier ones.
  for (int32_t q = 0; q < below; ++q)
    if (q != self && m->settings.player_source[q] == 2 && strcmp(guid_of(m, q), guid) == 0) return true;
  return false;
}

void stored_name(const char* file, const char* guid, char out[64]) {
  // Emptied first, so the caller finds an empty text if the lookup writes nothing.
  out[0] = 0;
  zui_psx_pad_binds_name(file, guid, out, 64);
}

// The name a launch saves, and the profile save itself.
void save_for_launch(LauncherModel* m, int32_t p, const LauncherPadInfo* pads, int32_t count, const std::string& file) {
  const char* guid = guid_of(m, p);
  int32_t custom = zui_psx_pad_binds_name_is_custom(file.c_str(), guid);
  char name[64];
  // A custom name comes from the store and the connected pad's name can't replace it. Otherwise
  // the pad's name goes first, then the displayed one, then the fallback.
  if (custom) {
    stored_name(file.c_str(), guid, name);
    if (!name[0]) lb_pad_fallback_name(guid, name);
  } else {
    if (good_name(name_of(m, p)))
      snprintf(name, sizeof name, "%.63s", name_of(m, p));
    else
      lb_pad_fallback_name(guid, name);
    for (int32_t i = 0; pads && i < count; ++i)
      if (strcmp(pads[i].guid, guid) == 0) {
        if (pads[i].name[0]) {
          snprintf(name, sizeof name, "%.63s", pads[i].name);
          set_name(m, p, name);
          m->pad_instance[p] = pads[i].instance_id;
        }
        break;
      }
  }
  zui_psx_pad_binds_save_profile(file.c_str(), guid, name, custom, clamp_pct(m->settings.player_deadzone[p]));
}

}  // namespace

// Uses the end of the GUID to tell pads apart: "0300ab12cd" gives "Controller …00ab12cd". A GUID
// under eight characters is shown whole, a null or empty one gives "Controller".
void lb_pad_fallback_name(const char* guid, char out[64]) {
  size_t n = guid ? strlen(guid) : 0;
  if (n == 0)
    snprintf(out, 64, "Controller");
  else if (n < 8)
    snprintf(out, 64, "Controller %s", guid);
  else
    snprintf(out, 64, "Controller \xE2\x80\xA6%s", guid + n - 8);
}

void launcher_binds_save_psx_gamepad(LauncherModel* m, int32_t player) {
  if (is_psx(m)) save_gamepad(m, player, psx_store(), false);
}

void launcher_binds_rename_psx_gamepad(LauncherModel* m, int32_t player, const char* name) {
  if (is_psx(m)) rename_gamepad(m, player, name, psx_store());
}

void launcher_binds_delete_psx_gamepad(LauncherModel* m, int32_t player) {
  if (is_psx(m)) delete_gamepad(m, player, psx_store());
}

// Takes name and deadzone from the store into the model, so a deadzone not yet saved is replaced.
// An index outside 0 to 7 is moved to the nearest end.
void launcher_binds_apply_psx_pad_profile(LauncherModel* m, int32_t index) {
  if (!is_psx(m)) return;
  int32_t p = index < 0 ? 0 : index > 7 ? 7 : index;
  if (m->settings.player_source[p] != 2 || !guid_of(m, p)[0]) return;
  std::string file = psx_pad_file();
  char name[64];
  stored_name(file.c_str(), guid_of(m, p), name);
  if (good_name(name)) set_name(m, p, name);
  m->settings.player_deadzone[p] = zui_psx_pad_binds_deadzone(file.c_str(), guid_of(m, p));
  reload_player_display(m, p + 1);
}

// Fills only missing names, from the store or else from the GUID, and writes nothing to the file.
void launcher_binds_hydrate_psx_pad_names(LauncherModel* m) {
  if (!is_psx(m)) return;
  std::string file = psx_pad_file();
  for (int32_t p = 0; p < 8; ++p) {
    if (m->settings.player_source[p] != 2 || !guid_of(m, p)[0] || good_name(name_of(m, p))) continue;
    char name[64];
    stored_name(file.c_str(), guid_of(m, p), name);
    if (!good_name(name)) lb_pad_fallback_name(guid_of(m, p), name);
    set_name(m, p, name);
  }
}

void launcher_binds_save_psx_keyboard(LauncherModel* m, int32_t player) {
  if (!is_psx(m) || player < 1 || player > 8) return;
  zui_psx_binds_save(launcher_binds_bindings_path("keybinds.ini"));
  reload_player_display(m, player);
}

int32_t launcher_binds_psx_known_count() { return zui_psx_pad_binds_known_count(psx_pad_file().c_str()); }

int32_t launcher_binds_psx_known_at(int32_t index, char* guid, size_t guid_size, char* name, size_t name_size) {
  return zui_psx_pad_binds_known_at(psx_pad_file().c_str(), index, guid, guid_size, name, name_size);
}

int32_t launcher_binds_psx_name_is_custom(const char* guid) {
  if (!guid || !*guid) return 0;
  return zui_psx_pad_binds_name_is_custom(psx_pad_file().c_str(), guid);
}

// Runs for "psx" alone, not "ps2", and only for the visible players. First it finds a GUID for
// gamepad players that lack one, then it brings name and instance in line with the connected pads.
void launcher_binds_sync_psx_pad_sources(LauncherModel* m, const LauncherPadInfo* pads, int32_t count) {
  if (!is(m, "psx")) return;
  int32_t visible = launcher_model_visible_player_count(m);
  if (visible < 1) return;
  if (visible > 8) visible = 8;
  bool connected = pads && count >= 1;
  std::string file = psx_pad_file();
  for (int32_t p = 0; p < visible; ++p) {
    if (m->settings.player_source[p] != 2) continue;
    if (!guid_of(m, p)[0]) {
      if (connected) {
        // Takes the first pad that none of the other gamepad players holds. If all are held, the
        // first pad is shared.
        int32_t pick = -1;
        for (int32_t i = 0; i < count && pick < 0; ++i)
          if (pads[i].guid[0] && !guid_taken(m, pads[i].guid, p, 8)) pick = i;
        if (pick < 0) pick = 0;
        launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
      } else {
        // With no pad connected, the first remembered profile that is not held by another player
        // stands in, with instance 0.
        int32_t known = zui_psx_pad_binds_known_count(file.c_str());
        for (int32_t k = 0; k < known; ++k) {
          char guid[40] = {0}, name[64] = {0};
          if (!zui_psx_pad_binds_known_at(file.c_str(), k, guid, sizeof guid, name, sizeof name)) continue;
          if (guid[0] && guid_taken(m, guid, p, 8)) continue;
          if (!good_name(name)) lb_pad_fallback_name(guid, name);
          launcher_model_set_source(m, p, 2, 0, name, guid);
          break;
        }
      }
      if (!guid_of(m, p)[0]) continue;
    }
    const LauncherPadInfo* match = nullptr;
    for (int32_t i = 0; connected && i < count && !match; ++i)
      if (strcmp(pads[i].guid, guid_of(m, p)) == 0) match = &pads[i];
    char stored[64];
    stored_name(file.c_str(), guid_of(m, p), stored);
    if (match) {
      m->pad_instance[p] = match->instance_id;
      if (zui_psx_pad_binds_name_is_custom(file.c_str(), guid_of(m, p))) {
        if (stored[0]) set_name(m, p, stored);
      } else if (good_name(match->name)) {
        // Compared before set_name overwrites the old name, so the file is written only on a
        // change. The limit of 63 matches the cut in set_name; without it a longer name would
        // differ on each sync.
        bool changed = strncmp(name_of(m, p), match->name, 63) != 0;
        set_name(m, p, match->name);
        if (changed) zui_psx_pad_binds_remember(file.c_str(), guid_of(m, p), name_of(m, p), -1);
      }
    } else {
      if (good_name(stored)) {
        set_name(m, p, stored);
      } else if (!good_name(name_of(m, p))) {
        char fallback[64];
        lb_pad_fallback_name(guid_of(m, p), fallback);
        set_name(m, p, fallback);
      }
      // The GUID and source stay, so the player picks up the same pad when it is connected again.
      m->pad_instance[p] = 0;
    }
  }
}

// Covers all eight players, not only the visible ones, and saves a profile for each gamepad player
// that has a GUID.
void launcher_binds_prepare_psx_launch(LauncherModel* m, const LauncherPadInfo* pads, int32_t count) {
  if (!is(m, "psx")) return;
  bool connected = pads && count >= 1;
  std::string file = psx_pad_file();
  for (int32_t p = 0; p < 8; ++p) {
    if (m->settings.player_source[p] != 2) continue;
    if (!guid_of(m, p)[0] && connected) {
      // Player 0 takes the first pad; later ones take the first not held by an earlier player.
      // With two pads and three players lacking a GUID, the third shares the first pad.
      int32_t pick = 0;
      if (p > 0) {
        pick = -1;
        for (int32_t i = 0; i < count && pick < 0; ++i)
          if (!guid_taken(m, pads[i].guid, p, p)) pick = i;
        if (pick < 0) pick = 0;
      }
      launcher_model_set_source(m, p, 2, pads[pick].instance_id, pads[pick].name, pads[pick].guid);
    }
    if (guid_of(m, p)[0]) save_for_launch(m, p, pads, count, file);
  }
}

// Passes true for all_labels, so the labels of all eight players are refreshed, where the PSX twin
// refreshes one.
void launcher_binds_save_n64_gamepad(LauncherModel* m, int32_t player) {
  if (is(m, "n64")) save_gamepad(m, player, n64_store(), true);
}

void launcher_binds_rename_n64_gamepad(LauncherModel* m, int32_t player, const char* name) {
  if (is(m, "n64")) rename_gamepad(m, player, name, n64_store());
}

void launcher_binds_delete_n64_gamepad(LauncherModel* m, int32_t player) {
  if (is(m, "n64")) delete_gamepad(m, player, n64_store());
}
