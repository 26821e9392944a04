// Frames per second of translated code against the interpreter, with the picture drawn and with
// nothing observing it (the renderer then composes only what the sprite-0 hit needs): the stand-in
// under the game's own table, and AccuracyCoin translated whole.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/hw_machine.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/translated/translations.h"

namespace {

const translated_image* find(const char* name) {
  for (size_t i = 0; i < kTranslatedImageCount; ++i)
    if (std::strcmp(kTranslatedImages[i].name, name) == 0) return &kTranslatedImages[i];
  return nullptr;
}

// range(0): translated; range(1): picture drawn.
void frames(benchmark::State& state, const char* name) {
  const translated_image* t = find(name);
  const std::vector<uint8_t> image = t ? run_compare::read_image(t->path, false) : std::vector<uint8_t>();
  if (image.empty() || cyc_load_ines(image.data(), image.size()) != 1) {
    state.SkipWithError("image not found or refused");
    return;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_native_active = t->tables;
  cyc_run_native = uint8_t(state.range(0));
  cyc_picture_unobserved(1, state.range(1) ? 0 : 1);
  for (int f = 0; f < 120; ++f) cyc_run_frame();  // past the start-up checks
  const uint64_t native = cyc_run_native_cycles, cycles = hw.cycles;
  int64_t n = 0;
  for (auto _ : state) {
    cyc_run_frame();
    ++n;
  }
  state.SetItemsProcessed(n);
  state.counters["translated_share"] = double(cyc_run_native_cycles - native) / double(hw.cycles - cycles);
  cyc_picture_unobserved(1, 0);
  cyc_run_native = 1;
  cyc_native_active = nullptr;
}

void BM_StandIn(benchmark::State& s) { frames(s, "standin"); }
void BM_AccuracyCoin(benchmark::State& s) { frames(s, "accuracycoin"); }
BENCHMARK(BM_StandIn)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"translated", "picture"})
    ->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_AccuracyCoin)
    ->ArgsProduct({{0, 1}, {1, 0}})
    ->ArgNames({"translated", "picture"})
    ->Unit(benchmark::kMicrosecond);

}  // namespace
