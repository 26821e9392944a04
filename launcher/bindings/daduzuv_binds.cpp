// The Daduzuv player sections: read whole, rewrite one player's 24 lines in place.
#include "launcher/bindings/daduzuv_binds.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>
#include <vector>

#include "launcher/bindings/ini_kv.h"

namespace {

// Keeps the key and pad bindings of six players in memory and mirrors them in an ini file. Loading
// fills the tables with defaults and then lets the file's lines override them; getters and setters
// load on first use through ensure. A setter changes the table first and then has write_player
// rewrite that player's section, leaving other content in place. The tables do not record which
// path they came from, so a different path takes effect only after zui_daduzuv_binds_init or
// zui_daduzuv_binds_forget.
const char* const kGenKeyName[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};
// Both key tables and the pad table follow the order of kGenKeyName: index 7 is Start, so its
// default is 40 for the first player and 229 for the second.
const int32_t kGenDefaultKeyP1[12] = {82, 81, 80, 79, 29, 27, 6, 40, 4, 22, 7, 42};
const int32_t kGenDefaultKeyP2[12] = {12, 14, 13, 15, 17, 16, 54, 229, 24, 18, 19, 56};
const int32_t kGenDefaultPad[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};

// Kind 1 is a button and kind 2 an axis; write_player saves any other kind as "none". Direction is
// -1 or 1 for an axis and 0 otherwise.
struct Pad {
  int32_t kind, number, direction;
};

// Indexed by player, then button. Players count from 0 here but from 1 in the file, so s_key[0]
// belongs to [input.p1].
int32_t s_key[6][12];
Pad s_pad[6][12];
int32_t s_init = 0;

bool blank(char c) { return c == ' ' || c == '\t'; }

std::string strip(const std::string& s) {
  size_t b = 0, e = s.size();
  while (b < e && blank(s[b])) ++b;
  while (e > b && (blank(s[e - 1]) || s[e - 1] == '\r' || s[e - 1] == '\n')) --e;
  return s.substr(b, e - b);
}

// Runs before the file is read, so a binding the file does not mention keeps its default. All six
// players get the same pad buttons, but only the first two get keys; the others get 0.
void defaults() {
  for (int p = 0; p < 6; ++p)
    for (int b = 0; b < 12; ++b) {
      s_key[p][b] = zui_daduzuv_binds_default_key(p, b);
      s_pad[p][b] = {1, kGenDefaultPad[b], 0};
    }
}

// Handles one line and carries the current section in *player from call to call, with -1 for a
// section that is not a player's. When a key is repeated, the later line wins.
void read_line(const std::string& raw, int* player) {
  std::string line = strip(raw);
  if (line.empty()) return;
  if (line[0] == '[') {
    size_t end = line.find(']');
    // A "[" without "]" leaves *player alone, so the lines after it still count for the section
    // before. section_end follows the same rule.
    if (end == std::string::npos) return;
    std::string name = line.substr(1, end - 1);
    *player = -1;
    for (int p = 0; p < 6; ++p)
      if (name == "input.p" + std::to_string(p + 1)) *player = p;
    return;
  }
  if (line[0] == '#' || line[0] == ';' || *player < 0) return;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string key = strip(line.substr(0, eq)), value = strip(line.substr(eq + 1));
  for (int b = 0; b < 12; ++b) {
    if (key == std::string("key.") + kGenKeyName[b]) s_key[*player][b] = atoi(value.c_str());
    if (key != std::string("pad.") + kGenKeyName[b]) continue;
    Pad& pad = s_pad[*player][b];
    // Clearing first means that "none", or a value with neither known prefix, unbinds the button
    // instead of leaving the default.
    pad = {0, 0, 0};
    if (value.compare(0, 7, "button:") == 0) {
      pad = {1, atoi(value.c_str() + 7), 0};
    } else if (value.compare(0, 5, "axis:") == 0) {
      // The sign follows the last colon: "axis:3:-" becomes {2, 3, -1}. In "axis:3" the last colon
      // is the one before the number, no minus follows it, and the direction is 1.
      size_t colon = value.rfind(':');
      pad = {2, atoi(value.c_str() + 5), colon + 1 < value.size() && value[colon + 1] == '-' ? -1 : 1};
    }
  }
}

void ensure(const char* path) {
  if (!s_init) zui_daduzuv_binds_init(path);
}

// The key part of a line: after blanks, the prefix, then only blanks before "=".
bool line_has_key(const std::string& line, const std::string& prefix) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  if (line.compare(i, prefix.size(), prefix) != 0) return false;
  // Requiring "=" next keeps a longer name apart: "key.A" matches "key.A = 4" but not "key.Alt =
  // 4".
  i += prefix.size();
  while (i < line.size() && blank(line[i])) ++i;
  return i < line.size() && line[i] == '=';
}

bool starts_after_blanks(const std::string& line, const std::string& text) {
  size_t i = 0;
  while (i < line.size() && blank(line[i])) ++i;
  return line.compare(i, text.size(), text) == 0;
}

// A header as the reader takes it: "[" and a "]" after it; the name is the text between.
bool header_of(const std::string& raw, std::string* name) {
  std::string line = strip(raw);
  if (line.empty() || line[0] != '[') return false;
  size_t end = line.find(']');
  if (end == std::string::npos) return false;
  *name = line.substr(1, end - 1);
  return true;
}

// The end of the section whose header is line `at`: the next line the reader takes as a header (a
// line starting "[" without "]" stays inside, as it does for the reader), or the end of the file.
size_t section_end(const std::vector<std::string>& lines, size_t at) {
  std::string name;
  size_t end = at + 1;
  while (end < lines.size() && !header_of(lines[end], &name)) ++end;
  return end;
}

// Whether line i of the player's own section is the first line of its key there (the one the
// writer just set).
bool written_here(const std::vector<std::string>& lines, size_t at, size_t end, size_t i,
                  const std::vector<std::pair<std::string, std::string>>& mine) {
  // This picks the same line as the search in write_player, the first match below the header, so
  // the value just written is the one that survives.
  for (const auto& m : mine) {
    if (!line_has_key(lines[i], m.first)) continue;
    for (size_t j = at + 1; j < end; ++j)
      if (line_has_key(lines[j], m.first)) return j == i;
  }
  return false;
}

// Replaces the player's 24 lines from the tables and keeps comments, unknown keys and other
// sections. The whole file is rebuilt in memory and stored once at the end.
void write_player(const char* path, int32_t p) {
  std::string text;
  int32_t state = lb_read_file(path, &text);
  // A negative result stops before anything is stored; otherwise an empty text simply becomes a
  // file with one section.
  if (state < 0) return;
  std::vector<std::string> lines;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    std::string line = text.substr(start, lf == std::string::npos ? std::string::npos : lf - start);
    while (!line.empty() && (line.back() == '\r' || line.back() == '\n')) line.pop_back();
    lines.push_back(line);
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  std::vector<std::pair<std::string, std::string>> mine;  // prefix, line
  for (int b = 0; b < 12; ++b)
    mine.push_back({std::string("key.") + kGenKeyName[b],
                    std::string("key.") + kGenKeyName[b] + " = " + std::to_string(s_key[p][b])});
  for (int b = 0; b < 12; ++b) {
    const Pad& pad = s_pad[p][b];
    char value[48];
    if (pad.kind == 1)
      snprintf(value, sizeof value, "button:%d", pad.number);
    else if (pad.kind == 2)
      snprintf(value, sizeof value, "axis:%d:%c", pad.number, pad.direction < 0 ? '-' : '+');
    else
      snprintf(value, sizeof value, "none");
    mine.push_back({std::string("pad.") + kGenKeyName[b], std::string("pad.") + kGenKeyName[b] + " = " + value});
  }
  std::string header = "[input.p" + std::to_string(p + 1) + "]";
  // The value lines.size() stands for "not found"; the first matching header wins.
  size_t at = lines.size();
  for (size_t i = 0; i < lines.size() && at == lines.size(); ++i)
    if (starts_after_blanks(lines[i], header)) at = i;
  if (at == lines.size()) {
    if (!lines.empty() && !lines.back().empty()) lines.push_back("");
    lines.push_back(header);
    for (const auto& m : mine) lines.push_back(m.second);
  } else {
    for (const auto& m : mine) {
      // Found again for every key, because an insertion moves the end of the section down.
      size_t end = section_end(lines, at);
      size_t found = end;
      for (size_t i = at + 1; i < end && found == end; ++i)
        if (line_has_key(lines[i], m.first)) found = i;
      if (found != end) {
        lines[found] = m.second;
        continue;
      }
      // New lines go after the last non-empty line, so blank lines before the next header stay
      // there. With the header at 0, a key at 1 and a blank at 2, the insert position is 2.
      size_t insert = at + 1;
      for (size_t i = at + 1; i < end; ++i)
        if (!strip(lines[i]).empty()) insert = i + 1;
      lines.insert(lines.begin() + static_cast<std::ptrdiff_t>(insert), m.second);
    }
    // The reader takes the last of repeated lines, also from a repeated section of this player: every
    // line of the player's 24 keys other than the ones just written goes.
    std::vector<std::string> kept;
    kept.reserve(lines.size());
    // -1 means no header yet, 1 a section of this player, 0 another section.
    int reading = -1;
    size_t own_end = section_end(lines, at);
    for (size_t i = 0; i < lines.size(); ++i) {
      std::string name;
      if (header_of(lines[i], &name)) reading = name == header.substr(1, header.size() - 2) ? 1 : 0;
      bool ours = reading == 1 && !(i > at && i < own_end && written_here(lines, at, own_end, i, mine));
      bool drop = false;
      for (const auto& m : mine)
        if (ours && line_has_key(lines[i], m.first)) drop = true;
      if (!drop) kept.push_back(lines[i]);
    }
    lines.swap(kept);
  }
  std::string out;
  // Every line ends in a plain line feed, so a file with CR LF endings is converted.
  for (const std::string& l : lines) out += l + "\n";
  lb_store_file(path, out);
}

}  // namespace

void zui_daduzuv_binds_forget() { s_init = 0; }

// Always reloads, even when the tables are filled. A result of 0 means that nothing was read and
// the defaults stand; the tables count as loaded either way.
int32_t zui_daduzuv_binds_init(const char* path) {
  defaults();
  s_init = 1;
  std::string text;
  if (!path || lb_read_file(path, &text) != 1) return 0;
  int player = -1;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // Long lines reach read_line in pieces of at most 511 characters, each treated as a line: 1000
    // characters become 511 and 489.
    for (size_t p = start; p < end || p == start; p += 511) {
      read_line(text.substr(p, std::min<size_t>(511, end - p)), &player);
      if (end - p <= 511) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return 1;
}

int32_t zui_daduzuv_binds_get_key(const char* path, int32_t player, int32_t button) {
  // Checked before ensure, so a bad index gives 0 without loading the file.
  if (player < 0 || player > 5 || button < 0 || button > 11) return 0;
  ensure(path);
  return s_key[player][button];
}

int32_t zui_daduzuv_binds_get_pad(const char* path, int32_t player, int32_t button, int32_t* kind, int32_t* number,
                                  int32_t* direction) {
  Pad pad = {0, 0, 0};
  if (player >= 0 && player <= 5 && button >= 0 && button <= 11) {
    ensure(path);
    pad = s_pad[player][button];
  }
  // Each output pointer may be null; a bad index reports {0, 0, 0}.
  if (kind) *kind = pad.kind;
  if (number) *number = pad.number;
  if (direction) *direction = pad.direction;
  return pad.direction;
}

void zui_daduzuv_binds_set_key(const char* path, int32_t player, int32_t button, int32_t scancode) {
  // Loading must come first: a later first load would overwrite the new value, and write_player
  // saves all 24 bindings, not just this one. With a null path the change stays in memory.
  ensure(path);
  if (player < 0 || player > 5 || button < 0 || button > 11) return;
  s_key[player][button] = scancode;
  if (path) write_player(path, player);
}

void zui_daduzuv_binds_set_pad(const char* path, int32_t player, int32_t button, int32_t kind, int32_t number,
                               int32_t direction) {
  ensure(path);
  if (player < 0 || player > 5 || button < 0 || button > 11) return;
  // An axis direction of 0 or more becomes 1 and other kinds get 0, matching what read_line
  // restores from the saved text.
  s_pad[player][button] = {kind, number, kind == 2 ? (direction < 0 ? -1 : 1) : 0};
  if (path) write_player(path, player);
}

int32_t zui_daduzuv_binds_default_key(int32_t player, int32_t button) {
  if (button < 0 || button > 11) return 0;
  return player == 0 ? kGenDefaultKeyP1[button] : player == 1 ? kGenDefaultKeyP2[button] : 0;
}

// Restores one player's 12 keys and 12 pad buttons and saves them in a single write.
void zui_daduzuv_binds_reset(const char* path, int32_t player) {
  ensure(path);
  if (player < 0 || player > 5) return;
  for (int b = 0; b < 12; ++b) {
    s_key[player][b] = zui_daduzuv_binds_default_key(player, b);
    s_pad[player][b] = {1, kGenDefaultPad[b], 0};
  }
  if (path) write_player(path, player);
}
