#include "hardware/pending_core.h"

#if !APU_HAVE_CORE
__attribute__((weak)) pending_hw_record hw;
__attribute__((weak)) pending_region_timing hw_region_timing;

// Least the bus allows: console RAM is mirrored below $2000, everything else reads open bus.
__attribute__((weak)) uint8_t hw_bus_read(uint16_t address) {
  if (address < 0x2000) hw.data_bus = hw.ram[address & 0x7FF];
  return hw.data_bus;
}
__attribute__((weak)) void hw_bus_write(uint16_t address, uint8_t value) {
  if (address < 0x2000) hw.ram[address & 0x7FF] = value;
  hw.data_bus = value;
}
#endif
