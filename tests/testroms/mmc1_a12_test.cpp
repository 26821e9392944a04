// MMC1_A12 (SNROM) counts scan lines with PRG RAM alone: with the CHR register of the $1000
// half setting the RAM-disable bit, the RAM vanishes whenever the picture unit fetches from
// $1000 (the sprite fetches of every line). Below the sprite-0 hit the program turns
// greyscale on, counts DELAY such fetch bursts by polling $6000, then turns greyscale off.
// Its poll can miss a burst now and then (the RAM is off for 4 of every 8 dots), so the band
// covers DELAY lines or a little more; a machine that never shows the RAM going away draws
// no band, one that shows it too often a shorter one. The cartridge prints no verdict.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// The program's own buttons: A adds 1 to DELAY, B takes 1, Select takes 10, Start adds 10.
constexpr uint8_t button_a = 0x01, button_b = 0x02, button_select = 0x04, button_start = 0x08;
constexpr uint16_t delay_address = 0x1C;
constexpr int sprite0_line = 134;  // the hit comes on this line; the band starts below it

struct band {
  int first = -1;        // first line with a grey pixel
  int last = -1;         // last line with a grey pixel
  bool unbroken = true;  // every line between them is grey from its left edge
};

// `tail`: pixels left out at the right end of the sprite-0 line.
band grey_band(int tail = 0) {
  band b;
  for (int y = 0; y < 240; ++y) {
    int grey = 0;
    const int width = y == sprite0_line ? 256 - tail : 256;
    for (int x = 0; x < width; ++x) grey += (hw_frame_index[y][x] & 0x0F) == 0;
    if (!grey) continue;
    if (b.first < 0) b.first = y;
    if (b.last >= 0 && b.last != y - 1) b.unbroken = false;
    if ((hw_frame_index[y][0] & 0x0F) != 0) b.unbroken = false;
    b.last = y;
  }
  return b;
}

void run_frames(int n) {
  for (int i = 0; i < n; ++i) cyc_run_frame();
}

// One press: held for a few frames, then released long enough to count as a new press.
void press(uint8_t button) {
  cyc_set_controller(0, button);
  run_frames(4);
  cyc_set_controller(0, 0);
  run_frames(4);
}

// On each picture engine: the native renderer, and the dot-exact reference engine kept on
// from power-on.
class Mmc1A12 : public ::testing::TestWithParam<bool> {
 protected:
  void TearDown() override { ppu_test_force_reference = 0; }
};

TEST_P(Mmc1A12, GreyBandFollowsDelay) {
  const bool reference = GetParam();
  const std::string path = std::string(CYC_TESTROMS) + "/MMC1_A12/mmc1_a12.nes";
  std::vector<uint8_t> image = read_test_image(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "image refused: " << path;
  ppu_test_force_reference = reference ? 1 : 0;
  cyc_power_on(0);
  cyc_run_power_on();
  ASSERT_EQ(ppu_native_on, reference ? 0 : 1);
  run_frames(120);

  const struct {
    uint8_t button;  // pressed before the check (0: none)
    int delay;       // DELAY the program then holds
  } steps[] = {
      {0, 16},       {button_a, 17}, {button_b, 16}, {button_select, 6}, {button_start, 16}, {button_start, 26},
      {button_b, 25}};
  for (const auto& step : steps) {
    if (step.button) press(step.button);
    ASSERT_EQ(cyc_cpu_ram()[delay_address], step.delay);
    // On the reference engine greyscale reaches the pixels as they leave its three-dot colour
    // pipeline, so a write landing on dots 257-259 of the sprite-0 line also greys that line's
    // last pixels (the native renderer greys the pixels composed after the write).
    int tail = 0;
    if (reference) {
      tail = 3;
      for (int x = 0; x < 256 - tail; ++x)
        EXPECT_NE(hw_frame_index[sprite0_line][x] & 0x0F, 0) << "grey before the pipeline's last pixels, x " << x;
    }
    const band b = grey_band(tail);
    ASSERT_GE(b.first, 0) << "no grey band at DELAY=" << step.delay;
    EXPECT_EQ(b.first, sprite0_line + 1) << "DELAY=" << step.delay;
    EXPECT_TRUE(b.unbroken) << "DELAY=" << step.delay;
    // Bursts counted from the sprite-0 line on; the band ends on the line after the last.
    const int bursts = b.last - sprite0_line;
    EXPECT_GE(bursts, step.delay) << "band ends early at DELAY=" << step.delay;
    EXPECT_LE(bursts, step.delay + 2 + step.delay / 8) << "band ends late at DELAY=" << step.delay;
  }
  if (reference) {
    EXPECT_EQ(ppu_native_on, 0) << "the reference engine handed over";
  }
}

INSTANTIATE_TEST_SUITE_P(Engines, Mmc1A12, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& i) { return i.param ? "Reference" : "Native"; });

}  // namespace
