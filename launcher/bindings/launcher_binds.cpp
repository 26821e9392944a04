// Routing of binding requests by console, loading, and the label texts of the controller page.
#include "launcher/bindings/launcher_binds.h"

#include <SDL2/SDL_gamecontroller.h>
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <stdio.h>
#include <string.h>
#include <strings.h>

#include <string>

#include "launcher/bindings/console_pad_binds.h"
#include "launcher/bindings/daduzuv_binds.h"
#include "launcher/bindings/gb_binds.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/keybinds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher/bindings/pad_binds.h"
#include "launcher/bindings/pad_profiles.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher/bindings/snes_pad_map.h"
#include "launcher/model/launcher_model.h"

const char* const kHotkeyKey[21] = {
    "Fullscreen", "Reset",         "Pause",        "PauseDimmed",    "Turbo",         "WindowBigger", "WindowSmaller",
    "VolumeUp",   "VolumeDown",    "DisplayPerf",  "ToggleRenderer", "SolarBrighter", "SolarDimmer",  "SolarLive",
    "Rewind",     "SaveStateMenu", "OpenLauncher", "TurboToggle",    "QuickSave",     "QuickLoad",    "Screenshot"};
const char* const kHotkeyDef[21] = {"Alt+Return", "Ctrl+R",   "Shift+P", "P",  "Tab", "",         "",
                                    "Keypad +",   "Keypad -", "F",       "R",  "",    "",         "",
                                    "F8",         "F7",       "Ctrl+L",  "F9", "F5",  "Shift+F5", "PrintScreen"};

namespace {

const char* const kAssistNames[4] = {"Rewind", "SaveStateMenu", "Turbo", "TurboToggle"};
const int32_t kAssistDefaults[4] = {65, 64, 43, 66};

const int32_t k3doKbIndex[11] = {8, 9, 10, 11, 0, 1, 2, 4, 5, 6, 7};
const int32_t kGbaKbIndex[10] = {8, 9, 10, 11, 0, 1, 4, 5, 6, 7};
const int32_t kKbIndexSnes[12] = {8, 9, 10, 11, 0, 1, 2, 3, 4, 5, 6, 7};

const char* const kGbaTokens[20] = {"up",    "down",  "left",   "right",  "a",         "b",         "l",
                                    "r",     "start", "select", "up_alt", "down_alt",  "left_alt",  "right_alt",
                                    "a_alt", "b_alt", "l_alt",  "r_alt",  "start_alt", "select_alt"};
const char* const kGbaDefaults[20] = {
    "dpup", "dpdown", "dpleft", "dpright", "a", "b", "leftshoulder", "rightshoulder", "start", "back", "", "", "", "",
    "",     "",       "",       "",        "",  ""};
const PadBindsSpec kZuiGbaPadSpec = {kGbaTokens, kGbaDefaults, 20, 4, 20, 0, "", nullptr, 0};

const LauncherBindStores kBuiltIn = [] {
  LauncherBindStores s{};
  s.nes_init = zui_nes_binds_init;
  s.nes_get = zui_nes_binds_get;
  s.nes_set = zui_nes_binds_set;
  s.nes_reset = zui_nes_binds_reset;
  s.nes_zapper_get = zui_nes_zapper_get;
  s.nes_zapper_set = zui_nes_zapper_set;
  s.nes_camera_get = zui_nes_camera_bind_get;
  s.nes_camera_set = zui_nes_camera_bind_set;
  s.nes_camera_reset = zui_nes_camera_bind_reset;
  s.n64_init = [](const char* path) { zui_n64_binds_init(path); };
  s.n64_set = zui_n64_binds_set;
  s.n64_reset = zui_n64_binds_reset_device;
  s.n64_label = [](const char* path, int32_t device, int32_t input, int32_t slot, char* out, size_t size) {
    int32_t kind, number;
    zui_n64_binds_get(path, device, input, slot, &kind, &number);
    zui_n64_binds_label(kind, number, out, size);
  };
  s.dz_init = [](const char* path) { zui_daduzuv_binds_init(path); };
  s.dz_get_key = zui_daduzuv_binds_get_key;
  s.dz_set_key = zui_daduzuv_binds_set_key;
  s.dz_get_pad = [](const char* path, int32_t p, int32_t b, int32_t* t, int32_t* i, int32_t* d) {
    zui_daduzuv_binds_get_pad(path, p, b, t, i, d);
  };
  s.dz_set_pad = zui_daduzuv_binds_set_pad;
  s.dz_reset = zui_daduzuv_binds_reset;
  s.gb_init = zui_gb_binds_init;
  s.gb_get = zui_gb_binds_get_slot;
  s.gb_set = zui_gb_binds_set_slot;
  s.gb_reset = zui_gb_binds_reset;
  s.psx_init = zui_psx_binds_init;
  s.psx_get = zui_psx_binds_get_slot;
  s.psx_set = zui_psx_binds_set_slot;
  s.psx_reset = zui_psx_binds_reset;
  s.psx_pad_init = [](const char* f) { zui_psx_pad_binds_init(f); };
  s.psx_pad_set = [](const char* f, const char* g, int32_t b, int32_t t, int32_t i, int32_t d) {
    zui_psx_pad_binds_set(f, g, b, t, i, d);
  };
  s.psx_pad_label = zui_psx_pad_binds_label;
  s.psx_pad_reset = [](const char* f, const char* g) { zui_psx_pad_binds_reset(f, g); };
  s.pad_remember = [](const char* f, const char* g, const char* name) { zui_psx_pad_binds_remember(f, g, name, -1); };
  s.n64_pad_init = [](const char* f) { zui_n64_pad_binds_init(f); };
  s.n64_pad_set = [](const char* f, const char* g, int32_t in, int32_t t, int32_t i, int32_t d) {
    zui_n64_pad_binds_set(f, g, in, t, i, d);
  };
  s.n64_pad_source = zui_n64_pad_binds_source;
  s.n64_pad_reset = [](const char* f, const char* g) { zui_n64_pad_binds_reset(f, g); };
  s.n64_pad_remember = [](const char* f, const char* g, const char* name) {
    zui_n64_pad_binds_remember(f, g, name, -1);
  };
  s.n64_pad_path = zui_n64_pad_binds_path;
  s.kb_init = zeltraui_keybinds_init;
  s.kb_get = zeltraui_keybinds_get_button;
  s.kb_set = zeltraui_keybinds_set_button;
  s.kb_reset_player = zeltraui_keybinds_reset_player;
  s.kb_save = zeltraui_keybinds_save;
  s.gba_pad_set = [](const char* f, const char* g, int32_t in, int32_t t, int32_t i, int32_t d) {
    zui_pad_binds_set(&kZuiGbaPadSpec, f, g, in, t, i, d);
  };
  s.gba_pad_label = [](const char* f, const char* g, int32_t in, char* out, size_t size) {
    zui_pad_binds_label(&kZuiGbaPadSpec, f, g, in, out, size);
  };
  s.gba_pad_reset = [](const char* f, const char* g) { zui_pad_binds_reset(&kZuiGbaPadSpec, f, g); };
  s.gba_pad_remember = [](const char* f, const char* g, const char* name) {
    zui_pad_binds_remember(&kZuiGbaPadSpec, f, g, name, -1);
  };
  return s;
}();

const LauncherBindStores* s_stores = &kBuiltIn;
std::string s_config_path;
std::string s_bindings_path;

#define STORE(name, ...)                             \
  do {                                               \
    if (s_stores->name) s_stores->name(__VA_ARGS__); \
  } while (0)

int32_t store_get(int32_t (*fn)(const char*, int32_t, int32_t), const char* path, int32_t a, int32_t b) {
  return fn ? fn(path, a, b) : 0;
}

const char* profile_id(const LauncherModel* m) { return m && m->profile && m->profile->id ? m->profile->id : ""; }

bool is(const LauncherModel* m, const char* id) { return strcmp(profile_id(m), id) == 0; }
bool is_psx(const LauncherModel* m) { return is(m, "psx") || is(m, "ps2"); }
bool is_gb(const LauncherModel* m) { return is(m, "gb") || is(m, "gbc"); }

// The generic layout of a console without a store of its own.
const int32_t* kb_table(const LauncherModel* m, int32_t* count) {
  if (is(m, "3do")) {
    *count = 11;
    return k3doKbIndex;
  }
  if (is(m, "gba")) {
    *count = 10;
    return kGbaKbIndex;
  }
  *count = 12;
  return kKbIndexSnes;
}

const char* guid_of(const LauncherModel* m, int32_t player) { return m->settings.player_pad_guid[player - 1]; }
const char* pad_name_of(const LauncherModel* m, int32_t player) { return m->pad_display_name[player - 1]; }

std::string pad_file() {
  std::string base = launcher_binds_bindings_path("keybinds.ini");
  size_t cut = base.find_last_of("/\\");
  return cut == std::string::npos ? std::string("input.ini") : base.substr(0, cut + 1) + "input.ini";
}

std::string n64_pad_file() {
  char buffer[1024] = {0};
  if (s_stores->n64_pad_path) s_stores->n64_pad_path(launcher_binds_bindings_path("input.cfg"), buffer, sizeof buffer);
  return buffer;
}

void copy_label(char out[32], const char* text) { snprintf(out, 32, "%s", text && *text ? text : "(unbound)"); }

void rebuild_all(LauncherModel* m) {
  for (int32_t p = 1; p <= 8; ++p) reload_player_display(m, p);
}

bool is_nes_host(const LauncherModel* m) { return is(m, "nes") && m->host_bindings; }

std::string trim_blanks(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && (s[a] == ' ' || s[a] == '\t')) ++a;
  while (b > a && (s[b - 1] == ' ' || s[b - 1] == '\t' || s[b - 1] == '\r')) --b;
  return s.substr(a, b - a);
}

bool eq_ci(const std::string& a, const char* b) {
  return a.size() == strlen(b) && strncasecmp(a.data(), b, a.size()) == 0;
}

// The [KeyMap] entries of the configuration file: hotkey labels and, for the PlayStation, assist keys.
void read_keymap(LauncherModel* m) {
  std::string text;
  if (lb_read_file(launcher_binds_config_path(), &text) != 1) return;
  int32_t assists = m->assist_count < 4 ? m->assist_count : 4;
  bool in_keymap = false;
  size_t start = 0;
  while (start <= text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = trim_blanks(text.substr(start, lf == std::string::npos ? std::string::npos : lf - start));
    start = lf == std::string::npos ? text.size() + 1 : lf + 1;
    if (line.empty() || line[0] == '#') continue;
    if (line[0] == '[') {
      size_t end = line.find(']');
      in_keymap = eq_ci(line.substr(1, end == std::string::npos ? std::string::npos : end - 1), "KeyMap");
      continue;
    }
    size_t eq = line.find('=');
    if (!in_keymap || eq == std::string::npos) continue;
    std::string key = trim_blanks(line.substr(0, eq));
    std::string value = line.substr(eq + 1);
    size_t hash = value.find('#');
    if (hash != std::string::npos) value.resize(hash);
    value = trim_blanks(value);
    for (int32_t h = 0; h < 21; ++h) {
      if (!eq_ci(key, kHotkeyKey[h])) continue;
      bool none = value.empty() || eq_ci(value, "None") || eq_ci(value, "(unbound)");
      snprintf(m->hotkey_key_labels[h], 32, "%s", none ? "(unbound)" : value.c_str());
    }
    if (!is_psx(m)) continue;
    for (int32_t a = 0; a < assists; ++a) {
      if (!eq_ci(key, kAssistNames[a])) continue;
      bool chord = value.find_first_of("+,") != std::string::npos;
      m->settings.assist_key_codes[a] = chord ? 0 : SDL_GetScancodeFromName(value.c_str());
    }
  }
}

}  // namespace

int32_t launcher_binds_slots_per_action(const LauncherModel* m) {
  if (!m || !m->profile || (m->host_bindings && !is(m, "psx"))) return 1;
  return m->profile->binding_slots > 1 ? m->profile->binding_slots : 1;
}

const LauncherBindStores* launcher_binds_stores() { return s_stores; }
void launcher_binds_set_stores(const LauncherBindStores* stores) { s_stores = stores ? stores : &kBuiltIn; }

const char* launcher_binds_config_path() { return s_config_path.empty() ? "config.ini" : s_config_path.c_str(); }

const char* launcher_binds_bindings_path(const char* default_name) {
  return s_bindings_path.empty() ? default_name : s_bindings_path.c_str();
}

void lb_key_label(int32_t code, char out[32]) {
  if (code >= 513 && code <= 517) {
    snprintf(out, 32, "Mouse%d", code - 512);
    return;
  }
  const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
  copy_label(out, name);
}

void lb_pad_label(int32_t type, int32_t index, int32_t direction, char out[32]) {
  if (type == 1) {
    const char* name = index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX
                           ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index))
                           : nullptr;
    copy_label(out, name);
  } else if (type == 2) {
    const char* name = index >= 0 && index < SDL_CONTROLLER_AXIS_MAX
                           ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index))
                           : nullptr;
    snprintf(out, 32, "%s%s", name ? name : "axis", direction >= 0 ? "+" : "-");
  } else {
    copy_label(out, nullptr);
  }
}

void lb_snes_token_label(const char* token, char out[32]) {
  struct Row {
    const char* token;
    const char* text;
  };
  static const Row kRows[] = {{"L1", "L1"},
                              {"Lb", "L1"},
                              {"R1", "R1"},
                              {"Rb", "R1"},
                              {"L2", "L2"},
                              {"R2", "R2"},
                              {"L3", "L3"},
                              {"R3", "R3"},
                              {"Back", "Back"},
                              {"Guide", "Guide"},
                              {"Start", "Start"},
                              {"DpadUp", "D-Pad Up"},
                              {"DpadDown", "D-Pad Down"},
                              {"DpadLeft", "D-Pad Left"},
                              {"DpadRight", "D-Pad Right"}};
  for (const Row& r : kRows)
    if (token && strcasecmp(token, r.token) == 0) {
      copy_label(out, r.text);
      return;
    }
  copy_label(out, token);
}

void launcher_binds_load(LauncherModel* m, const char* config_path, const char* keybinds_path) {
  s_config_path = config_path ? config_path : "";
  s_bindings_path = keybinds_path ? keybinds_path : "";
  if (!m) return;
  if (!m->profile || !m->profile->id) {
    STORE(kb_init, nullptr);
  } else {
    const char* id = m->profile->id;
    bool saturn = strcasecmp(id, "saturn") == 0 || strcasecmp(id, "sega saturn") == 0;
    if (saturn && (m->host_bindings || m->player_tabs_hidden)) return;
    if (is_psx(m)) {
      STORE(psx_init, launcher_binds_bindings_path("keybinds.ini"));
      STORE(psx_pad_init, pad_file().c_str());
      launcher_binds_hydrate_psx_pad_names(m);
    } else if (is(m, "n64")) {
      STORE(n64_init, launcher_binds_bindings_path("input.cfg"));
      STORE(n64_pad_init, n64_pad_file().c_str());
    } else if (is_nes_host(m)) {
      // The game hands its own bindings: no store file is opened.
      m->zapper_mouse_on = m->settings.zapper_mouse >= 0 ? 1 : 0;
      m->zapper_crosshair_on = m->settings.zapper_crosshair >= 0 ? 1 : 0;
    } else if (is(m, "nes")) {
      const char* path = launcher_binds_bindings_path("keybinds.ini");
      STORE(nes_init, path);
      int32_t mouse = 1, crosshair = 1;
      STORE(nes_zapper_get, path, &mouse, &crosshair);
      m->zapper_mouse_on = mouse ? 1 : 0;
      m->zapper_crosshair_on = crosshair ? 1 : 0;
    } else if (is(m, "daduzuv")) {
      STORE(dz_init, launcher_binds_bindings_path("settings.ini"));
    } else if (is_gb(m)) {
      STORE(gb_init, launcher_binds_bindings_path("runtime_prefs.ini"));
    } else {
      STORE(kb_init, nullptr);
    }
  }
  rebuild_all(m);
  launcher_binds_refresh_camera(m);
  for (int32_t h = 0; h < 21; ++h) snprintf(m->hotkey_key_labels[h], 32, "%s", kHotkeyDef[h]);
  if (is_psx(m)) {
    int32_t n = m->assist_count < 4 ? m->assist_count : 4;
    for (int32_t a = 0; a < n; ++a) m->settings.assist_key_codes[a] = m->assist_default_keys[a] = kAssistDefaults[a];
  }
  read_keymap(m);
}

void launcher_binds_set_button(LauncherModel* m, int32_t player, int32_t button, int32_t code) {
  if (!m || !m->profile || player < 1 || player > 8 || button < 0) return;
  if (is_psx(m) || is_gb(m)) {
    launcher_binds_set_button_slot(m, player, button, 0, code);
  } else if (is(m, "n64")) {
    if (button > 17) return;
    STORE(n64_set, launcher_binds_bindings_path("input.cfg"), 0, button, 0, 1, code);
    rebuild_all(m);
  } else if (is(m, "nes")) {
    if (button > 7) return;
    STORE(nes_set, launcher_binds_bindings_path("keybinds.ini"), player - 1, button, code);
    lb_key_label(code, m->key_labels[player - 1][button]);
  } else if (is(m, "daduzuv")) {
    if (player > 6 || button > 11) return;
    STORE(dz_set_key, launcher_binds_bindings_path("settings.ini"), player - 1, button, code);
    lb_key_label(code, m->key_labels[player - 1][button]);
  } else {
    int32_t count;
    const int32_t* table = kb_table(m, &count);
    if (button >= count) return;
    STORE(kb_set, player, table[button], code);
    STORE(kb_save);
    lb_key_label(code, m->key_labels[player - 1][button]);
  }
}

void launcher_binds_set_button_slot(LauncherModel* m, int32_t player, int32_t button, int32_t slot, int32_t code) {
  if (!m || !m->profile || player < 1 || player > 8 || button < 0 || slot < 0 || slot > 1) return;
  if (is_psx(m)) {
    if (button > 23) return;
    STORE(psx_set, launcher_binds_bindings_path("keybinds.ini"), player - 1, button, slot, code);
    const char* path = launcher_binds_bindings_path("keybinds.ini");
    for (int32_t b = 0; b < 24; ++b) {
      lb_key_label(s_stores->psx_get ? s_stores->psx_get(path, player - 1, b, 0) : 0, m->key_labels[player - 1][b]);
      lb_key_label(s_stores->psx_get ? s_stores->psx_get(path, player - 1, b, 1) : 0, m->alt_key_labels[player - 1][b]);
    }
  } else if (is_gb(m)) {
    if (player != 1 || button > 7) return;
    STORE(gb_set, launcher_binds_bindings_path("runtime_prefs.ini"), button, slot, code);
    reload_player_display(m, 1);
  }
}

void launcher_binds_set_pad_button(LauncherModel* m, int32_t player, int32_t button, int32_t type, int32_t index,
                                   int32_t direction) {
  if (!m || !m->profile || player < 1 || player > 8 || button < 0) return;
  const char* guid = guid_of(m, player);
  if (is(m, "gba")) {
    launcher_binds_set_pad_button_slot(m, player, button, 0, type, index, direction);
  } else if (is_psx(m)) {
    if (button > 23 || !*guid) return;
    std::string pads = pad_file();
    STORE(psx_pad_set, pads.c_str(), guid, button, type, index, direction);
    STORE(pad_remember, pads.c_str(), guid, pad_name_of(m, player));
    char text[32] = {0};
    if (s_stores->psx_pad_label) s_stores->psx_pad_label(pads.c_str(), guid, button, text, sizeof text);
    snprintf(m->pad_labels[player - 1][button], 32, "%s", text);
  } else if (is(m, "n64")) {
    if (button > 17 || !*guid) return;
    std::string pads = n64_pad_file();
    STORE(n64_pad_set, pads.c_str(), guid, button, type, index, direction);
    STORE(n64_pad_remember, pads.c_str(), guid, pad_name_of(m, player));
    int32_t kind = type == 1 ? 2 : type == 2 ? (direction >= 0 ? 3 : 4) : 0;
    int32_t value = type == 1 || type == 2 ? index : -1;
    STORE(n64_set, launcher_binds_bindings_path("input.cfg"), 1, button, 0, kind, value);
    char text[32] = {0};
    if (s_stores->n64_pad_source) s_stores->n64_pad_source(pads.c_str(), guid, button, text, sizeof text);
    snprintf(m->pad_labels[player - 1][button], 32, "%s", text);
  } else if (is(m, "daduzuv")) {
    if (player > 6 || button > 11) return;
    STORE(dz_set_pad, launcher_binds_bindings_path("settings.ini"), player - 1, button, type, index, direction);
    lb_pad_label(type, index, direction, m->pad_labels[player - 1][button]);
  } else if (is(m, "snes")) {
    if (button > 11) return;
    snes_gamepad_set_button(m, player - 1, button, type, index, direction);
  }
}

void launcher_binds_set_pad_button_slot(LauncherModel* m, int32_t player, int32_t button, int32_t slot, int32_t type,
                                        int32_t index, int32_t direction) {
  if (!m || !m->profile || slot < 0 || slot > 1) return;
  if (is(m, "gba")) {
    if (player != 1 || button < 0 || button > 9 || !*guid_of(m, 1)) return;
    std::string pads = pad_file();
    STORE(gba_pad_set, pads.c_str(), guid_of(m, 1), button + 10 * slot, type, index, direction);
    STORE(gba_pad_remember, pads.c_str(), guid_of(m, 1), pad_name_of(m, 1));
    rebuild_all(m);
  } else if (slot == 0) {
    launcher_binds_set_pad_button(m, player, button, type, index, direction);
  }
}

void launcher_binds_set_field(LauncherModel* m, int32_t player, int32_t input, int32_t slot, int32_t kind,
                              int32_t code) {
  if (!m || !is(m, "n64") || player < 1 || player > 8 || input < 0 || input > 17) return;
  int32_t device = kind == 1 ? 0 : m->settings.player_source[player - 1] == 2 ? 1 : 0;
  STORE(n64_set, launcher_binds_bindings_path("input.cfg"), device, input, slot, kind, code);
  rebuild_all(m);
}

void launcher_binds_reset_player(LauncherModel* m, int32_t player) {
  if (!m || !m->profile || player < 1 || player > 8) return;
  const char* guid = guid_of(m, player);
  bool pad_source = m->settings.player_source[player - 1] == 2;
  if (is(m, "gba") && player == 1 && pad_source) {
    STORE(gba_pad_reset, pad_file().c_str(), guid);
    rebuild_all(m);
    return;
  }
  if (is(m, "n64")) {
    if (pad_source && *guid) {
      STORE(n64_pad_reset, n64_pad_file().c_str(), guid);
      STORE(n64_reset, launcher_binds_bindings_path("input.cfg"), 1);
    } else {
      STORE(n64_reset, launcher_binds_bindings_path("input.cfg"), 0);
    }
    rebuild_all(m);
    return;
  }
  if (is_psx(m)) {
    if (*guid)
      STORE(psx_pad_reset, pad_file().c_str(), guid);
    else
      STORE(psx_reset, launcher_binds_bindings_path("keybinds.ini"), player - 1);
  } else if (is(m, "nes")) {
    STORE(nes_reset, launcher_binds_bindings_path("keybinds.ini"), player - 1);
  } else if (is(m, "daduzuv")) {
    if (player > 6) return;
    STORE(dz_reset, launcher_binds_bindings_path("settings.ini"), player - 1);
  } else if (is_gb(m)) {
    if (player != 1) return;
    STORE(gb_reset, launcher_binds_bindings_path("runtime_prefs.ini"));
  } else {
    STORE(kb_reset_player, player);
    STORE(kb_save);
    if (is(m, "snes")) snes_gamepad_reset_player(player - 1);
  }
  reload_player_display(m, player);
}

void launcher_binds_refresh(LauncherModel* m) {
  if (m) rebuild_all(m);
}

void launcher_binds_set_zapper(int32_t mouse, int32_t crosshair) {
  STORE(nes_zapper_set, launcher_binds_bindings_path("keybinds.ini"), mouse ? 1 : 0, crosshair ? 1 : 0);
}

void launcher_binds_set_camera(LauncherModel* m, int32_t action, int32_t code) {
  if (!m || !is(m, "nes") || m->host_bindings || action < 0 || action > 11) return;
  STORE(nes_camera_set, launcher_binds_bindings_path("keybinds.ini"), action, code);
  lb_key_label(code, m->camera_labels[action]);
}

void launcher_binds_reset_camera(LauncherModel* m) {
  if (!m || !is(m, "nes") || m->host_bindings) return;
  STORE(nes_camera_reset, launcher_binds_bindings_path("keybinds.ini"));
  launcher_binds_refresh_camera(m);
}

void launcher_binds_refresh_camera(LauncherModel* m) {
  if (!m || !is(m, "nes") || m->host_bindings) return;
  const char* path = launcher_binds_bindings_path("keybinds.ini");
  for (int32_t a = 0; a < 12; ++a)
    lb_key_label(s_stores->nes_camera_get ? s_stores->nes_camera_get(path, a) : 0, m->camera_labels[a]);
}

void reload_player_display(LauncherModel* m, int32_t player) {
  if (!m || player < 1 || player > 8) return;
  int32_t p = player - 1;
  if (is_psx(m)) {
    const char* path = launcher_binds_bindings_path("keybinds.ini");
    std::string pads = pad_file();
    for (int32_t b = 0; b < 24; ++b) {
      lb_key_label(s_stores->psx_get ? s_stores->psx_get(path, p, b, 0) : 0, m->key_labels[p][b]);
      lb_key_label(s_stores->psx_get ? s_stores->psx_get(path, p, b, 1) : 0, m->alt_key_labels[p][b]);
      char text[32] = {0};
      if (s_stores->psx_pad_label) s_stores->psx_pad_label(pads.c_str(), guid_of(m, player), b, text, sizeof text);
      snprintf(m->pad_labels[p][b], 32, "%s", text);
    }
  } else if (is(m, "nes")) {
    if (m->host_bindings) return;
    const char* path = launcher_binds_bindings_path("keybinds.ini");
    for (int32_t b = 0; b < 8; ++b) lb_key_label(store_get(s_stores->nes_get, path, p, b), m->key_labels[p][b]);
  } else if (is(m, "daduzuv")) {
    // The store keeps six players; the pad's other seats show every button unbound.
    if (player > 6) {
      for (int32_t b = 0; b < 12; ++b) {
        lb_key_label(0, m->key_labels[p][b]);
        lb_pad_label(0, 0, 0, m->pad_labels[p][b]);
      }
      return;
    }
    const char* path = launcher_binds_bindings_path("settings.ini");
    for (int32_t b = 0; b < 12; ++b) {
      lb_key_label(store_get(s_stores->dz_get_key, path, p, b), m->key_labels[p][b]);
      int32_t type = 0, index = 0, direction = 0;
      if (s_stores->dz_get_pad) s_stores->dz_get_pad(path, p, b, &type, &index, &direction);
      lb_pad_label(type, index, direction, m->pad_labels[p][b]);
    }
  } else if (is_gb(m)) {
    if (player != 1) return;
    const char* path = launcher_binds_bindings_path("runtime_prefs.ini");
    for (int32_t b = 0; b < 8; ++b) {
      lb_key_label(store_get(s_stores->gb_get, path, b, 0), m->key_labels[0][b]);
      lb_key_label(store_get(s_stores->gb_get, path, b, 1), m->alt_key_labels[0][b]);
    }
  } else if (is(m, "n64")) {
    const char* path = launcher_binds_bindings_path("input.cfg");
    std::string pads = n64_pad_file();
    for (int32_t i = 0; i < 18; ++i) {
      char text[32] = {0};
      if (s_stores->n64_label) s_stores->n64_label(path, 0, i, 0, text, sizeof text);
      snprintf(m->key_labels[p][i], 32, "%s", text);
      text[0] = 0;
      if (s_stores->n64_pad_source) s_stores->n64_pad_source(pads.c_str(), guid_of(m, player), i, text, sizeof text);
      snprintf(m->pad_labels[p][i], 32, "%s", text);
    }
  } else {
    int32_t count;
    const int32_t* table = kb_table(m, &count);
    for (int32_t b = 0; b < count; ++b)
      lb_key_label(s_stores->kb_get ? s_stores->kb_get(player, table[b]) : 0, m->key_labels[p][b]);
    if (is(m, "gba") && player == 1) {
      std::string pads = pad_file();
      for (int32_t b = 0; b < 10; ++b) {
        char text[32] = {0};
        if (s_stores->gba_pad_label) s_stores->gba_pad_label(pads.c_str(), guid_of(m, 1), b, text, sizeof text);
        snprintf(m->pad_labels[0][b], 32, "%s", text);
        text[0] = 0;
        if (s_stores->gba_pad_label) s_stores->gba_pad_label(pads.c_str(), guid_of(m, 1), b + 10, text, sizeof text);
        snprintf(m->alt_pad_labels[0][b], 32, "%s", text);
      }
    }
    if (is(m, "snes")) {
      char tokens[12][48];
      snes_gamepad_read_config_order(p, tokens);
      for (int32_t b = 0; b < 12; ++b) lb_snes_token_label(tokens[kSnesUiToGamepadConfig[b]], m->pad_labels[p][b]);
    }
  }
}

void launcher_binds_set_hotkey(LauncherModel* m, int32_t hotkey, int32_t key, int32_t modifiers) {
  if (!m || hotkey < 0 || hotkey > 20) return;
  std::string entry = "None";
  if (key != 0) {
    const char* name = SDL_GetKeyName(static_cast<SDL_Keycode>(key));
    if (name && *name) {
      char text[96];
      snprintf(text, sizeof text, "%s%s%s%s", (modifiers & 0xC0) ? "Ctrl+" : "", (modifiers & 0x300) ? "Alt+" : "",
               (modifiers & 0x3) ? "Shift+" : "", name);
      entry.assign(text, strnlen(text, 63));
    }
  }
  launcher_ini_kv_write(launcher_binds_config_path(), "KeyMap", kHotkeyKey[hotkey], entry.c_str());
  snprintf(m->hotkey_key_labels[hotkey], 32, "%s", entry == "None" ? "(unbound)" : entry.c_str());
}

void launcher_binds_set_assist_key(LauncherModel* m, int32_t row, int32_t code) {
  if (!m || !is_psx(m) || row < 0 || row > 3 || row >= m->assist_count) return;
  const char* name = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
  launcher_ini_kv_write(launcher_binds_config_path(), "KeyMap", kAssistNames[row], name && *name ? name : "None");
  m->settings.assist_key_codes[row] = code;
}
