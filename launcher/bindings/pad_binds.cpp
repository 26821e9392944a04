// input.ini: load, heal, keep other programs' lines, rewrite the managed sections.
#include "launcher/bindings/pad_binds.h"

#include <SDL2/SDL_gamecontroller.h>
#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/bindings/ini_kv.h"

namespace {

// Reads an INI file of gamepad mappings into memory, one store per spec, and writes it back after
// a change. Public calls that take a spec go through open_store, which loads and heals the file on
// first use or when the path changes and otherwise serves the copy in memory. Lookups use find_map
// and leave the profiles as they are; calls that change a profile edit its PadMap and end in
// write_file. That function reads the file again, keeps foreign lines and replaces the managed
// sections from memory. The stores are static and have no lock, so calls have to come one at a
// time.
constexpr int kMaxInputs = 24;
// A seventeenth GUID gets no slot: find_or_create returns null and the calls that needed it return
// 0.
constexpr int kMaxMaps = 16;
constexpr int kMaxStores = 4;

// One controller's profile. A default-constructed one has in_use 0 and counts as a free slot, so
// assigning PadMap() is how a profile is removed.
struct PadMap {
  std::string guid, name;
  int32_t custom = 0;
  int32_t deadzone = 0;
  // An empty string means unbound; it goes to the file as "none" and comes back as empty.
  std::string mapping[kMaxInputs];
  int32_t in_use = 0;
};

// A store is found by the address of its spec, so a spec has to stay at one address while its
// store is in use.
struct Store {
  const PadBindsSpec* spec = nullptr;
  // The spec's defaults with the file's [mapping] section laid over them; new profiles are copied
  // from here.
  std::string defaults[kMaxInputs];
  PadMap maps[kMaxMaps];
  int32_t ready = 0;
  std::string path;
};

Store s_stores[kMaxStores];

// Bounds every loop over the spec's arrays: a count of 30 gives 24, a negative one gives 0.
int32_t used(const PadBindsSpec* spec) {
  return spec->count < 0 ? 0 : spec->count > kMaxInputs ? kMaxInputs : spec->count;
}

std::string lower(std::string s) {
  for (char& c : s) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  return s;
}

std::string trim(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && isspace(static_cast<unsigned char>(s[b]))) ++b;
  while (e > b && isspace(static_cast<unsigned char>(s[e - 1]))) --e;
  return s.substr(b, e - b);
}

int32_t clamp_dz(int32_t v) { return v < 0 ? 0 : v > 100 ? 100 : v; }

std::string spec_default(const PadBindsSpec* spec, int i) {
  return spec->defaults && spec->defaults[i] ? spec->defaults[i] : "";
}

// A device's GUID as the file can hold it: a section name and a key, so no control bytes, blanks or
// the INI's own marks ("[", "]", "=", ";", "#"). SDL's GUIDs are hexadecimal and never lose anything;
// what is read back is then what was written, and a text with nothing left names no device.
std::string guid_text(const std::string& raw) {
  std::string out;
  for (char c : lb_clean_text(raw.c_str()))
    if (c != ' ' && c != '\t' && c != '[' && c != ']' && c != '=' && c != ';' && c != '#') out += c;
  // 39 characters and a terminator fit a 40-byte buffer; SDL's 32 digits pass uncut.
  return out.substr(0, 39);
}

// The argument is cleaned as the stored GUID was, so a raw text still finds its profile. An empty
// GUID never matches, because find_or_create refuses to store one.
PadMap* find_map(Store* s, const std::string& raw_guid) {
  const std::string guid = guid_text(raw_guid);
  for (PadMap& m : s->maps)
    if (m.in_use && m.guid == guid) return &m;
  return nullptr;
}

PadMap* find_or_create(Store* s, const std::string& raw_guid) {
  const std::string guid = guid_text(raw_guid);
  if (guid.empty()) return nullptr;
  if (PadMap* m = find_map(s, guid)) return m;
  for (PadMap& m : s->maps) {
    if (m.in_use) continue;
    m = PadMap();
    m.in_use = 1;
    m.deadzone = s->spec->default_deadzone;
    m.guid = guid.substr(0, 39);
    for (int i = 0; i < kMaxInputs; ++i) m.mapping[i] = s->defaults[i];
    return &m;
  }
  return nullptr;
}

// Lines in pieces of at most 255 characters, as a fixed-buffer line reader gives them.
template <typename F>
void each_line(const std::string& text, F f) {
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // The test p == start lets an empty line through as one empty piece. A line of 300 characters
    // gives pieces of 255 and 45, one of exactly 255 gives a single piece.
    for (size_t p = start; p < end || p == start; p += 255) {
      f(text.substr(p, std::min<size_t>(255, end - p)));
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// Lowers and cuts the key, then stores the value for each token equal to it; an unknown key
// changes nothing. Only the part before the first comma counts, so "A, B" is stored as "a".
void mapping_line(const PadBindsSpec* spec, std::string* entries, const std::string& key, const std::string& value) {
  std::string k = lower(key.substr(0, 31));
  for (int i = 0; i < used(spec); ++i) {
    if (!spec->tokens[i] || k != spec->tokens[i]) continue;
    std::string v = value.substr(0, 47);
    v = lower(trim(v.substr(0, v.find(','))));
    if (v == "none" || v == "disabled") v.clear();
    entries[i] = v;
  }
}

// Starts from the spec's defaults and empty profiles, so nothing of an earlier file survives. The
// order of sections matters: a profile copies s->defaults when it is created, and keys it lacks
// keep those values. write_file lists every input in each profile, so its own files do not depend
// on that order.
void load(Store* s, const std::string& text) {
  const PadBindsSpec* spec = s->spec;
  for (int i = 0; i < kMaxInputs; ++i) s->defaults[i] = i < used(spec) ? spec_default(spec, i) : "";
  for (PadMap& m : s->maps) m = PadMap();
  std::string section;
  PadMap* current = nullptr;
  each_line(text, [&](const std::string& raw) {
    std::string line = trim(raw);
    if (line.empty() || line[0] == ';' || line[0] == '#') return;
    if (line[0] == '[') {
      size_t end = line.find(']');
      section = lower(line.substr(1, end == std::string::npos ? std::string::npos : end - 1).substr(0, 95));
      // Cleared before the lookup, so lines under a section that gets no profile are skipped
      // instead of landing in the previous one.
      current = nullptr;
      if (section.compare(0, 8, "mapping.") == 0 && section.size() > 8) current = find_or_create(s, section.substr(8));
      return;
    }
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    std::string key = trim(line.substr(0, eq)), value = trim(line.substr(eq + 1));
    if (section == "mapping") {
      mapping_line(spec, s->defaults, key, value);
    } else if (section.compare(0, 8, "mapping.") == 0 && current) {
      // A "name" key only fills an empty name, while a line in [gamepads] overwrites it, so
      // [gamepads] wins in either order.
      std::string k = lower(key.substr(0, 31));
      if (k == "deadzone")
        current->deadzone = clamp_dz(atoi(value.c_str()));
      else if (k == "name_custom")
        current->custom = atoi(value.c_str()) != 0;
      else if (k == "name")
        current->name = current->name.empty() ? value.substr(0, 63) : current->name;
      else
        mapping_line(spec, current->mapping, key, value);
    } else if (section == "gamepads") {
      // A pad listed only here still gets a full profile, made from the defaults read so far.
      if (PadMap* m = find_or_create(s, lower(key.substr(0, 39)))) m->name = value.substr(0, 63);
    }
  });
}

// Repairs doubled directions in the cardinal range. An entry goes back to its own default when it
// holds the default of another input that still has that default itself. With defaults "dpup" and
// "dpdown", a file with "dpdown" for both gets "dpup" back for the first; a full swap of the two
// stays, since neither input then holds its own default.
bool heal(const PadBindsSpec* spec, std::string* entries) {
  bool healed = false;
  int32_t first = spec->cardinal_start < 0 ? 0 : spec->cardinal_start;
  int32_t last = first + spec->cardinal_count;
  if (last > used(spec)) last = used(spec);
  for (int32_t i = first; i < last; ++i) {
    if (entries[i].empty() || entries[i] == spec_default(spec, i)) continue;
    for (int32_t j = first; j < last; ++j) {
      if (j == i || spec_default(spec, j) != entries[i] || entries[j] != spec_default(spec, j)) continue;
      entries[i] = spec_default(spec, i);
      healed = true;
      break;
    }
  }
  return healed;
}

std::string padded(const std::string& key, int width, const std::string& value) {
  std::string k = key;
  if (static_cast<int>(k.size()) < width) k.append(width - k.size(), ' ');
  return k + " = " + value + "\n";
}

// Rewrites the file: other programs' lines stay, the three managed sections come from memory.
int32_t write_file(Store* s) {
  const PadBindsSpec* spec = s->spec;
  std::string old;
  // Read again on each write, so foreign lines that changed since the load are kept. An unreadable
  // file stops here, before it could be replaced by one without those lines.
  if (lb_read_file(s->path.c_str(), &old) < 0) return 0;
  int width = spec->key_width;
  if (width <= 0) {
    // 11 is the length of "name_custom", the longest key written besides the tokens, so the equals
    // signs line up.
    width = 11;
    for (int i = 0; i < used(spec); ++i)
      if (spec->tokens[i] && static_cast<int>(strlen(spec->tokens[i])) > width)
        width = static_cast<int>(strlen(spec->tokens[i]));
  }
  std::string out;
  bool managed = false, kept = false;
  size_t start = 0;
  while (start < old.size()) {
    size_t lf = old.find('\n', start);
    std::string line = old.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    start = lf == std::string::npos ? old.size() : lf + 1;
    // Blank lines are dropped because the managed sections below bring their own; keeping them
    // would make the file grow with each write.
    if (line.empty()) continue;
    size_t b = 0;
    while (b < line.size() && isspace(static_cast<unsigned char>(line[b]))) ++b;
    if (b < line.size() && line[b] == '[') {
      size_t end = line.find(']', b);
      std::string name = lower(line.substr(b + 1, end == std::string::npos ? std::string::npos : end - b - 1));
      // Stays in force until the next section line, so comments inside a managed section go with
      // it. Lines before the first section are kept.
      managed = name == "mapping" || name == "gamepads" || name.compare(0, 8, "mapping.") == 0;
    }
    if (managed) continue;
    out += line + "\n";
    kept = true;
  }
  // The spec's header is used only when no foreign line was kept, so it is not added a second
  // time.
  if (!kept) out = spec->header ? spec->header : "";
  // Names as they will be written: one that is only control bytes is no name.
  std::string names;
  for (const PadMap& m : s->maps) {
    const std::string name = m.in_use ? lb_clean_text(m.name.c_str()) : std::string();
    if (!name.empty()) names += m.guid + " = " + name + "\n";
  }
  if (!names.empty()) out += "[gamepads]\n" + names + "\n";
  auto entries = [&](const std::string* e) {
    for (int i = 0; i < used(spec); ++i)
      out += padded(spec->tokens[i] ? spec->tokens[i] : "", width, e[i].empty() ? "none" : lb_clean_text(e[i].c_str()));
  };
  out += "[mapping]\n";
  entries(s->defaults);
  out += "\n";
  for (const PadMap& m : s->maps) {
    if (!m.in_use) continue;
    out += "[mapping." + m.guid + "]\n";
    out += padded("deadzone", width, std::to_string(clamp_dz(m.deadzone)));
    out += padded("name_custom", width, m.custom ? "1" : "0");
    entries(m.mapping);
    out += "\n";
  }
  return lb_store_file(s->path.c_str(), out);
}

Store* open_store(const PadBindsSpec* spec, const char* path) {
  if (!spec) return nullptr;
  Store* s = nullptr;
  for (Store& st : s_stores)
    if (st.spec == spec) s = &st;
  if (!s) {
    // A slot without a spec is free. Slots are never given back, so the fifth spec gets null.
    for (Store& st : s_stores)
      if (!st.spec) {
        s = &st;
        *s = Store();
        s->spec = spec;
        break;
      }
    if (!s) {
      fprintf(stderr, "[pad_binds] no free store for spec %p — raise ZUI_PAD_MAX_STORES\n",
              static_cast<const void*>(spec));
      return nullptr;
    }
  }
  // A null path never matches, so such calls read "input.ini" afresh each time. Another path for
  // the same spec replaces what the store holds.
  if (s->ready && path && !s->path.empty() && s->path == path) return s;
  s->path = path ? std::string(path).substr(0, 1023) : "input.ini";
  std::string text;
  int32_t state = lb_read_file(s->path.c_str(), &text);
  load(s, text);
  bool healed = heal(spec, s->defaults);
  // heal stands on the left of the "or" so that it runs for each profile, even after an earlier
  // one was healed.
  for (PadMap& m : s->maps)
    if (m.in_use) healed = heal(spec, m.mapping) || healed;
  // Without markers any file counts as current. With them, at least one line has to begin with a
  // marker after its blanks, or the file is rewritten in today's form.
  bool current = !spec->format_markers;
  each_line(text, [&](const std::string& raw) {
    size_t b = 0;
    while (b < raw.size() && isspace(static_cast<unsigned char>(raw[b]))) ++b;
    for (const char* const* mk = spec->format_markers; mk && *mk; ++mk)
      if (raw.compare(b, strlen(*mk), *mk) == 0) current = true;
  });
  // A missing file is written anew; one that cannot be read whole is left alone.
  if (state == 0 || (state == 1 && (healed || !current))) write_file(s);
  // Set whatever the read or the write gave, so the store works from memory even when the file
  // can't be used.
  s->ready = 1;
  return s;
}

void cut_copy(char* buffer, size_t size, const std::string& text) {
  if (!buffer || size == 0) return;
  snprintf(buffer, size, "%s", text.c_str());
}

}  // namespace

// Clearing ready forces a new read even for the same path. The result tells whether a store was
// opened, not whether a file was written.
int32_t zui_pad_binds_init(const PadBindsSpec* spec, const char* path) {
  for (Store& st : s_stores)
    if (st.spec == spec) st.ready = 0;
  return open_store(spec, path) ? 1 : 0;
}

// Records a pad that was seen. The placeholder "Gamepad" is never taken as a name, a custom name
// is replaced only if it is empty, and a negative deadzone keeps the stored one.
int32_t zui_pad_binds_remember(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                               int32_t deadzone) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_or_create(s, guid) : nullptr;
  if (!m) return 0;
  if (name && *name && strcmp(name, "Gamepad") != 0 && (!m->custom || m->name.empty()))
    m->name = std::string(name).substr(0, 63);
  if (deadzone >= 0) m->deadzone = deadzone > 100 ? 100 : deadzone;
  return write_file(s);
}

// Unlike zui_pad_binds_remember, this replaces a custom name too and turns a negative deadzone
// into the spec's default. An empty name keeps the old one.
int32_t zui_pad_binds_save_profile(const PadBindsSpec* spec, const char* path, const char* guid, const char* name,
                                   int32_t custom, int32_t deadzone) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_or_create(s, guid) : nullptr;
  if (!m) return 0;
  if (name && *name) m->name = std::string(name).substr(0, 63);
  m->custom = custom ? 1 : 0;
  m->deadzone = clamp_dz(deadzone < 0 ? spec->default_deadzone : deadzone);
  return write_file(s);
}

// The custom flag set here is what makes zui_pad_binds_remember leave the name alone later.
int32_t zui_pad_binds_rename(const PadBindsSpec* spec, const char* path, const char* guid, const char* name) {
  if (!name || !*name) return 0;
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_or_create(s, guid) : nullptr;
  if (!m) return 0;
  m->name = std::string(name).substr(0, 63);
  m->custom = 1;
  return write_file(s);
}

// Uses find_map, so an unknown GUID returns 0 without creating a profile or touching the file. The
// cleared slot drops out of both [gamepads] and the profile sections.
int32_t zui_pad_binds_delete(const PadBindsSpec* spec, const char* path, const char* guid) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_map(s, guid) : nullptr;
  if (!m) return 0;
  *m = PadMap();
  return write_file(s);
}

// Kind 1 binds a button and kind 2 an axis with a sign; another kind clears the input. Axis 0 with
// direction -1 becomes "leftx-", and direction 0 counts as plus.
int32_t zui_pad_binds_set(const PadBindsSpec* spec, const char* path, const char* guid, int32_t input, int32_t kind,
                          int32_t index, int32_t direction) {
  Store* s = open_store(spec, path);
  if (!s || !guid || !*guid || input < 0 || input >= used(spec)) return 0;
  PadMap* m = find_or_create(s, guid);
  if (!m) return 0;
  std::string v;
  if (kind == 1) {
    // The range is checked before the cast; a button outside it leaves the input unbound.
    const char* n = index >= 0 && index < SDL_CONTROLLER_BUTTON_MAX
                        ? SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(index))
                        : nullptr;
    v = n ? n : "";
  } else if (kind == 2) {
    const char* n = index >= 0 && index < SDL_CONTROLLER_AXIS_MAX
                        ? SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(index))
                        : nullptr;
    v = std::string(n ? n : "axis") + (direction < 0 ? "-" : "+");
  }
  m->mapping[input] = v.substr(0, 47);
  return write_file(s);
}

// Goes back to the spec's own defaults, not to the file's [mapping] section that a new profile
// starts from. Name, custom flag and deadzone stay.
int32_t zui_pad_binds_reset(const PadBindsSpec* spec, const char* path, const char* guid) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_or_create(s, guid) : nullptr;
  if (!m) return 0;
  for (int i = 0; i < kMaxInputs; ++i) m->mapping[i] = i < used(spec) ? spec_default(spec, i) : "";
  return write_file(s);
}

// A GUID without a profile shows the default mapping. "(unbound)" also stands for an input out of
// range or a store that could not be opened.
void zui_pad_binds_label(const PadBindsSpec* spec, const char* path, const char* guid, int32_t input, char* buffer,
                         size_t size) {
  Store* s = open_store(spec, path);
  std::string text;
  if (s && input >= 0 && input < used(spec)) {
    PadMap* m = guid && *guid ? find_map(s, guid) : nullptr;
    text = m ? m->mapping[input] : s->defaults[input];
  }
  cut_copy(buffer, size, text.empty() ? "(unbound)" : text);
}

int32_t zui_pad_binds_known_count(const PadBindsSpec* spec, const char* path) {
  Store* s = open_store(spec, path);
  int32_t n = 0;
  for (int i = 0; s && i < kMaxMaps; ++i) n += s->maps[i].in_use;
  return n;
}

int32_t zui_pad_binds_known_at(const PadBindsSpec* spec, const char* path, int32_t index, char* guid, size_t guid_size,
                               char* name, size_t name_size) {
  Store* s = open_store(spec, path);
  for (int i = 0, k = 0; s && i < kMaxMaps; ++i) {
    const PadMap& m = s->maps[i];
    // k advances only on slots in use, so index counts profiles and skips gaps left by deletions.
    // If none matches, the buffers stay untouched.
    if (!m.in_use || k++ != index) continue;
    cut_copy(guid, guid_size, m.guid);
    if (!m.name.empty() && m.name != "Gamepad")
      cut_copy(name, name_size, m.name);
    else if (m.guid.size() >= 8)
      cut_copy(name, name_size, "Controller \xE2\x80\xA6" + m.guid.substr(m.guid.size() - 8));
    else
      cut_copy(name, name_size, "Controller");
    return 1;
  }
  return 0;
}

void zui_pad_binds_name(const PadBindsSpec* spec, const char* path, const char* guid, char* buffer, size_t size) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_map(s, guid) : nullptr;
  cut_copy(buffer, size, m ? m->name : "");
}

int32_t zui_pad_binds_name_is_custom(const PadBindsSpec* spec, const char* path, const char* guid) {
  Store* s = open_store(spec, path);
  PadMap* m = s && guid ? find_map(s, guid) : nullptr;
  return m && m->custom ? 1 : 0;
}

// A pad without a profile gets the spec's default, and a null spec gives 0.
int32_t zui_pad_binds_deadzone(const PadBindsSpec* spec, const char* path, const char* guid) {
  Store* s = open_store(spec, path);
  if (!s) return spec ? spec->default_deadzone : 0;
  PadMap* m = guid && *guid ? find_map(s, guid) : nullptr;
  return m ? clamp_dz(m->deadzone) : spec->default_deadzone;
}

// Puts file into the directory of base: "cfg/keybinds.ini" and "input.ini" give "cfg/input.ini". A
// base without a slash gives the bare file name, an empty file an empty result.
void zui_pad_binds_sibling_path(const char* base, const char* file, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  std::string out;
  if (file && *file) {
    std::string b = base ? base : "";
    size_t cut = b.find_last_of("/\\");
    out = (cut == std::string::npos ? std::string() : b.substr(0, cut + 1)) + file;
  }
  cut_copy(buffer, size, out);
}
