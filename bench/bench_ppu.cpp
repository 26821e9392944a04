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

}  // namespace
