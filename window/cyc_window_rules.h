// The game window's rules that need neither SDL nor the machine: frame pacing on an injected
// counter, the window title, dump and quick-slot names, the launcher and control-port
// decisions, light-gun pointing and the stall fade of the audio callback.
#pragma once

#include <stddef.h>
#include <stdint.h>

#include <string>

// The counter and the sleep the pacer uses; sleep asks for at most that many ticks.
struct cyc_pace_clock {
  void* user;
  uint64_t (*now)(void* user);
  void (*sleep)(void* user, uint64_t ticks);
};

struct cyc_pacer {
  uint64_t frequency;
  uint64_t period;  // P: ticks per frame
  uint64_t spin;    // below this many ticks left the wait spins
  uint64_t anchor;  // A: start of the current frame's slot
};

void cyc_pacer_init(cyc_pacer* p, uint64_t frequency, double frame_seconds, uint64_t now);
// Waits for the next frame's slot and moves the anchor to it. Fast-forward and uncapped runs
// never wait: the anchor becomes now. A slot missed by at most a quarter second keeps the
// cadence; a later one restarts it from now.
void cyc_pacer_wait(cyc_pacer* p, const cyc_pace_clock* clock, bool fast);
// The same wait for a deadline the caller chose (the slot's end, when in-between pictures moved
// the anchor after it was taken).
void cyc_pacer_wait_until(cyc_pacer* p, const cyc_pace_clock* clock, uint64_t deadline);

// The text after the last '/' or '\\'; with such a separator the part from the last '.' on is
// removed unless that '.' begins the name. At most size - 1 bytes.
void cyc_window_title(const char* argument, char* out, size_t size);
// prefix "a/b.png", frame 42 -> "a/b_00042.png"; without a '.', "_00042.png" is appended.
std::string cyc_present_name(const char* prefix, long frame);
// SDL's render scale to the sharp filter's whole prescale factor: 0 when 1 or less.
int cyc_sharp_prescale(float scale_x, float scale_y);
// The quick slot's file name without folder: the image's name without its extension, "game"
// for none, and "state" for a disk program or "cycstate" otherwise.
std::string cyc_quick_slot_file(const char* image, bool disk);
// The launcher runs when forced, or when NESZELTRA_NO_LAUNCHER is absent, empty or begins with
// '0' and the settings do not skip it.
bool cyc_launcher_wanted(bool forced, const char* no_launcher_env, int skip_launcher);
// The control port: the option when given, else the environment's decimal value when set and not
// empty, else 4370 when debug.ini exists, else 0. A port of 0 or less starts no server.
int cyc_control_port(int option, const char* env, bool debug_ini);
// The window width (before scaling) for a game's preferred picture width: clamped to 256..864,
// made even (down), then scaled from 240 lines to the picture's height, rounded to nearest.
int cyc_preferred_window_width(int preferred, int picture_height);
// Renderer coordinates to the light gun's 256 x 240 picture coordinates (-1, -1 off the native
// picture); the aim is in the presented picture (-1, -1 outside it). origin is the native
// picture's left edge in a wider picture.
void cyc_zapper_point(float lx, float ly, int width, int height, int origin, int* x, int* y, int* aim_x, int* aim_y);
// The audio callback's fade of a block pulled after the main thread stopped feeding.
void cyc_stall_fade(int16_t* samples, size_t count);
// Pad script step: frame, SDL controller buttons (bit per button) and the six axes.
struct cyc_vpad_step {
  int32_t frame;
  uint32_t buttons;
  int16_t axes[6];
};
static_assert(sizeof(cyc_vpad_step) == 20);
// Reads a "--virtual-pad" script: lines "FRAME token..." ("#" comments, "-" ends a line's
// inputs). An unknown token is reported as "PATH: unknown controller input TOKEN" and gives
// false with no steps at all.
bool cyc_vpad_read(const char* text, size_t size, const char* path, std::string* error, cyc_vpad_step** steps,
                   int32_t* count);
