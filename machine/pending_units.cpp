// Weak placeholders for units not built yet; each does the least its unit allows.
#include "machine/pending_units.h"

#include "machine/hw_machine.h"

#define CYC_WEAK __attribute__((weak))
