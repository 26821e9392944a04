// The launcher's platform record: its window and the sizes the screens and the script read.
#ifndef LAUNCHER_PLATFORM_H
#define LAUNCHER_PLATFORM_H

#include <stdint.h>

struct SDL_Window;

struct LauncherPlatform {
  SDL_Window* window;
  int32_t window_width;
  int32_t window_height;
  int32_t drawable_width;
  int32_t drawable_height;
  uint8_t close_requested;
};

// Reads the window's logical and drawable sizes into the record.
void launcher_platform_refresh_metrics(LauncherPlatform* platform);

#endif
