// The game window's menu layer: the in-game menu, its ImGui context, the save-state browser with
// rewind, and the hand-off to the launcher. Everything runs on the window's main thread.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

struct cyc_settings;
struct cyc_extras;
struct ZeltraLauncherCModProvider;
struct ZeltraRuntimeUi;
struct LauncherBiosCheck;

// What the menu and the state browser get of the window: values and callbacks, copied whole.
// Any callback may be absent.
struct cyc_ui_host {
  cyc_settings* settings;
  const cyc_extras* extras;
  bool fds;
  void (*apply_settings)();
  void (*save_settings)();
  void (*request_quit)();
  long (*frames_done)();
  uint64_t (*now_ms)();
  const char* title;
  bool (*save_state_slot)();
  bool (*load_state_slot)();
  const ZeltraLauncherCModProvider* mod_provider;
  const char* image_path;
  bool (*state_mods_changed)();
  const char* quick_slot_path;
  // A new malloc blob the caller frees; false with the cause in the error text.
  bool (*save_state)(uint8_t** buffer, size_t* size, char* error, size_t error_size);
  bool (*load_state)(const uint8_t* bytes, size_t size, char* error, size_t error_size);
  bool (*states_available)();
  double frame_seconds;
};

// The ImGui context and the overlay frame.
bool cyc_ui_init(SDL_Window* window, SDL_Renderer* renderer, const cyc_ui_host* host);
void cyc_ui_shutdown();
bool cyc_ui_process_event(const SDL_Event* event);
void cyc_ui_render();

// The in-game menu.
ZeltraRuntimeUi* cyc_ui_menu_create(const cyc_ui_host* host);
void cyc_ui_menu_destroy();
void cyc_ui_menu_refresh();
ZeltraRuntimeUi* cyc_ui_runtime();
bool cyc_ui_menu_open();
void cyc_ui_toggle_menu();
bool cyc_ui_open_states(int rewind);
void cyc_ui_nav(int code, int repeat);
void cyc_ui_set_toast(const char* title, const char* body);

// The BIOS lookup the window hands to the launcher: the BIOS given for this run, a media path slot,
// one further word and the CRC-32 a disk BIOS must have (0 when none is needed).
struct cyc_bios_lookup {
  const char* bios_path;
  const char* media_path;
  uintptr_t reserved;
  uint32_t bios_crc32;
};

// 0 play the image in *image_path, 1 closed without play, 2 any other outcome.
int cyc_ui_launcher(cyc_settings* settings, const char* settings_path, const cyc_extras* extras,
                    const char** image_path, bool fds, const cyc_bios_lookup* bios,
                    const ZeltraLauncherCModProvider* provider);

// Fills the check record (zeroed first); 0 without a lookup record.
// The disk-system BIOS steps the verifier calls (the machine's by default); tests hand their own, null
// restores the machine's.
struct cyc_fds_bios_result;
struct cyc_fds_bios_ops {
  int (*check)(const char* path, const void* expected, const void* options, cyc_fds_bios_result* result);
  int (*locate)(const void* search, const void* options, cyc_fds_bios_result* result);
};
void cyc_ui_set_fds_bios_ops(const cyc_fds_bios_ops* ops);
int32_t cyc_ui_bios_verify(const cyc_bios_lookup* lookup, const char* bios_path, const char* media_path,
                           LauncherBiosCheck* check);

// The save-state browser and rewind.
void cyc_state_ui_init(SDL_Renderer* renderer, const cyc_ui_host* host);
void cyc_state_ui_shutdown();
void cyc_state_ui_picture(const uint32_t* pixels, int width, int height);
bool cyc_state_ui_open(bool rewind);
void cyc_state_ui_close();
bool cyc_state_ui_is_open();
void cyc_state_ui_event(const SDL_Event* event);
void cyc_state_ui_render();
int cyc_state_ui_status(char* buffer, size_t size);
void cyc_state_ui_configure(int enabled, int depth, int interval);
void cyc_state_ui_reset();
bool cyc_state_ui_capture_due(int frame);
void cyc_state_ui_frame(int frame);

// For tests and the benchmark: the rewind history as it stands.
size_t cyc_state_ui_history_size();
int cyc_state_ui_history_frame(size_t index);
int cyc_state_ui_depth();
int cyc_state_ui_interval();
const char* cyc_state_ui_message();
int cyc_state_ui_selected();
void cyc_state_ui_set_cursor(int cursor);
// The slot file of index 0..11 beside the quick slot.
void cyc_state_ui_slot_path(int index, char* out, size_t size);
// What the slots panel shows of slot 0..11 as last scanned.
void cyc_state_ui_slot_info(int index, bool* exists, const char** date, bool* thumb);
// The live thumbnail, 192 x 108 pixels, and whether it holds a picture.
const uint32_t* cyc_state_ui_live(bool* valid);
