// The launcher's SDL window with its GL 3.3 core context, and the three coordinate systems: logical
// units (the interface's layout), window coordinates (SDL's mouse) and drawable pixels (GL).
#ifndef LAUNCHER_PLATFORM_H
#define LAUNCHER_PLATFORM_H

#include <stdint.h>

struct SDL_Window;

struct LauncherPlatform {
  SDL_Window* window;
  void* gl_context;
  int32_t logical_width;
  int32_t logical_height;
  int32_t drawable_width;
  int32_t drawable_height;
  float ui_scale;      // drawable pixels per logical unit
  float window_scale;  // window coordinates per logical unit
  uint8_t close_requested;
};

bool launcher_platform_open(LauncherPlatform* platform, const char* title, int32_t width, int32_t height);
void launcher_platform_refresh_metrics(LauncherPlatform* platform);
void launcher_platform_present(LauncherPlatform* platform);
void launcher_platform_close(LauncherPlatform* platform);
// The picture file at `path` (PNG, JPEG or TGA) becomes the window icon; failures are silent.
void launcher_platform_set_icon(LauncherPlatform* platform, const char* path);
void launcher_platform_set_hidden_window(int32_t hidden);
void launcher_platform_set_quit_sdl(int32_t quit);

// The fits and the metrics as pure functions over sizes (bounds of 0 mean none).
void launcher_platform_first_fit(int32_t wish_w, int32_t wish_h, int32_t bounds_w, int32_t bounds_h, int32_t* out_w,
                                 int32_t* out_h);
struct LauncherPlacement {
  int32_t width, height, x, y;
  int32_t maximise;
};
// Bounds rectangle and window borders (top, left, bottom, right) for a target size.
LauncherPlacement launcher_platform_second_fit(int32_t target_w, int32_t target_h, float f, int32_t bx, int32_t by,
                                               int32_t bw, int32_t bh, int32_t top, int32_t left, int32_t bottom,
                                               int32_t right);
// Window size, drawable size, horizontal display DPI (0 unknown) and forced scale (0 none).
void launcher_platform_compute_metrics(LauncherPlatform* p, int32_t w, int32_t h, int32_t dw, int32_t dh, float dpi,
                                       float forced);
// LNG_FORCE_SCALE when it lies in (1, 4], else 0.
float launcher_platform_forced_scale();

#endif
