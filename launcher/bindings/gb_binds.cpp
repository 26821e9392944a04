// runtime_prefs.ini: sixteen key lines among the runtime's own preferences.
#include "launcher/bindings/gb_binds.h"

#include <ctype.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "launcher/bindings/ini_kv.h"

namespace {

// Keeps one in-memory table of eight buttons by two key slots and mirrors it to the "keyboard."
// lines of a preference file. The table is loaded on first use: defaults go in, the file's lines
// override them, and keys held twice are reduced to one slot. Getters read the table; setters
// change it and then rewrite the file, leaving unrelated lines in place. One loaded flag covers
// the table whatever path is passed, so another file is read only after a forget or a direct init.
const char* const kGbActionName[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
const int32_t kGbDefaults[8][2] = {{82, 26}, {81, 22}, {80, 4}, {79, 7}, {29, 13}, {27, 14}, {40, 0}, {42, 229}};

int32_t s_gb_binds[8][2];
int32_t s_gb_binds_init = 0;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string key_of(int b, int s) { return std::string("keyboard.") + kGbActionName[b] + "." + std::to_string(s); }

// The path matters only while nothing is loaded; later calls work on the table already in memory.
void ensure(const char* path) {
  if (!s_gb_binds_init) zui_gb_binds_init(path);
}

void read_prefs(const std::string& text) {
  size_t start = 0;
  auto one = [](std::string line) {
    size_t i = 0;
    while (i < line.size() && blank(line[i])) ++i;
    line = line.substr(i);
    if (line.empty() || line[0] == '#' || line[0] == ';') return;
    size_t eq = line.find('=');
    if (eq == std::string::npos) return;
    std::string key = line.substr(0, eq);
    while (!key.empty() && (blank(key.back()) || key.back() == '\r' || key.back() == '\n')) key.pop_back();
    std::string value = line.substr(eq + 1);
    size_t v = 0;
    while (v < value.size() && blank(value[v])) ++v;
    value = value.substr(v);
    while (!value.empty() && (isspace(static_cast<unsigned char>(value.back())))) value.pop_back();
    for (int b = 0; b < 8; ++b)
      for (int s = 0; s < 2; ++s) {
        if (key != key_of(b, s)) continue;
        // A value that is neither "key:" nor "none" leaves the slot as it was, so the default or
        // an earlier line stands.
        if (value.compare(0, 4, "key:") == 0)
          s_gb_binds[b][s] = atoi(value.c_str() + 4);
        else if (value == "none")
          s_gb_binds[b][s] = 0;
      }
  };
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // Long lines are parsed in pieces of 255 bytes, each as a line of its own: 600 bytes give
    // pieces at 0, 255 and 510. The p == start test lets an empty line through once.
    for (size_t p = start; p < end || p == start; p += 255) {
      one(text.substr(p, std::min<size_t>(255, end - p)));
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
}

// Rank of a slot as the keeper of a duplicated key: own choice, then primary, then lower button.
int rank(int b, int s) { return (s_gb_binds[b][s] != kGbDefaults[b][s] ? 0 : 32) + s * 16 + b; }

// Example: the file gives "a" slot 0 the code 82, which is also the default of "up" slot 0. The
// ranks are 0 + 0 + 4 = 4 against 32 + 0 + 0 = 32, so "a" keeps 82 and "up" becomes 0. Code 0
// means unbound and may repeat.
void resolve_duplicates() {
  for (int b = 0; b < 8; ++b)
    for (int s = 0; s < 2; ++s) {
      int32_t code = s_gb_binds[b][s];
      if (!code) continue;
      int best_b = b, best_s = s;
      for (int ob = 0; ob < 8; ++ob)
        for (int os = 0; os < 2; ++os)
          if (s_gb_binds[ob][os] == code && rank(ob, os) < rank(best_b, best_s)) best_b = ob, best_s = os;
      for (int ob = 0; ob < 8; ++ob)
        for (int os = 0; os < 2; ++os)
          if (s_gb_binds[ob][os] == code && !(ob == best_b && os == best_s)) s_gb_binds[ob][os] = 0;
    }
}

bool line_has_key(const std::string& line, const std::string& key) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (line.compare(i, key.size(), key) != 0) return false;
  i += key.size();
  while (i < line.size() && blank(line[i])) ++i;
  return i < line.size() && line[i] == '=';
}

void write_prefs(const char* path) {
  std::string text;
  // An unreadable file is left untouched, while a missing one gives empty text and so a new file
  // of sixteen lines.
  if (lb_read_file(path, &text) < 0) return;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    // Every CR at a line end goes, so the rewritten file holds line feeds only.
    while (!line.empty() && line.back() == '\r') line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  for (int b = 0; b < 8; ++b)
    for (int s = 0; s < 2; ++s) {
      std::string key = key_of(b, s);
      // An unbound slot needs its "none" line: without it, the next load would bring the default
      // key back.
      std::string line = s_gb_binds[b][s] ? key + "=key:" + std::to_string(s_gb_binds[b][s]) : key + "=none";
      // The reader takes the last of repeated lines: the first is rewritten and the others go.
      bool done = false;
      std::vector<std::string> kept;
      kept.reserve(lines.size() + 1);
      for (std::string& l : lines) {
        if (line_has_key(l, key)) {
          if (done) continue;
          l = line;
          done = true;
        }
        kept.push_back(std::move(l));
      }
      if (!done) kept.push_back(line);
      lines.swap(kept);
    }
  std::string out;
  for (const std::string& l : lines) out += l + "\n";
  lb_store_file(path, out);
}

}  // namespace

void zui_gb_binds_forget() { s_gb_binds_init = 0; }

void zui_gb_binds_init(const char* path) {
  // Defaults go in first, so slots the file does not mention, or a null path, still have keys.
  memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
  std::string text;
  if (path && lb_read_file(path, &text) == 1) read_prefs(text);
  resolve_duplicates();
  s_gb_binds_init = 1;
}

int32_t zui_gb_binds_get_slot(const char* path, int32_t button, int32_t slot) {
  ensure(path);
  return button >= 0 && button < 8 && slot >= 0 && slot < 2 ? s_gb_binds[button][slot] : 0;
}

int32_t zui_gb_binds_get(const char* path, int32_t button) { return zui_gb_binds_get_slot(path, button, 0); }

void zui_gb_binds_set_slot(const char* path, int32_t button, int32_t slot, int32_t scancode) {
  // The unsigned cast turns negative codes into large ones, so one comparison limits the code to
  // 0..511. Zero passes and clears the slot.
  if (static_cast<uint32_t>(scancode) >= 512 || button < 0 || button > 7 || slot < 0 || slot > 1) return;
  // Loading must come before the edit, or the next getter would load the table over it.
  ensure(path);
  if (scancode != 0)
    for (int b = 0; b < 8; ++b)
      for (int s = 0; s < 2; ++s)
        if (s_gb_binds[b][s] == scancode) s_gb_binds[b][s] = 0;
  s_gb_binds[button][slot] = scancode;
  if (path) write_prefs(path);
}

void zui_gb_binds_set(const char* path, int32_t button, int32_t scancode) {
  zui_gb_binds_set_slot(path, button, 0, scancode);
}

int32_t zui_gb_binds_default(int32_t button, int32_t slot) {
  return button >= 0 && button < 8 && slot >= 0 && slot < 2 ? kGbDefaults[button][slot] : 0;
}

void zui_gb_binds_reset(const char* path) {
  ensure(path);
  memcpy(s_gb_binds, kGbDefaults, sizeof s_gb_binds);
  if (path) write_prefs(path);
}
