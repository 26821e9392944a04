// A weak stand-in for the launcher's frame loop with its final interface; the real loop replaces it and
// this file goes then.
#include "launcher/shell/launcher_standins.h"

#include <SDL.h>
#include <stdio.h>

#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_entry.h"
#include "launcher/shell/launcher_platform.h"
#include "launcher/shell/launcher_script.h"
#include "launcher/shell/launcher_theme.h"

namespace {
char g_assets_directory[4096];
}  // namespace

// Stand-in for the frame loop with its final interface; the real loop replaces it.
__attribute__((weak)) void launcher_backend_set_assets_directory(const char* folder) {
  snprintf(g_assets_directory, sizeof g_assets_directory, "%s", folder ? folder : "");
}

__attribute__((weak)) int32_t launcher_backend_run(LauncherPlatform* p, LauncherModel* model,
                                                   const LauncherTheme* theme) {
  using Viewport = void (*)(int, int, int, int);
  using ClearColor = void (*)(float, float, float, float);
  using Clear = void (*)(unsigned int);
  auto viewport = reinterpret_cast<Viewport>(SDL_GL_GetProcAddress("glViewport"));
  auto clear_color = reinterpret_cast<ClearColor>(SDL_GL_GetProcAddress("glClearColor"));
  auto clear = reinterpret_cast<Clear>(SDL_GL_GetProcAddress("glClear"));
  launcher_debug_init();
  for (;;) {
    SDL_Event e;
    while (SDL_PollEvent(&e))
      if (e.type == SDL_QUIT || (e.type == SDL_WINDOWEVENT && e.window.event == SDL_WINDOWEVENT_CLOSE))
        p->close_requested = 1;
    if (p->close_requested) return 2;
    launcher_platform_refresh_metrics(p);
    if (viewport && clear_color && clear) {
      viewport(0, 0, p->drawable_width, p->drawable_height);
      const LngColor& c = theme->background;
      clear_color(c.r, c.g, c.b, c.a);
      constexpr unsigned int kColorBufferBit = 0x4000;
      clear(kColorBufferBit);
    }
    launcher_debug_step(p, model);
    launcher_platform_present(p);
    if (model->pending_action != 0) return model->pending_action;
  }
}
