// Runs the public test cartridges on the machine library and reads each result the way
// the cartridge reports it. One test per image; a missing image fails with a message.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "run/pending_loader.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/png_writer.h"

namespace {

enum class report {
  status_6000,  // $6000 status, DE B0 61 signature, text from $6004
  zero_page_f8, // result code left in $F8, 1 = passed
};

struct rom_case {
  const char* name;  // test name
  const char* path;  // under the test-cartridge folder
  report how;
  int frames;        // frame budget
};

// Enough emulated time for a reset request to be seen as a button press (> 100 ms).
constexpr int reset_wait_frames = 10;

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// The $6000 programs were made for a cartridge with RAM at $6000-$7FFF; NROM and
// CNROM images do not declare it, so they run from a copy whose header does.
void declare_prg_ram(std::vector<uint8_t>& image) {
  const int mapper = (image[6] >> 4) | (image[7] & 0xF0);
  const bool nes2 = (image[7] & 0x0C) == 0x08;
  if (!nes2 && (mapper == 0 || mapper == 3) && image[8] == 0) image[8] = 1;
}

void save_frame(const std::string& name) {
  static uint32_t argb[240 * 256];
  for (int i = 0; i < 240 * 256; ++i) argb[i] = hw_palette_argb[(&hw_frame_index[0][0])[i] & 0x1FF];
  const std::string path = std::string(CYC_BINARY_DIR) + "/testrom_" + name + ".png";
  if (test_png::write_rgb(path, argb, 256, 240)) std::printf("frame written to %s\n", path.c_str());
}

std::string status_text(const uint8_t* ram, uint64_t size) {
  std::string text;
  for (uint64_t i = 4; i < size && ram[i]; ++i) text.push_back(static_cast<char>(ram[i]));
  return text;
}

class TestRom : public ::testing::TestWithParam<rom_case> {};

TEST_P(TestRom, Passes) {
  const rom_case& c = GetParam();
  const std::string path = std::string(CYC_TESTROMS) + "/" + c.path;
  std::vector<uint8_t> image = read_file(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  ASSERT_GE(image.size(), 16u) << path;
  if (c.how == report::status_6000) declare_prg_ram(image);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "image refused: " << path;
  cyc_power_on(0);
  cyc_run_power_on();

  if (c.how == report::zero_page_f8) {
    for (int f = 0; f < c.frames; ++f) cyc_run_frame();
    const uint8_t code = cyc_cpu_ram()[0xF8];
    if (code != 1) save_frame(c.name);
    EXPECT_EQ(code, 1) << c.path << ": result code at $F8 after " << c.frames << " frames";
    return;
  }

  uint64_t size = 0;
  uint8_t* ram = cyc_cart_ram(&size);
  ASSERT_NE(ram, nullptr) << c.path << ": no PRG RAM for the $6000 report";
  ASSERT_GE(size, 8u);
  int reset_at = -1;
  int frame = 0;
  bool done = false;
  for (; frame < c.frames; ++frame) {
    cyc_run_frame();
    const bool valid = ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61;
    if (!valid) continue;
    if (ram[0] == 0x81) {
      if (reset_at < 0) reset_at = frame + reset_wait_frames;
      if (frame >= reset_at) {
        cpu.reset_pending = 1;  // the console's reset button
        reset_at = -1;
        ram[0] = 0x80;
      }
      continue;
    }
    if (ram[0] != 0x80) {
      done = true;
      break;
    }
  }
  const std::string text = status_text(ram, size);
  if (!done || ram[0] != 0) save_frame(c.name);
  ASSERT_TRUE(done) << c.path << ": no result after " << c.frames << " frames (status $"
                    << std::hex << int(ram[0]) << ")\n" << text;
  EXPECT_EQ(ram[0], 0) << c.path << ": result code " << int(ram[0]) << "\n" << text;
}

const rom_case rom_cases[] = {
    {"ppu_vbl_nmi_01_vbl_basics", "ppu_vbl_nmi/rom_singles/01-vbl_basics.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_02_vbl_set_time", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_03_vbl_clear_time", "ppu_vbl_nmi/rom_singles/03-vbl_clear_time.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_04_nmi_control", "ppu_vbl_nmi/rom_singles/04-nmi_control.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_05_nmi_timing", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_06_suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_07_nmi_on_timing", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_08_nmi_off_timing", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_09_even_odd_frames", "ppu_vbl_nmi/rom_singles/09-even_odd_frames.nes", report::status_6000, 600},
    {"ppu_vbl_nmi_10_even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", report::status_6000, 600},
    {"blargg_ppu_palette_ram", "blargg_ppu_tests_2005.09.15b/palette_ram.nes", report::zero_page_f8, 120},
    {"blargg_ppu_power_up_palette", "blargg_ppu_tests_2005.09.15b/power_up_palette.nes", report::zero_page_f8, 120},
    {"blargg_ppu_sprite_ram", "blargg_ppu_tests_2005.09.15b/sprite_ram.nes", report::zero_page_f8, 120},
    {"blargg_ppu_vbl_clear_time", "blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes", report::zero_page_f8, 120},
    {"blargg_ppu_vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", report::zero_page_f8, 120},
    {"ppu_read_buffer", "ppu_read_buffer/test_ppu_read_buffer.nes", report::status_6000, 1800},
    {"cpu_interrupts_1_cli_latency", "cpu_interrupts_v2/rom_singles/1-cli_latency.nes", report::status_6000, 600},
    {"cpu_interrupts_2_nmi_and_brk", "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", report::status_6000, 600},
    {"cpu_interrupts_3_nmi_and_irq", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", report::status_6000, 600},
    {"cpu_interrupts_5_branch_delays_irq", "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", report::status_6000, 600},
    {"instr_test_01_basics", "instr_test-v5/rom_singles/01-basics.nes", report::status_6000, 600},
    {"instr_test_02_implied", "instr_test-v5/rom_singles/02-implied.nes", report::status_6000, 900},
    {"instr_test_03_immediate", "instr_test-v5/rom_singles/03-immediate.nes", report::status_6000, 900},
    {"instr_test_04_zero_page", "instr_test-v5/rom_singles/04-zero_page.nes", report::status_6000, 900},
    {"instr_test_05_zp_xy", "instr_test-v5/rom_singles/05-zp_xy.nes", report::status_6000, 900},
    {"instr_test_06_absolute", "instr_test-v5/rom_singles/06-absolute.nes", report::status_6000, 900},
    {"instr_test_07_abs_xy", "instr_test-v5/rom_singles/07-abs_xy.nes", report::status_6000, 1200},
    {"instr_test_08_ind_x", "instr_test-v5/rom_singles/08-ind_x.nes", report::status_6000, 900},
    {"instr_test_09_ind_y", "instr_test-v5/rom_singles/09-ind_y.nes", report::status_6000, 900},
    {"instr_test_10_branches", "instr_test-v5/rom_singles/10-branches.nes", report::status_6000, 600},
    {"instr_test_11_stack", "instr_test-v5/rom_singles/11-stack.nes", report::status_6000, 900},
    {"instr_test_12_jmp_jsr", "instr_test-v5/rom_singles/12-jmp_jsr.nes", report::status_6000, 600},
    {"instr_test_13_rts", "instr_test-v5/rom_singles/13-rts.nes", report::status_6000, 600},
    {"instr_test_14_rti", "instr_test-v5/rom_singles/14-rti.nes", report::status_6000, 600},
    {"instr_test_15_brk", "instr_test-v5/rom_singles/15-brk.nes", report::status_6000, 600},
    {"instr_test_16_special", "instr_test-v5/rom_singles/16-special.nes", report::status_6000, 600},
    {"instr_test_all_instrs", "instr_test-v5/all_instrs.nes", report::status_6000, 3600},
    {"instr_misc", "instr_misc/instr_misc.nes", report::status_6000, 1200},
    {"cpu_dummy_reads", "cpu_dummy_reads/cpu_dummy_reads.nes", report::status_6000, 900},
    {"cpu_dummy_writes_oam", "cpu_dummy_writes/cpu_dummy_writes_oam.nes", report::status_6000, 900},
    {"cpu_dummy_writes_ppumem", "cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", report::status_6000, 900},
    {"cpu_reset_registers", "cpu_reset/registers.nes", report::status_6000, 900},
    {"cpu_reset_ram_after_reset", "cpu_reset/ram_after_reset.nes", report::status_6000, 900},
    {"branch_timing_1_basics", "branch_timing_tests/1.Branch_Basics.nes", report::zero_page_f8, 300},
    {"branch_timing_2_backward", "branch_timing_tests/2.Backward_Branch.nes", report::zero_page_f8, 300},
    {"branch_timing_3_forward", "branch_timing_tests/3.Forward_Branch.nes", report::zero_page_f8, 300},
};

INSTANTIATE_TEST_SUITE_P(Cartridges, TestRom, ::testing::ValuesIn(rom_cases),
                         [](const ::testing::TestParamInfo<rom_case>& info) {
                           return std::string(info.param.name);
                         });

}  // namespace
