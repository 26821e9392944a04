// The game's widescreen compositor on the stand-in's level scene: one frame composed afresh at
// each output width, with the terrain margins only and with all 256 sprite pieces shown.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "game/gh_widescreen.h"
#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_video.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "standin_start.h"

namespace {

// The scene drawn and the level caches filled, as after a frame end in a scene.
bool start() {
  static bool ready = false;
  if (ready) return true;
  if (!bench_standin_start()) return false;
  cyc_mod_poke(0x07F0, 1);  // the level scene, terrain only
  for (int i = 0; i < 100; ++i) cyc_run_frame();
  if (!gh_ws_option("--widescreen", "16:9")) return false;
  gh_ws_frame_end();
  ready = true;
  return true;
}

// 256 shown pieces spread over both margins (the worst case the state allows).
void show_pieces(bool on) {
  uint8_t s[gh_ws_section_size] = {};
  std::memcpy(s, "GHW1", 4);
  if (on) {
    s[6] = 0;
    s[7] = 1;  // 256 shown
    for (int i = 0; i < 256; ++i) {
      uint8_t* p = s + 1548 + i * 6;
      const int x = (i & 1) ? 256 + (i % 40) * 4 : -160 + (i % 40) * 4;
      p[0] = uint8_t(x);
      p[1] = uint8_t(unsigned(x) >> 8);
      p[2] = uint8_t(20 + (i % 20) * 8);
      p[3] = 1;
      p[4] = uint8_t(i & 0x63);
    }
  }
  gh_ws_section_read(s, sizeof s);
}

void compose(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_video_override_width(int(state.range(0)));
  show_pieces(state.range(1) != 0);
  for (auto _ : state) {
    cyc_render_frame_done();
    int w = 0, h = 0;
    benchmark::DoNotOptimize(cyc_render_present(&w, &h));
  }
  cyc_render_counters c{};
  cyc_render_stats(&c);
  if (!c.composed) state.SkipWithError("the compositor declined");
}
BENCHMARK(compose)->ArgNames({"width", "pieces"})->ArgsProduct({{426, 560, 854}, {0, 1}});

}  // namespace
