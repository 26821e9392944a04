// The three consoles' input lists for the gamepad mapping store.
#include "launcher/bindings/console_pad_binds.h"

#include <ctype.h>
#include <string.h>

#include <string>

namespace {

// Binds one shared gamepad mapping store to three consoles. Each console has a table of key names
// and a table of default sources, paired by position, and a PadBindsSpec that gathers both with a
// count and a seed text. The functions stamped out by the macro further down add the address of
// the matching spec to the caller's arguments and pass everything on to the zui_pad_binds_
// functions. The tables and specs are constant, so the wrappers hold no state of their own. Two
// SNES helpers stand apart from the specs: one reorders page positions, the other translates older
// token spellings.
const char* const kPsxPadKeyName[24] = {"up",      "down",     "left",  "right",   "triangle", "circle",
                                        "cross",   "square",   "l1",    "l2",      "r1",       "r2",
                                        "l3",      "r3",       "start", "select",  "ls_up",    "ls_down",
                                        "ls_left", "ls_right", "rs_up", "rs_down", "rs_left",  "rs_right"};
// Entry i is the default source for key name i, so both arrays must be reordered together. Index 4
// pairs triangle with y and index 6 pairs cross with a, which keeps each face button at the same
// place on the pad. In the stick entries the sign picks the half of the axis: ls_up at index 16 is
// lefty-, because SDL's vertical axes grow downwards.
const char* const kPsxPadDefaults[24] = {
    "dpup",         "dpdown",      "dpleft",        "dpright",      "y",         "b",          "a",       "x",
    "leftshoulder", "lefttrigger", "rightshoulder", "righttrigger", "leftstick", "rightstick", "start",   "back",
    "lefty-",       "lefty+",      "leftx-",        "leftx+",       "righty-",   "righty+",    "rightx-", "rightx+"};
// The two texts are the beginnings of the eight stick names at indexes 16 to 23. No length goes
// with the list in the spec, so the nullptr has to stay last.
const char* const kPsxLegacyProbe[] = {"ls_", "rs_", nullptr};
// Unlike the other two seeds, which hold only comment lines, this one also carries a [controller]
// section with live settings. The pieces join into one string, so every line needs its own \n.
const char kPsxSeed[] =
    "; PSXZeltra input mapping. PSX buttons are active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>].\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n"
    "[controller]\nenabled = true\ndevice = 0\ndeadzone = 3277\n\n";

// The position in this table is the store index that zui_snes_pad_binds_index_from_ui returns, so
// a change of order here needs the same change in kUiToStore and in the defaults.
const char* const kSnesPadKeyName[12] = {"up", "down", "left", "right", "select", "start",
                                         "a",  "b",    "x",    "y",     "l",      "r"};
// The letters look crossed because they match by place, not by name: SNES a, at index 6, is the
// right-hand button and gets SDL's b, while SNES b, at index 7, is the lower one and gets SDL's a.
// The same holds for x and y.
const char* const kSnesPadDefaults[12] = {"dpup", "dpdown", "dpleft", "dpright", "back",         "start",
                                          "b",    "a",      "y",      "x",       "leftshoulder", "rightshoulder"};
const char kSnesSeed[] =
    "; sneszeltra input mapping. A SNES button is active when any listed\n"
    "; source is pressed. Per-device overrides live in [mapping.<guid>],\n"
    "; keyed by SDL joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "\n";

const char* const kN64PadKeyName[18] = {
    "a", "b",    "z",      "start",  "dpad_up", "dpad_down", "dpad_left",  "dpad_right", "l",
    "r", "c_up", "c_down", "c_left", "c_right", "stick_up",  "stick_down", "stick_left", "stick_right"};
// Here z, at index 2, takes a trigger with an explicit sign, lefttrigger+, where the PSX table
// writes its triggers without one. The four C buttons, indexes 10 to 13, sit on the right stick,
// and the N64 stick, indexes 14 to 17, on the left one.
const char* const kN64PadDefaults[18] = {"a",       "b",       "lefttrigger+", "start",         "dpup",    "dpdown",
                                         "dpleft",  "dpright", "leftshoulder", "rightshoulder", "righty-", "righty+",
                                         "rightx-", "rightx+", "lefty-",       "lefty+",        "leftx-",  "leftx+"};
// The three \x escapes are the UTF-8 bytes of a long dash. The space after \x94 ends the escape; a
// hex digit placed directly there would be read as part of it.
const char kN64Seed[] =
    "; N64 runtime input mapping. An N64 input is active when its listed source is\n"
    "; pressed. Per-device overrides live in [mapping.<guid>], keyed by SDL\n"
    "; joystick GUID so each controller keeps its own layout.\n"
    "; [gamepads] lists previously used pads (guid = display name).\n"
    "; Keyboard binds are NOT here \xE2\x80\x94 they stay in the runners' own input.cfg.\n"
    "\n";

}  // namespace

// The initialisers go by position, and the third one must equal the length of both tables: 24
// here, 12 for SNES, 18 for N64. A const object at namespace scope is private to its source file
// by default; the extern declarations in the included header are what make these three visible to
// other files.
const PadBindsSpec kPsxPadSpec = {kPsxPadKeyName, kPsxPadDefaults, 24, 4, 10, 9, kPsxSeed, kPsxLegacyProbe, 0};
const PadBindsSpec kSnesPadSpec = {kSnesPadKeyName, kSnesPadDefaults, 12, 4, 10, 0, kSnesSeed, nullptr, 0};
const PadBindsSpec kN64PadSpec = {kN64PadKeyName, kN64PadDefaults, 18, 4, 15, 0, kN64Seed, nullptr, 4};

// The console argument is pasted into each function name and label_name into just one of them, the
// function that calls zui_pad_binds_label. The bodies forward arguments and results unchanged and
// check nothing themselves. A new operation needs a line here and a matching one in
// LB_PAD_WRAPPERS. Every line but the last must end in a backslash, and a // comment inside would
// swallow the rest of the macro, since lines are joined before comments are removed.
#define LB_PAD_WRAPPER_BODIES(console, label_name, spec)                                                               \
  int32_t zui_##console##_pad_binds_init(const char* path) { return zui_pad_binds_init(&spec, path); }                 \
  void zui_##console##_pad_binds_##label_name(const char* path, const char* guid, int32_t input, char* buffer,         \
                                              size_t size) {                                                           \
    zui_pad_binds_label(&spec, path, guid, input, buffer, size);                                                       \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_set(const char* path, const char* guid, int32_t input, int32_t kind,               \
                                        int32_t index, int32_t direction) {                                            \
    return zui_pad_binds_set(&spec, path, guid, input, kind, index, direction);                                        \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_reset(const char* path, const char* guid) {                                        \
    return zui_pad_binds_reset(&spec, path, guid);                                                                     \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_remember(const char* path, const char* guid, const char* name, int32_t deadzone) { \
    return zui_pad_binds_remember(&spec, path, guid, name, deadzone);                                                  \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_save_profile(const char* path, const char* guid, const char* name, int32_t custom, \
                                                 int32_t deadzone) {                                                   \
    return zui_pad_binds_save_profile(&spec, path, guid, name, custom, deadzone);                                      \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_rename(const char* path, const char* guid, const char* name) {                     \
    return zui_pad_binds_rename(&spec, path, guid, name);                                                              \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_delete(const char* path, const char* guid) {                                       \
    return zui_pad_binds_delete(&spec, path, guid);                                                                    \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_known_count(const char* path) { return zui_pad_binds_known_count(&spec, path); }   \
  int32_t zui_##console##_pad_binds_known_at(const char* path, int32_t index, char* guid, size_t guid_size,            \
                                             char* name, size_t name_size) {                                           \
    return zui_pad_binds_known_at(&spec, path, index, guid, guid_size, name, name_size);                               \
  }                                                                                                                    \
  void zui_##console##_pad_binds_name(const char* path, const char* guid, char* buffer, size_t size) {                 \
    zui_pad_binds_name(&spec, path, guid, buffer, size);                                                               \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_name_is_custom(const char* path, const char* guid) {                               \
    return zui_pad_binds_name_is_custom(&spec, path, guid);                                                            \
  }                                                                                                                    \
  int32_t zui_##console##_pad_binds_deadzone(const char* path, const char* guid) {                                     \
    return zui_pad_binds_deadzone(&spec, path, guid);                                                                  \
  }

// For example, this line defines zui_psx_pad_binds_init and zui_psx_pad_binds_label. The n64 line
// passes source instead of label, so its counterpart is zui_n64_pad_binds_source, although it
// calls the same store function.
LB_PAD_WRAPPER_BODIES(psx, label, kPsxPadSpec)
LB_PAD_WRAPPER_BODIES(snes, label, kSnesPadSpec)
LB_PAD_WRAPPER_BODIES(n64, source, kN64PadSpec)

void zui_n64_pad_binds_path(const char* keyboard_path, char* buffer, size_t size) {
  // The file name is fixed here, apart from the input.cfg that the N64 seed names for keyboard
  // binds.
  zui_pad_binds_sibling_path(keyboard_path, "input.ini", buffer, size);
}

// Turns a position on the SNES page into an index of kSnesPadKeyName. The directions agree in both
// orders; the page then lists a, b, x, y, l, r, start and select, while the store has select and
// start before the letters.
int32_t zui_snes_pad_binds_index_from_ui(int32_t page_index) {
  // Position 4 gives 6, which is a; position 10 gives 5, start; position 11 gives 4, select.
  static const int32_t kUiToStore[12] = {0, 1, 2, 3, 6, 7, 8, 9, 10, 11, 5, 4};
  // A position outside 0 to 11 gives -1, which is no valid index, so callers have to test for it
  // before using the result.
  return page_index >= 0 && page_index <= 11 ? kUiToStore[page_index] : -1;
}

// Looks an older token up without regard to case and returns the current spelling, or nullptr if
// there is none. "LB" is lowered to "lb" and gives "leftshoulder". Current spellings missing from
// the left column, such as "dpup", also give nullptr, so that result does not mean the token is
// invalid. The returned text is a literal: it outlives the call and must not be freed.
const char* zui_snes_pad_binds_legacy_token(const char* token) {
  // The length limit costs no match, as the longest old token, dpadright, has 9 characters.
  if (!token || !*token || strlen(token) > 23) return nullptr;
  std::string t = token;
  // The cast matters because tolower is undefined for negative values, which a plain char above
  // 127 can be.
  for (char& c : t) c = static_cast<char>(tolower(static_cast<unsigned char>(c)));
  // Left is the old token in lower case, right the current one. The left side must stay lower
  // case, or the lowered input could never equal it. Tokens spelled alike in both forms are listed
  // too, so that they are found as well.
  static const char* const kLegacyToken[19][2] = {{"dpadup", "dpup"},
                                                  {"dpaddown", "dpdown"},
                                                  {"dpadleft", "dpleft"},
                                                  {"dpadright", "dpright"},
                                                  {"a", "a"},
                                                  {"b", "b"},
                                                  {"x", "x"},
                                                  {"y", "y"},
                                                  {"back", "back"},
                                                  {"start", "start"},
                                                  {"guide", "guide"},
                                                  {"l1", "leftshoulder"},
                                                  {"lb", "leftshoulder"},
                                                  {"r1", "rightshoulder"},
                                                  {"rb", "rightshoulder"},
                                                  {"l2", "lefttrigger"},
                                                  {"r2", "righttrigger"},
                                                  {"l3", "leftstick"},
                                                  {"r3", "rightstick"}};
  for (const auto& row : kLegacyToken)
    if (t == row[0]) return row[1];
  return nullptr;
}
