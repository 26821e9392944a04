// Weak placeholders for units not built yet; each does the least its unit allows.
#include "machine/pending_units.h"

#include "machine/hw_machine.h"

#define CYC_WEAK __attribute__((weak))

// Run profile: nothing counted.
CYC_WEAK void hr_start() {}
CYC_WEAK void hr_int_enter(int16_t) {}
