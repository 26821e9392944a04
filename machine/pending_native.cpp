/*
 * Defines weak, zero-initialised counters that a strong definition overrides at link time.
 */
#include "machine/pending_native.h"

__attribute__((weak)) uint64_t hw_native_interval_cycles;
__attribute__((weak)) uint64_t hw_native_interval_spans;
