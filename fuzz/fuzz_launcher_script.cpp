// The launcher's automation script: any text parsed, then stepped without a model against a silent
// stand-in for SDL, so only the window-side commands run.
#include <string.h>

#include <string>

#include "launcher/shell/launcher_script.h"

namespace {

int no_push(SDL_Event*) { return 1; }
void no_warp(SDL_Window*, int, int) {}
void no_size(SDL_Window*, int, int) {}
void no_metrics(LauncherPlatform*) {}
int32_t no_shot(const char*, int32_t, int32_t) { return 0; }
uint32_t no_id(SDL_Window*) { return 1; }
const LauncherScriptOps kOps = {no_push, no_warp, no_size, no_metrics, no_shot, no_id};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  std::string text(reinterpret_cast<const char*>(data), size);
  launcher_debug_set_ops(&kOps);
  launcher_debug_init_script(text.c_str());
  LauncherPlatform platform;
  memset(&platform, 0, sizeof platform);
  platform.drawable_width = 64;
  platform.drawable_height = 48;
  for (int i = 0; i < 200 && !launcher_debug_step_pending(&platform); i++) {}
  return 0;
}
