// The dot-exact reference picture pipeline: clocked dot by dot from the master clock,
// it works on the shared `ppu` record and writes the same frame buffers as the native
// renderer.
#pragma once

#include <cstdint>

void reference_ppu_power_on();
void reference_ppu_dot();
void reference_ppu_half_dot();
void write_register(int reg, uint8_t value);
uint8_t reference_ppu_read(int reg);
void reference_ppu_write(int reg, uint8_t value);
uint16_t reference_ppu_native_interval_limit();
void reference_ppu_native_interval_run(uint32_t cycles, uint8_t phase);
int reference_ppu_clock_cpu_tail(int ticks);
void reference_ppu_state_reloaded();
const char* reference_cyc_ppu_implementation();

// Test switch: keeps the reference engine on every board from the next power-on.
extern uint8_t ppu_test_force_reference;
// Test switch: every dot takes the general path (no render or idle spans, no clock tail,
// no native intervals), the oracle for the fast paths.
extern uint8_t reference_ppu_test_dot_by_dot;
// Counts the times the engine used a mechanism that the native renderer does not model (a
// $2007 write through the rendering address latch, a partial object fetch, palette
// corruption, ...): from then on the two engines may differ on purpose.
extern uint64_t reference_ppu_unmatched;
// The same for mechanisms that change only the picture (when emphasis reaches the pixels).
extern uint64_t reference_ppu_unmatched_picture;
