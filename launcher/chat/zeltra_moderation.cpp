// The lobby moderation list and its file "moderation.ini".
#include "launcher/chat/zeltra_moderation.h"

#include <errno.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "util/atomic_file.h"

namespace {

struct Entry {
  char key[40];
  char label[64];
  int32_t level;
};

constexpr int kMaxEntries = 512;
Entry g_entries[kMaxEntries];
int32_t g_count = 0;
char g_path[1024] = "";
bool g_loaded = false;
bool g_user_folder = false;  // g_path lies in the user's data folder, made on the first save

const char kHeader[] =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";
static_assert(sizeof kHeader - 1 == 561, "the file's fixed header");

void copy_cut(char* dst, size_t size, const char* src, size_t len) {
  if (len > size - 1) len = size - 1;
  memcpy(dst, src, len);
  dst[len] = 0;
}

// Leading blanks and tabs; trailing tabs, line feeds, carriage returns and blanks.
void trim(const char*& begin, const char*& end) {
  while (begin < end && (*begin == ' ' || *begin == '\t')) begin++;
  while (end > begin && (end[-1] == ' ' || end[-1] == '\t' || end[-1] == '\n' || end[-1] == '\r')) end--;
}

bool control(unsigned char c) { return c < 0x20 || c == 0x7F; }

// Keys come from the server and are written as "key = label" lines: none may make another line,
// a comment or a section at the next load, which trims blanks first (so " [x" would open a section).
bool acceptable_key(const char* key) {
  size_t n = strlen(key);
  if (*key == '[' || *key == '#' || *key == ';' || *key == ' ' || key[n - 1] == ' ') return false;
  for (const char* p = key; *p; p++)
    if (*p == '=' || control(static_cast<unsigned char>(*p))) return false;
  return true;
}

int find(const char* key) {
  for (int32_t i = 0; i < g_count; i++)
    if (strcmp(g_entries[i].key, key) == 0) return i;
  return -1;
}

// One line of the file (a piece of at most 511 bytes, as a C string), with the current section.
// Returns false once the table is full (the rest of the file is ignored).
bool read_line(const char* begin, const char* end, int32_t& level) {
  trim(begin, end);
  if (begin == end || *begin == '#' || *begin == ';') return true;
  if (*begin == '[') {
    std::string name(begin, end);
    level = name == "[ignored]" ? 1 : name == "[blocked]" ? 2 : 0;
    return true;
  }
  if (level == 0) return true;
  if (g_count >= kMaxEntries) return false;
  const char* eq = static_cast<const char*>(memchr(begin, '=', static_cast<size_t>(end - begin)));
  const char *kb = begin, *ke = eq ? eq : end;
  const char *lb = eq ? eq + 1 : end, *le = end;
  trim(kb, ke);
  trim(lb, le);
  size_t klen = static_cast<size_t>(ke - kb);
  if (klen == 0 || klen > 39) return true;
  Entry& e = g_entries[g_count++];
  memset(&e, 0, sizeof e);
  copy_cut(e.key, sizeof e.key, kb, klen);
  copy_cut(e.label, sizeof e.label, lb, static_cast<size_t>(le - lb));
  e.level = level;
  return true;
}

bool writable_folder(const std::string& dir) {
  struct stat st;
  return stat(dir.c_str(), &st) == 0 && S_ISDIR(st.st_mode) && access(dir.c_str(), W_OK) == 0;
}

std::string user_data_folder() {
  char exe[900];
  ssize_t n = readlink("/proc/self/exe", exe, sizeof exe);
  std::string program = "gravenhall";
  if (n > 0 && n < static_cast<ssize_t>(sizeof exe)) {
    std::string full(exe, static_cast<size_t>(n));
    size_t cut = full.find_last_of('/');
    program = cut == std::string::npos ? full : full.substr(cut + 1);
  }
  const char* data = getenv("XDG_DATA_HOME");
  const char* home = getenv("HOME");
  if (data && *data == '/') return std::string(data) + "/" + program;
  if (home && *home == '/') return std::string(home) + "/.local/share/" + program;
  return "";
}

bool make_folders(const std::string& dir) {
  for (size_t i = 1; i <= dir.size(); i++) {
    if (i < dir.size() && dir[i] != '/') continue;
    std::string part = dir.substr(0, i);
    if (mkdir(part.c_str(), 0755) != 0 && errno != EEXIST) return false;
  }
  return writable_folder(dir);
}

bool exists(const char* path) {
  struct stat st;
  return stat(path, &st) == 0;
}

}  // namespace

void zeltra_moderation_read(const char* bytes, size_t size) {
  g_count = 0;
  int32_t level = 0;
  size_t at = 0;
  while (at < size) {
    // The pieces a 512-byte line buffer gives: through a line feed, or 511 bytes.
    size_t take = 0;
    while (take < 511 && at + take < size) {
      if (bytes[at + take++] == '\n') break;
    }
    const char* piece = bytes + at;
    const char* nul = static_cast<const char*>(memchr(piece, 0, take));
    at += take;
    if (!read_line(piece, nul ? nul : piece + take, level)) break;
  }
}

void zeltra_moderation_load(const char* folder) {
  g_count = 0;  // a missing file is an empty list
  g_loaded = true;
  g_user_folder = false;
  std::string dir = folder && *folder ? folder : ".";
  snprintf(g_path, sizeof g_path, "%s/moderation.ini", dir.c_str());
  std::string source = g_path;
  if (!writable_folder(dir)) {
    // An installed launcher's assets folder may be read-only: keep the list in the user's data folder.
    std::string user = user_data_folder();
    if (!user.empty() && user.size() + sizeof "/moderation.ini" <= sizeof g_path) {
      snprintf(g_path, sizeof g_path, "%s/moderation.ini", user.c_str());
      g_user_folder = true;
      if (exists(g_path)) source = g_path;
    }
  }
  FILE* f = zeltra_input_open_regular(source.c_str(), "rb");
  if (!f) return;
  std::string text;
  char buf[4096];
  size_t n;
  while ((n = fread(buf, 1, sizeof buf, f)) > 0) text.append(buf, n);
  fclose(f);
  zeltra_moderation_read(text.data(), text.size());
}

int zeltra_moderation_save() {
  if (!g_loaded) return -1;
  std::string text = kHeader;
  for (int32_t level = 1; level <= 2; level++) {
    bool any = false;
    for (int32_t i = 0; i < g_count; i++) {
      const Entry& e = g_entries[i];
      if (e.level != level) continue;
      if (!any) text += level == 1 ? "\n[ignored]\n" : "\n[blocked]\n";
      any = true;
      text += e.key;
      text += " = ";
      text += e.label;
      text += '\n';
    }
  }
  if (g_user_folder) {
    std::string dir(g_path, strrchr(g_path, '/'));
    if (!make_folders(dir)) return -1;
  }
  return zeltra_atomic_file_store_keep(g_path, text.data(), text.size()) ? 0 : -1;
}

int zeltra_moderation_level(const char* key) {
  if (!key || !*key) return 0;
  int i = find(key);
  return i < 0 ? 0 : g_entries[i].level;
}

int zeltra_moderation_is_ignored(const char* key) { return zeltra_moderation_level(key) != 0 ? 1 : 0; }

int zeltra_moderation_is_blocked(const char* key) { return zeltra_moderation_level(key) == 2 ? 1 : 0; }

void zeltra_moderation_set(const char* key, const char* label, int32_t level) {
  if (!key || !*key) return;
  // Labels are other players' names: without control characters they stay on their one line.
  char clean[64] = "";
  size_t n = 0;
  for (const char* p = label ? label : ""; *p && n < sizeof clean - 1; p++)
    if (!control(static_cast<unsigned char>(*p))) clean[n++] = *p;
  clean[n] = 0;
  int i = find(key);
  if (i >= 0) {
    if (level != 0) {
      if (clean[0]) copy_cut(g_entries[i].label, sizeof g_entries[i].label, clean, n);
      g_entries[i].level = level;
    } else {
      g_entries[i] = g_entries[--g_count];
    }
    zeltra_moderation_save();
    return;
  }
  // Only a new key is checked: an entry the file already holds (a hand-edited tab, say) can still change
  // level or be removed.
  if (level == 0 || g_count >= kMaxEntries || !acceptable_key(key)) return;
  Entry& e = g_entries[g_count++];
  memset(&e, 0, sizeof e);
  copy_cut(e.key, sizeof e.key, key, strlen(key));
  copy_cut(e.label, sizeof e.label, clean, n);
  e.level = level;
  zeltra_moderation_save();
}

int32_t zeltra_moderation_count() { return g_count; }

int zeltra_moderation_get(int32_t index, char* key, size_t key_size, char* label, size_t label_size, int32_t* level) {
  if (index < 0 || index >= g_count) return 0;
  const Entry& e = g_entries[index];
  if (key && key_size) copy_cut(key, key_size, e.key, strlen(e.key));
  if (label && label_size) copy_cut(label, label_size, e.label, strlen(e.label));
  if (level) *level = e.level;
  return 1;
}

size_t zeltra_moderation_blocked_list(char* out, size_t size) {
  size_t total = 0;
  bool first = true;
  if (out && size) out[0] = 0;
  size_t used = 0;
  bool full = false;
  for (int32_t i = 0; i < g_count; i++) {
    const Entry& e = g_entries[i];
    if (e.level != 2) continue;
    size_t klen = strlen(e.key);
    size_t piece = klen + (first ? 0 : 1);
    total += piece;
    if (out && size && !full) {
      if (used + piece + 1 <= size) {
        if (!first) out[used++] = ';';
        memcpy(out + used, e.key, klen);
        used += klen;
        out[used] = 0;
      } else {
        full = true;
      }
    }
    first = false;
  }
  return total;
}

const char* zeltra_moderation_path() { return g_path; }
