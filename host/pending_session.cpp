#include "host/pending_session.h"

#include <cstdarg>

// Without a session log, notes go nowhere and errors go to the error stream.
__attribute__((weak)) void cyc_diagnostics_startup() {}
__attribute__((weak)) void cyc_diagnostics_exit(int) {}
__attribute__((weak)) void cyc_diagnostics_note(const char*, ...) {}
__attribute__((weak)) void cyc_diagnostics_error(const char* format, ...) {
  va_list ap;
  va_start(ap, format);
  std::vfprintf(stderr, format, ap);
  va_end(ap);
}

// No window in this build: a window run reports that and stops.
__attribute__((weak)) int cyc_sdl_launcher_options(int*, char**) { return 0; }
__attribute__((weak)) int cyc_sdl_prelaunch(const char**, const char*, int16_t*, const char**) { return 0; }
__attribute__((weak)) int cyc_sdl_main(const char*, int) {
  std::fputs("this build has no game window; run headless (--headless or --frames N)\n", stderr);
  return 2;
}
__attribute__((weak)) bool cyc_sdl_error_box(const char*, const char*) { return false; }
__attribute__((weak)) void cyc_sdl_present_out(const char*, int) {}
__attribute__((weak)) void cyc_sdl_image_path(const char*) {}
