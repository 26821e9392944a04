// Entry points of the subsystems the window calls that are not in this build yet: the in-game
// menu and launcher, the save-state browser, the session's event hand-off and
// the disk front. Weak stand-ins in cyc_sdl_pending.cpp do the least a run needs: no menu, the
// launcher plays the image it was given.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

struct cyc_settings;

// What the in-game menu and the state browser get of the window: values and callbacks, copied.
struct cyc_ui_host {
  cyc_settings* settings;
  void* extras;
  bool fds;
  void (*apply_settings)();
  void (*save_settings)();
  void (*request_quit)();
  long (*frames_done)();
  uint64_t (*now_ms)();
  const char* title;
  bool (*save_slot)();
  bool (*load_slot)();
  void* mods_provider;
  const char* image_path;
  bool (*state_mods_changed)();
  const char* quick_slot_path;
  bool (*state_save)(uint8_t** buffer, size_t* size, char* error, size_t error_size);
  bool (*restore_state)(const uint8_t* bytes, size_t size, char* error, size_t error_size);
  bool (*states_available)();
  double frame_seconds;
};

bool cyc_ui_init(SDL_Window* window, SDL_Renderer* renderer, const cyc_ui_host* host);
bool cyc_ui_menu_open();
void cyc_ui_toggle_menu();
void cyc_ui_nav(int code, int repeat);
bool cyc_ui_process_event(const SDL_Event* event);
void cyc_ui_render();
void cyc_ui_set_toast(const char* title, const char* body);
void cyc_ui_shutdown();
// 0 play the image in *image_path, 1 closed without play, 2 failure.
int cyc_ui_launcher(cyc_settings* settings, const char* settings_path, const char** image_path, bool fds,
                    const char* fds_bios);
void cyc_state_ui_reset();
void cyc_state_ui_configure(int rewind, int depth, int interval);

void cyc_session_event(const SDL_Event* event, int player);
bool cyc_is_fds();
bool cyc_fds_image_file(const char* path);
