// Benchmarks on the stand-in cartridge start from the same place: loaded, powered on and run
// 60 frames into its scene, once per program.
#pragma once

#include <fstream>
#include <iterator>
#include <vector>

#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

// `after_power_on` runs once, before the 60 frames (a registration the run needs).
inline bool bench_standin_start(void (*after_power_on)() = nullptr) {
  static bool ready = false;
  if (ready) return true;
  std::ifstream in(CYC_STANDIN_NES, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), {}};
  if (image.empty() || cyc_load_ines(image.data(), image.size()) != 1) return false;
  cyc_power_on(0);
  cyc_run_power_on();
  if (after_power_on) after_power_on();
  for (int i = 0; i < 60; ++i) cyc_run_frame();
  ready = true;
  return true;
}
