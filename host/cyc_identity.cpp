/*
 * Decides whether a loaded cartridge may run with the compiled program. The program ROM hash is
 * first compared with accepted alternates, which go on in the interpreter without a metadata
 * check. Otherwise the cartridge description must match by digest, and after that the program hash
 * must be equal.
 */
#include "host/cyc_identity.h"

#include <cstdio>

#include "host/cyc_descriptor.h"
#include "host/pending_session.h"
#include "machine/cyc_machine.h"
#include "machine/nes_cart_image.h"
#include "run/cyc_run.h"

// Weak, so that a strong definition linked into the program replaces it.
__attribute__((weak)) bool cyc_game_image_accepted(uint32_t) { return false; }

int cyc_identity_check(const nes_cart_description& d, bool pal_asked, bool window) {
  if (!cyc_native_program_name || !*cyc_native_program_name) return 0;
  const uint32_t actual = cyc_prg_hash();
  if (actual != cyc_native_prg_hash && cyc_game_image_accepted(actual)) {
    // When the interpreter was already chosen, there is nothing to switch or report.
    if (cyc_run_native) {
      cyc_run_native = 0;
      cyc_diagnostics_note("image %08X accepted; not the compiled image, running the cycle interpreter", actual);
      std::fprintf(stderr,
                   "accepted image %08X is not the image this build compiled; running on the cycle-accurate "
                   "interpreter\n",
                   actual);
      cyc_path_report_fallback("alternate image %08X (compiled %08X): the whole run is interpreted", actual,
                               cyc_native_prg_hash);
    }
    return 0;
  }

  // Without nes2, a PAL run takes any timing value; with it, only 1 or 2.
  bool timing_ok = pal_asked ? (!d.nes2 || d.timing == 1 || d.timing == 2) : (d.timing == 0 || d.timing == 2);
  bool digest_ok = false;
  if (timing_ok) {
    static const uint32_t ntsc[3][2] = {{0, 0}, {1, 0}, {1, 2}};
    static const uint32_t pal[3][2] = {{0, 0}, {1, 1}, {1, 2}};
    for (const auto& c : pal_asked ? pal : ntsc) {
      // For mapper 71 the variant must equal the cartridge's own nes2, so with nes2 = 1 the {0, 0}
      // pair is skipped. Other mappers may match any pair.
      if (d.mapper == 71 && c[0] != d.nes2) continue;
      if (cyc_cart_description_digest(d, c[0], c[1]) == cyc_native_cart_hash) {
        digest_ok = true;
        break;
      }
    }
  }
  if (!digest_ok) {
    cyc_diagnostics_error("Cartridge metadata differs from the compiled program; regenerate native code\n");
    if (window)
      cyc_sdl_error_box("Cannot start game",
                        "The ROM cartridge metadata differs from this build. Select the matching original ROM in the "
                        "launcher.");
    return 2;
  }
  if (actual != cyc_native_prg_hash) {
    cyc_diagnostics_error("PRG ROM does not match the ROM '%s' was recompiled from (hash %08X, expected %08X)\n",
                          cyc_native_program_name, actual, cyc_native_prg_hash);
    if (window)
      cyc_sdl_error_box("Cannot start game",
                        "The selected ROM's program data differs from this build. Select the matching original ROM "
                        "in the launcher.");
    return 2;
  }
  return 0;
}
