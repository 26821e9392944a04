#include "host/pending_session.h"

#include <cstdarg>

#include "run/cyc_hooks.h"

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

// No mod runtime in this build: a mods root cannot be opened.
__attribute__((weak)) bool cyc_session_mods_init(const char*, char* message, size_t size) {
  std::snprintf(message, size, "mods are not available in this build");
  return false;
}
__attribute__((weak)) bool cyc_session_mods_start(const char*, int, char*, size_t) { return true; }
// Without a session layer the start still binds the hook sites.
__attribute__((weak)) bool cyc_session_start() {
  if (cyc_hooks_validate()) return true;
  std::fputs(
      "[cyc hooks] a mod plugin is registered for a hook site this program does not declare; fix game.toml "
      "[[mod_function_hook]] or the plugin\n",
      stderr);
  return false;
}
__attribute__((weak)) void cyc_session_frame_begin() {}
__attribute__((weak)) void cyc_session_frame_end() {}
__attribute__((weak)) int cyc_session_audio_rate() { return 48000; }
__attribute__((weak)) void cyc_session_logical_input(uint8_t*, int) {}
__attribute__((weak)) void cyc_session_game_input(uint32_t*, int) {}
__attribute__((weak)) void cyc_session_input(uint8_t*) {}
__attribute__((weak)) void cyc_session_audio_mix(int16_t*, size_t, int) {}
__attribute__((weak)) void cyc_session_state_loaded() {}
__attribute__((weak)) bool (*cyc_session_view_mode_setter)(int) = nullptr;

__attribute__((weak)) bool cyc_state_load_file(const char*, char* message, size_t size) {
  std::snprintf(message, size, "save states are not available in this build");
  return false;
}
__attribute__((weak)) bool cyc_state_save_file(const char*, char* message, size_t size) {
  std::snprintf(message, size, "save states are not available in this build");
  return false;
}
__attribute__((weak)) void cyc_state_set_host() {}

__attribute__((weak)) void cyc_video_window_resized(int, int) {}
__attribute__((weak)) bool cyc_video_restore(int, int, int, int) { return false; }

// No window in this build: a window run reports that and stops.
__attribute__((weak)) int cyc_sdl_prelaunch(const char**, const char*, int16_t*, const char**) { return 0; }
__attribute__((weak)) int cyc_sdl_main(const char*, int) {
  std::fputs("this build has no game window; run headless (--headless or --frames N)\n", stderr);
  return 2;
}
__attribute__((weak)) bool cyc_sdl_error_box(const char*, const char*) { return false; }
__attribute__((weak)) void cyc_sdl_present_out(const char*, int) {}
__attribute__((weak)) void cyc_sdl_image_path(const char*) {}

__attribute__((weak)) bool load_input(const char* path) {
  std::fprintf(stderr, "%s: input scripts are not available in this build\n", path);
  return false;
}
__attribute__((weak)) bool cyc_host_window_input_active(bool) { return false; }
__attribute__((weak)) void cyc_host_input_apply(long, uint8_t*, uint32_t*, uint8_t*) {}
__attribute__((weak)) bool cyc_host_input_has_cheats() { return false; }
__attribute__((weak)) void cyc_cheat_frame(long) {}
// Without the cheat unit nothing is applied, and callers report that rather than success.
__attribute__((weak)) bool cyc_cheat_parse(const char*, cyc_cheat*, char* error, size_t size) {
  std::snprintf(error, size, "cheats are not available in this build");
  return false;
}
__attribute__((weak)) bool cyc_cheat_apply_now(const cyc_cheat*) { return false; }
__attribute__((weak)) uint32_t cyc_cheat_hold_count() { return 0; }
__attribute__((weak)) void cyc_cheat_describe(char* buffer, size_t size) {
  if (size) buffer[0] = 0;
}
__attribute__((weak)) void cyc_host_disk_frame(uint64_t, long) {}
