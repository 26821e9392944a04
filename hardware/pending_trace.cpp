/*
 * Weak fallbacks: an order-dependent hash step and a trace file that starts null.
 */
#include "hardware/pending_trace.h"

__attribute__((weak)) uint64_t cyc_trace_mix(uint64_t h, uint64_t v) {
  return h ^ (v + 0x9E3779B97F4A7C15ull + (h << 6) + (h >> 2));
}

__attribute__((weak)) FILE* cyc_trace_file = nullptr;
