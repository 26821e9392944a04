// Machine entry points the run loop calls whose owners have not landed them yet:
// the interpreter, the machine interface and native execution over a patched image.
#pragma once

#include <cstdint>

void cpu_interp_step();
uint64_t cyc_cycle_count();
int cyc_debug_peek(uint16_t address, uint8_t* out);
void hw_native_begin_checked_rom();
void hw_native_end();
