// Hot board paths: pattern fetches and the PPU address calls the picture unit makes per dot.
#include <benchmark/benchmark.h>

#include <vector>

#include "hardware/hw_mapper.h"

namespace {

std::vector<uint8_t> prg(128 * 1024), chr(128 * 1024);

void load(int mapper) {
  hw_cart_attach(prg.data(), static_cast<uint32_t>(prg.size()), chr.data(), static_cast<uint32_t>(chr.size()),
                 static_cast<uint32_t>(chr.size()), 0);
  hw_cart.mapper = static_cast<uint16_t>(mapper);
  hw_cart_power_on();
}

void BM_ChrFetch(benchmark::State& st) {
  load(static_cast<int>(st.range(0)));
  uint16_t a = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(hw_cart_chr_read(a));
    a = (a + 17) & 0x1FFF;
  }
}
BENCHMARK(BM_ChrFetch)->Arg(0)->Arg(4)->Arg(5)->Arg(9)->Arg(23)->Arg(24);

void BM_PictureAddrMmc3(benchmark::State& st) {
  load(4);
  uint64_t stamp = 0;
  uint16_t a = 0;
  for (auto _ : st) {
    hw_cart_picture_addr(a, stamp);
    a ^= 0x1000;
    stamp += 5;
  }
}
BENCHMARK(BM_PictureAddrMmc3);

void BM_Mmc3BankWrite(benchmark::State& st) {
  load(4);
  uint8_t v = 0;
  for (auto _ : st) {
    hw_cart_cpu_write(0x8000, v & 7);
    hw_cart_cpu_write(0x8001, v++);
  }
}
BENCHMARK(BM_Mmc3BankWrite);

// The same two writes on VRC4 (23): a PRG bank and one CHR nibble, each rebuilding all windows.
void BM_Vrc4BankWrite(benchmark::State& st) {
  load(23);
  uint8_t v = 0;
  for (auto _ : st) {
    hw_cart_cpu_write(0x8000, v & 0x1F);
    hw_cart_cpu_write(0xB000, v++);
  }
}
BENCHMARK(BM_Vrc4BankWrite);

// One CPU cycle of the VRC IRQ counter in scanline mode.
void BM_VrcCpuClock(benchmark::State& st) {
  load(23);
  hw_cart_cpu_write(0xF002, 0x02);
  for (auto _ : st) {
    hw_cart_cpu_clock();
    hw_cart.irq_out = 0;
  }
}
BENCHMARK(BM_VrcCpuClock);

// One CPU cycle of a cycle-clocked board: MMC5's fetch watch, the FME-7 counter, the X1-017
// counter (switched on).
void BM_BoardCpuClock(benchmark::State& st) {
  const int mapper = static_cast<int>(st.range(0));
  load(mapper);
  if (mapper == 69) {
    hw_cart_cpu_write(0x8000, 13);
    hw_cart_cpu_write(0xA000, 0x80);
  }
  if (mapper == 82) hw_cart_cpu_write(0x7EFE, 1);
  for (auto _ : st) {
    hw_cart_cpu_clock();
    hw_cart.irq_out = 0;
  }
}
BENCHMARK(BM_BoardCpuClock)->Arg(5)->Arg(69)->Arg(82);

// MMC5 rendering fetches with the split on: a tile byte and its attribute, 34 tiles a line.
void BM_Mmc5SplitFetch(benchmark::State& st) {
  load(5);
  hw_cart_cpu_write(0x5200, 0x80 | 8);
  hw_cart.mmc5.in_frame = 1;
  uint16_t t = 0;
  uint8_t out = 0;
  for (auto _ : st) {
    benchmark::DoNotOptimize(hw_cart_nt_read(static_cast<uint16_t>(0x2000 | t), 1, &out));
    benchmark::DoNotOptimize(hw_cart_nt_read(static_cast<uint16_t>(0x23C0 | (t >> 2 & 7)), 1, &out));
    t = (t + 1) & 0x3BF;
  }
}
BENCHMARK(BM_Mmc5SplitFetch);

}  // namespace
