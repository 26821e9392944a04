// Cost of the native renderer: whole frames caught up in one sync, frames caught up
// in many small syncs (as register accesses cause), and frames of a cartridge.
#include <benchmark/benchmark.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

void load_scene(uint8_t mask) {
  std::vector<uint8_t> image(16 + 16384, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 0, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  cyc_load_ines(image.data(), image.size());
  cyc_power_on(0);
  uint32_t s = 7;
  for (uint32_t i = 0; i < 8192; ++i) hw_cart.chr_mem[i] = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = static_cast<uint8_t>(i * 37);
  for (int i = 0; i < 256; ++i) ppu.oam[i] = static_cast<uint8_t>(i * 11);
  ppu.show_bg = ppu.eval_bg = (mask >> 3) & 1;
  ppu.show_spr = ppu.eval_spr = (mask >> 4) & 1;
  ppu.show_bg8 = ppu.show_spr8 = 1;
}

void BM_FrameOneSync(benchmark::State& state) {
  load_scene(static_cast<uint8_t>(state.range(0)));
  for (auto _ : state) pn_sync(ppu.nat.clock + 89342);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameOneSync)->Arg(0x00)->Arg(0x08)->Arg(0x18);

// Eight 8x16 objects on each of 128 lines and nothing that the search after the eighth
// takes for a ninth: every such line replays the overflow search, every frame.
void BM_FrameEightObjectsPerLine(benchmark::State& state) {
  load_scene(0x18);
  for (int i = 0; i < 64; ++i) {
    const uint8_t object[4] = {static_cast<uint8_t>((i / 8) * 28), 0xF8, 0xE0, 0xF8};
    std::memcpy(&ppu.oam[i * 4], object, 4);
  }
  ppu.sprite16 = 1;
  for (auto _ : state) pn_sync(ppu.nat.clock + 89342);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameEightObjectsPerLine);

// Syncs every `n` dots, as a program touching the registers often would cause.
void BM_FrameManySyncs(benchmark::State& state) {
  load_scene(0x18);
  const uint64_t step = static_cast<uint64_t>(state.range(0));
  for (auto _ : state)
    for (uint64_t end = ppu.nat.clock + 89342; ppu.nat.clock < end;) pn_sync(ppu.nat.clock + step);
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_FrameManySyncs)->Arg(3)->Arg(24)->Arg(341);

void BM_CartridgeFrame(benchmark::State& state) {
  const std::string path = std::string(CYC_TESTROMS) + "/instr_misc/instr_misc.nes";
  std::ifstream in(path, std::ios::binary);
  std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  if (image.empty() || !cyc_load_ines(image.data(), image.size())) {
    state.SkipWithError("instr_misc.nes not found");
    return;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  for (auto _ : state) cyc_run_frame();
  state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_CartridgeFrame);

// A busy NROM picture: 64 objects on diagonal lines of eight, copied by OAM DMA every
// vertical blank, and a scroll split written after the sprite-0 hit of every frame.
const uint8_t busy_program[] = {
    0x78,
    0xD8,
    0xA2,
    0xFF,
    0x9A,  // sei, cld, ldx #$FF, txs
    0x2C,
    0x02,
    0x20,
    0x10,
    0xFB,  // two vertical blanks
    0x2C,
    0x02,
    0x20,
    0x10,
    0xFB,
    0xA2,
    0x00,
    0x8A,
    0x4A,
    0x4A,
    0x9D,
    0x00,
    0x02,  // object i: Y, tile, attr, X = i
    0xE8,
    0xD0,
    0xF7,
    0xA9,
    0x64,
    0x8D,
    0x00,
    0x02,
    0x8D,
    0x03,
    0x02,  // sprite 0 at (100, 100), tile 1
    0xA9,
    0x01,
    0x8D,
    0x01,
    0x02,
    0xA9,
    0x00,
    0x8D,
    0x02,
    0x02,
    0xA9,
    0x80,
    0x8D,
    0x00,
    0x20,  // NMI on
    0xA9,
    0x1E,
    0x8D,
    0x01,
    0x20,  // everything shown
    0x2C,
    0x02,
    0x20,
    0x70,
    0xFB,  // wait for the hit flag to clear
    0x2C,
    0x02,
    0x20,
    0x50,
    0xFB,  // then for the hit
    0xA9,
    0x28,
    0x8D,
    0x05,
    0x20,
    0x8D,
    0x05,
    0x20,  // split: scroll 40
    0x4C,
    0x36,
    0xC0,
    // NMI at $C04B: OAM DMA, scroll back to 0
    0x48,
    0xA9,
    0x00,
    0x8D,
    0x03,
    0x20,
    0xA9,
    0x02,
    0x8D,
    0x14,
    0x40,
    0xAD,
    0x02,
    0x20,
    0xA9,
    0x00,
    0x8D,
    0x05,
    0x20,
    0x8D,
    0x05,
    0x20,
    0x68,
    0x40,
};

// A 16 KiB program at $C000 with its NMI, reset and IRQ vectors, and 8 KiB of zeroed CHR.
std::vector<uint8_t> nrom_image(const uint8_t* program, size_t size, const uint8_t (&vectors)[6]) {
  std::vector<uint8_t> image(16 + 16384 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 1, 1, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  std::memcpy(image.data() + 16, program, size);
  std::memcpy(image.data() + 16 + 0x3FFA, vectors, sizeof vectors);
  return image;
}

bool power_on(const std::vector<uint8_t>& image) {
  if (!cyc_load_ines(image.data(), image.size())) return false;
  cyc_power_on(0);
  cyc_run_power_on();
  return true;
}

// Frames per second of the timed loop.
void run_frames(benchmark::State& state) {
  for (auto _ : state) cyc_run_frame();
  state.SetItemsProcessed(state.iterations());
  state.counters["fps"] = benchmark::Counter(static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

// A reference-engine benchmark with every dot on the general path: the oracle the fast paths
// are held against.
void dot_by_dot(benchmark::State& state, void (*bench)(benchmark::State&)) {
  reference_ppu_test_dot_by_dot = 1;
  bench(state);
  reference_ppu_test_dot_by_dot = 0;
}

bool load_busy_nrom() {
  const uint8_t vectors[6] = {0x4B, 0xC0, 0x00, 0xC0, 0x62, 0xC0};  // NMI, reset, IRQ (an RTI)
  std::vector<uint8_t> image = nrom_image(busy_program, sizeof busy_program, vectors);
  uint32_t s = 11;
  for (uint32_t i = 0; i < 8192; ++i)
    image[16 + 16384 + i] = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  if (!power_on(image)) return false;
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = static_cast<uint8_t>(i * 37 + 1);
  return true;
}

void BM_BusyNromFrame(benchmark::State& state) {
  if (!load_busy_nrom()) {
    state.SkipWithError("image refused");
    return;
  }
  // Settle, and make sure the split really happens.
  for (int i = 0; i < 4; ++i) cyc_run_frame();
  cyc_run_frame();
  if (ppu.nat.s0_dot == ppu_none || !(ppu.t & 0x1F)) {
    state.SkipWithError("no sprite-0 hit and scroll split in the frame");
    return;
  }
  run_frames(state);
}
BENCHMARK(BM_BusyNromFrame);

// The same picture on the dot-exact reference engine, the slow path.
void BM_BusyNromFrameReference(benchmark::State& state) {
  ppu_test_force_reference = 1;
  const bool loaded = load_busy_nrom();
  ppu_test_force_reference = 0;
  if (!loaded) {
    state.SkipWithError("image refused");
    return;
  }
  for (int i = 0; i < 5; ++i) cyc_run_frame();
  if (ppu_native_on || !ppu.s0hit || !(ppu.t & 0x1F)) {
    state.SkipWithError("no reference engine, sprite-0 hit or scroll split in the frame");
    return;
  }
  run_frames(state);
}
BENCHMARK(BM_BusyNromFrameReference);

void BM_BusyNromFrameReferenceDotByDot(benchmark::State& state) { dot_by_dot(state, BM_BusyNromFrameReference); }
BENCHMARK(BM_BusyNromFrameReferenceDotByDot);

// A cartridge that never switches rendering on, its processor in a loop, on the reference
// engine: the frame is blank dots and the vertical-blank idle span.
void BM_BlankFrameReference(benchmark::State& state) {
  const uint8_t loop[3] = {0x4C, 0x00, 0xC0};  // $C000: JMP $C000
  const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
  ppu_test_force_reference = 1;
  const bool loaded = power_on(nrom_image(loop, sizeof loop, vectors));
  ppu_test_force_reference = 0;
  if (!loaded || ppu_native_on) {
    state.SkipWithError("image refused or no reference engine");
    return;
  }
  for (int i = 0; i < 3; ++i) cyc_run_frame();
  const uint64_t blank = hr_dot_kind[1];
  run_frames(state);
  if (!reference_ppu_test_dot_by_dot && hr_dot_kind[1] == blank) state.SkipWithError("no blank dot ran");
}
BENCHMARK(BM_BlankFrameReference);

void BM_BlankFrameReferenceDotByDot(benchmark::State& state) { dot_by_dot(state, BM_BlankFrameReference); }
BENCHMARK(BM_BlankFrameReferenceDotByDot);

}  // namespace
