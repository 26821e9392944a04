// The output width: the width mode the user chose, an optional fixed width, the window's
// drawable size for the fitting mode, and a pending width a live window takes over only at a
// frame boundary. Beside it the engine widescreen switch, which hands the width mode to the
// game's widescreen plugin.
#pragma once

#include <cstdint>

void cyc_video_set_mode(int mode);
int cyc_video_mode();
int cyc_video_request_width(int width);
void cyc_video_override_width(int width);
int cyc_video_width();
int cyc_video_native_x0();
void cyc_video_window_ready();
void cyc_video_window_resized(int drawable_width, int drawable_height);
void cyc_video_drawable_size(int* width, int* height);
bool cyc_video_restore(int mode, int width, int drawable_width, int drawable_height);
bool cyc_video_apply_pending();
// The width of the fitting mode for a drawable size.
int cyc_video_fit_width(int drawable_width, int drawable_height);
// "stock", "16:9", "21:9", "32:9", "fit", else "?".
const char* cyc_video_mode_name(int mode);

struct cyc_widescreen_plugin {
  void (*fn)(void* user, bool on, const char* aspect);
  void* user;
};
bool cyc_widescreen_register(const cyc_widescreen_plugin* plugin);
int cyc_widescreen_mode(const char* aspect);
// What activation does once it has read the "aspect" option.
void cyc_widescreen_apply(const char* aspect);

// Tests only: the state of a fresh process.
void cyc_video_reset_for_tests();
