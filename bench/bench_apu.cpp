// Cost of the sound unit per emulated CPU cycle: clocked every cycle, deferred with
// catch-up, and advanced in native intervals, on a playing tone and on silence.
#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <vector>

#include "hardware/exp_audio.h"
#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

// Times the sound unit on a tone or on silence, then whole frames with expansion sound, then the
// FM core by itself. The first two benchmarks reset the unit, choose its operation, synthesis and
// output, step 29780 cycles an iteration and read the samples out at the end of it. The other two
// build a cartridge image in memory, load it, power the machine on and run frames until its
// program has written the chip's registers. The sound unit and the machine are global state, so
// each benchmark prepares them again before its timed loop.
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
  // A full read may have left samples behind, so reading goes on until one comes back short.
  while (apu_audio_read(buf, 4096) == 4096) {}
}

// One frame's worth of cycles (29780) per iteration, the way the bus clocks the unit.
void BM_PerCycle(benchmark::State& state) {
  setup(state.range(0) != 0, state.range(1) != 0, static_cast<int>(state.range(2)));
  for (auto _ : state) {
    for (int i = 0; i < 29780; ++i) {
      // While deferred operation is active a cycle costs one increment here, and the unit catches
      // up on the count later.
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
      // The request is capped by what is left, so an iteration covers exactly 29780 cycles: if 100
      // were granted each time, 297 intervals would run and the last request would be for 80.
      const uint32_t n = apu_native_interval_limit(left < 100 ? left : 100);
      // Falling back to one plain cycle keeps the loop moving when no interval is possible.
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

// Whole frames of a cartridge whose expansion sound plays on every channel, against the same
// cartridge with the chip silent: the program writes the chip's registers once, turns the
// picture on and idles. Expansion sound is clocked every CPU cycle either way.
enum : int { EXP_SILENT = 0, EXP_PLAYING = 1, EXP_NO_FM = 2 };

// Builds an iNES image of 32 KB PRG and 8 KB CHR whose program sits in the last 8 KB bank. The
// register writes depend on mapper and mode; modes other than EXP_PLAYING leave the sound chip
// untouched.
std::vector<uint8_t> expansion_image(int mapper, int mode) {
  std::vector<uint8_t> code = {0x78, 0xD8, 0xA2, 0xFF, 0x9A};  // sei, cld, ldx #$FF, txs
  // Appends LDA #value and STA address, five bytes a call, with the address low byte first.
  auto sta = [&](uint16_t address, uint8_t value) {
    const uint8_t op[5] = {0xA9, value, 0x8D, static_cast<uint8_t>(address), static_cast<uint8_t>(address >> 8)};
    code.insert(code.end(), op, op + 5);
  };
  if (mode == EXP_PLAYING && mapper == 85) {
    auto fm = [&](uint8_t reg, uint8_t value) {
      sta(0x9010, reg);
      sta(0x9030, value);
    };
    for (uint8_t ch = 0; ch < 6; ++ch) {
      // Instrument in the high nibble, volume in the low one: channel 0 gets $12, channel 5 gets
      // $B2.
      fm(static_cast<uint8_t>(0x30 + ch), static_cast<uint8_t>((ch * 2 + 1) << 4 | 2));
      fm(static_cast<uint8_t>(0x10 + ch), static_cast<uint8_t>(0x40 + 23 * ch));
      // Key-on goes last, once instrument and pitch are in place. Even channels get $37 (octave
      // 3), odd ones $39 (octave 4).
      fm(static_cast<uint8_t>(0x20 + ch), static_cast<uint8_t>(0x30 | (3 + (ch & 1)) << 1 | 1));
    }
  } else if (mode == EXP_PLAYING && mapper == 19) {
    sta(0xF800, 0x80);  // internal RAM from $00, auto-increment
    // These 64 bytes fill $00-$3F, and auto-increment then carries the eight channels of eight
    // registers into $40-$7F, so the order of the writes is what places them.
    for (int i = 0; i < 0x40; ++i) sta(0x4800, static_cast<uint8_t>(i * 29 + 7));  // waves
    for (int ch = 0; ch < 8; ++ch) {
      // The highest value, for channel 7, is $6057, so bits 16 and up are zero and the fifth
      // register is $E0 on every channel.
      const uint32_t f = 0x2000 + 0x0931 * ch;
      const uint8_t regs[8] = {static_cast<uint8_t>(f),
                               0,
                               static_cast<uint8_t>(f >> 8),
                               0,
                               static_cast<uint8_t>(0xE0 | (f >> 16)),
                               0,
                               static_cast<uint8_t>(8 * ch),
                               static_cast<uint8_t>(ch == 7 ? 0x7F : 0x0F)};  // $7F: eight channels
      for (uint8_t r : regs) sta(0x4800, r);
    }
  }
  sta(0x2001, 0x1E);
  // The program starts at $E000, so its size so far is the offset of the jump itself, which
  // therefore jumps to its own address. With no sound writes that is $E00A.
  const uint16_t loop = static_cast<uint16_t>(0xE000 + code.size());
  const uint8_t jmp[3] = {0x4C, static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)};
  code.insert(code.end(), jmp, jmp + 3);

  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const bool nes2 = mode == EXP_NO_FM;  // VRC7 submapper 1 has no sound
  // The mapper number is split over bytes 6 and 7: 85 ($55) gives $50 and $50. For EXP_NO_FM byte
  // 7 becomes $58, which marks NES 2.0 and makes the submapper in byte 8 count.
  const uint8_t header[16] = {'N',
                              'E',
                              'S',
                              0x1A,
                              2,
                              1,
                              static_cast<uint8_t>((mapper & 15) << 4),
                              static_cast<uint8_t>((mapper & 0xF0) | (nes2 ? 0x08 : 0)),
                              static_cast<uint8_t>(nes2 ? 0x10 : 0),
                              0,
                              static_cast<uint8_t>(nes2 ? 0x07 : 0),
                              0,
                              0,
                              0,
                              0,
                              0};
  std::memcpy(image.data(), header, 16);
  // 24576 skips three 8 KB banks. The last bank is fixed at $E000 on both mappers, so the program
  // needs no bank writes.
  std::memcpy(image.data() + 16 + 24576, code.data(), code.size());
  // In the order NMI, reset, IRQ: reset enters at $E000, and the other two lead to the idle loop.
  const uint8_t vectors[6] = {static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8), 0x00, 0xE0,
                              static_cast<uint8_t>(loop), static_cast<uint8_t>(loop >> 8)};
  std::memcpy(image.data() + 16 + 32768 - 6, vectors, 6);
  for (uint32_t i = 0; i < 8192; ++i) image[16 + 32768 + i] = static_cast<uint8_t>(i * 13 + (i >> 7));
  return image;
}

void BM_ExpansionImageFrame(benchmark::State& state) {
  const int mapper = static_cast<int>(state.range(0)), mode = static_cast<int>(state.range(1));
  std::vector<uint8_t> image = expansion_image(mapper, mode);
  if (!cyc_load_ines(image.data(), image.size())) {
    state.SkipWithError("image refused");
    return;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  apu_audio_enable(true, 48000);
  for (int i = 0; i < 10; ++i) {
    cyc_run_frame();
    drain();
  }
  // Make sure the case measures what it says.
  const double level = hw_cart_audio_level();
  // A waveform can cross zero just when it is read, so four more frames are looked at. One nonzero
  // reading of the five counts as playing; silence needs all five at zero.
  double peak = 0;
  for (int i = 0; i < 4; ++i) {
    cyc_run_frame();
    drain();
    const double l = hw_cart_audio_level();
    peak = l > peak ? l : (-l > peak ? -l : peak);
  }
  if ((mode == EXP_PLAYING) != (peak > 0.0 || level != 0.0)) {
    state.SkipWithError(mode == EXP_PLAYING ? "the chip is silent" : "the chip plays");
    return;
  }
  for (auto _ : state) {
    cyc_run_frame();
    drain();
  }
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
  apu_audio_enable(false, 0);
}
BENCHMARK(BM_ExpansionImageFrame)
    ->ArgNames({"mapper", "mode"})
    ->Args({85, EXP_PLAYING})
    ->Args({85, EXP_SILENT})
    ->Args({85, EXP_NO_FM})
    ->Args({19, EXP_PLAYING})
    ->Args({19, EXP_SILENT})
    ->Unit(benchmark::kMicrosecond);

// The FM core alone: one sample of six playing channels (one every 36 CPU cycles).
void BM_FmSample(benchmark::State& state) {
  std::vector<uint8_t> image = expansion_image(85, EXP_PLAYING);
  if (!cyc_load_ines(image.data(), image.size())) {
    state.SkipWithError("image refused");
    return;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  // These frames let the program write the FM registers before the chip is clocked directly.
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  for (auto _ : state) {
    for (int i = 0; i < 36; ++i) exp_vrc7_clock();
    benchmark::DoNotOptimize(exp_vrc7().output);
  }
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FmSample);

}  // namespace
