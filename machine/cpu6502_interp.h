// The instruction interpreter: one 6502 instruction (or interrupt entry) per
// call, cycle by cycle through the bus. The fallback for every instruction
// that has no translated code.
#pragma once

#include <cstdint>

#include "machine/cpu_access.h"

void cpu_interp_step();
