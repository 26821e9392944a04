// Keyboard profile files, their names and folder, and the in-use answer.
#include "launcher/bindings/kb_profiles.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <ctype.h>
#include <dirent.h>
#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <strings.h>
#include <sys/stat.h>

#include <algorithm>
#include <string>
#include <vector>

#include "launcher/bindings/ini_kv.h"

namespace {

// Keeps one-player key sets as .ini files in a console's folder and finds which of them matches
// the player's current keys. Names are checked by zui_kbp_check_name and then resolved by
// find_profile to the spelling on disk. Loading parses a file over the default keys and passes the
// codes to the adapter's apply, unless the adapter brings its own file hooks. This counter ties
// the parts together: operations that change profile files or load keys raise it, and answers
// remembered in s_use under an older number are worked out again.
int32_t s_generation = 1;

// The last in-use answer for one player with the inputs it was based on. An empty answer is
// remembered as well, so keys that match no profile do not cause a folder scan on each query.
struct UseEntry {
  int32_t valid;
  int32_t generation;
  uint32_t hash;
  std::string id, folder, data, answer;
};
// Indexed by the zero-based player, which valid_player keeps below 8.
UseEntry s_use[8];

// Must pass before the required callbacks are used. Two slots is the most the file format can
// hold: a key and one alternate after a comma. The optional hooks are not checked here.
bool complete(const KbAdapter* a) {
  return a && a->id && a->ids && a->get && a->default_code && a->apply && a->buttons >= 1 && a->buttons <= 32 &&
         (a->slots == 1 || a->slots == 2);
}

// Players count from 0 in this code, one less than in the page calls.
bool valid_player(const KbAdapter* a, int32_t player) { return player >= 0 && player < a->players && player < 8; }

bool is_snes(const KbAdapter* a) { return strcmp(a->id, "snes") == 0; }

// Also strips the carriage return of files with Windows line ends. Text of nothing but spaces
// becomes empty.
std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

std::string path_of(const std::string& folder, const std::string& name) { return folder + "/" + name + ".ini"; }

// Returns the names without extension, sorted. A missing or unreadable folder gives an empty list,
// the same as a folder without profiles.
std::vector<std::string> list_stems(const char* folder) {
  std::vector<std::string> out;
  if (!folder || !*folder) return out;
  DIR* d = opendir(folder);
  if (!d) return out;
  while (dirent* e = readdir(d)) {
    std::string name = e->d_name;
    struct stat st;
    // stat follows links, so a link to a file is listed while a dangling one is skipped.
    if (stat((std::string(folder) + "/" + name).c_str(), &st) != 0 || S_ISDIR(st.st_mode)) continue;
    // The bounds are a stem of 1 to 32 characters plus the four of ".ini".
    if (name.size() < 5 || name.size() > 36 || strcasecmp(name.c_str() + name.size() - 4, ".ini") != 0) continue;
    std::string stem = name.substr(0, name.size() - 4);
    // Default is refused here too, so a file of that name cannot appear beside the built-in entry.
    if (zui_kbp_check_name(stem.c_str()) != 0) continue;
    if (out.size() < 128) out.push_back(stem);
  }
  closedir(d);
  // Names that differ only in case are ordered by their bytes, which keeps the first match in
  // find_profile and zui_kbp_in_use independent of directory order.
  std::sort(out.begin(), out.end(), [](const std::string& a, const std::string& b) {
    int c = strcasecmp(a.c_str(), b.c_str());
    return c != 0 ? c < 0 : a < b;
  });
  return out;
}

// The saved stem of a profile (any case), or empty.
std::string find_profile(const char* folder, const char* name) {
  // name must not be null; callers run it through zui_kbp_check_name first, which rejects null.
  for (const std::string& s : list_stems(folder))
    if (strcasecmp(s.c_str(), name) == 0) return s;
  return std::string();
}

// Tries SDL's key names first, then the mouse names, then the short aliases. Unknown text gives 0,
// the same as "None".
int32_t code_of(const KbAdapter* a, const std::string& value) {
  if (value.empty()) return 0;
  int32_t code = SDL_GetScancodeFromName(value.c_str());
  if (code) return code;
  std::string v = value.substr(0, 39);
  for (char& c : v) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // Mouse buttons take codes above the SDL scancode range, so "Mouse3" becomes 515, and name_of
  // turns 515 back into "Mouse3".
  if (is_snes(a) && v.size() == 6 && v.compare(0, 5, "mouse") == 0 && v[5] >= '1' && v[5] <= '5')
    return 512 + (v[5] - '0');
  struct Alias {
    const char* name;
    int32_t code;
  };
  // Short spellings mapped to SDL scancodes, such as "lshift" for the key SDL calls "Left Shift".
  static const Alias kAliases[] = {{"enter", 40},     {"return", 40}, {"tab", 43},    {"space", 44},    {"lshift", 225},
                                   {"rshift", 229},   {"lctrl", 224}, {"rctrl", 228}, {"lalt", 226},    {"ralt", 230},
                                   {"backslash", 49}, {"escape", 41}, {"esc", 41},    {"backspace", 42}};
  for (const Alias& al : kAliases)
    if (v == al.name) return al.code;
  return 0;
}

// The reverse of code_of. A code for which SDL has no name is written as "None" and so comes back
// unbound.
std::string name_of(const KbAdapter* a, int32_t code) {
  if (code >= 1 && code <= 511) {
    const char* n = SDL_GetScancodeName(static_cast<SDL_Scancode>(code));
    if (n && *n) return n;
  }
  if (is_snes(a) && code >= 513 && code <= 517) return "Mouse" + std::to_string(code - 512);
  return "None";
}

// Reads a profile file for one player into codes[button * slots + slot]; false on failure.
bool read_profile(const KbAdapter* a, int32_t player, const char* path, std::vector<int32_t>* codes) {
  std::string text;
  if (lb_read_file(path, &text) != 1) return false;
  int32_t per = a->buttons * a->slots;
  std::vector<int32_t> rows(8 * per);
  for (int32_t r = 0; r < 8; ++r)
    for (int32_t b = 0; b < a->buttons; ++b)
      for (int32_t s = 0; s < a->slots; ++s)
        rows[r * per + b * a->slots + s] = a->default_code(a, r < a->players ? r : 0, b, s);
  bool seen[8] = {false};
  int32_t accepted[8] = {0};
  int32_t row = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // A line over 255 characters is parsed in pieces, each as a line of its own: 300 characters
    // give pieces of 255 and 45. The second condition lets an empty line pass through once.
    for (size_t p = start; p < end || p == start; p += 255) {
      std::string line = trim(text.substr(p, std::min<size_t>(255, end - p)));
      if (!line.empty() && line[0] != ';' && line[0] != '#') {
        if (line[0] == '[') {
          // Any bracketed line closes the current section, so keys under an unknown heading are
          // ignored until a heading from [player1] to [player8] follows.
          row = -1;
          if (line.size() == 9 && line.compare(0, 7, "[player") == 0 && line[7] >= '1' && line[7] <= '8' &&
              line[8] == ']') {
            row = line[7] - '1';
            seen[row] = true;
          }
        } else if (row >= 0) {
          size_t eq = line.find('=');
          if (eq != std::string::npos) {
            std::string key = trim(line.substr(0, eq));
            for (int32_t b = 0; b < a->buttons; ++b) {
              if (!a->ids[b] || strcasecmp(key.c_str(), a->ids[b]) != 0) continue;
              std::string value = line.substr(eq + 1);
              size_t comma = value.find(',');
              std::string first = trim(value.substr(0, comma));
              // An unknown key name stores 0 and still counts as accepted. If an input is listed
              // twice, the later line wins.
              rows[row * per + b * a->slots] = code_of(a, first);
              // Without a comma the alternate is cleared, so a default alternate does not survive
              // beside a key the file sets.
              if (a->slots == 2)
                rows[row * per + b * 2 + 1] =
                    comma == std::string::npos ? 0 : code_of(a, trim(value.substr(comma + 1)));
              ++accepted[row];
              break;
            }
          }
        }
      }
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  // Uses the player's own section if there is one, else [player1]. A file holding just [player1]
  // therefore loads for player index 2 as well, but an own section without a known key fails with
  // no fallback.
  int32_t use = seen[player] ? player : seen[0] ? 0 : -1;
  if (use < 0 || accepted[use] == 0) return false;
  codes->assign(rows.begin() + use * per, rows.begin() + (use + 1) * per);
  return true;
}

// Lists codes by button, then slot, the same layout read_profile produces, so the two vectors can
// be compared directly.
std::vector<int32_t> current_codes(const KbAdapter* a, const char* data, int32_t player) {
  std::vector<int32_t> codes;
  for (int32_t b = 0; b < a->buttons; ++b)
    for (int32_t s = 0; s < a->slots; ++s) codes.push_back(a->get(a, data, player, b, s));
  return codes;
}

// The adapter's own test wins if it has one; otherwise a single differing slot is enough to say
// no.
bool keys_are_default(const KbAdapter* a, const char* data, int32_t player) {
  if (a->is_default) return a->is_default(a, data, player) != 0;
  for (int32_t b = 0; b < a->buttons; ++b)
    for (int32_t s = 0; s < a->slots; ++s)
      if (a->get(a, data, player, b, s) != a->default_code(a, player, b, s)) return false;
  return true;
}

// Writes the keys under [player1] whichever player they come from; read_profile's fallback lets
// another player load them.
std::string profile_text(const KbAdapter* a, const char* data, int32_t player) {
  std::string f = std::string("# ") + a->id + " keyboard profile: one player's keys. The file name is the\n";
  f += "# profile's name. Values are SDL key names, which name a key by its\n";
  f += "# place on the keyboard; \"None\" leaves an input unbound";
  f += a->slots == 2 ? "; a second name after a comma is the alternate key" : "";
  f += ".\n\n[player1]\n";
  for (int32_t b = 0; b < a->buttons; ++b) {
    char line[160];
    std::string key = name_of(a, a->get(a, data, player, b, 0));
    int32_t alt = a->slots == 2 ? a->get(a, data, player, b, 1) : 0;
    // With no alternate the comma is left out, which reads back as an unbound alternate. An
    // alternate without a main key is written as "None, " and its name.
    if (alt >= 1)
      snprintf(line, sizeof line, "%-9s = %s, %s\n", a->ids[b], key.c_str(), name_of(a, alt).c_str());
    else
      snprintf(line, sizeof line, "%-9s = %s\n", a->ids[b], key.c_str());
    f += line;
  }
  return f;
}

// Creates each parent in turn: "/a/b" tries "/a", then "/a/b". Results are ignored because
// existing folders fail as well; a real failure shows when the file is written.
void make_dirs(const std::string& folder) {
  for (size_t i = 1; i <= folder.size(); ++i)
    if (i == folder.size() || folder[i] == '/') mkdir(folder.substr(0, i).c_str(), 0777);
}

}  // namespace

// The console's own variable names the folder itself, while the shared variable gets the id
// appended. Next come XDG_CONFIG_HOME and HOME, so nes by default ends up in
// $HOME/.config/zeltra-ui/keyboard-profiles/nes.
int32_t zui_kbp_dir(const KbAdapter* a, char* buffer, size_t size) {
  if (!buffer || size == 0) return 0;
  buffer[0] = 0;
  if (!a || !a->id) return 0;
  std::string folder;
  const char* env = a->profiles_dir_env ? getenv(a->profiles_dir_env) : nullptr;
  const char* shared = getenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR");
  if (env && *env) {
    folder = env;
  } else if (shared && *shared) {
    folder = std::string(shared) + "/" + a->id;
  } else {
    std::string rel = a->profiles_folder ? a->profiles_folder : std::string("zeltra-ui/keyboard-profiles/") + a->id;
    const char* xdg = getenv("XDG_CONFIG_HOME");
    const char* home = getenv("HOME");
    if (xdg && *xdg)
      folder = std::string(xdg) + "/" + rel;
    else if (home && *home)
      folder = std::string(home) + "/.config/" + rel;
    else
      return 0;
  }
  // A path that does not fit is refused instead of cut, since a cut path could name another
  // folder.
  if (folder.size() + 1 > size) return 0;
  memcpy(buffer, folder.c_str(), folder.size() + 1);
  return 1;
}

// The allowed characters include no slash, so a name cannot lead out of the profile folder.
int32_t zui_kbp_check_name(const char* name) {
  if (!name) return KBP_BAD_NAME;
  size_t n = strlen(name);
  if (n < 1 || n > 32) return KBP_BAD_NAME;
  for (size_t i = 0; i < n; ++i) {
    char c = name[i];
    if (!isalnum(static_cast<unsigned char>(c)) && !strchr(" ()+-._", c)) return KBP_BAD_NAME;
  }
  if (name[0] == ' ' || name[0] == '.' || name[n - 1] == ' ' || name[n - 1] == '.') return KBP_BAD_NAME;
  // Windows reserves device names whatever the extension, so the part before the first dot is
  // tested: "con.old" is refused like "con".
  std::string stem(name, strcspn(name, "."));
  for (char& c : stem) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  if (stem == "con" || stem == "prn" || stem == "aux" || stem == "nul") return KBP_BAD_NAME;
  if (stem.size() == 4 && (stem.compare(0, 3, "com") == 0 || stem.compare(0, 3, "lpt") == 0) && isdigit(stem[3]))
    return KBP_BAD_NAME;
  // Reserved in any case for the built-in entry, and given its own code so callers can tell it
  // from a malformed name.
  if (strcasecmp(name, "Default") == 0) return KBP_DEFAULT;
  return KBP_OK;
}

// Default takes the first place and counts toward capacity, so a capacity of 1 returns just that.
int32_t zui_kbp_list(const char* folder, char (*names)[33], int32_t capacity) {
  if (!names || capacity <= 0) return 0;
  int32_t count = 0;
  snprintf(names[count++], 33, "Default");
  for (const std::string& s : list_stems(folder)) {
    if (count >= capacity) break;
    snprintf(names[count++], 33, "%s", s.c_str());
  }
  return count;
}

int32_t zui_kbp_save_as(const KbAdapter* a, const char* folder, const char* name, const char* data, int32_t player,
                        int32_t overwrite) {
  int32_t check = zui_kbp_check_name(name);
  if (check != 0) return check;
  if (!complete(a) || !valid_player(a, player) || !folder || !*folder) return KBP_FAILED;
  std::string existing = find_profile(folder, name);
  if (!existing.empty() && !overwrite) return KBP_EXISTS;
  // Overwriting keeps the spelling on disk: saving "fps" over an existing "FPS" writes to the FPS
  // profile.
  std::string path = path_of(folder, existing.empty() ? std::string(name) : existing);
  if (path.size() > 1023) return KBP_FAILED;
  // Comes after the checks, so a refused save leaves no new folder behind.
  make_dirs(folder);
  if (a->save_file) {
    // The console writes its own form to a temporary name; the crash-safe writer publishes those bytes,
    // so the profile follows the rule of every binding file (a link written through, a device refused).
    std::string tmp = path + ".tmp";
    std::string bytes;
    // Removes a leftover from an earlier run, so old bytes cannot be taken for this save.
    remove(tmp.c_str());
    const bool ok = a->save_file(a, data, player, tmp.c_str()) && lb_read_file(tmp.c_str(), &bytes) == 1 &&
                    lb_store_file(path.c_str(), bytes);
    remove(tmp.c_str());
    if (!ok) return KBP_FAILED;
  } else if (!lb_store_file(path.c_str(), profile_text(a, data, player))) {
    return KBP_FAILED;
  }
  // The key hash does not cover files, so without this zui_kbp_in_use could keep an answer from
  // before the save.
  ++s_generation;
  return KBP_OK;
}

// Returns 1 or 0. If the generic reader rejects the file, apply is not reached and the keys stay
// as they were.
int32_t zui_kbp_load_file(const KbAdapter* a, const char* data, int32_t player, const char* path) {
  if (!complete(a) || !valid_player(a, player) || !path) return 0;
  ++s_generation;
  if (a->load_file) return a->load_file(a, data, player, path) ? 1 : 0;
  std::vector<int32_t> codes;
  if (!read_profile(a, player, path, &codes)) return 0;
  a->apply(a, data, player, codes.data());
  return 1;
}

// Default is handled before the name check, which would reject it, and needs no file.
int32_t zui_kbp_load(const KbAdapter* a, const char* folder, const char* name, const char* data, int32_t player) {
  if (!complete(a) || !valid_player(a, player)) return KBP_FAILED;
  if (name && strcasecmp(name, "Default") == 0) {
    if (a->reset) {
      a->reset(a, data, player);
    } else {
      std::vector<int32_t> codes;
      for (int32_t b = 0; b < a->buttons; ++b)
        for (int32_t s = 0; s < a->slots; ++s) codes.push_back(a->default_code(a, player, b, s));
      a->apply(a, data, player, codes.data());
    }
    ++s_generation;
    // Reads the keys back, so a store that did not take the defaults is reported as a failure.
    return keys_are_default(a, data, player) ? KBP_OK : KBP_FAILED;
  }
  if (zui_kbp_check_name(name) != 0) return KBP_BAD_NAME;
  std::string stem = find_profile(folder, name);
  if (stem.empty()) return KBP_MISSING;
  std::string path = path_of(folder, stem);
  if (path.size() > 1023) return KBP_MISSING;
  return zui_kbp_load_file(a, data, player, path.c_str()) ? KBP_OK : KBP_UNREADABLE;
}

int32_t zui_kbp_rename(const char* folder, const char* old_name, const char* new_name) {
  if (old_name && strcasecmp(old_name, "Default") == 0) return KBP_DEFAULT;
  int32_t check = zui_kbp_check_name(new_name);
  if (check != 0) return check;
  if (zui_kbp_check_name(old_name) != 0) return KBP_BAD_NAME;
  std::string old_stem = find_profile(folder, old_name);
  if (old_stem.empty()) return KBP_MISSING;
  // Skipped for a change of case, where the search would find the profile being renamed.
  if (strcasecmp(old_name, new_name) != 0 && !find_profile(folder, new_name).empty()) return KBP_EXISTS;
  std::string from = path_of(folder, old_stem), to = path_of(folder, new_name);
  if (to.size() > 1023) return KBP_FAILED;
  if (from == to) return KBP_OK;
  // A change of case only: on a folder that tells case apart another file may hold the new name.
  struct stat a, b;
  // Where case is ignored, both paths reach the same device and inode and the rename goes on.
  // Where case counts, a different inode means another profile holds the name. A target that does
  // not exist is free.
  if (stat(to.c_str(), &b) == 0 && (stat(from.c_str(), &a) != 0 || a.st_dev != b.st_dev || a.st_ino != b.st_ino))
    return KBP_EXISTS;
  ++s_generation;
  return rename(from.c_str(), to.c_str()) == 0 ? KBP_OK : KBP_FAILED;
}

int32_t zui_kbp_delete(const char* folder, const char* name) {
  if (name && strcasecmp(name, "Default") == 0) return KBP_DEFAULT;
  if (zui_kbp_check_name(name) != 0) return KBP_BAD_NAME;
  if (!folder || !*folder) return KBP_MISSING;
  std::string stem = find_profile(folder, name);
  if (stem.empty()) return KBP_MISSING;
  ++s_generation;
  return remove(path_of(folder, stem).c_str()) == 0 ? KBP_OK : KBP_FAILED;
}

// Lets other code force a new scan after touching profile files itself; changed keys already show
// through the hash.
void zui_kbp_invalidate() { ++s_generation; }

// FNV-1a over the codes, four bytes each with the lowest first, so the result does not depend on
// the machine's byte order. Code 40 feeds in 40, 0, 0, 0.
uint32_t zui_kbp_key_hash(const KbAdapter* a, const char* data, int32_t player) {
  uint32_t h = 0x811C9DC5u;
  for (int32_t code : current_codes(a, data, player)) {
    uint32_t v = static_cast<uint32_t>(code);
    for (int i = 0; i < 4; ++i) {
      h ^= (v >> (8 * i)) & 0xFFu;
      h *= 16777619u;
    }
  }
  return h;
}

// Returns 1 with the matching name, or 0 with an empty buffer when no profile matches.
int32_t zui_kbp_in_use(const KbAdapter* a, const char* folder, const char* data, int32_t player, char* buffer,
                       size_t size) {
  if (buffer && size) buffer[0] = 0;
  if (!complete(a) || !valid_player(a, player)) return 0;
  uint32_t hash = zui_kbp_key_hash(a, data, player);
  UseEntry& e = s_use[player];
  std::string f = folder ? folder : "", d = data ? data : "";
  // The keys are read on each call for the hash, but the folder is scanned again only when one of
  // these inputs differs. A file edited by another program goes unnoticed until then.
  if (!(e.valid && e.generation == s_generation && e.hash == hash && e.id == a->id && e.folder == f && e.data == d)) {
    std::string answer;
    // Tested first, so a saved profile identical to the defaults is reported as Default.
    if (keys_are_default(a, data, player)) {
      answer = "Default";
    } else {
      std::vector<int32_t> now = current_codes(a, data, player);
      for (const std::string& stem : list_stems(folder)) {
        std::string path = path_of(f, stem);
        bool same;
        if (a->matches_file) {
          same = a->matches_file(a, data, player, path.c_str()) != 0;
        } else {
          std::vector<int32_t> codes;
          same = read_profile(a, player, path.c_str(), &codes) && codes == now;
        }
        if (same) {
          answer = stem;
          break;
        }
      }
    }
    e = UseEntry{1, s_generation, hash, a->id, f, d, answer};
  }
  if (buffer && size) snprintf(buffer, size, "%s", e.answer.c_str());
  return e.answer.empty() ? 0 : 1;
}
