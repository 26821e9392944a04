// The interpreter's quiet cycles and the renderer's watched-line shortcut against their full forms
// under what the image tables of their own tests leave out: extra scanlines (the sound unit
// stands still), a light gun (pixel hooks) and every alignment; A12-watching cartridges run with
// the watching form on every line.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "hardware/ppu_native.h"
#include "machine/cyc_machine.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/equivalence/native_driver.h"
#include "tests/harness/run_compare.h"

namespace {

using run_compare::options;
using run_compare::outcome;
using run_compare::setting;

// An empty result fails the tests' assertions before any comparison, so two runs of nothing can't
// pass as equal.
std::vector<uint8_t> cartridge(const char* path) {
  return run_compare::read_image(std::string(CYC_TESTROMS) + "/" + path, true);
}

// Both sides of a comparison get the same mode, which leaves the quiet-cycle switch as the only
// difference between them.
struct machine_mode {
  uint32_t extra_lines;
  bool light_gun;
};

// The setup lambda writes through `configured` when the setting is applied, not when it is built,
// so the flag must outlive the comparison.
setting quiet_cycles(const char* name, uint8_t on, machine_mode m, bool* configured) {
  return {name,
          [on, m, configured] {
            // A chunk length of 0 keeps the driver's chunks out, leaving the interpreter to run
            // everything.
            native_driver_set(0);
            hw_quiet_cycles_enabled = on;
            *configured = cyc_set_extra_scanlines(m.extra_lines) == 1;
            if (m.light_gun) {
              cyc_zapper_attach(2);
              cyc_set_zapper(128, 100, 0);
            }
          },
          [] {
            // These switches are global: without this reset, a later run would inherit the extra
            // lines, the light gun or a disabled quiet path.
            hw_quiet_cycles_enabled = 1;
            cyc_set_extra_scanlines(0);
            cyc_zapper_attach(0);
          }};
}

TEST(QuietCyclesModes, GiveTheFullPathsResultsWithExtraLinesAndALightGun) {
  // Extra scanlines are offered on mappers 1, 2 and 4.
  const std::vector<std::pair<std::string, std::vector<uint8_t>>> images = {
      {"standin", run_compare::read_image(CYC_STANDIN_NES, false)},
      {"random_mmc1", run_compare::random_mmc1_image(1)},
      {"mmc3_irq", cartridge("mmc3_test_2/rom_singles/5-MMC3.nes")},
      {"mmc3_scanline_timing", cartridge("mmc3_test_2/rom_singles/4-scanline_timing.nes")},
      {"mmc1_a12", cartridge("MMC1_A12/mmc1_a12.nes")},
  };
  // Extra lines alone, the light gun alone, then both together.
  for (const machine_mode m : {machine_mode{20, false}, machine_mode{0, true}, machine_mode{7, true}}) {
    for (const auto& [name, image] : images) {
      ASSERT_FALSE(image.empty()) << name;
      SCOPED_TRACE(name + ", extra lines " + std::to_string(m.extra_lines) + (m.light_gun ? ", light gun" : ""));
      for (uint32_t align = 0; align < 4; ++align) {
        options o;
        o.image = image;
        o.frames = 40;
        o.alignment = align;
        // Starting false, a flag also fails the check below if its setup never ran.
        bool full_set = false, quiet_set = false;
        const outcome r = run_compare::compare(o, quiet_cycles("full path", 0, m, &full_set),
                                               quiet_cycles("quiet cycles", 1, m, &quiet_set));
        // If both sides refused the extra lines, they could still match without testing them, so
        // equality alone is not enough.
        EXPECT_TRUE(full_set && quiet_set) << "extra lines refused";
        EXPECT_TRUE(r.same) << r.difference;
      }
    }
  }
}

// The two switches are independent; the test below flips both at once, so a mismatch there does
// not tell which shortcut caused it.
setting renderer(const char* name, uint8_t watch_every_line, uint8_t plain_tiles) {
  return {name,
          [watch_every_line, plain_tiles] {
            native_driver_set(0);
            pn_test_watch_every_line = watch_every_line;
            pn_plain_tiles_enabled = plain_tiles;
          },
          [] {
            // Puts back the values the shortcut side uses: no forced watching, plain tiles on.
            pn_test_watch_every_line = 0;
            pn_plain_tiles_enabled = 1;
          }};
}

TEST(WatchedLines, A12CartridgesGiveTheWatchingFormsResults) {
  for (const char* path :
       {"mmc3_test_2/rom_singles/1-clocking.nes", "mmc3_test_2/rom_singles/2-details.nes",
        "mmc3_test_2/rom_singles/3-A12_clocking.nes", "mmc3_test_2/rom_singles/4-scanline_timing.nes",
        "mmc3_test_2/rom_singles/5-MMC3.nes", "mmc3_test_2/rom_singles/6-MMC3_alt.nes", "MMC1_A12/mmc1_a12.nes"}) {
    SCOPED_TRACE(path);
    options o;
    o.image = cartridge(path);
    ASSERT_FALSE(o.image.empty());
    o.frames = 60;
    // The first side watches every line with plain tiles off (1, 0); the second leaves both
    // shortcuts active (0, 1).
    const outcome r = run_compare::compare(o, renderer("watching form, tile steps", 1, 0), renderer("shortcuts", 0, 1));
    EXPECT_TRUE(r.same) << r.difference;
  }
}

}  // namespace
