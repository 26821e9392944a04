// Frames per second of a test cartridge run three ways: the interpreter; translated-style
// chunks (compiled opcode and operand bytes) with native intervals; the same chunks with
// intervals kept closed, so the difference between the last two is what deferring the
// clock gains.
#include <benchmark/benchmark.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_load.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"
#include "tests/equivalence/native_driver_ops.h"

namespace {

int g_chunk = 0;
bool g_intervals = true;

std::vector<uint8_t> load(const char* name) {
  std::ifstream in(std::string(CYC_TESTROMS) + "/" + name, std::ios::binary);
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

void frames(benchmark::State& state, const char* rom, int chunk, bool intervals, bool reference = false) {
  const std::vector<uint8_t> image = load(rom);
  if (image.empty() || cyc_load_ines(image.data(), image.size()) != 1) {
    state.SkipWithError("test cartridge not found or refused");
    return;
  }
  ppu_test_force_reference = reference ? 1 : 0;
  cyc_power_on(0);
  cyc_run_power_on();
  ppu_test_force_reference = 0;
  if (reference && ppu_native_on) {
    state.SkipWithError("the reference engine did not stay on");
    return;
  }
  g_chunk = chunk;
  g_intervals = intervals;
  const uint64_t start = hw_native_interval_cycles;
  uint64_t cycles = hw.cycles;
  int64_t n = 0;
  for (auto _ : state) {
    cyc_run_frame();
    ++n;
  }
  cycles = hw.cycles - cycles;
  state.SetItemsProcessed(n);
  state.counters["interval_share"] = cycles ? double(hw_native_interval_cycles - start) / double(cycles) : 0.0;
  g_chunk = 0;
}

void BM_Interpreter(benchmark::State& s) { frames(s, "instr_test-v5/official_only.nes", 0, false); }
void BM_ChunksIntervals(benchmark::State& s) { frames(s, "instr_test-v5/official_only.nes", 200, true); }
void BM_ChunksClocked(benchmark::State& s) { frames(s, "instr_test-v5/official_only.nes", 200, false); }
// The same on the dot-exact reference engine: intervals inside visible lines against none.
void BM_ChunksIntervalsReference(benchmark::State& s) { frames(s, "instr_test-v5/official_only.nes", 200, true, true); }
void BM_ChunksClockedReference(benchmark::State& s) { frames(s, "instr_test-v5/official_only.nes", 200, false, true); }
BENCHMARK(BM_Interpreter)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunksIntervalsReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunksClockedReference)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunksIntervals)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ChunksClocked)->Unit(benchmark::kMicrosecond);

}  // namespace

// Translated-code entry points of the run loop, as in the equivalence tests' driver.
bool cyc_native_has(uint16_t address) { return g_chunk > 0 && native_driver_detail::rom_address(address); }
void cyc_native_run() {
  using namespace native_driver_detail;
  if (!g_intervals) hw_native_interval.enabled = 0;
  run_chunk(g_chunk);
}
