// The SNES token mapping in the configuration file and the pad profiles beside it.
#include "launcher/bindings/snes_pad_map.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/input_sources.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_pads.h"

// Maps the twelve SNES buttons to pad tokens, kept as one comma-separated line per player under
// [GamepadMap] in the launcher's configuration file. Beside these live lines, a
// "Controller.<guid>" section remembers the mapping, deadzone and name of each saved pad; saving
// copies the live line there and applying copies it back. Reads go through walk(), which loads the
// file anew, so there is no cached mapping to keep in step. The snes_gamepad_* functions count
// players from 0, while the launcher_binds_* functions that take a player count from 1. The
// hydrate routine at the end ties players to connected pads and fills in their names.
const char* const kSnesGamepadDefaultControls[12] = {"DpadUp", "DpadDown", "DpadLeft", "DpadRight", "Back", "Start",
                                                     "B",      "A",        "Y",        "X",         "Lb",   "Rb"};
// Translates a button's place in the launcher into its place in the configuration line: button 4
// is stored at position 6, and buttons 10 and 11 at positions 5 and 4.
const int32_t kSnesUiToGamepadConfig[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};

namespace {

// Indexed by the button number given to snes_gamepad_set_button, so 9 is "Lb". The order must not
// change without changing what callers pass.
const char* const kButtonTokens[15] = {"A",  "B",  "X",  "Y",      "Back",     "Guide",    "Start",    "L3",
                                       "R3", "Lb", "Rb", "DpadUp", "DpadDown", "DpadLeft", "DpadRight"};

bool is_snes(const LauncherModel* m) {
  return m && m->profile && m->profile->id && strcmp(m->profile->id, "snes") == 0;
}

// Player 0 uses plain "Controls" and player 1 uses "ControlsP2"; the suffix is the one-based
// number.
std::string player_key(int32_t player) { return player == 0 ? "Controls" : "ControlsP" + std::to_string(player + 1); }

// The two sets differ so that a carriage return is removed at the end of a line only. A string
// such as " \r" has a first character to keep but no last one, and gives an empty result.
std::string strip(const std::string& s, const char* lead, const char* tail) {
  size_t a = s.find_first_not_of(lead);
  if (a == std::string::npos) return "";
  size_t b = s.find_last_not_of(tail);
  return b == std::string::npos || b < a ? "" : s.substr(a, b - a + 1);
}

bool same_ci(const std::string& a, const std::string& b) {
  return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// Calls fn(section, key, raw value) for every entry line; stops when it answers true.
template <typename Fn>
void walk(bool semicolon_comments, Fn fn) {
  std::string text;
  // A missing or unreadable file yields no calls at all, so callers must have their fallback
  // values ready beforehand.
  if (lb_read_file(launcher_binds_config_path(), &text) != 1) return;
  std::string section;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    std::string raw = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // Going one past the size is what ends the loop, and it still allows a last line without a
    // newline to be handled.
    start = lf == std::string::npos ? text.size() + 1 : lf + 1;
    std::string line = strip(raw, " \t", " \t\r");
    if (line.empty() || line[0] == '#' || (semicolon_comments && line[0] == ';')) continue;
    if (line[0] == '[') {
      size_t end = line.find(']');
      section = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      continue;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) continue;
    // The value is passed on uncut, since callers differ: the map reader drops a trailing #
    // comment, while the profile reader keeps it so that a name like "Pad #2" survives.
    if (fn(section, strip(line.substr(0, eq), " \t", " \t"), line.substr(eq + 1))) return;
  }
}

// Twelve tokens of up to 47 characters and eleven separators make at most 586, which fits the
// 768-byte buffers profiles are read into.
std::string joined(const char tokens[12][48]) {
  std::string v;
  for (int32_t i = 0; i < 12; ++i) {
    if (i) v += ", ";
    v += tokens[i];
  }
  return v.substr(0, 767);
}

std::string controller_section(const char* guid) {
  char name[96];
  snprintf(name, sizeof name, "Controller.%s", guid);
  return name;
}

const char* guid_of(const LauncherModel* m, int32_t player) { return m->settings.player_pad_guid[player - 1]; }

// Guards the profile functions: the profile must be SNES, the one-based player within 1 to 8, and
// a GUID present, because without one there is no section to name.
bool usable(const LauncherModel* m, int32_t player) {
  return is_snes(m) && player >= 1 && player <= 8 && guid_of(m, player)[0];
}

void set_name(LauncherModel* m, int32_t p, const char* name) {
  snprintf(m->pad_display_name[p], sizeof m->pad_display_name[p], "%.63s", name);
}

int32_t clamp_pct(long v) { return v < 0 ? 0 : v > 100 ? 100 : static_cast<int32_t>(v); }

}  // namespace

void snes_gamepad_read_config_order(int32_t player, char tokens[12][48]) {
  // Defaults go in first, so a short line replaces only what it lists: "A, B" changes the first
  // two positions and leaves the other ten. An empty entry between commas does overwrite and means
  // unbound.
  for (int32_t i = 0; i < 12; ++i) snprintf(tokens[i], 48, "%s", kSnesGamepadDefaultControls[i]);
  if (player < 0 || player > 7) return;
  std::string want = player_key(player);
  walk(false, [&](const std::string& section, const std::string& key, const std::string& raw) {
    if (!same_ci(section, "GamepadMap") || !same_ci(key, want)) return false;
    std::string value = raw.substr(0, raw.find('#'));
    size_t from = 0;
    for (int32_t i = 0; i < 12; ++i) {
      size_t comma = value.find(',', from);
      std::string token =
          strip(value.substr(from, comma == std::string::npos ? std::string::npos : comma - from), " \t", " \t\r");
      snprintf(tokens[i], 48, "%.47s", token.c_str());
      if (comma == std::string::npos) break;
      from = comma + 1;
    }
    // Ends the walk, so the first matching line wins over later duplicates.
    return true;
  });
}

void snes_gamepad_write_config_order(int32_t player, const char tokens[12][48]) {
  if (player < 0 || player > 7) return;
  launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", player_key(player).c_str(), joined(tokens).c_str());
}

void snes_gamepad_reset_player(int32_t player) {
  char tokens[12][48];
  for (int32_t i = 0; i < 12; ++i) snprintf(tokens[i], 48, "%s", kSnesGamepadDefaultControls[i]);
  snes_gamepad_write_config_order(player, tokens);
}

int32_t snes_profile_get(const char* guid, const char* key, char* out, size_t size) {
  if (out && size > 0) out[0] = 0;
  if (!guid || !*guid || !key || !out || size == 0) return 0;
  std::string want_section = controller_section(guid);
  std::string value;
  walk(true, [&](const std::string& section, const std::string& k, const std::string& raw) {
    if (!same_ci(section, want_section) || !same_ci(k, key)) return false;
    value = strip(raw, " \t", " \t\r");
    return true;
  });
  snprintf(out, size, "%s", value.c_str());
  // An empty value counts as absent. The delete function depends on this, as it blanks the keys
  // and leaves the section in place.
  return out[0] ? 1 : 0;
}

// Type 0 clears the button, type 1 takes a pad button and type 2 an axis, where only axes 4 and 5
// in a non-negative direction are accepted, as L2 and R2. Any other input leaves the file and the
// label untouched.
void snes_gamepad_set_button(LauncherModel* m, int32_t player, int32_t button, int32_t type, int32_t index,
                             int32_t direction) {
  if (!m || player < 0 || player > 7 || button < 0 || button > 11) return;
  const char* token;
  if (type == 0)
    token = "";
  else if (type == 1)
    token = index >= 0 && index <= 14 ? kButtonTokens[index] : nullptr;
  else if (type == 2)
    token = direction >= 0 && index == 4 ? "L2" : direction >= 0 && index == 5 ? "R2" : nullptr;
  else
    token = nullptr;
  if (!token) return;
  char tokens[12][48];
  // All twelve tokens share one line, so the current ones are read back and a single position is
  // replaced before writing.
  snes_gamepad_read_config_order(player, tokens);
  snprintf(tokens[kSnesUiToGamepadConfig[button]], 48, "%s", token);
  snes_gamepad_write_config_order(player, tokens);
  lb_snes_token_label(token, m->pad_labels[player][button]);
}

// Either a mapping or a name is enough; a stored deadzone alone does not make a profile.
int32_t launcher_binds_snes_profile_exists(const LauncherModel* m, int32_t player) {
  if (!is_snes(m) || player < 1 || player > 8) return 0;
  char text[768];
  return snes_profile_get(guid_of(m, player), "Controls", text, sizeof text) ||
                 snes_profile_get(guid_of(m, player), "Name", text, sizeof text)
             ? 1
             : 0;
}

void launcher_binds_save_snes_gamepad(LauncherModel* m, int32_t player) {
  if (!usable(m, player)) return;
  int32_t p = player - 1;
  char tokens[12][48];
  snes_gamepad_read_config_order(p, tokens);
  std::string section = controller_section(guid_of(m, player));
  const char* config = launcher_binds_config_path();
  launcher_ini_kv_write(config, section.c_str(), "Controls", joined(tokens).c_str());
  launcher_ini_kv_write(config, section.c_str(), "Deadzone",
                        std::to_string(clamp_pct(m->settings.player_deadzone[p])).c_str());
  // With no name to show, the stored one is left as it was.
  if (m->pad_display_name[p][0]) launcher_ini_kv_write(config, section.c_str(), "Name", m->pad_display_name[p]);
}

void launcher_binds_rename_snes_gamepad(LauncherModel* m, int32_t player, const char* name) {
  if (!usable(m, player) || !name || !*name) return;
  std::string section = controller_section(guid_of(m, player));
  launcher_ini_kv_write(launcher_binds_config_path(), section.c_str(), "Name", name);
  // Marks the name as chosen by the user; deleting the profile sets this back to 0.
  launcher_ini_kv_write(launcher_binds_config_path(), section.c_str(), "NameCustom", "1");
  set_name(m, player - 1, name);
}

void launcher_binds_delete_snes_gamepad(LauncherModel* m, int32_t player) {
  if (!usable(m, player)) return;
  std::string section = controller_section(guid_of(m, player));
  const char* config = launcher_binds_config_path();
  launcher_ini_kv_write(config, section.c_str(), "Controls", "");
  launcher_ini_kv_write(config, section.c_str(), "Name", "");
  launcher_ini_kv_write(config, section.c_str(), "NameCustom", "0");
  launcher_ini_kv_write(config, section.c_str(), "Deadzone", "");
}

void launcher_binds_apply_snes_pad_profile(LauncherModel* m, int32_t player) {
  if (!usable(m, player)) return;
  int32_t p = player - 1;
  const char* guid = guid_of(m, player);
  char text[768];
  // A pad without a stored mapping leaves the player's live line as it is.
  if (snes_profile_get(guid, "Controls", text, sizeof text))
    launcher_ini_kv_write(launcher_binds_config_path(), "GamepadMap", player_key(p).c_str(), text);
  // Without a stored value the deadzone becomes 10. A stored "250" is held to 100, and text that
  // is not a number reads as 0.
  m->settings.player_deadzone[p] =
      snes_profile_get(guid, "Deadzone", text, sizeof text) ? clamp_pct(strtol(text, nullptr, 10)) : 10;
  if (snes_profile_get(guid, "Name", text, sizeof text)) set_name(m, p, text);
  reload_player_display(m, player);
}

// Works in three passes: keep players whose exact pad is still connected, give the others a free
// pad, then fill in names. Exact matches must come first because identical pads can share a GUID.
// If players 1 and 2 both hold the same GUID and player 2 still matches instance 5, player 1 must
// not take that pad and gets the other one.
void launcher_binds_hydrate_snes_pad_names(LauncherModel* m, const LauncherPadInfo* pads, int32_t count) {
  if (!is_snes(m) || m->players < 1) return;
  int32_t top = m->players < 8 ? m->players : 8;
  LauncherSettings& st = m->settings;
  int32_t assigned[8];
  for (int32_t& a : assigned) a = -1;
  auto taken = [&](int32_t pad, int32_t before) {
    for (int32_t q = 0; q < before; ++q)
      if (assigned[q] == pad) return true;
    return false;
  };
  auto assign = [&](int32_t p, int32_t pad) {
    assigned[p] = pad;
    // Stored as the instance plus one, so that 0 can mean no pad even though an instance number
    // may be 0.
    st.player_pad_id[p] = pads[pad].instance_id + 1;
    m->pad_instance[p] = pads[pad].instance_id;
  };
  if (pads && count > 0) {
    for (int32_t p = 0; p < top; ++p) {
      if (st.player_source[p] != 2 || st.player_pad_id[p] == 0 || !st.player_pad_guid[p][0]) continue;
      int32_t found = -1;
      for (int32_t i = 0; i < count && found < 0; ++i)
        if (pads[i].instance_id + 1 == st.player_pad_id[p] && strcmp(pads[i].guid, st.player_pad_guid[p]) == 0)
          found = i;
      // If two players claim the same pad, the lower one keeps it.
      if (found >= 0 && !taken(found, p)) {
        assign(p, found);
      } else {
        // The GUID stays, which lets the next pass find the same kind of pad under a new instance
        // number.
        st.player_pad_id[p] = 0;
        m->pad_instance[p] = 0;
      }
    }
    for (int32_t p = 0; p < top; ++p) {
      if (st.player_source[p] != 2 || assigned[p] >= 0) continue;
      bool has_guid = st.player_pad_guid[p][0] != 0;
      int32_t found = -1;
      for (int32_t i = 0; i < count && found < 0; ++i)
        if (pads[i].guid[0] && (!has_guid || strcmp(pads[i].guid, st.player_pad_guid[p]) == 0) && !taken(i, top))
          found = i;
      if (found < 0) continue;
      if (has_guid) {
        assign(p, found);
      } else {
        assigned[p] = found;
        launcher_model_set_source(m, p, 2, pads[found].instance_id, pads[found].name, pads[found].guid);
        // A player who had no pad yet also gets the saved mapping and deadzone. The index is
        // raised by one because this function counts players from 1.
        launcher_binds_apply_snes_pad_profile(m, p + 1);
      }
    }
  }
  // Runs even with no pads connected, so a saved name still shows for an absent pad. The pad's own
  // name is used only when none is saved, and with neither the current name stays.
  for (int32_t p = 0; p < top; ++p) {
    if (st.player_source[p] != 2 || !st.player_pad_guid[p][0]) continue;
    char name[64];
    if (snes_profile_get(st.player_pad_guid[p], "Name", name, sizeof name))
      set_name(m, p, name);
    else if (pads && count > 0 && assigned[p] >= 0 && pads[assigned[p]].name[0])
      set_name(m, p, pads[assigned[p]].name);
  }
}
