// Throughput of the bit-by-bit inflater on text-like data, in one fixed-code block made by a small
// greedy LZ77 writer here (the program carries no compressor).
#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

#include "util/deflate_inflate.h"

namespace {

// Generates repeatable text, packs it into one DEFLATE block with the fixed Huffman codes, and
// times the inflater on the result. Writer holds the growing bytes and the position of the next
// free bit; compress_fixed finds the matches and writes them through it. Compression happens once
// before timing, and each inflated result is compared with the source text.
struct Writer {
  std::vector<std::uint8_t> bytes;
  unsigned bit = 0;
  void put(std::uint32_t v, int n) {
    for (int i = 0; i < n; ++i) {
      if (bit == 0) bytes.push_back(0);
      bytes.back() |= static_cast<std::uint8_t>(((v >> i) & 1) << bit);
      bit = (bit + 1) & 7;
    }
  }
  // DEFLATE stores Huffman codes from the top bit down but other fields from the bottom bit up,
  // hence one-bit puts in reverse order.
  void code(std::uint32_t v, int n) {
    for (int i = n - 1; i >= 0; --i) put((v >> i) & 1, 1);
  }
  // The fixed code by range: literal 97 becomes $91 in 8 bits, and end-of-block 256 becomes seven
  // zero bits.
  void symbol(int s) {
    if (s < 144)
      code(0x30 + s, 8);
    else if (s < 256)
      code(0x190 + s - 144, 9);
    else if (s < 280)
      code(s - 256, 7);
    else
      code(0xC0 + s - 280, 8);
  }
};

std::vector<std::uint8_t> compress_fixed(const std::vector<std::uint8_t>& data) {
  Writer w;
  // Final-block flag, then block type 1 for fixed codes.
  w.put(1, 1);
  w.put(1, 2);
  std::vector<std::int64_t> last(1 << 16, -1);
  std::size_t i = 0;
  while (i < data.size()) {
    std::size_t best = 0, dist = 0;
    if (i + 3 <= data.size()) {
      const unsigned h = (data[i] * 506832829u ^ data[i + 1] * 2654435761u ^ data[i + 2]) >> 16 & 0xFFFF;
      const std::int64_t cand = last[h];
      last[h] = static_cast<std::int64_t>(i);
      // The hash only proposes a candidate; the bytes are compared below, so a collision can't
      // corrupt the output. DEFLATE distances end at 32768.
      if (cand >= 0 && i - cand <= 32768) {
        std::size_t n = 0;
        while (n < 258 && i + n < data.size() && data[cand + n] == data[i + n]) ++n;
        if (n >= 3) {
          best = n;
          dist = i - cand;
        }
      }
    }
    if (best == 0) {
      w.symbol(data[i++]);
      continue;
    }
    // Takes the highest base not above the length: 12 falls to base 11, symbol 265, with extra bit
    // 1.
    int ls = 28;
    while (zeltra::mods::kLengthBase[ls] > best) --ls;
    w.symbol(257 + ls);
    w.put(static_cast<std::uint32_t>(best - zeltra::mods::kLengthBase[ls]), zeltra::mods::kLengthExtra[ls]);
    // Same search for the distance: 100 gives code 13, base 97, and 3 in five extra bits.
    int ds = 29;
    while (zeltra::mods::kDistanceBase[ds] > dist) --ds;
    w.code(static_cast<std::uint32_t>(ds), 5);
    w.put(static_cast<std::uint32_t>(dist - zeltra::mods::kDistanceBase[ds]), zeltra::mods::kDistanceExtra[ds]);
    i += best;
  }
  w.symbol(256);
  return w.bytes;
}

std::vector<std::uint8_t> text_like(std::size_t size) {
  static const char* words[] = {"sprite ", "palette ", "bank ", "mapper ", "vblank ", "\n", "scroll ", "nmi "};
  std::vector<std::uint8_t> v;
  // The fixed seed gives the same text on every run; it must not be zero, since xorshift would
  // stay there.
  std::uint64_t x = 88172645463325252ull;
  while (v.size() < size) {
    x ^= x << 13;
    x ^= x >> 7;
    x ^= x << 17;
    for (const char* p = words[x % 8]; *p && v.size() < size; ++p) v.push_back(static_cast<std::uint8_t>(*p));
  }
  return v;
}

void BM_InflateText(benchmark::State& state) {
  const auto data = text_like(static_cast<std::size_t>(state.range(0)));
  const auto stream = compress_fixed(data);
  std::vector<std::uint8_t> out;
  for (auto _ : state) {
    if (!zeltra::mods::inflate_deflate(stream, data.size(), out) || out != data) state.SkipWithError("mismatch");
    benchmark::DoNotOptimize(out.data());
  }
  state.SetBytesProcessed(static_cast<std::int64_t>(state.iterations() * data.size()));
}
BENCHMARK(BM_InflateText)->Arg(1 << 16)->Arg(1 << 20);

}  // namespace
