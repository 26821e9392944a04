// The game descriptor: constants emitted with the translation. The generic host links an empty
// one (no program name, so no identity check and no translated code).
#pragma once

#include <cstdint>

extern const char* const cyc_native_program_name;  // null or empty: no identity check
extern const char* const cyc_native_display_name;
extern const uint32_t cyc_native_prg_hash;
extern const uint32_t cyc_native_cart_hash;
