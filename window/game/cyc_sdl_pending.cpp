#include "window/game/cyc_sdl_pending.h"

#include <cstdio>

__attribute__((weak)) bool cyc_ui_init(SDL_Window*, SDL_Renderer*, const cyc_ui_host*) { return false; }
__attribute__((weak)) bool cyc_ui_menu_open() { return false; }
__attribute__((weak)) void cyc_ui_toggle_menu() {}
__attribute__((weak)) void cyc_ui_nav(int, int) {}
__attribute__((weak)) bool cyc_ui_process_event(const SDL_Event*) { return false; }
__attribute__((weak)) void cyc_ui_render() {}
__attribute__((weak)) void cyc_ui_set_toast(const char*, const char*) {}
__attribute__((weak)) void cyc_ui_shutdown() {}
__attribute__((weak)) int cyc_ui_launcher(cyc_settings*, const char*, const char**, bool, const char*) { return 0; }
__attribute__((weak)) void cyc_state_ui_reset() {}
__attribute__((weak)) void cyc_state_ui_configure(int, int, int) {}

__attribute__((weak)) void cyc_session_event(const SDL_Event*, int) {}
__attribute__((weak)) bool cyc_is_fds() { return false; }
__attribute__((weak)) bool cyc_fds_image_file(const char*) { return false; }
