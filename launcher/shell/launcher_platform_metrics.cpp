/*
 * Copies the window's size and its GL drawable size into the platform record; a null platform or
 * window leaves everything unchanged.
 */
#include <SDL.h>

#include "launcher/shell/launcher_platform.h"

void launcher_platform_refresh_metrics(LauncherPlatform* platform) {
  if (!platform || !platform->window) return;
  int w = 0, h = 0;
  SDL_GetWindowSize(platform->window, &w, &h);
  platform->window_width = w;
  platform->window_height = h;
  int dw = 0, dh = 0;
  SDL_GL_GetDrawableSize(platform->window, &dw, &dh);
  platform->drawable_width = dw;
  platform->drawable_height = dh;
}
