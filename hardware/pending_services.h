// Machine-interface, trace and run-profile entry points the sound unit uses,
// until their owners land; their definitions replace the weak placeholders.
#pragma once

#include <cstdint>

double cyc_cpu_hz();
extern uint8_t cyc_trace_enabled;
void cyc_trace_dma(int halt);
void hr_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
