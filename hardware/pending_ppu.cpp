/*
 * Weak fallback that zeroes all four outputs, none of which may be null.
 */
#include "hardware/pending_ppu.h"

namespace cart {
__attribute__((weak)) void ppu_trace_position(uint32_t* cycle, uint32_t* scanline, uint32_t* dot,
                                              uint32_t* vbus) {
  *cycle = *scanline = *dot = *vbus = 0;
}
}  // namespace cart
