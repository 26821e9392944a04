// input.cfg: "<dev>.<input>.<slot>=<kind>:<n>" lines under a four-line header.
#include "launcher/bindings/n64_binds.h"

#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <errno.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "launcher/bindings/ini_kv.h"

namespace {

// Keeps the N64 bindings in one in-memory table, indexed by device, input and slot, and mirrors it
// to a text file. A load seeds the table from the built-in defaults, then lets parse_line overlay
// what the file says. The public get, set and reset calls load the table on first use, and the two
// that change it rewrite the whole file. The table is shared by whatever paths callers pass, so
// moving to another file takes zui_n64_binds_forget or a fresh zui_n64_binds_init first. Labels
// and defaults are answered without the table.
struct Bind {
  int32_t kind, number;
};

// The position is the input number used by callers, by s_binds and by both default tables, so a
// reorder must be made in all of them. The names are matched in the file with exact case.
const char* const kN64InputKey[18] = {"A",         "B",          "Z",        "START",      "DPAD_UP",    "DPAD_DOWN",
                                      "DPAD_LEFT", "DPAD_RIGHT", "L",        "R",          "C_UP",       "C_DOWN",
                                      "C_LEFT",    "C_RIGHT",    "STICK_UP", "STICK_DOWN", "STICK_LEFT", "STICK_RIGHT"};
// Indexed by Bind::kind, so kind 3 is written as axis+. The switch in zui_n64_binds_label relies
// on the same numbers.
const char* const kKindWord[8] = {"none", "key", "button", "axis+", "axis-", "joybtn", "joyaxis+", "joyaxis-"};
constexpr Bind N{0, -1};
// Rows follow kN64InputKey and columns are the slots: row 2 is Z, with key 225 as primary and key
// 44 as alternate.
const Bind kN64DefaultsKb[18][2] = {{{1, 27}, N}, {{1, 29}, N}, {{1, 225}, {1, 44}}, {{1, 40}, {1, 88}}, {{1, 82}, N},
                                    {{1, 81}, N}, {{1, 80}, N}, {{1, 79}, N},        {{1, 20}, N},       {{1, 8}, N},
                                    {{1, 12}, N}, {{1, 14}, N}, {{1, 13}, N},        {{1, 15}, N},       {{1, 26}, N},
                                    {{1, 22}, N}, {{1, 4}, N},  {{1, 7}, N}};
// The numbers index the label lists further down: START's {2, 6} reads "Start" and Z's pair reads
// "LT" and "RT". C_UP and C_DOWN share axis 3 and differ by kind, 4 for minus and 3 for plus.
const Bind kN64DefaultsPad[18][2] = {{{2, 0}, N},  {{2, 1}, N},  {{3, 4}, {3, 5}}, {{2, 6}, N}, {{2, 11}, N},
                                     {{2, 12}, N}, {{2, 13}, N}, {{2, 14}, N},     {{2, 9}, N}, {{2, 10}, N},
                                     {{4, 3}, N},  {{3, 3}, N},  {{4, 2}, N},      {{3, 2}, N}, {{4, 1}, N},
                                     {{3, 1}, N},  {{4, 0}, N},  {{3, 0}, N}};

// Zero until the first load, which a save would write out as "none" throughout. Hence ensure comes
// before a change.
Bind s_binds[2][18][2];
int32_t s_init = 0;

const char* path_or_default(const char* path) { return path && *path ? path : "input.cfg"; }

bool in_range(int32_t device, int32_t input, int32_t slot) {
  return device >= 0 && device <= 1 && input >= 0 && input <= 17 && slot >= 0 && slot <= 1;
}

const Bind (&defaults(int32_t device))[18][2] { return device == 0 ? kN64DefaultsKb : kN64DefaultsPad; }

// The key numbers a binding can hold: the scancodes, and this system's mouse-button codes 513..517
// (512 + SDL's button 1..5). The loader and the setter share the rule, so what is written reads back.
bool key_number_valid(int32_t number) {
  // SDL2 has 512 scancode places, so 511 passes, 512 is refused and 513 passes as a mouse code.
  return (number >= 0 && number < SDL_NUM_SCANCODES) || (number >= 513 && number <= 517);
}

// "%d" reading: optional blanks and sign, then digits.
bool read_int(const char* s, int32_t* out) {
  char* end = nullptr;
  errno = 0;
  long v = strtol(s, &end, 10);
  // The limits matter where long is 64 bits wide: 4294967300 would otherwise be cut down to 4.
  // Text after the digits is ignored.
  if (end == s || errno == ERANGE || v < INT32_MIN || v > INT32_MAX) return false;
  *out = static_cast<int32_t>(v);
  return true;
}

// Applies one line to the table. A malformed line, an unknown name or a bad number returns before
// the store, so the earlier value stays. Blanks around names are not trimmed, so "kb.A.0= key:4"
// is dropped.
void parse_line(std::string line) {
  while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
  if (line.empty() || line[0] == '#') return;
  size_t eq = line.find('=');
  if (eq == std::string::npos) return;
  std::string left = line.substr(0, eq), value = line.substr(eq + 1);
  size_t d1 = left.find('.'), d2 = left.rfind('.');
  // The device ends at the first dot and the slot starts after the last: "pad.C_UP.1" gives pad,
  // C_UP and 1. With a single dot both searches meet and the line is dropped.
  if (d1 == std::string::npos || d1 == d2) return;
  std::string dev = left.substr(0, d1), input = left.substr(d1 + 1, d2 - d1 - 1);
  int32_t device = dev == "kb" ? 0 : dev == "pad" ? 1 : -1;
  int32_t slot;
  if (device < 0 || !read_int(left.c_str() + d2 + 1, &slot) || slot < 0 || slot > 1) return;
  int32_t index = -1;
  for (int i = 0; i < 18; ++i)
    if (input == kN64InputKey[i]) index = i;
  if (index < 0) return;
  Bind b;
  if (value == "none") {
    b = N;
  } else {
    size_t colon = value.find(':');
    if (colon == std::string::npos) return;
    std::string word = value.substr(0, colon);
    int32_t number;
    if (!read_int(value.c_str() + colon + 1, &number)) return;
    int32_t kind = -1;
    for (int k = 1; k < 8; ++k)
      if (word == kKindWord[k]) kind = k;
    if (kind < 0) return;
    // A key number that names no key or mouse button is refused, not wrapped into one.
    if (kind == 1 && !key_number_valid(number)) return;
    b = {kind, number};
  }
  s_binds[device][index][slot] = b;
  // A primary line clears the alternate, so a default alternate does not survive beside a primary
  // from the file: "kb.Z.0=key:29" alone drops key 44. An alternate must therefore come after its
  // primary, the order save_file writes.
  if (slot == 0) s_binds[device][index][1] = N;
}

// Returns 1 when the file was read and 0 when the defaults stand alone.
int32_t load_file(const char* path) {
  memcpy(s_binds[0], kN64DefaultsKb, sizeof kN64DefaultsKb);
  memcpy(s_binds[1], kN64DefaultsPad, sizeof kN64DefaultsPad);
  std::string text;
  if (lb_read_file(path, &text) != 1) return 0;
  size_t start = 0;
  while (start < text.size()) {
    size_t lf = text.find('\n', start);
    size_t end = lf == std::string::npos ? text.size() : lf;
    // A long line is parsed in pieces of 255 characters, each as a line of its own: 300 characters
    // give 255 and 45. The p == start test lets an empty line enter the loop once.
    for (size_t p = start; p < end || p == start; p += 255) {
      parse_line(text.substr(p, std::min<size_t>(255, end - p)));
      if (end - p <= 255) break;
    }
    if (lf == std::string::npos) break;
    start = lf + 1;
  }
  return 1;
}

// A cleared slot is written as "none": the loader starts from the defaults, so a missing line
// would bring the default back.
void save_file(const char* path) {
  // A file that is there but cannot be read is not replaced.
  std::string present;
  // The text itself is not used, just the result. The file is rebuilt from the header and the
  // table, so foreign lines and comments in it are not kept.
  if (lb_read_file(path, &present) < 0) return;
  std::string out =
      "# N64 runtime input bindings - managed by the launcher's\n"
      "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
      "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
      "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n";
  for (int d = 0; d < 2; ++d)
    for (int i = 0; i < 18; ++i)
      for (int s = 0; s < 2; ++s) {
        // Slot 0 goes out before slot 1 because reading slot 0 clears slot 1. A kind outside 1..7
        // has no word here and is saved as "none".
        const Bind& b = s_binds[d][i][s];
        char line[96];
        if (b.kind >= 1 && b.kind <= 7)
          snprintf(line, sizeof line, "%s.%s.%d=%s:%d\n", d ? "pad" : "kb", kN64InputKey[i], s, kKindWord[b.kind],
                   b.number);
        else
          snprintf(line, sizeof line, "%s.%s.%d=none\n", d ? "pad" : "kb", kN64InputKey[i], s);
        out += line;
      }
  lb_store_file(path, out);
}

// The path counts only while nothing is loaded; later calls work on the table already in memory.
void ensure(const char* path) {
  if (!s_init) zui_n64_binds_init(path);
}

}  // namespace

void zui_n64_binds_forget() { s_init = 0; }

// Reloads even when a table is loaded, replacing what is in memory with the defaults plus the
// file.
int32_t zui_n64_binds_init(const char* path) {
  int32_t r = load_file(path_or_default(path));
  s_init = 1;
  return r;
}

void zui_n64_binds_get(const char* path, int32_t device, int32_t input, int32_t slot, int32_t* kind, int32_t* number) {
  // The outputs are set to the empty binding first, so an out-of-range request still gives a
  // defined answer. Either pointer may be null.
  if (kind) *kind = 0;
  if (number) *number = -1;
  if (!in_range(device, input, slot)) return;
  ensure(path);
  if (kind) *kind = s_binds[device][input][slot].kind;
  if (number) *number = s_binds[device][input][slot].number;
}

void zui_n64_binds_set(const char* path, int32_t device, int32_t input, int32_t slot, int32_t kind, int32_t number) {
  if (!in_range(device, input, slot) || (kind == 1 && !key_number_valid(number))) return;
  // Must come before the store: a first load would overwrite the new binding, and the save writes
  // both devices, not just this entry.
  ensure(path);
  s_binds[device][input][slot] = {kind, number};
  save_file(path_or_default(path));
}

void zui_n64_binds_default(int32_t device, int32_t input, int32_t slot, int32_t* kind, int32_t* number) {
  Bind b = in_range(device, input, slot) ? defaults(device)[input][slot] : N;
  if (kind) *kind = b.kind;
  if (number) *number = b.number;
}

void zui_n64_binds_reset_device(const char* path, int32_t device) {
  if (device < 0 || device > 1) return;
  // Loading first keeps the other device's bindings, since the save writes them out again too.
  ensure(path);
  memcpy(s_binds[device], defaults(device), sizeof s_binds[device]);
  save_file(path_or_default(path));
}

void zui_n64_binds_label(int32_t kind, int32_t number, char* buffer, size_t size) {
  if (!buffer || size == 0) return;
  static const char* const kButtons[15] = {"A",  "B",  "X",  "Y",        "Back",       "Guide",      "Start",      "L3",
                                           "R3", "LB", "RB", "D-Pad Up", "D-Pad Down", "D-Pad Left", "D-Pad Right"};
  // Axes 4 and 5 carry the same text in both lists, so a trigger reads "LT" or "RT" for either
  // direction.
  static const char* const kPlus[6] = {"L-Stick Right", "L-Stick Down", "R-Stick Right", "R-Stick Down", "LT", "RT"};
  static const char* const kMinus[6] = {"L-Stick Left", "L-Stick Up", "R-Stick Left", "R-Stick Up", "LT", "RT"};
  switch (kind) {
    case 1: {
      // Keys SDL has no name for fall back to their number, and so do the mouse codes: 513 reads
      // "Key 513".
      const char* n =
          number > 0 && number < SDL_NUM_SCANCODES ? SDL_GetScancodeName(static_cast<SDL_Scancode>(number)) : "";
      if (n && *n)
        snprintf(buffer, size, "%s", n);
      else
        snprintf(buffer, size, "Key %d", number);
      break;
    }
    case 2:
      snprintf(buffer, size, "%s", number >= 0 && number < 15 ? kButtons[number] : "Button");
      break;
    case 3:
      snprintf(buffer, size, "%s", number >= 0 && number < 6 ? kPlus[number] : "Axis+");
      break;
    case 4:
      snprintf(buffer, size, "%s", number >= 0 && number < 6 ? kMinus[number] : "Axis-");
      break;
    case 5:
      snprintf(buffer, size, "Btn %d", number);
      break;
    case 6:
      snprintf(buffer, size, "Axis %d+", number);
      break;
    case 7:
      snprintf(buffer, size, "Axis %d-", number);
      break;
    default:
      snprintf(buffer, size, "\xE2\x80\x94");
      break;
  }
}
