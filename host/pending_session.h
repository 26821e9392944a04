// Entry points of subsystems that are not in this build yet: diagnostics, session services and
// mods, save states, video modes, the game window, input scripts, cheats and the disk front.
// Their weak definitions in pending_session.cpp do the least a run needs and are replaced by the
// real ones as those subsystems land.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "host/cyc_path_report.h"

void cyc_diagnostics_startup();
void cyc_diagnostics_exit(int status);
void cyc_diagnostics_note(const char* format, ...) __attribute__((format(printf, 1, 2)));
void cyc_diagnostics_error(const char* format, ...) __attribute__((format(printf, 1, 2)));

bool cyc_session_mods_init(const char* root, char* message, size_t size);
bool cyc_session_mods_start(const char* image_path, int netplay, char* message, size_t size);
bool cyc_session_start();
void cyc_session_frame_begin();
void cyc_session_frame_end();
int cyc_session_audio_rate();
void cyc_session_logical_input(uint8_t* seats, int count);
void cyc_session_game_input(uint32_t* words, int count);
void cyc_session_input(uint8_t* pads);
void cyc_session_audio_mix(int16_t* samples, size_t count, int rate);
void cyc_session_state_loaded();
// The game's view-mode setter; null when the game offers none.
extern bool (*cyc_session_view_mode_setter)(int mode);

bool cyc_state_load_file(const char* path, char* message, size_t size);
bool cyc_state_save_file(const char* path, char* message, size_t size);
void cyc_state_set_host();

void cyc_video_window_resized(int width, int height);
bool cyc_video_restore(int mode, int width, int drawable_width, int drawable_height);

int cyc_sdl_prelaunch(const char** image_path, const char* fds_bios, int16_t* fds_mode, const char** fds_bios_out);
int cyc_sdl_main(const char* title, int scale);
bool cyc_sdl_error_box(const char* title, const char* text);
void cyc_sdl_present_out(const char* path, int every);
void cyc_sdl_image_path(const char* path);

bool load_input(const char* path);
bool cyc_host_window_input_active(bool on);
void cyc_host_input_apply(long frame, uint8_t seats[4], uint32_t words[4], uint8_t pads[4]);
bool cyc_host_input_has_cheats();
void cyc_cheat_frame(long frame);
// One parsed cheat command: kind 0 poke, 1 hold, 2 hold_max, 3 hold_min, 4 unhold, 5 unhold all.
struct cyc_cheat {
  int32_t kind;
  uint16_t first, last;
  uint8_t value;
  uint8_t has_if;
  int32_t op;
  uint16_t if_address;
  uint8_t if_value;
};
bool cyc_cheat_parse(const char* text, cyc_cheat* out, char* error, size_t size);
bool cyc_cheat_apply_now(const cyc_cheat* cheat);
uint32_t cyc_cheat_hold_count();
void cyc_cheat_describe(char* buffer, size_t size);
void cyc_host_disk_frame(uint64_t milliseconds, long frame);
