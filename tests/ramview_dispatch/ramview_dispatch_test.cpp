// Which program counters the run loop offers to the RAM views, with the program image as loaded
// and with a patched one. This build compiles no views (the lookup is an inline "none"), so the
// run loop's own question is asked on a machine that really holds the image and the patch.
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hw_mapper.h"
#include "host/cyc_mod_access.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_ramview.h"
#include "run/cyc_run.h"

namespace {

// A 32 KiB PRG image with 8 KiB of PRG RAM: MMC1 with CHR RAM (a board whose RAM at $6000 may hold
// code) or NROM with CHR ROM (one whose RAM may not). Reset runs JMP $C000.
std::vector<uint8_t> image(bool mmc1) {
  std::vector<uint8_t> out(16 + 32768 + (mmc1 ? 0 : 8192), 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, uint8_t(mmc1 ? 0 : 1), uint8_t(mmc1 ? 0x10 : 0), 0, 1};
  std::memcpy(out.data(), header, 16);
  uint8_t* prg = out.data() + 16;
  const uint8_t loop[3] = {0x4C, 0x00, 0xC0};
  std::memcpy(prg + 0x4000, loop, 3);
  const uint8_t vectors[6] = {0x00, 0xC0, 0x00, 0xC0, 0x00, 0xC0};
  std::memcpy(prg + 0x7FFA, vectors, 6);
  return out;
}

TEST(RamViewDispatch, PatchedImageOffersOnlyCodeRamOnBoardsThatHaveIt) {
  const struct {
    const char* what;
    bool mmc1;
    bool patched;
    uint16_t pc;
    bool asked;
  } rows[] = {
      {"console RAM, image as loaded", true, false, 0x0300, true},
      {"console RAM, patched image", true, true, 0x0300, false},
      {"PRG RAM with code RAM, patched image", true, true, 0x6000, true},
      {"PRG RAM with code RAM, image as loaded", true, false, 0x6000, true},
      {"PRG RAM without code RAM, patched image", false, true, 0x6000, false},
      {"PRG RAM without code RAM, image as loaded", false, false, 0x6000, true},
  };
  for (const auto& r : rows) {
    const std::vector<uint8_t> rom = image(r.mmc1);
    ASSERT_EQ(cyc_load_ines(rom.data(), rom.size()), 1) << r.what;
    cyc_power_on(0);
    cyc_run_power_on();
    ASSERT_EQ(hw_cart_code_ram_supported(), r.mmc1) << r.what;
    cyc_run_frame();  // past the reset, into the loop at $C000
    // JMP to itself at the PC.
    const uint8_t loop[3] = {0x4C, uint8_t(r.pc & 0xFF), uint8_t(r.pc >> 8)};
    for (int i = 0; i < 3; ++i) ASSERT_TRUE(cyc_mod_poke(uint16_t(r.pc + i), loop[i])) << r.what;
    cpu.pc = r.pc;
    const uint8_t native = cyc_run_native;
    cyc_run_native = 1;
    hw_prg_modified = r.patched ? 1 : 0;
    const bool asked = cyc_run_offers_ramview(r.pc);
    for (int i = 0; i < 4; ++i) dispatch();
    hw_prg_modified = 0;
    cyc_run_native = native;
    EXPECT_EQ(cpu.pc, r.pc) << r.what;
    EXPECT_EQ(asked, r.asked) << r.what;
  }
}

}  // namespace
