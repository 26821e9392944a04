// Weak placeholders for units not built yet; each does the least its unit allows.
#include "machine/pending_units.h"

#include "machine/hw_machine.h"

#define CYC_WEAK __attribute__((weak))

// Picture unit: nothing drawn, no NMI output, registers read as open bus.
CYC_WEAK pending_ppu_record ppu;
CYC_WEAK uint8_t ppu_native_on = 0;
CYC_WEAK uint64_t ppu_native_deadline = ~uint64_t(0);
CYC_WEAK void ppu_dot() {}
CYC_WEAK void ppu_half_dot() {}
CYC_WEAK void ppu_native_service(uint64_t) { ppu_native_deadline = ~uint64_t(0); }
CYC_WEAK void ppu_native_cart_write(uint16_t, uint8_t) {}
CYC_WEAK uint8_t ppu_read(uint16_t) { return hw.data_bus; }
CYC_WEAK void ppu_write(uint16_t, uint8_t) {}

// Sound unit: silent, no DMA; the IRQ line keeps whatever level it was given.
CYC_WEAK uint8_t apu_operation_active = 0;
CYC_WEAK uint32_t apu_operation_pending = 0;
CYC_WEAK void apu_cycle() {}
CYC_WEAK bool apu_sample_irq() { return hw.irq_line != 0; }
CYC_WEAK bool dma_wants_cycle() { return false; }
CYC_WEAK void dma_cycle() {}
CYC_WEAK void dma_end_of_cycle() {}
CYC_WEAK bool hw_oam_dma_active() { return false; }
CYC_WEAK uint8_t apu_read_status() { return 0; }
CYC_WEAK int apu_read_controller(int) { return 0; }
CYC_WEAK void apu_write(uint16_t, uint8_t) {}

// Board: no cartridge; $4020-$7FFF is open bus.
CYC_WEAK pending_cart_record hw_cart;
CYC_WEAK void hw_cart_cpu_clock() {}
CYC_WEAK void hw_cart_cpu_clock_late() {}
CYC_WEAK int hw_cart_cpu_read(uint16_t, uint8_t*) { return 0; }
CYC_WEAK void hw_cart_cpu_read_snoop(uint16_t, uint8_t) {}
CYC_WEAK void hw_cart_cpu_write(uint16_t, uint8_t) {}

// Trace: off.
CYC_WEAK uint8_t cyc_trace_enabled = 0;
CYC_WEAK void cyc_trace_access(uint16_t, uint8_t, uint8_t) {}
CYC_WEAK void cyc_trace_cycle_end(uint8_t, uint8_t) {}

// Run profile: nothing counted.
CYC_WEAK void hr_start() {}
CYC_WEAK void hr_int_enter(int16_t) {}

// Native intervals: never granted, so none is ever open.
CYC_WEAK pending_native_interval hw_native_interval;
CYC_WEAK bool hw_native_prepare() {
  hw_native_interval.budget = 0;
  hw_native_interval.gate = nullptr;
  hw_native_interval.last_driven = hw.data_driven;
  return false;
}
CYC_WEAK void hw_native_flush() {
  hw_native_interval.budget = 0;
  hw_native_interval.used = 0;
  hw_native_interval.fetches = 0;
  hw_native_interval.gate = nullptr;
}
CYC_WEAK void hw_native_end() {
  hw_native_flush();
  hw_native_interval.enabled = 0;
}
