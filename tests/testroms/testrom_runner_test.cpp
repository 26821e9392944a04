// Runs the public test cartridges on the machine library and reads each result the way
// the cartridge reports it. One test per image; a missing image fails with a message.
#include <gtest/gtest-spi.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "hardware/reference_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/png_writer.h"
#include "tests/support/test_image.h"

namespace {

// Selects the branch of run_case that judges a row. The $6000 report is polled after each frame
// and can end the run early; the other two run the whole frame budget and look once.
enum class report {
  status_6000,   // $6000 status, DE B0 61 signature, text from $6004
  zero_page_f8,  // result code left in $F8, 1 = passed
  screen,        // the picture after the frame budget, against a reviewed hash
};

// Rows are filled by position, so a row with a skip reason must also give the screen hash before
// it. The row for 6-MMC3_alt writes 0 there, which nothing reads because its report is not a
// screen.
struct rom_case {
  const char* name;  // test name
  const char* path;  // under the test-cartridge folder
  report how;
  // For $6000 reports this is an upper limit and can be raised freely. For screen reports it is
  // the exact frame whose picture was hashed, so changing it can make a good picture fail.
  int frames;                  // frame budget
  uint64_t screen_hash = 0;    // reviewed picture of a pass (screen reports)
  const char* skip = nullptr;  // why the row cannot pass, when it cannot
  uint8_t align = 0;           // CPU/PPU alignment at power-on
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of
// rom_case. Failing parameters are then shown by their path and not as a dump of bytes.
void PrintTo(const rom_case& c, std::ostream* os) { *os << c.path; }

// Enough emulated time for a reset request to be seen as a button press (> 100 ms).
constexpr int reset_wait_frames = 10;

// Writes the current picture to the build folder for a look at a failure. The mask keeps the
// palette index within 0-511. The file name comes from the row name alone, so a row that fails on
// both the normal and the forced reference run uses the same file twice.
void save_frame(const std::string& name) {
  static uint32_t argb[240 * 256];
  for (int i = 0; i < 240 * 256; ++i) argb[i] = hw_palette_argb[(&hw_frame_index[0][0])[i] & 0x1FF];
  const std::string path = std::string(CYC_BINARY_DIR) + "/testrom_" + name + ".png";
  if (test_png::write_rgb(path, argb, 256, 240)) std::printf("frame written to %s\n", path.c_str());
}

// FNV-1a over the colour indexes of the frame, little-endian.
uint64_t frame_hash() {
  // Each index goes in low byte first, so 0x0123 is folded as 0x23 and then 0x01 whatever the byte
  // order of the host. All 16 bits count, including those that save_frame masks off, so two frames
  // can give the same PNG and still differ in hash.
  uint64_t h = 0xCBF29CE484222325ull;
  const uint16_t* p = &hw_frame_index[0][0];
  for (int i = 0; i < 240 * 256; ++i)
    for (int b = 0; b < 16; b += 8) h = (h ^ ((p[i] >> b) & 0xFF)) * 0x100000001B3ull;
  return h;
}

// Collects the message from offset 4, behind the status byte and the three signature bytes. It
// ends at the first zero byte or at the end of the RAM, so text without a terminator does not read
// past the buffer.
std::string status_text(const uint8_t* ram, uint64_t size) {
  std::string text;
  for (uint64_t i = 4; i < size && ram[i]; ++i) text.push_back(static_cast<char>(ram[i]));
  return text;
}

// Loads, runs and judges one cartridge; failures are reported through gtest.
void run_case(const rom_case& c) {
  // Rows with an absolute path name an image of the build tree (the stand-in cartridge).
  const std::string path = c.path[0] == '/' ? std::string(c.path) : std::string(CYC_TESTROMS) + "/" + c.path;
  std::vector<uint8_t> image = read_test_image(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  ASSERT_GE(image.size(), 16u) << path;
  // Only these rows report through RAM at $6000, so only their image is adjusted before loading.
  // The other rows load as they were read from disk.
  if (c.how == report::status_6000) declare_prg_ram(image);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "image refused: " << path;
  // The alignment takes effect with the power-on, so it must be chosen here, after the load and
  // before the first frame is run.
  cyc_power_on(c.align);
  cyc_run_power_on();

  if (c.how == report::screen) {
    for (int f = 0; f < c.frames; ++f) cyc_run_frame();
    const uint64_t h = frame_hash();
    // The picture is saved before the check, so a failure leaves both the PNG to look at and, in
    // the message, the hash that was found.
    if (h != c.screen_hash) save_frame(c.name);
    EXPECT_EQ(h, c.screen_hash) << c.path << ": the picture after " << c.frames
                                << " frames is not the reviewed pass screen (hash 0x" << std::hex << h << ")";
    return;
  }
  if (c.how == report::zero_page_f8) {
    for (int f = 0; f < c.frames; ++f) cyc_run_frame();
    // Any value other than 1 fails, which includes a cartridge that has not stored its result
    // within the budget.
    const uint8_t code = cyc_cpu_ram()[0xF8];
    if (code != 1) save_frame(c.name);
    EXPECT_EQ(code, 1) << c.path << ": result code at $F8 after " << c.frames << " frames";
    return;
  }

  uint64_t size = 0;
  // The pointer is fetched once and the same bytes are read again after each frame, so the loop
  // sees what the cartridge has stored since. A null pointer would leave nothing to poll, hence
  // the fatal check.
  uint8_t* ram = cyc_cart_ram(&size);
  ASSERT_NE(ram, nullptr) << c.path << ": no PRG RAM for the $6000 report";
  ASSERT_GE(size, 8u);
  // Frame at which the reset button is to be pressed, or -1 while no request is waiting.
  int reset_at = -1;
  int frame = 0;
  bool done = false;
  for (; frame < c.frames; ++frame) {
    cyc_run_frame();
    // Until all three signature bytes are present, the status byte may hold anything, so the frame
    // is passed over and not taken for a result.
    const bool valid = ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61;
    if (!valid) continue;
    if (ram[0] == 0x81) {
      // Only the first sight of a request sets the time. A request first seen in frame 20 gives
      // 30; frames 21 to 29 leave it alone, and the reset comes in frame 30.
      if (reset_at < 0) reset_at = frame + reset_wait_frames;
      if (frame >= reset_at) {
        cpu.reset_pending = 1;  // the console's reset button
        reset_at = -1;
        // Puts the status back to "running" on the cartridge's behalf. If $81 stayed in RAM until
        // the restarted program wrote its own status, the next frame would take it for a new
        // request and time a second reset. With reset_at back at -1, a real later request is timed
        // afresh.
        ram[0] = 0x80;
      }
      continue;
    }
    // $80 means still running and $81 was dealt with above, so any other value is final: 0 for a
    // pass, the rest failure codes.
    if (ram[0] != 0x80) {
      done = true;
      break;
    }
  }
  // Read after the loop and not inside it, so that a run which ends without a result still prints
  // whatever text the cartridge had written by then.
  const std::string text = status_text(ram, size);
  // Has to come before the next check, because a failing ASSERT returns from run_case at once and
  // no picture would be saved for a timeout.
  if (!done || ram[0] != 0) save_frame(c.name);
  ASSERT_TRUE(done) << c.path << ": no result after " << c.frames << " frames (status $" << std::hex << int(ram[0])
                    << ")\n"
                    << text;
  // The conversion to int makes the code print as a number; a uint8_t would go to the stream as a
  // character.
  EXPECT_EQ(ram[0], 0) << c.path << ": result code " << int(ram[0]) << "\n" << text;
}

// Instantiated twice below, once for the main table and once for the alignment table. The two
// prefixes keep the test names apart.
class TestRom : public ::testing::TestWithParam<rom_case> {};

TEST_P(TestRom, Passes) {
  const rom_case& c = GetParam();
  // GTEST_SKIP returns from the test body, so a row with a reason is never loaded or run, and the
  // reason appears in the test output.
  if (c.skip) GTEST_SKIP() << c.skip;
  run_case(c);
}

// Kept at namespace scope because the statement given to EXPECT_FATAL_FAILURE cannot use local
// variables of the test.
const rom_case missing_case{"missing", "no_such_folder/no_such_image.nes", report::status_6000, 1};

// Guards the rule that an absent cartridge is a failure and not a silent pass. It succeeds only if
// run_case raises a fatal failure whose message contains this text.
TEST(TestRomRunner, MissingImageFailsWithAMessage) {
  EXPECT_FATAL_FAILURE(run_case(missing_case), "test cartridge not found");
}

// Reviewed pass pictures: the 2005 PPU tests print "$01", cpu_dummy_reads "Passed".
constexpr uint64_t ppu_2005_passed = 0x642b35843a3722caull;
// Like the other picture constants, a value of frame_hash() at the frame budget of its row. A
// change to the hash or to the numbering of colours in hw_frame_index makes all of them stale at
// once.
constexpr uint64_t dummy_reads_passed = 0xcbae2225caa84b62ull;
// The MMC5 picture cartridge (tests/testroms/mmc5_picture): columns 0-23 in three bands of
// eight columns, palettes 0, 1 and 2 from the extended attributes, columns 24-31 the split's
// checkerboard in palette 2, every line alike (line 0's first two tiles too, which the
// pre-render line fetches).
constexpr uint64_t mmc5_picture = 0x520c06a76002d325ull;
// MMC1_A12: the title, DELAY=16 and a grey band of lines 135-150 (tests/testroms/mmc1_a12_test.cpp).
constexpr uint64_t mmc1_a12_band = 0x2ca6ab493c049a4dull;

// reference_cases() also reads this table and picks rows by the start of their path. A new row
// under one of its folders therefore runs on the reference engine as well, without being listed
// again.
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
    {"ppu_vbl_nmi_all", "ppu_vbl_nmi/ppu_vbl_nmi.nes", report::status_6000, 3000},
    {"blargg_ppu_palette_ram", "blargg_ppu_tests_2005.09.15b/palette_ram.nes", report::screen, 120, ppu_2005_passed},
    {"blargg_ppu_power_up_palette", "blargg_ppu_tests_2005.09.15b/power_up_palette.nes", report::screen, 120,
     ppu_2005_passed,
     "the power-on palette is the one this machine defines; the cartridge compares it with its author's console, whose "
     "values it says are probably unique (it shows $02)"},
    {"blargg_ppu_sprite_ram", "blargg_ppu_tests_2005.09.15b/sprite_ram.nes", report::screen, 120, ppu_2005_passed},
    {"blargg_ppu_vbl_clear_time", "blargg_ppu_tests_2005.09.15b/vbl_clear_time.nes", report::screen, 120,
     ppu_2005_passed},
    {"blargg_ppu_vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", report::screen, 120, ppu_2005_passed},
    {"oam_read", "oam_read/oam_read.nes", report::status_6000, 600},
    {"sprite_hit_01_basics", "sprite_hit_tests_2005.10.05/01.basics.nes", report::zero_page_f8, 120},
    {"sprite_hit_02_alignment", "sprite_hit_tests_2005.10.05/02.alignment.nes", report::zero_page_f8, 120},
    {"sprite_hit_03_corners", "sprite_hit_tests_2005.10.05/03.corners.nes", report::zero_page_f8, 120},
    {"sprite_hit_04_flip", "sprite_hit_tests_2005.10.05/04.flip.nes", report::zero_page_f8, 120},
    {"sprite_hit_05_left_clip", "sprite_hit_tests_2005.10.05/05.left_clip.nes", report::zero_page_f8, 120},
    {"sprite_hit_06_right_edge", "sprite_hit_tests_2005.10.05/06.right_edge.nes", report::zero_page_f8, 120},
    {"sprite_hit_07_screen_bottom", "sprite_hit_tests_2005.10.05/07.screen_bottom.nes", report::zero_page_f8, 120},
    {"sprite_hit_08_double_height", "sprite_hit_tests_2005.10.05/08.double_height.nes", report::zero_page_f8, 120},
    {"sprite_hit_09_timing_basics", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", report::zero_page_f8, 180},
    {"sprite_hit_10_timing_order", "sprite_hit_tests_2005.10.05/10.timing_order.nes", report::zero_page_f8, 180},
    {"sprite_hit_11_edge_timing", "sprite_hit_tests_2005.10.05/11.edge_timing.nes", report::zero_page_f8, 180},
    {"sprite_overflow_1_basics", "sprite_overflow_tests/1.Basics.nes", report::zero_page_f8, 120},
    {"sprite_overflow_2_details", "sprite_overflow_tests/2.Details.nes", report::zero_page_f8, 120},
    {"sprite_overflow_3_timing", "sprite_overflow_tests/3.Timing.nes", report::zero_page_f8, 180},
    {"sprite_overflow_4_obscure", "sprite_overflow_tests/4.Obscure.nes", report::zero_page_f8, 180},
    {"sprite_overflow_5_emulator", "sprite_overflow_tests/5.Emulator.nes", report::zero_page_f8, 120},
    {"mmc3_1_clocking", "mmc3_test_2/rom_singles/1-clocking.nes", report::status_6000, 600},
    {"mmc3_2_details", "mmc3_test_2/rom_singles/2-details.nes", report::status_6000, 600},
    {"mmc3_3_a12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", report::status_6000, 600},
    {"mmc3_4_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", report::status_6000, 600},
    {"mmc3_5_mmc3", "mmc3_test_2/rom_singles/5-MMC3.nes", report::status_6000, 600},
    {"mmc3_6_mmc3_alt", "mmc3_test_2/rom_singles/6-MMC3_alt.nes", report::status_6000, 600, 0,
     "result 2: this cartridge checks the other MMC3 revision; the board behaves as the one "
     "5-MMC3 checks, and no board passes both"},
    {"mmc1_a12", "MMC1_A12/mmc1_a12.nes", report::screen, 120, mmc1_a12_band},
    {"ppu_read_buffer", "ppu_read_buffer/test_ppu_read_buffer.nes", report::status_6000, 1800},
    // 80 KiB of PRG: its last bank is the image's last 16 KiB only when the loader repeats it.
    {"cpu_interrupts_all", "cpu_interrupts_v2/cpu_interrupts.nes", report::status_6000, 1500},
    {"cpu_interrupts_1_cli_latency", "cpu_interrupts_v2/rom_singles/1-cli_latency.nes", report::status_6000, 600},
    {"cpu_interrupts_2_nmi_and_brk", "cpu_interrupts_v2/rom_singles/2-nmi_and_brk.nes", report::status_6000, 600},
    {"cpu_interrupts_3_nmi_and_irq", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", report::status_6000, 600},
    {"cpu_interrupts_4_irq_and_dma", "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", report::status_6000, 600},
    {"cpu_interrupts_5_branch_delays_irq", "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", report::status_6000,
     600},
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
    {"instr_test_official_only", "instr_test-v5/official_only.nes", report::status_6000, 3600},
    {"instr_misc", "instr_misc/instr_misc.nes", report::status_6000, 1200},
    {"cpu_dummy_reads", "cpu_dummy_reads/cpu_dummy_reads.nes", report::screen, 900, dummy_reads_passed},
    {"cpu_dummy_writes_oam", "cpu_dummy_writes/cpu_dummy_writes_oam.nes", report::status_6000, 900},
    {"cpu_dummy_writes_ppumem", "cpu_dummy_writes/cpu_dummy_writes_ppumem.nes", report::status_6000, 900},
    {"cpu_reset_registers", "cpu_reset/registers.nes", report::status_6000, 900},
    {"cpu_reset_ram_after_reset", "cpu_reset/ram_after_reset.nes", report::status_6000, 900},
    {"branch_timing_1_basics", "branch_timing_tests/1.Branch_Basics.nes", report::zero_page_f8, 300},
    {"branch_timing_2_backward", "branch_timing_tests/2.Backward_Branch.nes", report::zero_page_f8, 300},
    {"branch_timing_3_forward", "branch_timing_tests/3.Forward_Branch.nes", report::zero_page_f8, 300},
    {"standin_self_checks", CYC_STANDIN_NES, report::status_6000, 300},
    {"mmc5_split_and_extended_attributes", CYC_MMC5_PICTURE_NES, report::screen, 10, mmc5_picture},
};

// The timing cartridges at the other three CPU/PPU alignments.
rom_case at_alignment(const char* name, const char* path, uint8_t align, const char* skip = nullptr) {
  // Fixes the report and the budget: the rows made here must be cartridges that report at $6000
  // and finish within 600 frames. The hash stays 0, since no picture is compared.
  rom_case c{name, path, report::status_6000, 600};
  c.align = align;
  c.skip = skip;
  return c;
}

// Alignment 0 is left out because it is the default of the main table. The _a1 to _a3 endings
// matter beyond this table: reference_cases() mixes these rows with those of rom_cases in one
// instantiation, where each name may occur only once.
const rom_case alignment_cases[] = {
    at_alignment("vbl_set_time_a1", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 1),
    at_alignment("vbl_set_time_a2", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 2),
    at_alignment("vbl_set_time_a3", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 3),
    at_alignment("nmi_timing_a1", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 1),
    at_alignment("nmi_timing_a2", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 2),
    at_alignment("nmi_timing_a3", "ppu_vbl_nmi/rom_singles/05-nmi_timing.nes", 3),
    at_alignment("suppression_a1", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 1),
    at_alignment("suppression_a2", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 2),
    at_alignment("suppression_a3", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 3),
    at_alignment("nmi_on_timing_a1", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 1),
    at_alignment("nmi_on_timing_a2", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 2),
    at_alignment("nmi_on_timing_a3", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 3),
    at_alignment("nmi_off_timing_a1", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 1),
    at_alignment("nmi_off_timing_a2", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 2),
    at_alignment("nmi_off_timing_a3", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 3),
    at_alignment("even_odd_timing_a1", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 1),
    at_alignment("even_odd_timing_a2", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 2),
    at_alignment("even_odd_timing_a3", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 3),
    at_alignment("mmc3_scanline_timing_a1", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 1),
    at_alignment("mmc3_scanline_timing_a2", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 2),
    at_alignment("mmc3_scanline_timing_a3", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 3),
    at_alignment("nmi_and_irq_a1", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 1),
    at_alignment("nmi_and_irq_a2", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 2),
    at_alignment("nmi_and_irq_a3", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 3),
};

INSTANTIATE_TEST_SUITE_P(Alignments, TestRom, ::testing::ValuesIn(alignment_cases),
                         [](const ::testing::TestParamInfo<rom_case>& info) { return std::string(info.param.name); });

INSTANTIATE_TEST_SUITE_P(Cartridges, TestRom, ::testing::ValuesIn(rom_cases),
                         [](const ::testing::TestParamInfo<rom_case>& info) { return std::string(info.param.name); });

// The picture-unit cartridges (and those that write picture memory and OAM) again with the
// dot-exact reference engine kept on every board: it is the oracle the native renderer is held
// against. MMC1_A12's reviewed screen is the native picture; its band is checked on both
// engines in mmc1_a12_test.cpp.
std::vector<rom_case> reference_cases() {
  // Compared with the start of the path. The closing slash pins a whole folder name;
  // "sprite_hit_tests_" has none because more of the folder name follows. No prefix is the start
  // of another, so a row matches at most once. Overlapping entries would add it twice, and
  // GoogleTest rejects the repeated name.
  static const char* const prefixes[] = {"ppu_vbl_nmi/",      "blargg_ppu_tests_2005.09.15b/",
                                         "sprite_hit_tests_", "sprite_overflow_tests/",
                                         "oam_read/",         "ppu_read_buffer/",
                                         "mmc3_test_2/",      "cpu_dummy_writes/"};
  std::vector<rom_case> out;
  for (const rom_case& c : rom_cases)
    for (const char* p : prefixes)
      if (std::strncmp(c.path, p, std::strlen(p)) == 0) out.push_back(c);
  // The MMC5 picture cartridge, whose board keeps the reference engine anyway.
  for (const rom_case& c : rom_cases)
    if (std::strcmp(c.name, "mmc5_split_and_extended_attributes") == 0) out.push_back(c);
  // Both prefixes are 12 characters long, which is the count passed to strncmp; another prefix
  // needs its own length. The three nmi_and_irq rows come from cpu_interrupts_v2 and are not
  // taken.
  for (const rom_case& c : alignment_cases)
    if (std::strncmp(c.path, "ppu_vbl_nmi/", 12) == 0 || std::strncmp(c.path, "mmc3_test_2/", 12) == 0)
      out.push_back(c);
  return out;
}

// The switch is a global, set before the body loads the cartridge so that it holds from power-on.
// TearDown also runs after a fatal failure or a skip in the body, so the setting cannot leak into
// the tests that follow.
class ReferenceEngineRom : public ::testing::TestWithParam<rom_case> {
 protected:
  void SetUp() override { ppu_test_force_reference = 1; }
  void TearDown() override { ppu_test_force_reference = 0; }
};

TEST_P(ReferenceEngineRom, Passes) {
  const rom_case& c = GetParam();
  if (c.skip) GTEST_SKIP() << c.skip;
  run_case(c);
  // A fatal failure inside run_case leaves only that function, so this line is still reached. It
  // guards the meaning of a pass: had the native renderer been in charge at the end, the result
  // would not speak for the reference engine alone.
  EXPECT_EQ(ppu_native_on, 0) << "the reference engine handed over";
}

// Screen rows carry the same reviewed hash here as in the normal run, so for them both runs must
// arrive at the identical picture. The prefix and fixture name separate the tests, as in
// Forced/ReferenceEngineRom.Passes/oam_read.
INSTANTIATE_TEST_SUITE_P(Forced, ReferenceEngineRom, ::testing::ValuesIn(reference_cases()),
                         [](const ::testing::TestParamInfo<rom_case>& info) { return std::string(info.param.name); });

}  // namespace
