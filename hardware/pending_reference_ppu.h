// Entry points of the dot-exact reference picture pipeline that the picture unit's
// interface calls. Until that pipeline is built these are weak placeholders.
#pragma once

#include <cstdint>

void reference_ppu_power_on();
void reference_ppu_dot();
void reference_ppu_half_dot();
void write_register(int reg, uint8_t value);
void reference_ppu_native_interval_run(uint32_t cycles, uint8_t phase);
int reference_ppu_clock_cpu_tail(int ticks);
