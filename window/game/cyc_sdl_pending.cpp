/*
 * Both weak fallbacks answer false unless a strong definition is linked.
 */
#include "window/game/cyc_sdl_pending.h"

#include <cstdio>

__attribute__((weak)) bool cyc_is_fds() { return false; }
__attribute__((weak)) bool cyc_fds_image_file(const char*) { return false; }
