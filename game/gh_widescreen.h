// The game's widescreen plugin: its options, the arithmetic that places the console picture in a
// wider canvas, and its presentation save-state section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/cyc_session.h"

constexpr size_t gh_ws_section_size = 3340;
constexpr int gh_ws_max_pieces = 256;

// The widescreen plugin's own option entries (taken by count).
extern const cyc_game_option gh_ws_options[];
extern const uintptr_t gh_ws_option_count;

bool gh_ws_option(const char* name, const char* value);
// Registers the plugin with the engine widescreen switch and its six hooks (disabled).
void gh_register_widescreen();
void gh_ws_power_on();
void gh_ws_frame_end();
void gh_ws_tcp_setup();

// Aspect text as typed -> its normal form (at most 15 characters); "21X9" -> "21:9".
void gh_ws_normalise(const char* value, char out[16]);
// Normal form -> width mode 1 (16:9), 2 (21:9), 3 (32:9), 4 (fit); 0 when refused.
int gh_ws_aspect_mode(const char* normalised);

// Scene 0 (no level), 1 (a level without margins) or 2 (margins painted).
int gh_ws_scene(const uint8_t* ram);
// The camera in level pixels: the RAM camera X followed to the scroll the picture unit used.
int gh_ws_camera(int ram_x, int scroll_x);
// Margin to the left of the console picture, and the canvas column of its left edge.
int gh_ws_margin_left(int width, int scene, int camera, int level_width);
int gh_ws_origin(int width, int scene, int camera, int level_width, int default_x0);

// The presentation section "gravenhall.widescreen.presentation".
int gh_ws_section_write(uint8_t* buffer, size_t capacity);
int gh_ws_section_validate(const uint8_t* data, size_t length);
int gh_ws_section_read(const uint8_t* data, size_t length);

bool gh_ws_enabled();
int gh_ws_aspect();
// Tests only: disabled, aspect fit, state zeroed, no report.
void gh_ws_reset_for_tests();
