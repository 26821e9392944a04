#include "hardware/pending_services.h"

#include <cstdarg>
#include <cstdio>

// The report goes to standard output.
__attribute__((weak)) void hr_print(const char* fmt, ...) {
  va_list args;
  va_start(args, fmt);
  std::vprintf(fmt, args);
  va_end(args);
}
