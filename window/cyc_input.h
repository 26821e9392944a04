// Key and pad bindings of the game window: binding codes and their SDL names, defaults, the
// game's binding profile, hint texts, controller assignment and the per-frame evaluation of
// keyboard and controller state into controller bytes, shortcut flags and game-button bits.
//
// Keyboard codes are SDL scancodes (1..511 named, 0 "None"). Controller codes: 0 unbound,
// 1..99 button code - 1, 100..999 axis (100 + 2 * axis, + 1 for the positive direction),
// 1000 and above a chord (code - 1000 is the bit set of buttons that must all be held).
#pragma once

#include <stddef.h>
#include <stdint.h>

enum {
  CYC_BUTTONS = 8,
  CYC_SHORTCUTS = 7,
  CYC_GAME_BUTTONS = 2,
  CYC_PLAYERS = 2,
  CYC_MAX_PADS = 8,
};

enum {
  CYC_SHORTCUT_DISK = 0,
  CYC_SHORTCUT_MENU = 1,
  CYC_SHORTCUT_FAST_FORWARD = 2,
  CYC_SHORTCUT_SCREENSHOT = 3,
  CYC_SHORTCUT_FULLSCREEN = 4,
  CYC_SHORTCUT_STATE_MENU = 5,
  CYC_SHORTCUT_REWIND = 6,
};

struct cyc_binding {
  int32_t key;
  int32_t pad;
};

struct cyc_bindings {
  int32_t source[CYC_PLAYERS];  // 0 off, 1 keyboard, 2 game controller
  char device[CYC_PLAYERS][40];
  int32_t deadzone[CYC_PLAYERS];
  cyc_binding buttons[CYC_PLAYERS][CYC_BUTTONS];  // A, B, Select, Start, Up, Down, Left, Right
  cyc_binding shortcuts[CYC_SHORTCUTS];
  cyc_binding game_buttons[CYC_PLAYERS][CYC_GAME_BUTTONS];  // game L, game R
  uint32_t disabled_shortcuts;
};

// Supplied by the game extension table; every text may be absent.
struct cyc_binding_profile {
  const char* name;
  const char* title;
  const char* notes;
  const char* l_key;
  const char* r_key;
  const char* l_pad;
  const char* r_pad;
  const char* shortcut_pads[CYC_SHORTCUTS];
};

// Built by the window each frame.
struct cyc_input_sample {
  const uint8_t* keys;  // one byte per scancode, nonzero while held
  int32_t key_count;
  int32_t pad_count;
  uint32_t buttons[CYC_MAX_PADS];  // bit b = SDL controller button b
  int16_t axes[CYC_MAX_PADS][6];   // leftx, lefty, rightx, righty, lefttrigger, righttrigger
  const char* pad_guid[CYC_MAX_PADS];
};

struct cyc_input_result {
  uint8_t pads[CYC_PLAYERS];  // A 0x80, B 0x40, Select 0x20, Start 0x10, Up 0x08, Down 0x04, Left 0x02, Right 0x01
  uint8_t shortcuts[CYC_SHORTCUTS];
  int32_t pad_index[CYC_PLAYERS];
  int32_t game_buttons[CYC_PLAYERS];  // bit 0 game L, bit 1 game R
};

const char* cyc_button_key(int i);
const char* cyc_button_label(int i);
const char* cyc_shortcut_key(int i);
const char* cyc_shortcut_label(int i);
const char* cyc_game_button_key(int i);
const char* cyc_game_button_label(int i);

void cyc_bindings_default(cyc_bindings* b);
void cyc_key_text(int32_t code, char* buf, size_t size);
void cyc_pad_text(int32_t code, char* buf, size_t size);
int cyc_key_parse(const char* text, int32_t* out);
int cyc_pad_parse(const char* text, int32_t* out);
void cyc_bindings_profile(cyc_bindings* b, const cyc_binding_profile* profile);
void cyc_binding_hint(const cyc_binding* binding, char* buf, size_t size);
void cyc_input_assign(const cyc_bindings* b, const cyc_input_sample* sample, int32_t out[CYC_PLAYERS]);
void cyc_input_eval(const cyc_bindings* b, const cyc_input_sample* sample, cyc_input_result* result);
