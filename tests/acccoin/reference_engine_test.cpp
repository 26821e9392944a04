// AccuracyCoin driven through its whole menu on each picture engine in this process: the
// dot-exact reference engine, kept on from power-on, must score at least what the native
// renderer scores.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/reference_ppu.h"
#include "host/cyc_acccoin.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

// `report`, when given, takes the cartridge's own result listing.
acccoin_results run_menu(const std::vector<uint8_t>& image, bool reference, std::string* report = nullptr) {
  acccoin_results r{};
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  // The engine is chosen during power-on, so the flag is raised just around the two power-on calls
  // and dropped again; the check below proves the choice took effect.
  ppu_test_force_reference = reference ? 1 : 0;
  cyc_power_on(0);
  cyc_run_power_on();
  ppu_test_force_reference = 0;
  EXPECT_EQ(ppu_native_on, reference ? 0 : 1);
  acccoin_driver_state d;
  acccoin_driver_init(&d);
  // Each pass derives the buttons from the RAM the previous frame left, then runs one frame with
  // them. The cap of 200000 frames turns a stuck menu into a failure instead of an endless loop.
  for (int f = 0; f < 200000 && !d.done; ++f) {
    cyc_set_controller(0, acccoin_driver_tick(&d, cyc_cpu_ram()));
    cyc_run_frame();
  }
  EXPECT_TRUE(d.done) << "the menu never finished";
  if (reference) {
    // Checked again after the last frame, because a switch to the native renderer during the run
    // would make the score meaningless.
    EXPECT_EQ(ppu_native_on, 0) << "the reference engine handed over";
  }
  char* text = nullptr;
  size_t length = 0;
  FILE* stream = report ? open_memstream(&text, &length) : nullptr;
  acccoin_report(&r, hw_cart.prg_rom, hw_cart.prg_len, cyc_cpu_ram(), stream, false);
  if (stream) {
    // The memory stream's text and length are final only after the close, and the buffer then
    // belongs to the caller, hence the copy followed by free.
    std::fclose(stream);
    report->assign(text, length);
    std::free(text);
  }
  return r;
}

TEST(ReferenceEngine, AccuracyCoinScore) {
  const std::string path = CYC_TESTROMS "/AccuracyCoin/AccuracyCoin.nes";
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(image.empty()) << "test cartridge missing: " << path;
  const acccoin_results native = run_menu(image, false);
  std::string report;
  // The second run loads the image and powers on again, so it does not continue from the native
  // run.
  const acccoin_results reference = run_menu(image, true, &report);
  std::printf("AccuracyCoin (reference engine): %u/%u\n", reference.passed, reference.tests);
  EXPECT_EQ(reference.tests, 141u) << report;
  EXPECT_EQ(reference.passed, 141u) << report;
  EXPECT_GE(reference.passed, native.passed)
      << "native renderer: " << native.passed << "/" << native.tests << "\nreference engine:\n"
      << report;
}

}  // namespace
