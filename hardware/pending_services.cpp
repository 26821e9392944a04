#include "hardware/pending_services.h"

#include <cstdarg>
#include <cstdio>

#include "hardware/pending_core.h"

__attribute__((weak)) double cyc_cpu_hz() {
  return hw_region_timing.pal ? 1662607.03125 : 1789772.6666666667;
}
__attribute__((weak)) uint8_t cyc_trace_enabled = 0;
__attribute__((weak)) void cyc_trace_dma(int) {}
__attribute__((weak)) void hr_print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
}
