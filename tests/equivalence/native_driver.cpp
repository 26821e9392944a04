/*
 * Answers the run loop's two questions about translated code: whether an address has any, and how
 * to run it. Two globals pick chunks of ROM instructions or single interpreted steps.
 */
#include "tests/equivalence/native_driver.h"

#include "machine/cpu6502.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"
#include "tests/equivalence/native_driver_ops.h"

#include "machine/cpu6502_interp.h"

namespace {
int g_chunk = 0;
bool g_interpret = false;
}  // namespace

void native_driver_set(int instructions_per_chunk) { g_chunk = instructions_per_chunk; }
void native_driver_interpret(bool on) { g_interpret = on; }

// The run loop's translated-code entry points; these replace the empty placeholders.
bool cyc_native_has(uint16_t address) {
  return g_interpret || (g_chunk > 0 && native_driver_detail::rom_address(address));
}

void cyc_native_run() {
  using namespace native_driver_detail;
  // Interpreting wins over a chunk length that is also set.
  if (g_interpret) {
    cpu_interp_step();
    return;
  }
  run_chunk(g_chunk);
}
