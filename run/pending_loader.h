// Machine-interface entry points the run loop's tests and the test-cartridge runner
// call, until the loader lands them: power-on and the memory accessors.
#pragma once

#include <cstdint>

int cyc_power_on(uint32_t alignment);
uint8_t* cyc_cart_ram(uint64_t* size);
uint8_t* cyc_cpu_ram();
