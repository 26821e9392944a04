// Cost of one CPU bus cycle through the master clock (all units live), and of whole frames.
#include <benchmark/benchmark.h>

#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// NROM-128 image whose reset code is an endless JMP $C000.
void boot() {
  const std::vector<uint8_t> image = nrom128_image({0x4C, 0x00, 0xC0});
  cyc_load_ines(image.data(), image.size());
  cyc_power_on(0);
  cyc_run_power_on();
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
  cyc_run_frame();
}

void BM_RamReadCycle(benchmark::State& state) {
  boot();
  for (auto _ : state) {
    hw_cycle_start(0x0010, HW_KIND_RAM_READ);
    benchmark::DoNotOptimize(hw_read(0x0010));
    hw_cycle_finish(0);
  }
  state.SetItemsProcessed(state.iterations());
  hw_frame_done = 0;
}
BENCHMARK(BM_RamReadCycle);

void BM_RomFetchCycle(benchmark::State& state) {
  boot();
  for (auto _ : state) {
    hw_cycle_start(0xC000, HW_KIND_FETCH_INTERP);
    benchmark::DoNotOptimize(hw_read(0xC000));
    hw_cycle_finish(0);
  }
  state.SetItemsProcessed(state.iterations());
  hw_frame_done = 0;
}
BENCHMARK(BM_RomFetchCycle);

// A whole frame of an idle loop on the interpreter: counters report emulated CPU cycles per
// second of host time (1,789,773 per second is real time on NTSC).
void BM_IdleFrame(benchmark::State& state) {
  boot();
  uint64_t cycles = 0;
  for (auto _ : state) {
    const uint64_t before = hw.cycles;
    cyc_run_frame();
    cycles += hw.cycles - before;
  }
  state.counters["cpu_cycles_per_s"] = benchmark::Counter(double(cycles), benchmark::Counter::kIsRate);
}
BENCHMARK(BM_IdleFrame)->Unit(benchmark::kMicrosecond);

}  // namespace
