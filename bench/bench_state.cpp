// Save states and machine snapshots of the stand-in cartridge (MMC1, 8 KiB CHR RAM, 8 KiB PRG
// RAM) mid-run: a save and a load in memory and through a file, and a full and an isolated
// snapshot take with its restore.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "host/cyc_input.h"
#include "host/cyc_snapshot.h"
#include "host/cyc_state.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "standin_start.h"

namespace {

// Registration runs before the warm-up frames and only on the first call in the process, since
// bench_standin_start returns early once it is ready. Later benchmarks therefore continue from the
// machine state that earlier ones left.
bool start() { return bench_standin_start(cyc_host_state_register); }

// The save hands over a buffer that the caller releases with free, so it is copied into a vector
// and released at once.
std::vector<uint8_t> saved() {
  uint8_t* data = nullptr;
  size_t n = 0;
  cyc_state_save(&data, &n, nullptr, 0);
  std::vector<uint8_t> blob(data, data + n);
  std::free(data);
  return blob;
}

void BM_StateSaveMemory(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  size_t size = 0;
  // Each pass takes a new buffer and frees it inside the loop, so allocation is part of the
  // measured time. The size lives outside the loop because the counters below need the last one.
  for (auto _ : state) {
    uint8_t* data = nullptr;
    cyc_state_save(&data, &size, nullptr, 0);
    benchmark::DoNotOptimize(data);
    std::free(data);
  }
  state.counters["state_bytes"] = double(size);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(size));
}
BENCHMARK(BM_StateSaveMemory);

void BM_StateLoadMemory(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  // Saved once before timing starts, so the loop measures loads of one unchanging state.
  const std::vector<uint8_t> blob = saved();
  for (auto _ : state)
    if (!cyc_state_load(blob.data(), blob.size(), nullptr, 0)) return state.SkipWithError("load refused");
  state.counters["state_bytes"] = double(blob.size());
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_StateLoadMemory);

// The process id keeps concurrent runs apart. Both file benchmarks of one process share the path,
// so each unlinks it after its loop.
std::string file_path() { return "/tmp/bench_state_" + std::to_string(getpid()) + ".state"; }

void BM_StateSaveFile(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  const std::string path = file_path();
  for (auto _ : state)
    if (!cyc_state_save_file(path.c_str(), nullptr, 0)) return state.SkipWithError("save failed");
  unlink(path.c_str());
}
BENCHMARK(BM_StateSaveFile)->Unit(benchmark::kMillisecond);

void BM_StateLoadFile(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  const std::string path = file_path();
  cyc_state_save_file(path.c_str(), nullptr, 0);
  for (auto _ : state)
    if (!cyc_state_load_file(path.c_str(), nullptr, 0)) return state.SkipWithError("load refused");
  unlink(path.c_str());
}
BENCHMARK(BM_StateLoadFile);

void BM_SnapshotFull(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_snapshot* s = cyc_snapshot_new();
  // One snapshot object serves all passes, which keeps its creation out of the timing. Take and
  // restore are timed as a pair.
  for (auto _ : state) {
    cyc_snapshot_take(s);
    cyc_snapshot_restore(s);
  }
  cyc_snapshot_free(s);
}
BENCHMARK(BM_SnapshotFull);

void BM_SnapshotIsolated(benchmark::State& state) {
  if (!start()) return state.SkipWithError("stand-in cartridge missing");
  cyc_snapshot* s = cyc_snapshot_new();
  for (auto _ : state) {
    cyc_snapshot_take_isolated(s);
    cyc_snapshot_restore(s);
  }
  // Must be read before the free below; it describes the snapshot left by the last take.
  state.counters["prg_ram_bytes"] = double(cyc_snapshot_prg_ram_bytes(s));
  cyc_snapshot_free(s);
}
BENCHMARK(BM_SnapshotIsolated);

}  // namespace
