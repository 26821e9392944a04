#include "run/pending_machine.h"

#include "machine/cpu6502.h"
#include "machine/hw_machine.h"

// Without the interpreter a step is one jammed bus cycle, so frames still end.
__attribute__((weak)) void cpu_interp_step() { cpu_jam_cycle(); }
__attribute__((weak)) uint64_t cyc_cycle_count() { return hw.cycles; }
__attribute__((weak)) int cyc_debug_peek(uint16_t, uint8_t*) { return 0; }
__attribute__((weak)) void hw_native_begin_checked_rom() {}
