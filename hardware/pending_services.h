// Run-profile printer the sound unit reports through, until the run-profile report
// lands; its definition replaces the weak placeholder.
#pragma once

#include <cstdint>

#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"

void hr_print(const char* fmt, ...) __attribute__((format(printf, 1, 2)));
