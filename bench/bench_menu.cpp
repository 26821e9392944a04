// The menu layer's costs: one overlay frame with the runtime menu open (SDL's software renderer on
// the offscreen driver, 1280 x 720), and one rewind capture of the stand-in cartridge into a full
// history of depth 240, with the history's memory.
#include <SDL.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <vector>

#include "host/cyc_input.h"
#include "host/cyc_state.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "menu/cyc_ui.h"
#include "run/cyc_run.h"
#include "window/cyc_settings.h"

namespace {

// Times the menu overlay's drawing and the rewind history's capture, each with its set-up outside
// the timed loop. The first benchmark opens the menu once and then redraws it every iteration. The
// second runs the cartridge, hands the state functions to the state UI through a host struct,
// fills the history and goes on feeding it frames.
void BM_OverlayFrameMenuOpen(benchmark::State& state) {
  // Set before SDL_Init, which reads the variable when it picks the video driver; the final 1
  // replaces a value already in the environment.
  setenv("SDL_VIDEODRIVER", "offscreen", 1);
  if (SDL_Init(SDL_INIT_VIDEO) != 0) return state.SkipWithError("no offscreen video driver");
  SDL_Window* window = SDL_CreateWindow("menu", 0, 0, 1280, 720, SDL_WINDOW_HIDDEN);
  SDL_Renderer* renderer = window ? SDL_CreateRenderer(window, -1, SDL_RENDERER_SOFTWARE) : nullptr;
  cyc_settings settings;
  cyc_settings_default(&settings);
  cyc_ui_host host{};
  host.settings = &settings;
  host.title = "Gravenhall";
  if (!renderer || !cyc_ui_init(window, renderer, &host)) return state.SkipWithError("no renderer");
  cyc_ui_toggle_menu();
  // Each frame's queued drawing is flushed, as the window's present does.
  for (auto _ : state) {
    cyc_ui_render();
    SDL_RenderFlush(renderer);
  }
  cyc_ui_shutdown();
  SDL_DestroyRenderer(renderer);
  SDL_DestroyWindow(window);
  SDL_Quit();
}
BENCHMARK(BM_OverlayFrameMenuOpen)->Unit(benchmark::kMicrosecond);

bool save(uint8_t** buffer, size_t* size, char* error, size_t error_size) {
  return cyc_state_save(buffer, size, error, error_size);
}
bool load(const uint8_t* bytes, size_t size, char* error, size_t error_size) {
  return cyc_state_load(bytes, size, error, error_size);
}

void BM_RewindCaptureDepth240(benchmark::State& state) {
  std::ifstream in(CYC_STANDIN_NES, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  if (image.empty() || cyc_load_ines(image.data(), image.size()) != 1)
    return state.SkipWithError("stand-in cartridge missing");
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_host_state_register();
  // Sixty frames move the machine away from its power-on state before anything is captured.
  for (int i = 0; i < 60; ++i) cyc_run_frame();
  cyc_ui_host host{};
  host.save_state = save;
  host.load_state = load;
  host.quick_slot_path = "/tmp/bench_menu.cycstate";
  cyc_state_ui_configure(1, 240, 1);
  cyc_state_ui_init(nullptr, &host);
  std::vector<uint32_t> picture(256 * 240, 0xFF336699u);
  cyc_state_ui_picture(picture.data(), 256, 240);
  int frame = 0;
  // Frames 0 to 239 fill the history untimed. The timed loop carries on from 240 with the same
  // counter, so frame numbers never repeat or jump.
  for (; frame < 240; ++frame) cyc_state_ui_frame(frame);
  for (auto _ : state) cyc_state_ui_frame(frame++);
  uint8_t* blob = nullptr;
  size_t size = 0;
  // One more save, outside the timing, just to learn the blob's size; the caller owns the buffer
  // and frees it.
  cyc_state_save(&blob, &size, nullptr, 0);
  std::free(blob);
  state.counters["entries"] = double(cyc_state_ui_history_size());
  state.counters["blob_bytes"] = double(size);
  // Calculated, not measured: each entry counts as one blob of the size just saved plus 82,944
  // bytes (192 * 108 * 4). At 240 entries that second part alone comes to about 19 MiB.
  state.counters["history_MiB"] = double(cyc_state_ui_history_size()) * double(size + 192 * 108 * 4) / 1048576.0;
  cyc_state_ui_shutdown();
}
BENCHMARK(BM_RewindCaptureDepth240)->Unit(benchmark::kMicrosecond);

}  // namespace
