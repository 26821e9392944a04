// Weak placeholders for units not built yet; each does the least its unit allows.
#include "machine/pending_units.h"

#include "machine/hw_machine.h"

#define CYC_WEAK __attribute__((weak))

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
