// The launcher's automation script (LNG_SCRIPT): one command a rendered frame, synthesised input,
// window sizes, model operations and screenshots.
#ifndef LAUNCHER_SCRIPT_H
#define LAUNCHER_SCRIPT_H

#include <stddef.h>
#include <stdint.h>

#include "launcher/shell/launcher_platform.h"

struct LauncherModel;
union SDL_Event;

typedef int (*LauncherNetplayHandler)(LauncherModel* model, const char* argument);

// What the script does to the outside world; the default table goes to SDL and GL, tests swap in a
// recording one.
struct LauncherScriptOps {
  int (*push_event)(SDL_Event* event);
  void (*warp_mouse)(SDL_Window* window, int x, int y);
  void (*set_window_size)(SDL_Window* window, int width, int height);
  void (*refresh_metrics)(LauncherPlatform* platform);
  int32_t (*capture_png)(const char* path, int32_t width, int32_t height);
  uint32_t (*window_id)(SDL_Window* window);
};

void launcher_debug_init_script(const char* text);
void launcher_debug_init();
int32_t launcher_debug_active();
void launcher_debug_set_netplay_handler(LauncherNetplayHandler handler);
void launcher_debug_step(LauncherPlatform* platform, LauncherModel* model);
int32_t launcher_debug_step_pending(LauncherPlatform* platform);
int32_t launcher_capture_png(const char* path, int32_t width, int32_t height);
void synth_key(LauncherPlatform* platform, int32_t key);

// Null restores the SDL table.
void launcher_debug_set_ops(const LauncherScriptOps* ops);
// The script's view of its state, for the screens and the tests.
int32_t launcher_debug_command_count();
int32_t launcher_debug_next_index();
const char* launcher_debug_command(int32_t index);
const char* launcher_debug_text_buffer();
// Length of the longest prefix of text, at most limit bytes, that ends on a whole UTF-8 character.
size_t launcher_utf8_cut(const char* text, size_t limit);

#endif
