// The game window's settings record and its file "config.ini": defaults and clamps, the reader,
// the writer and the default path. Plain functions over caller-owned records.
#pragma once

#include <stdint.h>
#include <stdio.h>

#include "window/cyc_input.h"

struct cyc_settings {
  int32_t scale;
  int32_t fullscreen;
  int32_t integer_scale;
  int32_t linear;
  int32_t sharp;
  char shader[512];
  int32_t vsync;
  int32_t audio;
  int32_t volume;
  int32_t skip_launcher;
  int32_t rewind;
  int32_t rewind_depth;
  int32_t rewind_interval;
  char player_name[64];
  int32_t view_mode;
  int32_t zapper_mouse;
  int32_t zapper_crosshair;
  uint32_t zapper_given;  // bit 0 the file gave Mouse, bit 1 Crosshair
  int32_t hd_pack;
  char hd_pack_dir[512];
  int16_t fds_mode;  // -1: the game's own setting; never stored in the file
  char fds_bios[512];
  cyc_bindings bindings;
  char game_profile[64];
  int32_t synthesis;  // 0 legacy, 1 band-limited
};

// The game's own keys of the [Game] section; either callback may be absent.
struct cyc_settings_game_hooks {
  void* user;
  void (*load_key)(void* user, const char* key, const char* value);
  void (*save_keys)(void* user, FILE* out);
};

void cyc_settings_default(cyc_settings* s);
// The folder of the running executable followed by "/config.ini"; when that folder cannot be
// written, the user's data folder for this program. A static buffer rewritten on every call.
const char* cyc_settings_default_path();
// The running executable's folder, "/" and name: what ships beside the program (mods/,
// keybinds.ini, debug.ini) is looked for there even when the settings live in the user's data
// folder. A static buffer rewritten on every call.
const char* cyc_settings_beside_program(const char* name);
// 1 when the file was opened and read to its end, 0 when it could not be opened (record untouched).
int cyc_settings_load(cyc_settings* s, const char* path, FILE* warnings, const cyc_settings_game_hooks* hooks);
// 1 when written and moved into place; else 0 and the old file stays. Sections of the old file
// that this writer does not own (the launcher's [KeyMap], for one) are carried over verbatim.
int cyc_settings_save(const cyc_settings* s, const char* path, const cyc_settings_game_hooks* hooks);
void cyc_settings_profile(cyc_settings* s, const cyc_binding_profile* profile);

bool eq_ci(const char* text, const char* name);
int parse_int(char* text, int32_t* out);
