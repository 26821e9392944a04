#include "host/pending_machine.h"

// No window in this build yet: window options are accepted and have no effect.
__attribute__((weak)) void cyc_sdl_option(const char*, const char*) {}

// No game options without a game descriptor's option table.
__attribute__((weak)) bool cyc_session_take_option(int, char**, int*, int* missing_value) {
  if (missing_value) *missing_value = 0;
  return false;
}
__attribute__((weak)) void cyc_session_print_options(FILE*) {}
