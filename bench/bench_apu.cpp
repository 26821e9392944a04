// Cost of the sound unit per emulated CPU cycle: clocked every cycle, deferred with
// catch-up, and advanced in native intervals, on a playing tone and on silence.
#include <benchmark/benchmark.h>

#include <cstdint>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"

namespace {

void setup(bool deferred, bool tone, int synthesis) {
  apu_power_on();
  cyc_apu_operation_select(deferred);
  apu_set_audio_synthesis(synthesis);
  apu_audio_enable(true, 48000);
  apu_write(0x4017, 0x40);
  if (tone) {
    apu_write(0x4015, 0x0F);
    apu_write(0x4000, 0xBF);
    apu_write(0x4002, 0xFD);
    apu_write(0x4003, 0x08);
    apu_write(0x4008, 0xFF);
    apu_write(0x400A, 0x40);
    apu_write(0x400B, 0x08);
  }
}

void drain() {
  static int16_t buf[4096];
  while (apu_audio_read(buf, 4096) == 4096) {}
}

// One frame's worth of cycles (29780) per iteration, the way the bus clocks the unit.
void BM_PerCycle(benchmark::State& state) {
  setup(state.range(0) != 0, state.range(1) != 0, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    for (int i = 0; i < 29780; ++i) {
      if (apu_operation_active)
        ++apu_operation_pending;
      else
        apu_cycle();
      apu_sample_irq();
    }
    drain();
  }
  state.SetItemsProcessed(state.iterations() * 29780);
}
BENCHMARK(BM_PerCycle)
    ->ArgNames({"deferred", "tone", "band"})
    ->Args({0, 1, 1})
    ->Args({1, 1, 1})
    ->Args({0, 0, 1})
    ->Args({1, 0, 1})
    ->Args({0, 1, 0})
    ->Args({1, 1, 0});

// Native intervals of up to 100 cycles, as translated code asks for them.
void BM_Intervals(benchmark::State& state) {
  setup(false, state.range(0) != 0, 1);
  for (auto _ : state) {
    int left = 29780;
    while (left > 0) {
      const uint32_t n = apu_native_interval_limit(left < 100 ? left : 100);
      if (n == 0 || !apu_native_interval_ready()) {
        apu_cycle();
        --left;
        continue;
      }
      apu_native_interval_run(n);
      apu_sample_irq();
      left -= static_cast<int>(n);
    }
    drain();
  }
  state.SetItemsProcessed(state.iterations() * 29780);
}
BENCHMARK(BM_Intervals)->ArgNames({"tone"})->Arg(1)->Arg(0);

}  // namespace
