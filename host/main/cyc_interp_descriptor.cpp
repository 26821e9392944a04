// The generic host's game descriptor: no program, so no identity check and no translated code.
#include "host/cyc_descriptor.h"

const char* const cyc_native_program_name = nullptr;
const char* const cyc_native_display_name = nullptr;
const uint32_t cyc_native_prg_hash = 0;
const uint32_t cyc_native_cart_hash = 0;
