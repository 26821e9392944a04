// Sound-unit test cartridges on the whole machine: apu_test, apu_reset, the IRQ/DMA
// single of cpu_interrupts_v2 ($6000 reports), and read_joy3 (results on screen only).
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_image.h"

namespace {

// Writes the current frame buffer as a PNG in the build directory and returns its path for the
// failure message. The buffer is static because 61,440 pixels of four bytes, about 240 KiB, are a
// lot for the stack.
std::string save_frame(const std::string& name) {
  static uint32_t argb[240 * 256];
  // The mask keeps the index within 0-511; frame_hash() uses the same one, so picture and hash see
  // the same bits.
  for (int i = 0; i < 240 * 256; ++i) argb[i] = hw_palette_argb[(&hw_frame_index[0][0])[i] & 0x1FF];
  const std::string path = std::string(CYC_BINARY_DIR) + "/testrom_" + name + ".png";
  test_png::write_rgb(path, argb, 256, 240);
  return path;
}

// Records its own failure before returning false, so callers only need ASSERT_TRUE to stop. The
// header change has to precede the load, which reads that header.
bool boot(const std::string& rel, bool with_ram) {
  const std::string path = std::string(CYC_TESTROMS) + "/" + rel;
  std::vector<uint8_t> image = read_test_image(path);
  // An unreadable file comes back empty and also ends here; 16 bytes is the length of an iNES
  // header.
  if (image.size() < 16) {
    ADD_FAILURE() << "test cartridge not found: " << path;
    return false;
  }
  if (with_ram) declare_prg_ram(image);
  if (cyc_load_ines(image.data(), image.size()) != 1) {
    ADD_FAILURE() << "image refused: " << path;
    return false;
  }
  cyc_power_on(0);
  cyc_run_power_on();
  return true;
}

struct report_case {
  const char* name;
  const char* path;
  // An upper limit: the loop stops as soon as a result appears.
  int frames;
  bool sound_reset = false;  // checks what the console's reset does to the sound unit
};

class ApuTestRom : public ::testing::TestWithParam<report_case> {};

TEST_P(ApuTestRom, Passes) {
  const report_case& c = GetParam();
  if (c.sound_reset)
    GTEST_SKIP() << c.path
                 << " checks the sound unit after a reset-button press, but the machine's reset "
                    "comes only with power-on and the sound unit has no reset of its own to model";
  ASSERT_TRUE(boot(c.path, true));
  uint64_t size = 0;
  // The pointer is kept for the whole run, so each look at ram[0] to ram[3] sees what the program
  // last wrote at $6000-$6003.
  uint8_t* ram = cyc_cart_ram(&size);
  ASSERT_NE(ram, nullptr);
  ASSERT_GE(size, 8u);
  int reset_at = -1;
  bool done = false;
  for (int frame = 0; frame < c.frames && !done; ++frame) {
    cyc_run_frame();
    // Until these three signature bytes are present, ram[0] means nothing; a RAM still full of
    // zeros would otherwise read as a pass.
    if (!(ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61)) continue;
    // Status $81 asks for a reset and $80 means still running; other values are final.
    if (ram[0] == 0x81) {
      // Set once per request: a request first seen at frame 50 gives reset_at 60, and ten frames
      // at about 60 per second are some 166 ms.
      if (reset_at < 0) reset_at = frame + 10;  // hold reset for more than 100 ms
      if (frame >= reset_at) {
        cpu.reset_pending = 1;
        reset_at = -1;
        // Put back to running, or a $81 still in RAM at the next frame end would be taken for a
        // second request.
        ram[0] = 0x80;
      }
    } else if (ram[0] != 0x80) {
      // Both a pass (0) and an error code end the run here; they are told apart after the loop.
      done = true;
    }
  }
  std::string text;
  // The message starts after the status and signature and ends at a zero byte, or at the end of
  // the RAM if there is none.
  for (uint64_t i = 4; i < size && ram[i]; ++i) text.push_back(static_cast<char>(ram[i]));
  // A picture is kept only for a timeout or a nonzero result.
  if (!done || ram[0] != 0) save_frame(c.name);
  ASSERT_TRUE(done) << c.path << ": no result after " << c.frames << " frames\n" << text;
  EXPECT_EQ(ram[0], 0) << c.path << ": result code " << int(ram[0]) << "\n" << text;
}

const report_case report_cases[] = {
    {"apu_test_1_len_ctr", "apu_test/rom_singles/1-len_ctr.nes", 600},
    {"apu_test_2_len_table", "apu_test/rom_singles/2-len_table.nes", 600},
    {"apu_test_3_irq_flag", "apu_test/rom_singles/3-irq_flag.nes", 600},
    {"apu_test_4_jitter", "apu_test/rom_singles/4-jitter.nes", 600},
    {"apu_test_5_len_timing", "apu_test/rom_singles/5-len_timing.nes", 600},
    {"apu_test_6_irq_flag_timing", "apu_test/rom_singles/6-irq_flag_timing.nes", 600},
    {"apu_test_7_dmc_basics", "apu_test/rom_singles/7-dmc_basics.nes", 600},
    {"apu_test_8_dmc_rates", "apu_test/rom_singles/8-dmc_rates.nes", 600},
    {"apu_test_all", "apu_test/apu_test.nes", 2400},
    {"apu_reset_4015_cleared", "apu_reset/4015_cleared.nes", 900, true},
    {"apu_reset_4017_timing", "apu_reset/4017_timing.nes", 900, true},
    {"apu_reset_4017_written", "apu_reset/4017_written.nes", 900, true},
    {"apu_reset_irq_flag_cleared", "apu_reset/irq_flag_cleared.nes", 900, true},
    {"apu_reset_len_ctrs_enabled", "apu_reset/len_ctrs_enabled.nes", 900},
    {"apu_reset_works_immediately", "apu_reset/works_immediately.nes", 900, true},
    {"cpu_interrupts_4_irq_and_dma", "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 900},
};

// The case name becomes part of the test name, where GoogleTest accepts only letters, digits and
// underscores, and it must be unique.
INSTANTIATE_TEST_SUITE_P(SoundUnit, ApuTestRom, ::testing::ValuesIn(report_cases),
                         [](const auto& info) { return std::string(info.param.name); });

// read_joy3 shows its result on screen only; the screens were reviewed once and are pinned
// by hash: test_buttons lists all eight buttons and "Passed"; count_errors draws its map of
// DMC/controller read conflicts and "Conflicts: 48/1000". That count follows the whole
// machine's timing, so a timing change anywhere asks for a new review.
struct screen_case {
  const char* name;
  const char* path;
  int frames;
  bool press_each;         // press the eight buttons one after another, A first
  uint64_t reviewed_hash;  // screen checked by eye once
};

// FNV-1a steps taken over whole 9-bit pixel values, not single bytes, so a byte-wise FNV-1a of the
// same buffer gives another number. Changing the mask or the order makes the pinned hashes
// useless.
uint64_t frame_hash() {
  uint64_t h = 1469598103934665603ull;
  const uint16_t* p = &hw_frame_index[0][0];
  for (int i = 0; i < 240 * 256; ++i) h = (h ^ (p[i] & 0x1FF)) * 1099511628211ull;
  return h;
}

class ApuJoyRom : public ::testing::TestWithParam<screen_case> {};

TEST_P(ApuJoyRom, ScreenResult) {
  const screen_case& c = GetParam();
  // No RAM is declared because the result is read from the screen, not from $6000.
  ASSERT_TRUE(boot(c.path, false));
  for (int f = 0; f < c.frames; ++f) cyc_run_frame();
  // The masks run from 0x80 down to 0x01. Each button takes 20 frames held and 20 released, so the
  // eight add 320 frames to the first c.frames: 380 for test_buttons.
  if (c.press_each)
    for (int bit = 7; bit >= 0; --bit) {
      cyc_set_controller(0, static_cast<uint8_t>(1u << bit));
      for (int f = 0; f < 20; ++f) cyc_run_frame();
      cyc_set_controller(0, 0);
      for (int f = 0; f < 20; ++f) cyc_run_frame();
    }
  // Saved before the comparison, on a pass too, so that a mismatch can name a picture to look at.
  const std::string png = save_frame(c.name);
  EXPECT_EQ(frame_hash(), c.reviewed_hash) << c.name << ": the screen changed; review " << png;
}

const screen_case screen_cases[] = {
    {"read_joy3_test_buttons", "read_joy3/test_buttons.nes", 60, true, 0xa68b04a98d28c0b2ull},
    {"read_joy3_count_errors", "read_joy3/count_errors.nes", 300, false, 0x2bb8fdc10e728c73ull},
};

INSTANTIATE_TEST_SUITE_P(SoundUnit, ApuJoyRom, ::testing::ValuesIn(screen_cases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
