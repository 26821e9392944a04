// The NES keyboard store and its default file.
#include "launcher/bindings/nes_binds.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <ctype.h>
#include <string.h>

#include <string>

#include "launcher/bindings/ini_kv.h"

namespace {

// Keeps the NES keyboard, zapper and camera settings in memory and in a sectioned text file.
// zui_nes_binds_init seeds the tables with defaults, then reads the file through nes_kb_load_ini
// and read_line, or creates it when there is none. The getters load on first use and then answer
// from memory. The setters change memory and then write just the affected keys, leaving the file's
// other content to launcher_ini_kv_write. Codes are stored in the file as key names, so reading
// and writing go through the two name conversions near the end. zui_nes_binds_forget makes the
// next loading call start over.
const char* const kNesKbKeyName[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// The position is the action number, shared with kNesCameraDefaults, s_nes_camera_binds and
// s_nes_camera_seen.
const char* const kNesCameraKeyName[12] = {"look_up",        "look_down",     "look_left", "look_right",
                                           "roll_left",      "roll_right",    "zoom_in",   "zoom_out",
                                           "sprite_smaller", "sprite_larger", "reset",     "toggle"};
// In the order of kNesKbKeyName, so entry 4 makes key 29 the default for "a". Players 3 and 4 have
// no defaults.
const int32_t kNesDefaultsP1[8] = {82, 81, 80, 79, 29, 27, 40, 49};
const int32_t kNesDefaultsP2[8] = {26, 22, 4, 7, 14, 15, 49, 229};
const int32_t kNesCameraDefaults[12] = {96, 90, 92, 94, 95, 97, 87, 86, 89, 91, 93, 98};
// Button numbers in the order the default file lists them: a, b, select, start, up, down, left,
// right. It affects the layout alone, since reading goes by name.
const int32_t kRunnerOrder[8] = {4, 5, 7, 6, 0, 1, 2, 3};

int32_t s_nes_binds[4][8];
int32_t s_nes_zapper_mouse = 1;
int32_t s_nes_zapper_crosshair = 1;
int32_t s_nes_camera_binds[12];
// Marks the actions the file named during the load, so that init can add the missing ones to it.
uint8_t s_nes_camera_seen[12];
int32_t s_nes_binds_init = 0;

// The path matters only for the first load. After that the tables in memory are used, whatever
// path is passed.
void ensure(const char* path) {
  if (!s_nes_binds_init) zui_nes_binds_init(path);
}

// The casts keep bytes above 127 from reaching isspace as negative values, which is undefined. A
// blank string gives an empty one.
std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Cuts to the limit before lowering. Passing npos means no limit.
std::string lower(std::string s, size_t limit) {
  if (s.size() > limit) s.resize(limit);
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

// Section: 0 none, 1..4 a player, 5 zapper, 6 camera.
void read_line(const std::string& raw, int* section) {
  std::string line = trim(raw);
  if (line.empty() || line[0] == '#' || line[0] == ';') return;
  // An unknown section name sets the section to 0, so the "a = a,b" line of [gamepad1] cannot land
  // in a player's keys. Names need exact case, and a missing "]" takes the rest of the line as the
  // name.
  if (line[0] == '[') {
    size_t end = line.find(']');
    std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    *section = 0;
    for (int p = 0; p < 4; ++p)
      if (name == "player" + std::to_string(p + 1)) *section = p + 1;
    if (name == "zapper") *section = 5;
    if (name == "camera") *section = 6;
    return;
  }
  // Splitting at the first "=" lets the equals key itself be a value: "a = =" gives the key "a"
  // and the value "=".
  size_t eq = line.find('=');
  if (eq == std::string::npos || *section == 0) return;
  std::string key = lower(trim(line.substr(0, eq)), std::string::npos);
  std::string value = trim(line.substr(eq + 1));
  if (*section <= 4) {
    // An empty value yields code 0, so "a =" unbinds the button rather than keeping its default.
    for (int b = 0; b < 8; ++b)
      if (key == kNesKbKeyName[b]) s_nes_binds[*section - 1][b] = nes_kb_name_to_scancode(value.c_str());
  } else if (*section == 6) {
    for (int a = 0; a < 12; ++a)
      if (key == kNesCameraKeyName[a]) {
        s_nes_camera_binds[a] = nes_kb_name_to_scancode(value.c_str());
        s_nes_camera_seen[a] = 1;
      }
  } else {
    std::string v = lower(value, 15);
    // Any other text, such as "on" or nothing at all, turns the setting off. A key that is absent
    // leaves it on.
    int32_t on = v == "true" || v == "1" || v == "yes";
    if (key == "mouse") s_nes_zapper_mouse = on;
    if (key == "crosshair") s_nes_zapper_crosshair = on;
  }
}

// Lines are read in pieces of at most 255 characters, as a line reader with a fixed buffer would.
void nes_kb_load_ini(const std::string& text) {
  // Lives across lines and pieces, so a header stays in force until the next one.
  int section = 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // The p == start test lets an empty line through once. A carriage return at the end is trimmed
    // by read_line.
    for (size_t p = start; p < end || p == start; p += 255) {
      read_line(text.substr(p, std::min<size_t>(255, end - p)), &section);
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

void append_kv(std::string* out, const char* key, const char* value) {
  *out += key;
  *out += " = ";
  *out += value;
  *out += '\n';
}

// Takes the values from the tables, which hold the plain defaults when init calls it. Players 3
// and 4 get no section here, and the gamepad sections are text this loader skips.
std::string default_file() {
  std::string f;
  f += "# NES Controller Keybinds\n";
  f += "# Edit key names to customize. Use SDL key names.\n";
  f += "# Common keys: Z, X, Tab, Return, Up, Down, Left, Right\n";
  f += "# A, B, C, ..., W, S, D, K, L, Space, Left Shift, Right Shift\n\n";
  for (int p = 0; p < 2; ++p) {
    f += "[player" + std::to_string(p + 1) + "]\n";
    for (int32_t b : kRunnerOrder) append_kv(&f, kNesKbKeyName[b], lb_scancode_file_name(s_nes_binds[p][b]));
    f += '\n';
  }
  f += "[zapper]\n";
  f += "# Mouse as the Zapper light gun (default on for Zapper games):\n";
  f += "# left click = trigger, mouse position = aim.  Set false to disable.\n";
  append_kv(&f, "mouse", s_nes_zapper_mouse ? "true" : "false");
  f += "# Show a crosshair at the aim point (and hide the OS cursor).\n";
  append_kv(&f, "crosshair", s_nes_zapper_crosshair ? "true" : "false");
  f += '\n';
  f += "[camera]\n";
  f += "# Optional Voxel/3D camera keys. Gamepad look defaults to the right stick.\n";
  for (int a = 0; a < 12; ++a) append_kv(&f, kNesCameraKeyName[a], lb_scancode_file_name(s_nes_camera_binds[a]));
  f += '\n';
  f += "# Gamepad bindings (SDL game-controller button names).\n";
  f += "# Values may list multiple buttons separated by commas, e.g. \"a, b\".\n";
  f += "# Valid names: a b x y back start guide leftshoulder rightshoulder\n";
  f += "#   leftstick rightstick dpup dpdown dpleft dpright (use \"none\" to unbind).\n";
  f += "# deadzone: left-stick threshold 0-32767.  analog: stick also moves the d-pad.\n";
  f += "# Names are positional (a=bottom, b=right, x=left, y=top on an Xbox pad).\n\n";
  for (int g = 1; g <= 2; ++g) {
    f += "[gamepad" + std::to_string(g) + "]\n";
    f += "a = a,b\nb = x,y\nselect = back\nstart = start\nup = dpup\ndown = dpdown\nleft = dpleft\n";
    f += "right = dpright\ndeadzone = 16000\nanalog = true\n\n";
  }
  return f;
}

// Players count from 0 in the code and from 1 in the file: player 0 is "player1".
std::string player_section(int32_t player) { return "player" + std::to_string(player + 1); }

}  // namespace

// Gives a non-empty name for any code: 0, negatives, codes from 512 up and keys SDL leaves unnamed
// become "None".
const char* lb_scancode_file_name(int32_t code) {
  if (code <= 0 || code >= SDL_NUM_SCANCODES) return "None";
  const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
  return name && *name ? name : "None";
}

// SDL's own names win, and the alias lookup is tried only when SDL knows none. It gets the name
// lowered and cut to 31 characters.
int32_t nes_kb_name_to_scancode(const char* name) {
  if (!name || !*name) return 0;
  int32_t code = SDL_GetScancodeFromName(name);
  if (code != 0) return code;
  std::string n = lower(name, 31);
  return lb_key_alias(n);
}

void zui_nes_binds_forget() { s_nes_binds_init = 0; }

void zui_nes_binds_init(const char* path) {
  s_nes_zapper_mouse = 1;
  s_nes_zapper_crosshair = 1;
  for (int b = 0; b < 8; ++b) {
    s_nes_binds[0][b] = kNesDefaultsP1[b];
    s_nes_binds[1][b] = kNesDefaultsP2[b];
    s_nes_binds[2][b] = 0;
    s_nes_binds[3][b] = 0;
  }
  memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
  memset(s_nes_camera_seen, 0, sizeof s_nes_camera_seen);
  s_nes_binds_init = 1;
  // A null path leaves the defaults in memory and still counts as loaded, so a later call with a
  // real path does not read that file by itself.
  if (!path) return;
  std::string text;
  int32_t state = lb_read_file(path, &text);
  // After a load the file names all 12 camera actions: those it lacked are written with their
  // defaults, still in the table from the seeding. A file without [camera] gets 12 writes.
  if (state == 1) {
    nes_kb_load_ini(text);
    for (int a = 0; a < 12; ++a)
      if (!s_nes_camera_seen[a])
        launcher_ini_kv_write(path, "camera", kNesCameraKeyName[a], lb_scancode_file_name(s_nes_camera_binds[a]),
                              lb_section_exact);
  } else if (state == 0) {
    // State 0 means there is no file yet. With a negative state nothing is written, so a file that
    // could not be read stays as it is.
    lb_store_file(path, default_file());
  }
}

int32_t zui_nes_binds_get(const char* path, int32_t player, int32_t button) {
  ensure(path);
  if (player < 0 || player > 3 || button < 0 || button > 7) return 0;
  return s_nes_binds[player][button];
}

void zui_nes_binds_set(const char* path, int32_t player, int32_t button, int32_t scancode) {
  if (player < 0 || player > 3 || button < 0 || button > 7) return;
  // Loads before the store, because init refills the whole table and would undo the new key.
  ensure(path);
  s_nes_binds[player][button] = scancode;
  launcher_ini_kv_write(path, player_section(player).c_str(), kNesKbKeyName[button], lb_scancode_file_name(scancode),
                        lb_section_exact);
}

// Players 2 and 3, like out-of-range requests, get 0, the unbound code.
int32_t zui_nes_binds_default(int32_t player, int32_t button) {
  if (button < 0 || button > 7) return 0;
  if (player == 0) return kNesDefaultsP1[button];
  if (player == 1) return kNesDefaultsP2[button];
  return 0;
}

void zui_nes_binds_reset(const char* path, int32_t player) {
  if (player < 0 || player > 3) return;
  ensure(path);
  // Resetting player 2 or 3 clears the eight buttons, and the file then shows "None" for them.
  for (int b = 0; b < 8; ++b) s_nes_binds[player][b] = zui_nes_binds_default(player, b);
  for (int b = 0; b < 8; ++b)
    launcher_ini_kv_write(path, player_section(player).c_str(), kNesKbKeyName[b],
                          lb_scancode_file_name(s_nes_binds[player][b]), lb_section_exact);
}

void zui_nes_zapper_get(const char* path, int32_t* mouse, int32_t* crosshair) {
  ensure(path);
  if (mouse) *mouse = s_nes_zapper_mouse;
  if (crosshair) *crosshair = s_nes_zapper_crosshair;
}

void zui_nes_zapper_set(const char* path, int32_t mouse, int32_t crosshair) {
  // Any non-zero argument counts as on, which keeps the flags at 0 or 1 and matches the "true" or
  // "false" written below.
  s_nes_zapper_mouse = mouse ? 1 : 0;
  s_nes_zapper_crosshair = crosshair ? 1 : 0;
  launcher_ini_kv_write(path, "zapper", "mouse", s_nes_zapper_mouse ? "true" : "false", lb_section_exact);
  launcher_ini_kv_write(path, "zapper", "crosshair", s_nes_zapper_crosshair ? "true" : "false", lb_section_exact);
}

int32_t zui_nes_camera_bind_get(const char* path, int32_t action) {
  // The load comes before the range check, so even a bad action number reads or creates the file
  // on first use.
  ensure(path);
  if (action < 0 || action > 11) return 0;
  return s_nes_camera_binds[action];
}

void zui_nes_camera_bind_set(const char* path, int32_t action, int32_t scancode) {
  ensure(path);
  if (action < 0 || action > 11) return;
  s_nes_camera_binds[action] = scancode;
  launcher_ini_kv_write(path, "camera", kNesCameraKeyName[action], lb_scancode_file_name(scancode), lb_section_exact);
}

void zui_nes_camera_bind_reset(const char* path) {
  // Needed although the camera table is replaced next: a later first load would refill it, and the
  // player keys and zapper flags come from the same load.
  ensure(path);
  memcpy(s_nes_camera_binds, kNesCameraDefaults, sizeof s_nes_camera_binds);
  for (int a = 0; a < 12; ++a)
    launcher_ini_kv_write(path, "camera", kNesCameraKeyName[a], lb_scancode_file_name(s_nes_camera_binds[a]),
                          lb_section_exact);
}
