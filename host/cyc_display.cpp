#include "host/cyc_display.h"

#include <SDL2/SDL.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

bool set(const char* name) {
  const char* v = std::getenv(name);
  return v && *v;
}

// Drivers that open windows nobody sees, or read input only.
bool invisible(const char* name) {
  return std::strcmp(name, "offscreen") == 0 || std::strcmp(name, "dummy") == 0 || std::strcmp(name, "evdev") == 0;
}

}  // namespace

bool cyc_host_display_missing(char* driver, size_t size) {
  if (driver && size) driver[0] = '\0';
  if (set("SDL_VIDEODRIVER") || SDL_WasInit(SDL_INIT_VIDEO)) return false;
  // Each driver that could show a window, tried on its own. Wayland without its socket
  // variables cannot connect, and its library would say so on the error stream.
  const bool wayland = set("WAYLAND_DISPLAY") || set("XDG_RUNTIME_DIR");
  for (int i = 0, n = SDL_GetNumVideoDrivers(); i < n; ++i) {
    const char* name = SDL_GetVideoDriver(i);
    if (!name || invisible(name) || (!wayland && std::strcmp(name, "wayland") == 0)) continue;
    if (SDL_VideoInit(name) != 0) continue;
    const bool displays = SDL_GetNumVideoDisplays() > 0;
    SDL_VideoQuit();
    if (displays) {
      if (driver && size) std::snprintf(driver, size, "%s", name);
      return false;
    }
  }
  return true;
}

bool cyc_host_display_ready() {
  if (!cyc_host_display_missing(nullptr, 0)) return true;
  std::fputs(
      "no display for the launcher or the game window: set DISPLAY or WAYLAND_DISPLAY, or run headless with "
      "--frames N\n",
      stderr);
  return false;
}
