// Scripted input of headless runs and window sessions: the input script (pads, seat overrides,
// game input words, disk events, cheat commands), the light-gun schedule, the host's front to the
// disk drive and the host's "HOST" save-state section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "machine/cyc_disk.h"

struct cyc_input_step {
  int32_t frame;
  uint8_t index;  // player or seat 0-3
  uint8_t value;  // pad byte
  uint8_t kind;   // 0 pad, 1 seat override, 2 seat override released, 3 game input word
  int32_t word;
};

// Reads a script; prints "input: ..." on success, the reason on failure (then nothing is kept).
bool load_input(const char* path);
// Frees the script and the state it built.
void cyc_host_input_clear();
int cyc_host_input_step_count();
const cyc_input_step* cyc_host_input_steps();
int cyc_host_input_cheat_count();
// Applies the steps due at the frame and gives the seat bytes, game words and held pads.
void cyc_host_input_apply(long frame, uint8_t seats[4], uint32_t words[4], uint8_t pads[4]);

// The window's feed.
bool cyc_host_window_input_active(bool on);
bool cyc_host_window_replay(long frame, uint8_t* out, int count);
void cyc_host_window_game_input(uint32_t* words, int count);

// The light-gun schedule ("--zapper-input"): false after printing the reason.
bool cyc_host_zapper_load(const char* path);
void cyc_host_zapper_skip(long frame);  // steps before the frame are passed over
void cyc_host_zapper_tick(long frame);
void cyc_host_zapper_clear();

// Disk events of the script and "--fds-event".
void disk_tick(long frame);
void disk_skip(long frame);
bool disk_events_pending();

// The disk-action front.
cyc_disk_action* cyc_host_disk_action();
int cyc_host_disk_press(uint64_t milliseconds, long frame);
int cyc_host_disk_choose(uint64_t milliseconds, long frame, int side);
int cyc_host_disk_frame(uint64_t milliseconds, long frame);
int cyc_host_disk_eject(long frame);
int cyc_host_disk_insert(long frame, int side);
int cyc_host_disk_selected();
int cyc_host_disk_select(int side);
void cyc_host_disk_ejected();
const char* cyc_host_disk_save_status();
const cyc_fds_hle_plan* cyc_host_hle_plan();
const cyc_fds_hle_request* cyc_host_hle_request();
const char* cyc_host_hle_text();
const char* cyc_host_hle_toggle();
void cyc_host_hle_user_set();
double cyc_host_frame_seconds();
bool cyc_host_frame_unpaced();
void cyc_host_frame_done();

// The "HOST" section: 40 bytes.
uint64_t host_state_save(uint8_t* buffer, uint64_t capacity);
bool host_state_load(const uint8_t* data, uint64_t size, int apply);
// The frame a loaded "HOST" section continues at (0 before any load).
long cyc_host_state_frame();
// Sets the host's table with the state file.
void cyc_host_state_register();
