// Whether a window can be seen at all before the launcher or the game window opens one.
#pragma once

#include <cstddef>

// True when SDL finds no display to open windows on: it would fall back to its offscreen driver,
// where a window runs with nobody able to see it. A video driver named in SDL_VIDEODRIVER is the
// user's choice and always counts as a display, as does SDL video already running. `driver` (may
// be null) receives the driver found.
bool cyc_host_display_missing(char* driver, size_t size);

// The launcher's and the game window's door: false, after one line on the error stream, when there
// is no display.
bool cyc_host_display_ready();
