// Throughput of the digests over a buffer the size of a large cartridge image.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <vector>

#include "util/zeltra_digest.h"

namespace {

// Measures CRC-32, SHA-1 and SHA-256 over a generated buffer made before timing starts, reporting
// bytes per second. SHA-256 is fed in pieces, the other two take the buffer whole.
std::vector<unsigned char> buffer(size_t n) {
  std::vector<unsigned char> v(n);
  // i * 131 alone would repeat every 256 bytes; the shifted term changes that, so byte 0 is 0 and
  // byte 256 is 2.
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<unsigned char>(i * 131 + (i >> 7));
  return v;
}

void BM_Crc32(benchmark::State& state) {
  auto data = buffer(size_t(state.range(0)));
  for (auto _ : state) benchmark::DoNotOptimize(crc32_compute(data.data(), data.size()));
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Sha1(benchmark::State& state) {
  auto data = buffer(size_t(state.range(0)));
  uint8_t out[20];
  for (auto _ : state) {
    zeltraui_sha1_compute(data.data(), data.size(), out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

void BM_Sha256Streamed(benchmark::State& state) {
  auto data = buffer(size_t(state.range(0)));
  uint8_t out[32];
  for (auto _ : state) {
    // A new context per iteration keeps init and final inside the measured cost.
    zmod_sha256_ctx ctx;
    zmod_sha256_init(&ctx);
    // 1 MiB makes sixteen updates of 64 KB; the min trims the last piece for other sizes.
    for (size_t off = 0; off < data.size(); off += 65536)
      zmod_sha256_update(&ctx, data.data() + off, std::min<size_t>(65536, data.size() - off));
    zmod_sha256_final(&ctx, out);
    benchmark::DoNotOptimize(out);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * state.range(0));
}

}  // namespace

BENCHMARK(BM_Crc32)->Arg(1 << 20);
BENCHMARK(BM_Sha1)->Arg(1 << 20);
BENCHMARK(BM_Sha256Streamed)->Arg(1 << 20);
