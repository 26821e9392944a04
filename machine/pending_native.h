// Native-interval counters that power-on clears, until native intervals land; their
// definitions replace the weak placeholders in pending_native.cpp.
#pragma once

#include <cstdint>

#include "machine/pending_units.h"  // the open native interval, until native intervals land

extern uint64_t hw_native_interval_cycles;  // cycles run in intervals
extern uint64_t hw_native_interval_spans;   // intervals settled
