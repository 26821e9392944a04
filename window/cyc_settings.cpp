/*
 * Loads and saves the settings as a text file of bracketed sections with "key = value" lines.
 * Loading only overwrites what the file states readably, so the caller must fill the struct first,
 * normally with cyc_settings_default. Saving builds the whole text in memory, lets the game add
 * its own keys, appends the old file's sections that belong to someone else, and then replaces the
 * file through the atomic writer. classify serves both directions: it routes keys while loading
 * and decides while saving which old sections are rewritten and which are carried over. Bindings
 * pass through the text and parse functions of the input code.
 */
#include "window/cyc_settings.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <string>

#include "util/atomic_file.h"

namespace {

enum section_kind {
  SEC_NONE,  // before the first section, or an unknown one
  SEC_DISPLAY,
  SEC_ZAPPER,
  SEC_AUDIO,
  SEC_INPUT,
  SEC_LAUNCHER,
  SEC_NETPLAY,
  SEC_REWIND,
  SEC_FDS,
  SEC_GAME,
  SEC_BINDING,
};

// keyboard and player have a meaning only for SEC_BINDING, where keyboard decides which half of a
// cyc_binding a value fills.
struct section {
  section_kind kind = SEC_NONE;
  bool keyboard = false;
  int player = -1;  // 0 or 1 for a player section, -1 for the shortcuts
};

// Maps a header name to its section: "Gamepad.Player2" becomes SEC_BINDING with keyboard false and
// player 1, while "Keyboard.Player3" stays SEC_NONE. A new section has to be added here, or its
// keys are skipped on load and its old copy is carried over on save beside the newly written one.
section classify(const char* name) {
  static const struct {
    const char* name;
    section_kind kind;
  } plain[] = {{"Display", SEC_DISPLAY}, {"Zapper", SEC_ZAPPER},     {"Audio", SEC_AUDIO},
               {"Input", SEC_INPUT},     {"Launcher", SEC_LAUNCHER}, {"Netplay", SEC_NETPLAY},
               {"Rewind", SEC_REWIND},   {"FDS", SEC_FDS},           {"Game", SEC_GAME}};
  section s;
  for (const auto& p : plain)
    if (eq_ci(name, p.name)) {
      s.kind = p.kind;
      return s;
    }
  // The binding prefixes and the player part compare with case.
  if (std::strncmp(name, "Keyboard.", 9) != 0 && std::strncmp(name, "Gamepad.", 8) != 0) return s;
  // The prefix test above guarantees a dot, so strchr cannot return null here.
  const char* suffix = std::strchr(name, '.') + 1;
  if (eq_ci(suffix, "Shortcuts")) {
    s.player = -1;
  } else if (std::strncmp(suffix, "Player", 6) == 0 && (suffix[6] == '1' || suffix[6] == '2') && !suffix[7]) {
    s.player = suffix[6] - '1';
  } else {
    return s;
  }
  s.kind = SEC_BINDING;
  s.keyboard = name[0] == 'K';
  return s;
}

// Cuts the tail in place and returns a pointer into the same buffer, so the result lives only as
// long as that buffer. The cast keeps bytes above 127 from reaching isspace as negative values.
char* trim(char* t) {
  while (std::isspace(static_cast<unsigned char>(*t))) ++t;
  size_t n = std::strlen(t);
  while (n && std::isspace(static_cast<unsigned char>(t[n - 1]))) t[--n] = '\0';
  return t;
}

// Copies at most size - 1 bytes and always terminates. size must be at least 1, because 0 would
// wrap around in the subtraction.
void copy_cut(char* out, size_t size, const char* value) {
  const size_t n = strnlen(value, size - 1);
  std::memmove(out, value, n);
  out[n] = '\0';
}

int32_t clamp(int32_t v, int32_t lo, int32_t hi) { return v < lo ? lo : v > hi ? hi : v; }

// The section a bracketed header line names, for the carry-over of sections this writer does not own.
bool owned_header(const std::string& line) {
  // The caller passes a trimmed line that begins with '['. A missing ']' is tolerated in the same
  // way as in cyc_settings_load, so both agree on what a header names.
  std::string name = line.substr(1);
  const size_t close = name.find(']');
  if (close != std::string::npos) name.resize(close);
  return classify(name.c_str()).kind != SEC_NONE;
}

std::string trimmed(const std::string& line) {
  size_t a = 0, b = line.size();
  while (a < b && std::isspace(static_cast<unsigned char>(line[a]))) ++a;
  while (b > a && std::isspace(static_cast<unsigned char>(line[b - 1]))) --b;
  return line.substr(a, b - a);
}

// Every section of the old file that this writer does not own, verbatim and in file order. False when
// the old file is there but cannot be read whole (its sections would be lost), or is not a regular file.
bool foreign_sections(const char* path, std::string* kept) {
  std::string& out = *kept;
  FILE* f = zeltra_input_open_regular(path, "rb");
  // Only a missing file counts as nothing to keep. Any other failure makes the save stop, which
  // leaves the old file in place.
  if (!f) return errno == ENOENT;
  std::string text;
  char chunk[4096];
  size_t n;
  while ((n = std::fread(chunk, 1, sizeof chunk, f)) > 0) text.append(chunk, n);
  // The error flag has to be read before fclose ends the stream's life.
  const bool read_ok = !std::ferror(f);
  std::fclose(f);
  if (!read_ok) return false;
  // Starts false, so text above the first header is dropped; otherwise the writer's opening
  // comment would pile up with each save.
  bool keep = false;
  for (size_t at = 0; at < text.size();) {
    size_t end = text.find('\n', at);
    // The slice includes its newline, which keeps carried lines byte for byte; the last line may
    // end at the end of the text instead.
    end = end == std::string::npos ? text.size() : end + 1;
    const std::string line = text.substr(at, end - at);
    at = end;
    const std::string t = trimmed(line);
    // Only a header changes the state, so comments and blank lines share the fate of the section
    // they stand in.
    if (!t.empty() && t[0] == '[') keep = !owned_header(t);
    if (!keep) continue;
    out += line;
    // A slice holds at least one character, so back() is valid. The added newline keeps later text
    // from joining an unfinished last line.
    if (line.back() != '\n') out += '\n';
  }
  return true;
}

// Stops at the field's size, so a field filled to the end without a terminator is still read
// within bounds.
std::string text_of(const char* field, size_t size) { return std::string(field, strnlen(field, size)); }

void put(std::string& out, const char* key, const std::string& value) {
  out += key;
  out += " = ";
  out += value;
  out += '\n';
}
void put(std::string& out, const char* key, int32_t value) { put(out, key, std::to_string(value)); }

std::string key_name(int32_t code) {
  char buf[96];
  cyc_key_text(code, buf, sizeof buf);
  return buf;
}

// A chord of all 21 buttons runs past 150 characters.
std::string pad_name(int32_t code) {
  char buf[512];
  cyc_pad_text(code, buf, sizeof buf);
  return buf;
}

bool writable_folder(const std::string& path) {
  struct stat st;
  // Creating a file in a folder takes both write and search permission on it.
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(path.c_str(), W_OK | X_OK) == 0;
}

// Creates each prefix in turn: "/a/b" makes "/a", then "/a/b". Starting at 1 skips the empty
// prefix before the leading slash, and a name that already exists is no failure.
bool make_folders(const std::string& path) {
  for (size_t i = 1; i <= path.size(); ++i)
    if (i == path.size() || path[i] == '/')
      if (mkdir(path.substr(0, i).c_str(), 0777) != 0 && errno != EEXIST) return false;
  return true;
}

}  // namespace

// Compares without regard to ASCII case. A shorter text differs at its terminator, so the loop
// ends before reading past either one; neither pointer may be null.
bool eq_ci(const char* text, const char* name) {
  for (;; ++text, ++name) {
    if (std::tolower(static_cast<unsigned char>(*text)) != std::tolower(static_cast<unsigned char>(*name)))
      return false;
    if (!*text) return true;
  }
}

// Accepts one decimal number with blanks around it: " 12 " gives 12, while "3x" and an empty text
// return 0 and leave *out alone. Trailing blanks are cut from the caller's buffer.
int parse_int(char* text, int32_t* out) {
  size_t n = std::strlen(text);
  while (n && std::isspace(static_cast<unsigned char>(text[n - 1]))) text[--n] = '\0';
  char* end = nullptr;
  errno = 0;
  const long v = std::strtol(text, &end, 10);
  if (end == text) return 0;
  while (std::isspace(static_cast<unsigned char>(*end))) ++end;
  if (*end) return 0;
  // Out-of-range numbers saturate, so that a huge WindowScale still clamps to the top.
  *out = v > INT32_MAX ? INT32_MAX : v < INT32_MIN ? INT32_MIN : static_cast<int32_t>(v);
  return 1;
}

void cyc_settings_default(cyc_settings* s) {
  // Everything not named below starts as 0 or empty, including zapper_given, which therefore
  // reports no key as given.
  std::memset(s, 0, sizeof *s);
  s->scale = 3;
  s->integer_scale = 1;
  s->vsync = 1;
  s->audio = 1;
  s->volume = 100;
  s->rewind = 1;
  s->rewind_depth = 100;
  s->rewind_interval = 4;
  s->zapper_mouse = 1;
  s->zapper_crosshair = 1;
  s->hd_pack = 1;
  s->fds_mode = -1;
  cyc_bindings_default(&s->bindings);
}

namespace {

// The running executable's folder ("." when it cannot be read) and file name.
void program_place(std::string& folder, std::string& program) {
  char exe[900];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  folder = ".";
  program = "cyc_interp";
  // readlink adds no terminator, hence the explicit length. A result that fills the buffer may
  // have been cut, so it is refused and the fallback names stay.
  if (n > 0 && n < static_cast<ssize_t>(sizeof exe)) {
    const std::string full(exe, static_cast<size_t>(n));
    // "/opt/game/cyc" splits into the folder "/opt/game" and the program "cyc".
    const size_t cut = full.find_last_of('/');  // a backslash is an ordinary file-name character here
    folder = cut == std::string::npos ? full : full.substr(0, cut);
    program = cut == std::string::npos ? full : full.substr(cut + 1);
  }
}

}  // namespace

const char* cyc_settings_default_path() {
  // The returned pointer refers to this one buffer: each call overwrites the previous result, and
  // threads must not call it at the same time.
  static char buffer[1024];
  std::string folder, program;
  program_place(folder, program);
  if (!writable_folder(folder)) {
    // An installed program's folder may be read-only: keep the settings in the user's data folder.
    const char* data = std::getenv("XDG_DATA_HOME");
    const char* home = std::getenv("HOME");
    std::string user;
    // Only absolute values are used; a relative XDG_DATA_HOME is passed over in favour of HOME.
    if (data && *data == '/')
      user = std::string(data) + "/" + program;
    else if (home && *home == '/')
      user = std::string(home) + "/.local/share/" + program;
    // Below 1000 characters, the folder plus "/config.ini" fits the buffer (999 + 11 + 1 = 1011).
    // If the folders cannot be made, the path stays beside the program even though that folder is
    // not writable.
    if (!user.empty() && user.size() < 1000 && make_folders(user)) folder = user;
  }
  std::snprintf(buffer, sizeof buffer, "%s/config.ini", folder.c_str());
  return buffer;
}

const char* cyc_settings_beside_program(const char* name) {
  // Has its own buffer, so a call here leaves the result of cyc_settings_default_path intact. A
  // null name gives the folder with a trailing slash.
  static char buffer[1100];
  std::string folder, program;
  program_place(folder, program);
  std::snprintf(buffer, sizeof buffer, "%s/%s", folder.c_str(), name ? name : "");
  return buffer;
}

// Returns 1 once the file was opened, even if single lines were refused, and 0 when there is
// nothing to read; in that case the struct is unchanged.
int cyc_settings_load(cyc_settings* s, const char* path, FILE* warnings, const cyc_settings_game_hooks* hooks) {
  if (!s || !path) return 0;
  // A pipe named as the settings file would hold the start up waiting for a writer, a device would
  // read for ever: only a regular file (or a link to one) is read.
  FILE* f = zeltra_input_open_regular(path, "r");
  if (!f) return 0;
  char buf[1024];
  int line_no = 0;
  // Begins as SEC_NONE, so keys before the first header are ignored, as are those under an unknown
  // header.
  section sec;
  cyc_bindings& b = s->bindings;
  while (std::fgets(buf, sizeof buf, f)) {
    ++line_no;
    char* line = trim(buf);
    // Comments are recognised only at the start of a line; a '#' after a value belongs to the
    // value.
    if (!*line || *line == '#' || *line == ';') continue;
    if (*line == '[') {
      char* name = line + 1;
      if (char* close = std::strchr(name, ']')) *close = '\0';
      sec = classify(name);
      continue;
    }
    // The first '=' splits the line, so a value such as a path may contain further ones.
    char* eq = std::strchr(line, '=');
    if (!eq || sec.kind == SEC_NONE) continue;
    *eq = '\0';
    char* key = trim(line);
    char* value = trim(eq + 1);
    bool refused = false;
    int32_t v = 0;
    // Out-of-range numbers are clamped rather than refused: WindowScale = 99 becomes 8. Text that
    // is no number leaves the field as it was and marks the line as refused.
    auto integer = [&](int32_t* field, int32_t lo, int32_t hi) {
      if (parse_int(value, &v))
        *field = clamp(v, lo, hi);
      else
        refused = true;
    };
    // Any nonzero number becomes 1. Words such as "true" are refused here; only the Zapper section
    // understands them.
    auto flag = [&](int32_t* field) {
      if (parse_int(value, &v))
        *field = v != 0;
      else
        refused = true;
    };
    auto text = [&](char* field, size_t size) { copy_cut(field, size, value); };
    switch (sec.kind) {
      case SEC_DISPLAY:
        if (eq_ci(key, "WindowScale"))
          integer(&s->scale, 1, 8);
        else if (eq_ci(key, "Fullscreen"))
          integer(&s->fullscreen, 0, 2);
        else if (eq_ci(key, "IntegerScale"))
          flag(&s->integer_scale);
        else if (eq_ci(key, "LinearFilter"))
          flag(&s->linear);
        else if (eq_ci(key, "SharpFilter"))
          flag(&s->sharp);
        else if (eq_ci(key, "VSync"))
          flag(&s->vsync);
        else if (eq_ci(key, "HdPackEnabled"))
          flag(&s->hd_pack);
        else if (eq_ci(key, "HdPackDir"))
          text(s->hd_pack_dir, sizeof s->hd_pack_dir);
        else if (eq_ci(key, "Shader")) {
          // A shader path that is too long is refused instead of cut, since a cut path would name
          // a different file.
          if (std::strlen(value) > 511)
            refused = true;
          else
            text(s->shader, sizeof s->shader);
        }
        break;
      case SEC_AUDIO:
        if (eq_ci(key, "Enabled"))
          flag(&s->audio);
        else if (eq_ci(key, "Volume"))
          integer(&s->volume, 0, 100);
        else if (eq_ci(key, "Synthesis")) {
          if (eq_ci(value, "legacy"))
            s->synthesis = 0;
          else if (eq_ci(value, "band-limited"))
            s->synthesis = 1;
          else
            refused = true;
        }
        break;
      case SEC_INPUT:
        if (eq_ci(key, "GameProfile")) {
          text(s->game_profile, sizeof s->game_profile);
        } else if (std::strncmp(key, "Player", 6) == 0 && (key[6] == '1' || key[6] == '2')) {
          // "Player2Deadzone" gives p = 1 and the rest "Deadzone". Stored deadzones may span 0 to
          // 100; cyc_input_eval narrows them to 5 to 95 when it uses them.
          const int p = key[6] - '1';
          const char* rest = key + 7;
          if (eq_ci(rest, "Source"))
            integer(&b.source[p], 0, 2);
          else if (eq_ci(rest, "Deadzone"))
            integer(&b.deadzone[p], 0, 100);
          else if (eq_ci(rest, "Device"))
            text(b.device[p], sizeof b.device[p]);
        }
        break;
      case SEC_LAUNCHER:
        if (eq_ci(key, "SkipLauncher")) flag(&s->skip_launcher);
        break;
      case SEC_REWIND:
        if (eq_ci(key, "Enabled"))
          flag(&s->rewind);
        else if (eq_ci(key, "Depth")) {
          if (parse_int(value, &v)) {
            if (v > 240) v = 240;
            if (v < 4) v = 4;
            s->rewind_depth = v;
          } else {
            refused = true;
          }
        } else if (eq_ci(key, "Interval")) {
          integer(&s->rewind_interval, 1, 60);
        }
        break;
      case SEC_NETPLAY:
        if (eq_ci(key, "PlayerName")) text(s->player_name, sizeof s->player_name);
        break;
      case SEC_ZAPPER: {
        // The value is read before the key is looked at.
        int32_t on;
        if (eq_ci(value, "true") || eq_ci(value, "on"))
          on = 1;
        else if (eq_ci(value, "false") || eq_ci(value, "off"))
          on = 0;
        else if (parse_int(value, &v))
          on = v != 0;
        else {
          refused = true;
          break;
        }
        if (eq_ci(key, "Mouse")) {
          s->zapper_mouse = on;
          // Records that the file stated this key, so a chosen value can be told from a default.
          // Saving writes both Zapper keys, so a saved file sets both bits on the next load.
          s->zapper_given |= 1u;
        } else if (eq_ci(key, "Crosshair")) {
          s->zapper_crosshair = on;
          s->zapper_given |= 2u;
        }
        break;
      }
      case SEC_FDS:
        if (eq_ci(key, "Bios")) text(s->fds_bios, sizeof s->fds_bios);
        break;
      case SEC_GAME:
        // ViewMode is taken here and does not reach the hook; every other key of this section goes
        // to the game, if it supplied one.
        if (eq_ci(key, "ViewMode"))
          integer(&s->view_mode, 0, 2);
        else if (hooks && hooks->load_key)
          hooks->load_key(hooks->user, key, value);
        break;
      case SEC_BINDING: {
        cyc_binding* target = nullptr;
        if (sec.player >= 0) {
          for (int i = 0; i < CYC_BUTTONS && !target; ++i)
            if (eq_ci(key, cyc_button_key(i))) target = &b.buttons[sec.player][i];
          for (int g = 0; g < CYC_GAME_BUTTONS && !target; ++g)
            if (eq_ci(key, cyc_game_button_key(g))) target = &b.game_buttons[sec.player][g];
        } else {
          for (int k = 0; k < CYC_SHORTCUTS && !target; ++k)
            if (eq_ci(key, cyc_shortcut_key(k))) target = &b.shortcuts[k];
        }
        // An unknown key is skipped silently; the warning below is for known keys whose value
        // cannot be read.
        if (!target) break;
        int32_t code;
        // The parsers fill code only on success, so it is read only in the branches after this
        // test. Each section sets one half of the binding and leaves the other alone.
        if (!(sec.keyboard ? cyc_key_parse(value, &code) : cyc_pad_parse(value, &code)))
          refused = true;
        else if (sec.keyboard)
          target->key = code;
        else
          target->pad = code;
        break;
      }
      case SEC_NONE:
        break;
    }
    // key and value point into buf, so they must be printed before the next line is read.
    if (refused && warnings)
      std::fprintf(warnings, "%s:%d: cannot read %s = %s (kept the default)\n", path, line_no, key, value);
  }
  std::fclose(f);
  return 1;
}

// Returns 1 only after the new file has been committed. Failures before that point return 0
// without starting a replacement.
int cyc_settings_save(const cyc_settings* s, const char* path, const cyc_settings_game_hooks* hooks) {
  if (!s || !path) return 0;
  const std::string target = path;
  if (target.size() + 4 >= 1100) return 0;  // the temporary name, target + ".tmp", fits 1100 bytes
  std::string foreign;
  // Done before any output: if the other sections cannot be read, saving would erase them, so the
  // save is given up.
  if (!foreign_sections(path, &foreign)) return 0;

  // Every value is written whole: paths of up to 511 characters must survive a save.
  std::string out;
  out += "# NESZeltra cycle-backend settings: the launcher, the in-game menu and the\n";
  out += "# window write this file. Keys are SDL key and controller names.\n";
  out += "[Display]\n";
  put(out, "WindowScale", s->scale);
  put(out, "Fullscreen", s->fullscreen);
  put(out, "IntegerScale", s->integer_scale);
  put(out, "LinearFilter", s->linear);
  put(out, "SharpFilter", s->sharp);
  put(out, "VSync", s->vsync);
  if (s->shader[0]) put(out, "Shader", text_of(s->shader, sizeof s->shader));
  put(out, "HdPackEnabled", s->hd_pack);
  put(out, "HdPackDir", text_of(s->hd_pack_dir, sizeof s->hd_pack_dir));
  out += "[Audio]\n";
  put(out, "Enabled", s->audio);
  put(out, "Volume", s->volume);
  // The setting is stored as a word, matching what the loader accepts; any number other than 1 is
  // written as "legacy".
  put(out, "Synthesis", s->synthesis == 1 ? "band-limited" : "legacy");
  out += "[Input]\n";
  if (s->game_profile[0]) put(out, "GameProfile", text_of(s->game_profile, sizeof s->game_profile));
  const cyc_bindings& b = s->bindings;
  for (int p = 0; p < CYC_PLAYERS; ++p) {
    const std::string n = "Player" + std::to_string(p + 1);
    put(out, (n + "Source").c_str(), b.source[p]);
    put(out, (n + "Device").c_str(), text_of(b.device[p], sizeof b.device[p]));
    put(out, (n + "Deadzone").c_str(), b.deadzone[p]);
  }
  out += "[Launcher]\n";
  put(out, "SkipLauncher", s->skip_launcher);
  out += "[Rewind]\n";
  put(out, "Enabled", s->rewind);
  put(out, "Depth", s->rewind_depth);
  put(out, "Interval", s->rewind_interval);
  out += "[Netplay]\n";
  put(out, "PlayerName", text_of(s->player_name, sizeof s->player_name));
  out += "[Zapper]\n";
  put(out, "Mouse", s->zapper_mouse ? 1 : 0);
  put(out, "Crosshair", s->zapper_crosshair ? 1 : 0);
  out += "[FDS]\n";
  out += "# on, off, or default (the game's own setting)\n";
  out += "# the FDS BIOS file, any name (checked by size and CRC); empty: the launcher asks for it\n";
  put(out, "Bios", text_of(s->fds_bios, sizeof s->fds_bios));
  // Four sections for the two players, keys and controller codes apart, using the same key names
  // that the loader looks up. Unbound entries are written as "None" or "none", so a removed
  // default stays removed after loading.
  for (int p = 0; p < CYC_PLAYERS; ++p) {
    out += "[Keyboard.Player" + std::to_string(p + 1) + "]\n";
    for (int i = 0; i < CYC_BUTTONS; ++i) put(out, cyc_button_key(i), key_name(b.buttons[p][i].key));
    for (int g = 0; g < CYC_GAME_BUTTONS; ++g) put(out, cyc_game_button_key(g), key_name(b.game_buttons[p][g].key));
    out += "[Gamepad.Player" + std::to_string(p + 1) + "]\n";
    for (int i = 0; i < CYC_BUTTONS; ++i) put(out, cyc_button_key(i), pad_name(b.buttons[p][i].pad));
    for (int g = 0; g < CYC_GAME_BUTTONS; ++g) put(out, cyc_game_button_key(g), pad_name(b.game_buttons[p][g].pad));
  }
  out += "[Keyboard.Shortcuts]\n";
  for (int k = 0; k < CYC_SHORTCUTS; ++k) put(out, cyc_shortcut_key(k), key_name(b.shortcuts[k].key));
  out += "[Gamepad.Shortcuts]\n";
  for (int k = 0; k < CYC_SHORTCUTS; ++k) put(out, cyc_shortcut_key(k), pad_name(b.shortcuts[k].pad));
  // This must stay the last of the writer's own sections: save_keys appends the game's keys
  // directly after it, and they belong to whatever header stands above them.
  out += "[Game]\n";
  put(out, "ViewMode", s->view_mode);

  // Built in memory, then published by the crash-safe writer under the ".tmp" name: a link is written
  // through, a device or pipe is refused rather than renamed over.
  char* text = nullptr;
  size_t text_size = 0;
  // The stream allocates text itself, and both text and text_size are valid only after a flush or
  // close. That is why they are used after fclose, and why free is needed on the way out.
  FILE* f = open_memstream(&text, &text_size);
  if (!f) return 0;
  bool ok = std::fwrite(out.data(), 1, out.size(), f) == out.size();
  if (ok && hooks && hooks->save_keys) hooks->save_keys(hooks->user, f);
  // The launcher's own sections follow the writer's, as the old file had them.
  if (ok && !foreign.empty()) ok = std::fwrite(foreign.data(), 1, foreign.size(), f) == foreign.size();
  // ok stands last in both conditions so that the flush and the close run even after an earlier
  // failure. The stream's error flag also catches failed writes by the hook, which reports nothing
  // itself.
  ok = std::fflush(f) == 0 && !std::ferror(f) && ok;
  ok = std::fclose(f) == 0 && ok;
  zeltra_atomic_file* file = ok ? zeltra_atomic_file_begin_output_as(target.c_str(), ".tmp", text_size, 0) : nullptr;
  ok = file && zeltra_atomic_file_write(file, text, text_size);
  // An opened file ends in exactly one of commit or abort; the comma expression makes the abort
  // branch yield false.
  if (file) ok = ok ? zeltra_atomic_file_commit(file) == 1 : (zeltra_atomic_file_abort(file), false);
  std::free(text);
  return ok ? 1 : 0;
}

// Applies a game's controller shortcuts once. The profile name is kept in game_profile and saved
// with the settings, so a later call with the same name returns early and does not undo what the
// user changed since.
void cyc_settings_profile(cyc_settings* s, const cyc_binding_profile* profile) {
  if (!s || !profile || !profile->name) return;
  if (std::strncmp(s->game_profile, profile->name, sizeof s->game_profile) == 0 &&
      std::strlen(profile->name) < sizeof s->game_profile)
    return;
  // Comparing against a fresh default set shows which bindings are untouched. If the profile moves
  // the disk shortcut from 10 to 3, a user still on 10 gets 3, and one who chose 8 keeps 8.
  cyc_bindings plain, profiled;
  cyc_bindings_default(&plain);
  profiled = plain;
  cyc_bindings_profile(&profiled, profile);
  // Only shortcuts still on their plain default take the profile's: the user's own survive.
  for (int k = 0; k < CYC_SHORTCUTS; ++k)
    if (profile->shortcut_pads[k] && s->bindings.shortcuts[k].pad == plain.shortcuts[k].pad)
      s->bindings.shortcuts[k].pad = profiled.shortcuts[k].pad;
  copy_cut(s->game_profile, sizeof s->game_profile, profile->name);
}
