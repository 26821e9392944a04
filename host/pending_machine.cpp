#include "host/pending_machine.h"

__attribute__((weak)) uint8_t cyc_run_native = 1;
__attribute__((weak)) int cyc_ram_init = 0;

// No window in this build yet: window options are accepted and have no effect.
__attribute__((weak)) void cyc_sdl_option(const char*, const char*) {}

// No game options without a game descriptor's option table.
__attribute__((weak)) bool cyc_session_take_option(int, char**, int*, int* missing_value) {
  if (missing_value) *missing_value = 0;
  return false;
}
__attribute__((weak)) void cyc_session_print_options(FILE*) {}

// No cartridge loaded: no save regions.
__attribute__((weak)) uint32_t cyc_nvram_size(uint32_t) { return 0; }
__attribute__((weak)) bool cyc_nvram_export(uint32_t, uint8_t*, uint32_t) { return false; }
__attribute__((weak)) bool cyc_nvram_import(uint32_t, const uint8_t*, uint32_t) { return false; }
