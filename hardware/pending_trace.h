// Trace-unit entry points the boards use, until the trace unit is built.
#pragma once

#include <cstdint>
#include <cstdio>

uint64_t cyc_trace_mix(uint64_t h, uint64_t v);
extern FILE* cyc_trace_file;
