// Entry points of the subsystems the window calls that are not in this build yet: the session's
// event hand-off and the disk front. Weak stand-ins in cyc_sdl_pending.cpp do the least a run needs.
#pragma once

#include <SDL.h>
#include <stddef.h>
#include <stdint.h>

#include "menu/cyc_ui.h"

bool cyc_is_fds();
bool cyc_fds_image_file(const char* path);
