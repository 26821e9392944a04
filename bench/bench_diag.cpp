// The replay writer as the frame thread sees it: what one producer call costs, how fast the writer
// thread empties the ring, and the slowest producer call while the writer is held back.
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "diag/replay_hash.h"
#include "diag/replay_writer.h"

using zeltra::diagnostics::ReplayWriter;

namespace {

std::string bench_folder() {
  static std::string folder = [] {
    std::string tmpl = std::filesystem::temp_directory_path().string() + "/bench-diag-XXXXXX";
    std::vector<char> buf(tmpl.begin(), tmpl.end());
    buf.push_back('\0');
    return std::string(::mkdtemp(buf.data()) ? buf.data() : "/tmp");
  }();
  return folder;
}

struct Cleanup {
  ~Cleanup() {
    std::error_code ec;
    std::filesystem::remove_all(bench_folder(), ec);
  }
} s_cleanup;

std::unique_ptr<ReplayWriter> open_writer(const char* name) {
  auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 16777216);
  w->begin(bench_folder() + "/" + name, "CYCREPLAY 2\n", {}, {});
  return w;
}

// Producer side only: the ring is drained outside the timed region whenever it fills.
template <class Call>
void producer_loop(benchmark::State& state, ReplayWriter& w, Call call) {
  for (auto _ : state) {
    if (!call()) {
      state.PauseTiming();
      w.drain();
      state.ResumeTiming();
      call();
    }
  }
}

void BM_ProducerLine(benchmark::State& state) {
  auto w = open_writer("line.replay");
  const std::string line = "I 123456 00 00 00 00 00 00 00 00\n";
  producer_loop(state, *w, [&] { return w->line(line); });
  w->shutdown();
}
BENCHMARK(BM_ProducerLine);

// A frame record of twelve parts, two of them changed (a typical replay frame).
void BM_ProducerFrame(benchmark::State& state) {
  auto w = open_writer("frame.replay");
  std::vector<unsigned char> a(2048, 1), b(256, 2);
  ReplayWriter::Part parts[12];
  for (auto& p : parts) p = {nullptr, 0, true};
  parts[0] = {a.data(), a.size(), false};
  parts[1] = {b.data(), b.size(), false};
  producer_loop(state, *w, [&] { return w->frame(1, parts, 12); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(a.size() + b.size()));
  w->shutdown();
}
BENCHMARK(BM_ProducerFrame);

void BM_ProducerCheckpoint400K(benchmark::State& state) {
  auto w = open_writer("state.replay");
  std::vector<unsigned char> blob(400000, 7);
  producer_loop(state, *w, [&] { return w->snapshot_raw(blob.data(), blob.size()); });
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
  w->shutdown();
}
BENCHMARK(BM_ProducerCheckpoint400K)->Unit(benchmark::kMicrosecond);

// Writer thread throughput: 64 MiB of 400 KB checkpoints with "S" hash lines, through the ring to the files.
void BM_WriterThroughput(benchmark::State& state) {
  std::vector<unsigned char> blob(400000, 9);
  for (auto _ : state) {
    auto w = open_writer("through.replay");
    for (int i = 0; i < 168; ++i) {
      while (!w->snapshot(blob.data(), blob.size(), 'k')) usleep(100);
    }
    w->end();
    w->shutdown();
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * 168 * int64_t(blob.size()));
}
BENCHMARK(BM_WriterThroughput)->Unit(benchmark::kMillisecond)->UseRealTime();

// The slowest producer call over 2,000 frames while every frame record costs the writer 1 ms: the
// producer never waits, it is refused instead.
void BM_WorstProducerCallSlowWriter(benchmark::State& state) {
  ::setenv("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US", "1000", 1);
  std::vector<unsigned char> a(4096, 3);
  ReplayWriter::Part part = {a.data(), a.size(), false};
  for (auto _ : state) {
    auto w = ReplayWriter::create_with_capacity(ReplayWriter::kFormatState, 262144);
    w->begin(bench_folder() + "/slow.replay", "", {}, {});
    double worst = 0;
    int refused = 0;
    for (int i = 0; i < 2000; ++i) {
      auto t0 = std::chrono::steady_clock::now();
      bool ok = w->frame(std::uint64_t(i), &part, 1);
      double ns = std::chrono::duration<double, std::nano>(std::chrono::steady_clock::now() - t0).count();
      if (ns > worst) worst = ns;
      refused += !ok;
    }
    state.counters["worst_ns"] = worst;
    state.counters["refused"] = refused;
    state.PauseTiming();
    w.reset();
    state.ResumeTiming();
  }
  ::unsetenv("ZELTRA_DIAGNOSTICS_TEST_WRITER_DELAY_US");
}
BENCHMARK(BM_WorstProducerCallSlowWriter)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ReplayHash400K(benchmark::State& state) {
  std::vector<unsigned char> blob(400000, 5);
  for (auto _ : state) benchmark::DoNotOptimize(zeltra::diagnostics::replay_hash(blob.data(), blob.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(blob.size()));
}
BENCHMARK(BM_ReplayHash400K);

}  // namespace
