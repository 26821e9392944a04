// Session services: the game's extension table, its command-line options, the mod session, the
// per-frame input fan-out and the game's frame, state and audio hooks, shared by the command-line
// host and the window.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct cyc_game_option {
  const char* name;  // as typed, such as "--gh-poke"
  int32_t has_value;
  const char* help;  // or null
};

// The game extension table: 29 pointer-size slots; a null slot is "not offered".
struct ZeltraRuntimeUiItem;
// The game's operations on its own menu rows.
struct cyc_menu_ops {
  void* user_data;
  int (*get_value)(void* user, const ZeltraRuntimeUiItem* item, int32_t* out);
  int (*set_value)(void* user, const ZeltraRuntimeUiItem* item, int32_t value);
  int (*run_action)(void* user, const ZeltraRuntimeUiItem* item);
  int (*is_enabled)(void* user, const ZeltraRuntimeUiItem* item);
};

struct cyc_extras {
  void* user_data;
  const uint32_t* (*picture)(void* user, int32_t* width, int32_t* height);
  uint32_t view_mode_offers;  // bit 1 fixed 16:9, bit 2 adaptive
  uint32_t reserved2;
  int32_t (*view_mode)(void* user);
  bool (*set_view_mode)(void* user, int32_t mode);
  const ZeltraRuntimeUiItem* menu_items;  // the game's own menu rows
  uintptr_t menu_item_count;
  const cyc_menu_ops* menu_ops;
  void (*game_load)(void* user, const char* key, const char* value);
  void (*game_save)(void* user, FILE* out);
  void (*power_on)(void* user);
  void (*frame_begin)(void* user);
  void (*frame_end)(void* user);
  const cyc_game_option* options;
  uintptr_t option_count;
  bool (*option)(void* user, const char* name, const char* value);
  void (*tcp_setup)(void* user);
  void (*input)(void* user, uint8_t* pads);
  int (*event)(void* user, const void* events, int count);
  int32_t audio_rate;
  int32_t reserved19;
  void (*audio_mix)(void* user, int16_t* samples, size_t count);
  void (*state_loaded)(void* user);
  const void* bindings_profile;
  bool (*menu_query)(void* user);
  void (*menu_draw)(void* user);
  void* reserved25;
  int32_t preferred_width;
  int32_t between_count;
  void (*between_picture)(void* user, double fraction);
  uint8_t between_enabled;
  uint8_t reserved28[7];
};
static_assert(sizeof(cyc_extras) == 29 * sizeof(void*));
static_assert(offsetof(cyc_extras, options) == 13 * sizeof(void*));
static_assert(offsetof(cyc_extras, audio_rate) == 19 * sizeof(void*));
static_assert(offsetof(cyc_extras, preferred_width) == 26 * sizeof(void*));
static_assert(offsetof(cyc_extras, between_enabled) == 28 * sizeof(void*));

// The game plugins define it; the weak default answers none.
const cyc_extras* cyc_host_extras();

// The game id the mods are made for.
extern const char* const cyc_session_game_id;
// The mod catalog's target is the image itself: a game build names the CRC-32 of the image it
// was translated from (its descriptor); the generic host targets the image it plays, so it never
// refuses its own image.
uint32_t cyc_session_image_crc32(const uint8_t* bytes, size_t size);
// The image the generic host will play, read for its CRC when the catalog opens; a game build
// ignores it.
void cyc_session_mods_image(const char* path);
// The target the catalog was opened with, eight lower-case hex digits ("" before it opened).
const char* cyc_session_mods_target();

extern uint32_t cyc_session_mods_revision;

const cyc_extras* cyc_session_extras();
bool cyc_session_take_option(int argc, char** argv, int* index, int* missing_value);
size_t cyc_session_taken_options(char* buffer, size_t size);
void cyc_session_print_options(FILE* stream);
bool cyc_session_mods_init(const char* root, char* message, size_t size);
bool cyc_session_mods_enabled();
// The folder of the catalog in force ("" while the mods are off).
const char* cyc_session_mods_root();
const struct ZeltraLauncherCModProvider* cyc_session_mods_provider();
bool cyc_session_mods_start(const char* image_path, int netplay, char* message, size_t size);
void cyc_session_mods_reapply();
bool cyc_session_prepare_options();
bool cyc_session_start();
void cyc_session_logical_input(const uint8_t* seats, int count);
void cyc_session_game_input(const uint32_t* words, int count);
void cyc_session_input(uint8_t* pads);
int cyc_session_event(const void* events, int count);
uint8_t nes_input_seat(int seat);
uint32_t nes_input_game_buttons(int index);
void cyc_session_frame_begin();
void cyc_session_frame_end();
void cyc_session_state_loaded();
int cyc_session_audio_rate(int fallback);
bool cyc_session_audio_consumers();
void cyc_session_audio_mix(int16_t* samples, size_t count, int rate);
// The game's view-mode setter; false when the game offers none or refuses the mode.
bool cyc_session_set_view_mode(int mode);

// Tests only: forgets the taken options and looks the table up again.
void cyc_session_reset_for_tests();
