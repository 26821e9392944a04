#include "host/pending_machine.h"

// No window in this build yet: window options are accepted and have no effect.
__attribute__((weak)) void cyc_sdl_option(const char*, const char*) {}
