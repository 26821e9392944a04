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

band grey_band() {
  band b;
  for (int y = 0; y < 240; ++y) {
    int grey = 0;
    for (int x = 0; x < 256; ++x) grey += (hw_frame_index[y][x] & 0x0F) == 0;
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

TEST(Mmc1A12, GreyBandFollowsDelay) {
  const std::string path = std::string(CYC_TESTROMS) + "/MMC1_A12/mmc1_a12.nes";
  std::vector<uint8_t> image = read_test_image(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "image refused: " << path;
  cyc_power_on(0);
  cyc_run_power_on();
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
    const band b = grey_band();
    ASSERT_GE(b.first, 0) << "no grey band at DELAY=" << step.delay;
    EXPECT_EQ(b.first, sprite0_line + 1) << "DELAY=" << step.delay;
    EXPECT_TRUE(b.unbroken) << "DELAY=" << step.delay;
    // Bursts counted from the sprite-0 line on; the band ends on the line after the last.
    const int bursts = b.last - sprite0_line;
    EXPECT_GE(bursts, step.delay) << "band ends early at DELAY=" << step.delay;
    EXPECT_LE(bursts, step.delay + 2 + step.delay / 8) << "band ends late at DELAY=" << step.delay;
  }
}

}  // namespace
