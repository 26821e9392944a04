// Machine-core entry points the sound unit calls, declared here until the core's
// own header is present; the core's definitions replace the weak placeholders.
#pragma once

#include <cstdint>

#if __has_include("machine/hw_machine.h")
#include "machine/hw_machine.h"
#define APU_HAVE_CORE 1
#else
#define APU_HAVE_CORE 0
// Stand-ins for the bus fields the unit reads until the core lands.
struct pending_hw_record {
  uint8_t tick;
  uint8_t align;
  uint8_t reserved_2[6];
  uint64_t cycles;
  uint16_t cpu_addr;
  uint8_t cpu_reading;
  uint8_t data_bus;
  uint8_t internal_bus;
  uint8_t data_driven;
  uint8_t irq_line;
  uint8_t ram[2048];
  uint8_t reserved_2071;
};
struct pending_region_timing {
  uint8_t pal;
  uint8_t phase;
  uint8_t reserved[6];
};
extern pending_hw_record hw;
extern pending_region_timing hw_region_timing;
uint8_t hw_bus_read(uint16_t address);
void hw_bus_write(uint16_t address, uint8_t value);
#endif
