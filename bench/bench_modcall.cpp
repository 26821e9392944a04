// The mod call interface and render composition on the stand-in cartridge mid-run: an isolated
// scope opened and closed, a short call inside an open scope, a scope with one call, and a wide
// present composed afresh and answered from the cache.
#include <benchmark/benchmark.h>

#include <vector>

#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_video.h"
#include "machine/cpu6502.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "standin_start.h"

namespace {

bool start() { return bench_standin_start(); }

// A RAM routine of 20 instructions: LDX #10, loop DEX / BNE, RTS.
constexpr uint8_t kRoutine[] = {0xA2, 0x0A, 0xCA, 0xD0, 0xFD, 0x60};

void BM_ScopeOpenClose(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  for (auto _ : state) {
    cyc_mod_isolate_begin();
    cyc_mod_isolate_end();
  }
}
BENCHMARK(BM_ScopeOpenClose);

void BM_ShortCallInAScope(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_mod_isolate_begin();
  std::copy(std::begin(kRoutine), std::end(kRoutine), hw.ram + 0x700);
  cyc_mod_registers r{};
  for (auto _ : state) {
    r.s = 0xF0;
    benchmark::DoNotOptimize(cyc_mod_call(0x0700, &r));
  }
  cyc_mod_isolate_end();
}
BENCHMARK(BM_ShortCallInAScope);

void BM_ScopeWithOneCall(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_mod_registers r{};
  for (auto _ : state) {
    cyc_mod_isolate_begin();
    std::copy(std::begin(kRoutine), std::end(kRoutine), hw.ram + 0x700);
    r.s = 0xF0;
    benchmark::DoNotOptimize(cyc_mod_call(0x0700, &r));
    cyc_mod_isolate_end();
  }
}
BENCHMARK(BM_ScopeWithOneCall);

int paint(uint32_t* canvas, int width, int, int x0, const uint32_t* native, void*) {
  for (int y = 0; y < 240; ++y)
    for (int x = 0; x < width; ++x) canvas[y * width + x] = native[y * 256 + ((x - x0) & 255)];
  return 1;
}

void wide_present(benchmark::State& state, bool compositor, bool fresh) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_video_set_mode(3);
  cyc_render_set_compositor(compositor ? paint : nullptr, nullptr);
  int w = 0, h = 0;
  for (auto _ : state) {
    if (fresh) cyc_render_frame_done();
    benchmark::DoNotOptimize(cyc_render_present(&w, &h));
  }
  cyc_render_set_compositor(nullptr, nullptr);
  cyc_video_set_mode(0);
}
void BM_PresentWidePillarboxed(benchmark::State& s) { wide_present(s, false, true); }
void BM_PresentWideComposed(benchmark::State& s) { wide_present(s, true, true); }
void BM_PresentWideCached(benchmark::State& s) { wide_present(s, true, false); }
BENCHMARK(BM_PresentWidePillarboxed);
BENCHMARK(BM_PresentWideComposed);
BENCHMARK(BM_PresentWideCached);

}  // namespace
