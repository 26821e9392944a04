// The generic keybinds file: comment block, one section per player, SDL key names.
#include "launcher/bindings/keybinds.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <string>

#include "launcher/bindings/ini_kv.h"

namespace {

const char* const kButtons[16] = {"a",  "b",    "x",    "y",     "l",  "r",  "start", "select",
                                  "up", "down", "left", "right", "l2", "r2", "l3",    "r3"};
const int32_t kDefaults[16] = {27, 29, 22, 4, 6, 25, 40, 229, 82, 81, 80, 79, 20, 8, 0, 0};

const char kComment[] =
    "# Controller Keybinds\n"
    "# Edit values to customize. Restart the game to apply.\n"
    "# Use SDL key names. Common: A B C ... Z, 0-9, F1-F12, Up Down Left Right,\n"
    "# Return, Tab, Space, Left Shift, Right Shift, Left Ctrl, Right Ctrl,\n"
    "# Backspace, Escape, Backslash. Use \"None\" to leave a button unbound.\n"
    "#\n"
    "# l2/r2/l3/r3 are only used by systems with a deeper button set than\n"
    "# SNES (e.g. PSX L2/R2 shoulders, L3/R3 stick clicks); harmless if unused.\n"
    "#\n"
    "# Both players default to the same keys. Only a player whose Input\n"
    "# source is Keyboard reads them, so this is not a conflict unless you\n"
    "# put BOTH players on the keyboard -- rebind one if you do.\n"
    "\n";

int32_t s_binds[8][16];
uint32_t s_extra_named = 0;
std::string s_ini_path;
bool s_started = false;

void start() {
  if (s_started) return;
  s_started = true;
  for (int p = 0; p < 8; ++p)
    for (int b = 0; b < 16; ++b) s_binds[p][b] = p < 2 ? kDefaults[b] : 0;
}

int32_t row(int32_t player) { return player >= 2 && player <= 8 ? player - 1 : 0; }

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

int32_t code_of(const std::string& value) {
  if (value.empty()) return 0;
  int32_t code = SDL_GetScancodeFromName(value.c_str());
  if (code) return code;
  std::string v = value.substr(0, 31);
  for (char& c : v) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (v.size() == 6 && v.compare(0, 5, "mouse") == 0 && v[5] >= '1' && v[5] <= '5') return 512 + (v[5] - '0');
  return lb_key_alias(v);
}

std::string name_of(int32_t code) {
  if (code == 0) return "None";
  if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
  const char* n = code > 0 && code < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(code)) : "";
  return n && *n ? n : "None";
}

void load(const std::string& text) {
  int sel = -1;
  size_t start = 0;
  auto one = [&](const std::string& raw) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line[0] == '[') {
      size_t end = line.find(']');
      std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
      sel = -1;
      if (name == "player1") sel = 0;
      if (name == "player2") sel = 1;
      if (name.size() == 7 && name.compare(0, 6, "player") == 0 && name[6] >= '3' && name[6] <= '8') {
        sel = name[6] - '1';
        s_extra_named |= 1u << (sel - 2);
      }
      return;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos || sel < 0) return;
    std::string key = trim(line.substr(0, eq));
    for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
    for (int b = 0; b < 16; ++b)
      if (key == kButtons[b]) s_binds[sel][b] = code_of(trim(line.substr(eq + 1)));
  };
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    for (size_t p = start; p < end || p == start; p += 255) {
      one(text.substr(p, std::min<size_t>(255, end - p)));
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

}  // namespace

const char* zeltraui_keybinds_path() { return s_ini_path.empty() ? "keybinds.ini" : s_ini_path.c_str(); }

void zeltraui_keybinds_forget() {
  s_started = false;
  s_ini_path.clear();
  s_extra_named = 0;
}

void zeltraui_keybinds_init(const char* sibling_path) {
  start();
  std::string base = sibling_path ? sibling_path : "";
  size_t cut = base.find_last_of("/\\");
  s_ini_path =
      cut != std::string::npos && base.size() <= 510 ? base.substr(0, cut + 1) + "keybinds.ini" : "keybinds.ini";
  s_extra_named = 0;
  std::string text;
  int32_t state = lb_read_file(s_ini_path.c_str(), &text);
  if (state == 0) {
    zeltraui_keybinds_save();
  } else if (state == 1) {
    load(text);
    printf("[Keybinds] Loaded %s\n", s_ini_path.c_str());
  }
}

const int32_t (*zeltraui_keybinds_get())[16] {
  start();
  return s_binds;
}

int32_t zeltraui_keybinds_button_count() { return 16; }

const char* zeltraui_keybinds_button_name(int32_t index) { return index >= 0 && index < 16 ? kButtons[index] : "?"; }

int32_t zeltraui_keybinds_get_button(int32_t player, int32_t index) {
  start();
  return index >= 0 && index < 16 ? s_binds[row(player)][index] : 0;
}

void zeltraui_keybinds_set_button(int32_t player, int32_t index, int32_t code) {
  start();
  if (index >= 0 && index < 16) s_binds[row(player)][index] = code;
}

int32_t zeltraui_keybinds_default_button(int32_t player, int32_t index) {
  if (index < 0 || index >= 16) return 0;
  return row(player) < 2 ? kDefaults[index] : 0;
}

void zeltraui_keybinds_reset_player(int32_t player) {
  start();
  for (int b = 0; b < 16; ++b) s_binds[row(player)][b] = zeltraui_keybinds_default_button(player, b);
}

void zeltraui_keybinds_save() {
  start();
  // A file that is there but cannot be read may hold keys this run never saw: it stays.
  std::string present;
  if (lb_read_file(zeltraui_keybinds_path(), &present) < 0) return;
  std::string out = kComment;
  for (int p = 0; p < 8; ++p) {
    bool any = false;
    for (int b = 0; b < 16; ++b) any = any || s_binds[p][b] != 0;
    if (p >= 2 && !(s_extra_named & (1u << (p - 2))) && !any) continue;
    out += "[player" + std::to_string(p + 1) + "]\n";
    for (int b = 0; b < 16; ++b) {
      char line[96];
      snprintf(line, sizeof line, "%-7s = %s\n", kButtons[b], name_of(s_binds[p][b]).c_str());
      out += line;
    }
    out += "\n";
  }
  if (lb_store_file(zeltraui_keybinds_path(), out)) printf("[Keybinds] Wrote %s\n", zeltraui_keybinds_path());
}

uint32_t zeltraui_keybinds_read_player(const uint8_t* key_state, int32_t player) {
  if (!key_state) return 0;
  start();
  // File order a, b, x, y, l, r, start, select, up, down, left, right to the controller word's bits.
  static const uint32_t kBits[12] = {0x008, 0x800, 0x004, 0x400, 0x002, 0x001,
                                     0x100, 0x200, 0x080, 0x040, 0x020, 0x010};
  uint32_t mask = 0;
  for (int b = 0; b < 12; ++b) {
    int32_t code = s_binds[row(player)][b];
    if (code >= 1 && code <= 511 && key_state[code]) mask |= kBits[b];
  }
  return mask;
}
