// The PlayStation keyboard store, its file and its keyboard-profile adapters.
#include "launcher/bindings/psx_binds.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <ctype.h>
#include <stdio.h>
#include <string.h>

#include <algorithm>
#include <string>

#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/nes_binds.h"

namespace {

// Keeps the keyboard bindings of five players in static tables, loaded from an ini file on first
// use and written back after each change. Accessors pass through ensure(), which loads once, so
// callers should hand in the same path throughout. Starting rows come from defaults that a host
// may replace with zui_psx_binds_host_defaults; doing so forces a reload and switches writing from
// whole-file rewrites to key-by-key edits. Profile files go through the same parser into scratch
// tables and reach the live rows only when they hold usable keys. The adapters at the end expose
// this one store under two system ids.
const char* const kPsxKbKeyName[24] = {"up",      "down",     "left",  "right",   "triangle", "circle",
                                       "cross",   "square",   "l1",    "l2",      "r1",       "r2",
                                       "l3",      "r3",       "start", "select",  "ls_up",    "ls_down",
                                       "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// SDL scancodes in the order of kPsxKbKeyName: index 6 (cross) is 27, the X key, and index 14
// (start) is 40, Return. The left stick repeats the arrow keys of the first four entries, and the
// right stick starts at 0, which is unbound.
const int32_t kPsxDefaults[24] = {82, 81, 80, 79,  4,  22, 27, 29, 20, 8, 26, 21,
                                  23, 28, 40, 229, 82, 81, 80, 79, 0,  0, 0,  0};

int32_t s_psx_binds[5][24];
int32_t s_psx_binds_alt[5][24];
// Only the first s_host_players rows are meaningful; default_row never reads past them.
int32_t s_host_defaults[5][24];
int32_t s_host_players = 0;
int32_t s_psx_binds_init = 0;

// Decides which inputs prove that a file holds real bindings. Directions, l2, r2, l3, r3, start
// and select are parsed and stored but add nothing to the count, so a file with only those lines
// counts 0 and is treated as having no bindings.
bool counted(int32_t input) { return (input >= 4 && input <= 8) || input == 10 || input >= 16; }

// With host rows for two players, players 0 and 1 get those rows while 2 to 4 fall back to the
// built-in one.
const int32_t* default_row(int32_t player) {
  return player >= 0 && player < s_host_players ? s_host_defaults[player] : kPsxDefaults;
}

// Both arguments must point at five rows. Since each row is an array of 24, sizeof primary[p] is
// the size of the whole row and not of a pointer.
void fill_defaults(int32_t (*primary)[24], int32_t (*alternate)[24]) {
  for (int32_t p = 0; p < 5; ++p) {
    memcpy(primary[p], default_row(p), sizeof primary[p]);
    memset(alternate[p], 0, sizeof alternate[p]);
  }
}

std::string trim(const std::string& s) {
  size_t a = 0, b = s.size();
  while (a < b && isspace(static_cast<unsigned char>(s[a]))) ++a;
  while (b > a && isspace(static_cast<unsigned char>(s[b - 1]))) --b;
  return s.substr(a, b - a);
}

// Mouse buttons sit just past the keyboard codes: 514 becomes "Mouse2", which
// psx_kb_name_to_scancode turns back into 512 + 2. The two functions must stay inverse or a saved
// binding is lost on the next load.
std::string name_of(int32_t code) {
  if (code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
  return lb_scancode_file_name(code);
}

// Builds the text read_line splits at the comma. A zero alternate is left out, because a value
// without a comma reads back as alternate 0.
std::string value_of(int32_t primary, int32_t alternate) {
  std::string v = name_of(primary);
  if (alternate != 0) v += ", " + name_of(alternate);
  return v;
}

// The player a section name selects: "player" and digits whose value is 1..5 (leading zeros allowed); -1 none.
int32_t player_of_section(const std::string& name) {
  if (name.compare(0, 6, "player") != 0 || name.size() <= 6) return -1;
  std::string digits = name.substr(6);
  bool all = digits.find_first_not_of("0123456789") == std::string::npos;
  // Dropping leading zeros before the length test lets "player03" give "3" and so row 2, while
  // "player10" keeps two digits and is refused. A number made only of zeros becomes "0", which is
  // below the accepted range.
  size_t lead = digits.find_first_not_of('0');
  std::string number = lead == std::string::npos ? "0" : digits.substr(lead);
  return all && number.size() == 1 && number[0] >= '1' && number[0] <= '5' ? number[0] - '1' : -1;
}

// The writer edits the sections this reader reads.
bool same_player_section(const std::string& name, const std::string& wanted) {
  int32_t player = player_of_section(name);
  return player >= 0 && player == player_of_section(wanted);
}

// One line of at most 255 characters; player is the selected row or -1.
int32_t read_line(const std::string& raw, int32_t* player, int32_t (*primary)[24], int32_t (*alternate)[24],
                  uint32_t* seen) {
  std::string line = trim(raw);
  if (line.empty() || line[0] == '#' || line[0] == ';') return 0;
  if (line[0] == '[') {
    size_t end = line.find(']');
    // Without a closing bracket the rest of the line serves as the name. A section that names no
    // player sets the row to -1, so its entries are skipped until the next player header.
    std::string name = line.substr(1, end == std::string::npos ? std::string::npos : end - 1);
    *player = player_of_section(name);
    // Bit p is set by the header alone, even if the section has no keys. Callers that don't need
    // this pass null.
    if (*player >= 0 && seen) *seen |= 1u << *player;
    return 0;
  }
  size_t eq = line.find('=');
  if (eq == std::string::npos || *player < 0) return 0;
  std::string key = trim(line.substr(0, eq));
  for (char& c : key) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  int32_t input = -1;
  for (int32_t i = 0; i < 24 && input < 0; ++i)
    if (key == kPsxKbKeyName[i]) input = i;
  if (input < 0) return 0;
  std::string value = trim(line.substr(eq + 1));
  size_t comma = value.find(',');
  std::string first = trim(value.substr(0, comma));
  // A name that is not recognised gives 0, so the input ends up unbound and does not keep its
  // default. When an input appears twice, the later line wins and both lines are counted.
  primary[*player][input] = psx_kb_name_to_scancode(first.c_str());
  // "cross = X, Return" stores 27 and 40. With no comma the alternate is cleared explicitly, so
  // nothing from an earlier line survives.
  alternate[*player][input] =
      comma == std::string::npos ? 0 : psx_kb_name_to_scancode(trim(value.substr(comma + 1)).c_str());
  return counted(input) ? 1 : 0;
}

// Returns -1 when the file exists but cannot be read, 0 when missing, else 1 with *count set.
int32_t parse_file(const char* path, int32_t (*primary)[24], int32_t (*alternate)[24], uint32_t* seen, int32_t* count) {
  std::string text;
  // The tables and the seen mask are touched only in state 1, so after a missing or unreadable
  // file they still hold what the caller put there.
  int32_t state = lb_read_file(path, &text);
  *count = state == 1 ? psx_kb_parse_text(text.data(), text.size(), primary, alternate, seen) : 0;
  return state;
}

void append_line(std::string* out, int32_t input, int32_t primary, int32_t alternate) {
  char line[160];
  if (alternate != 0)
    snprintf(line, sizeof line, "%-9s = %s, %s\n", kPsxKbKeyName[input], name_of(primary).c_str(),
             name_of(alternate).c_str());
  else
    snprintf(line, sizeof line, "%-9s = %s\n", kPsxKbKeyName[input], name_of(primary).c_str());
  *out += line;
}

std::string full_file() {
  std::string f =
      "# PSXZeltra Keyboard Keybinds (keyboard -> DualShock).\n"
      "# Written by the launcher in the format of the runtime's own keybinds reader;\n"
      "# also read/regenerated by the game's own runtime. Edit values and\n"
      "# restart, or rebind live in the launcher's Controls page.\n"
      "# Use SDL key names, or \"None\" to leave an input unbound.\n\n";
  for (int32_t p = 0; p < 5; ++p) {
    f += "[player" + std::to_string(p + 1) + "]\n";
    for (int32_t i = 0; i < 24; ++i) append_line(&f, i, s_psx_binds[p][i], s_psx_binds_alt[p][i]);
    f += '\n';
  }
  return f;
}

// A whole-file rewrite never replaces a file that exists but cannot be read.
void store_whole(const char* path, const std::string& bytes) {
  std::string current;
  if (!path || lb_read_file(path, &current) < 0) return;
  lb_store_file(path, bytes);
}

// Without host defaults the store owns the file and rewrites all five players. With them it edits
// only the keys of the host's players through launcher_ini_kv_write; rows past that count are not
// written. same_player_section lets a header such as [player01] be matched as player1.
void psx_kb_write_ini(const char* path) {
  if (!path) return;
  if (s_host_players == 0) {
    store_whole(path, full_file());
    return;
  }
  for (int32_t p = 0; p < s_host_players; ++p) {
    std::string section = "player" + std::to_string(p + 1);
    for (int32_t i = 0; i < 24; ++i)
      launcher_ini_kv_write(path, section.c_str(), kPsxKbKeyName[i],
                            value_of(s_psx_binds[p][i], s_psx_binds_alt[p][i]).c_str(), same_player_section);
  }
}

void ensure(const char* path) {
  if (!s_psx_binds_init) zui_psx_binds_init(path);
}

bool in_range(int32_t player, int32_t input) { return player >= 0 && player <= 4 && input >= 0 && input <= 23; }

// Reads one player's row from a profile and returns 1 only if the file had a counted key. The
// player must be 0 to 4, since it is used as a shift and a row index. The outputs may be filled
// even when the result is 0, so callers pass scratch arrays.
int32_t psx_kb_read_profile_row(const char* profile_path, int32_t player, int32_t* primary_out,
                                int32_t* alternate_out) {
  int32_t primary[5][24], alternate[5][24];
  // Inputs the profile doesn't mention therefore take the default of the row that is read.
  fill_defaults(primary, alternate);
  uint32_t seen = 0;
  int32_t count = 0;
  parse_file(profile_path, primary, alternate, &seen, &count);
  // The player's own section is preferred, then [player1]. Saved profiles contain only [player1],
  // so loading one for player 2 finds bit 2 clear and bit 0 set and uses row 0.
  int32_t row = (seen & (1u << player)) ? player : (seen & 1u) ? 0 : -1;
  if (row < 0) return 0;
  memcpy(primary_out, primary[row], sizeof primary[row]);
  memcpy(alternate_out, alternate[row], sizeof alternate[row]);
  return count > 0 ? 1 : 0;
}

int32_t psx_get(const KbAdapter*, const char* f, int32_t p, int32_t b, int32_t s) {
  return zui_psx_binds_get_slot(f, p, b, s);
}
int32_t psx_default(const KbAdapter*, int32_t p, int32_t b, int32_t s) { return zui_psx_binds_default_key(p, b, s); }
// Codes come in pairs, primary then alternate: input 6 takes codes[12] and codes[13]. Because the
// alternate is set last, a pair with the same non-zero code twice ends up with the key in the
// alternate slot and the primary at 0.
void psx_apply(const KbAdapter*, const char* f, int32_t p, const int32_t* codes) {
  for (int32_t b = 0; b < 24; ++b) {
    zui_psx_binds_set_slot(f, p, b, 1, 0);
    zui_psx_binds_set_slot(f, p, b, 0, codes[b * 2]);
    zui_psx_binds_set_slot(f, p, b, 1, codes[b * 2 + 1]);
  }
}
void psx_reset(const KbAdapter*, const char* f, int32_t p) { zui_psx_binds_reset(f, p); }
int32_t psx_save_file(const KbAdapter*, const char* f, int32_t p, const char* path) {
  return zui_psx_binds_save_profile(f, p, path);
}
int32_t psx_load_file(const KbAdapter*, const char* f, int32_t p, const char* path) {
  return zui_psx_binds_load_profile(f, p, path);
}
int32_t psx_matches_file(const KbAdapter*, const char* f, int32_t p, const char* path) {
  return zui_psx_binds_matches_profile(f, p, path);
}
int32_t psx_is_default(const KbAdapter*, const char* f, int32_t p) { return zui_psx_binds_is_default(f, p); }

// Supplies the fixed shape of the store (5 players, 24 buttons, 2 slots) along with the forwarding
// functions. The id and the two profile folder settings are all that differ between adapters.
KbAdapter make_adapter(const char* id, const char* env, const char* folder) {
  KbAdapter a{};
  a.id = id;
  a.profiles_dir_env = env;
  a.profiles_folder = folder;
  a.players = 5;
  a.buttons = 24;
  a.slots = 2;
  a.ids = kPsxKbKeyName;
  a.get = psx_get;
  a.default_code = psx_default;
  a.apply = psx_apply;
  a.reset = psx_reset;
  a.save_file = psx_save_file;
  a.load_file = psx_load_file;
  a.matches_file = psx_matches_file;
  a.is_default = psx_is_default;
  return a;
}

const KbAdapter kPsxAdapter = make_adapter("psx", "PSXZELTRA_KEYBOARD_PROFILES_DIR", "psxzeltra/keyboard-profiles");
// Works on the same static tables as kPsxAdapter, so a change made through either one is visible
// through the other.
const KbAdapter kPs2Adapter = make_adapter("ps2", nullptr, nullptr);

}  // namespace

// SDL's own names are tried first, and the aliases are consulted only when SDL knows no such key.
// The result 0 covers null, empty and unknown names alike, so callers cannot tell a misspelt key
// from an unbound one.
int32_t psx_kb_name_to_scancode(const char* name) {
  if (!name || !*name) return 0;
  int32_t code = SDL_GetScancodeFromName(name);
  if (code != 0) return code;
  std::string n(name, strnlen(name, 31));
  for (char& c : n) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  int32_t alias = lb_key_alias(n);
  if (alias) return alias;
  if (n == "lalt") return 226;
  if (n == "ralt") return 230;
  if (n == "lmb") return 513;
  if (n == "mmb") return 514;
  if (n == "rmb") return 515;
  // "mouse3" gives 515, the same code as "rmb"; any digit outside 1 to 5 falls through to 0.
  if (n.size() == 6 && n.compare(0, 5, "mouse") == 0 && n[5] >= '1' && n[5] <= '5') return 512 + (n[5] - '0');
  return 0;
}

int32_t psx_kb_parse_text(const char* text, uint64_t size, int32_t (*primary)[24], int32_t (*alternate)[24],
                          uint32_t* seen) {
  std::string all(text, static_cast<size_t>(size));
  // The selected row lives across lines and pieces, starting at -1 so that entries before the
  // first player header are ignored.
  int32_t player = -1, count = 0;
  size_t start = 0;
  while (start < all.size()) {
    size_t lf = all.find('\n', start);
    size_t end = lf == std::string::npos ? all.size() : lf;
    // A line reader with a 256-byte buffer hands longer lines over in pieces.
    for (size_t p = start;; p += 255) {
      // A 600-character line is read as pieces of 255, 255 and 90, each parsed as a line of its
      // own. The loop stops once the remainder is at most 255, so end - p never wraps below zero.
      count += read_line(all.substr(p, std::min<size_t>(255, end - p)), &player, primary, alternate, seen);
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return count;
}

void zui_psx_binds_forget() {
  s_psx_binds_init = 0;
  s_host_players = 0;
}

void zui_psx_binds_init(const char* path) {
  fill_defaults(s_psx_binds, s_psx_binds_alt);
  // Set before any of the returns below, so a null path or an unreadable file leaves the defaults
  // in use and ensure() doesn't try again.
  s_psx_binds_init = 1;
  if (!path) return;
  int32_t count = 0;
  int32_t state = parse_file(path, s_psx_binds, s_psx_binds_alt, nullptr, &count);
  if (state == 0) {
    psx_kb_write_ini(path);
    return;
  }
  // With host defaults the parsed rows stand as they are, including a player whose keys are all
  // unbound.
  if (state < 0 || s_host_players > 0) return;
  if (count > 0) {
    for (int32_t p = 0; p < 5; ++p) {
      // Only primaries decide whether a player counts as empty. Such a row gets the built-in keys
      // back in memory, its alternates are kept, and the file is not rewritten here.
      bool empty = true;
      for (int32_t i = 0; i < 24; ++i) empty = empty && s_psx_binds[p][i] == 0;
      if (empty) memcpy(s_psx_binds[p], kPsxDefaults, sizeof kPsxDefaults);
    }
  } else {
    // The file existed but had no counted key, so whatever was parsed is dropped and the file is
    // replaced with defaults.
    for (int32_t p = 0; p < 5; ++p) {
      memcpy(s_psx_binds[p], kPsxDefaults, sizeof kPsxDefaults);
      memset(s_psx_binds_alt[p], 0, sizeof s_psx_binds_alt[p]);
    }
    psx_kb_write_ini(path);
  }
}

int32_t zui_psx_binds_get(const char* path, int32_t player, int32_t input) {
  return zui_psx_binds_get_slot(path, player, input, 0);
}

int32_t zui_psx_binds_get_slot(const char* path, int32_t player, int32_t input, int32_t slot) {
  ensure(path);
  if (!in_range(player, input)) return 0;
  return slot == 1 ? s_psx_binds_alt[player][input] : s_psx_binds[player][input];
}

void zui_psx_binds_set(const char* path, int32_t player, int32_t input, int32_t code) {
  zui_psx_binds_set_slot(path, player, input, 0, code);
}

void zui_psx_binds_set_slot(const char* path, int32_t player, int32_t input, int32_t slot, int32_t code) {
  if (!in_range(player, input)) return;
  ensure(path);
  int32_t& primary = s_psx_binds[player][input];
  int32_t& alternate = s_psx_binds_alt[player][input];
  if (slot == 1) {
    // One key never fills both slots of an input. With primary 27, setting the alternate to 27
    // moves the key: primary 0, alternate 27. Other inputs are not checked, since the defaults
    // themselves share the arrow keys between directions and left stick.
    if (code != 0 && code == primary) primary = 0;
    alternate = code;
  } else {
    if (code != 0 && code == alternate) alternate = 0;
    primary = code;
  }
  psx_kb_write_ini(path);
}

void zui_psx_binds_save(const char* path) {
  ensure(path);
  psx_kb_write_ini(path);
}

void zui_psx_binds_reset(const char* path, int32_t player) {
  if (player < 0 || player > 4) return;
  ensure(path);
  memcpy(s_psx_binds[player], default_row(player), sizeof s_psx_binds[player]);
  memset(s_psx_binds_alt[player], 0, sizeof s_psx_binds_alt[player]);
  psx_kb_write_ini(path);
}

int32_t zui_psx_binds_default_key(int32_t player, int32_t input, int32_t slot) {
  if (slot == 1 || !in_range(player, input)) return 0;
  return default_row(player)[input];
}

int32_t zui_psx_binds_is_default(const char* path, int32_t player) {
  if (player < 0 || player > 4) return 0;
  ensure(path);
  const int32_t* row = default_row(player);
  for (int32_t i = 0; i < 24; ++i)
    if (s_psx_binds[player][i] != row[i] || s_psx_binds_alt[player][i] != 0) return 0;
  return 1;
}

// The row is written under [player1] whichever player it came from, so that a profile can be
// loaded for any player.
int32_t zui_psx_binds_save_profile(const char* path, int32_t player, const char* profile_path) {
  if (!profile_path || !*profile_path || player < 0 || player > 4) return 0;
  ensure(path);
  std::string f =
      "# psxzeltra keyboard profile: one player's keys (keyboard -> DualShock).\n"
      "# The file name is the profile's name. Values are SDL key names, which\n"
      "# name a key by its place on the keyboard; \"None\" leaves an input\n"
      "# unbound; a second name after a comma is the alternate key.\n\n[player1]\n";
  for (int32_t i = 0; i < 24; ++i) append_line(&f, i, s_psx_binds[player][i], s_psx_binds_alt[player][i]);
  return lb_store_file(profile_path, f);
}

int32_t zui_psx_binds_load_profile(const char* path, int32_t player, const char* profile_path) {
  if (!profile_path || !*profile_path || player < 0 || player > 4) return 0;
  int32_t primary[24], alternate[24];
  // Parsing goes to local arrays first, so a profile that fails leaves the live bindings and the
  // file unchanged.
  if (!psx_kb_read_profile_row(profile_path, player, primary, alternate)) return 0;
  ensure(path);
  memcpy(s_psx_binds[player], primary, sizeof primary);
  memcpy(s_psx_binds_alt[player], alternate, sizeof alternate);
  psx_kb_write_ini(path);
  return 1;
}

// Compares against the row a load would produce, so inputs missing from the profile are compared
// as defaults. Both slots must be equal.
int32_t zui_psx_binds_matches_profile(const char* path, int32_t player, const char* profile_path) {
  if (!profile_path || !*profile_path || player < 0 || player > 4) return 0;
  int32_t primary[24], alternate[24];
  if (!psx_kb_read_profile_row(profile_path, player, primary, alternate)) return 0;
  ensure(path);
  return memcmp(primary, s_psx_binds[player], sizeof primary) == 0 &&
                 memcmp(alternate, s_psx_binds_alt[player], sizeof alternate) == 0
             ? 1
             : 0;
}

void zui_psx_binds_host_defaults(const int32_t (*rows)[24], int32_t count) {
  if (rows && count >= 1 && count <= 5) {
    s_host_players = count;
    for (int32_t p = 0; p < count; ++p)
      for (int32_t i = 0; i < 24; ++i) {
        int32_t c = rows[p][i];
        // Codes outside 1 to 511 become unbound, which includes the mouse codes 513 to 517.
        s_host_defaults[p][i] = c >= 1 && c <= 511 ? c : 0;
      }
  } else {
    s_host_players = 0;
  }
  // Makes the next access reload the file over the new defaults; otherwise the tables would still
  // hold rows built from the old ones.
  s_psx_binds_init = 0;
}

// Rereads the file and confirms that it holds the primaries now in memory. Each expected player,
// the host's count or all five, needs its own section, because a missing one would be filled with
// defaults and could match by accident. Alternates are not compared.
int32_t zui_psx_binds_check_saved(const char* path) {
  ensure(path);
  int32_t primary[5][24], alternate[5][24];
  fill_defaults(primary, alternate);
  uint32_t seen = 0;
  int32_t count = 0;
  if (parse_file(path, primary, alternate, &seen, &count) != 1 || count == 0) return 0;
  int32_t n = s_host_players > 0 ? s_host_players : 5;
  for (int32_t p = 0; p < n; ++p)
    if (!(seen & (1u << p)) || memcmp(primary[p], s_psx_binds[p], sizeof primary[p]) != 0) return 0;
  return 1;
}

const KbAdapter* zui_psx_kb_adapter(const char* system_id) {
  if (!system_id) return nullptr;
  if (strcmp(system_id, "psx") == 0) return &kPsxAdapter;
  if (strcmp(system_id, "ps2") == 0) return &kPs2Adapter;
  return nullptr;
}
