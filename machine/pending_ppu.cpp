/*
 * Supplies a weak index frame, an empty power-on and ppu's raw bytes.
 */
#include "machine/pending_ppu.h"

#include "machine/pending_units.h"

__attribute__((weak)) uint16_t hw_frame_index[240][256];
__attribute__((weak)) void ppu_power_on() {}

uint8_t* pending_ppu_bytes() { return reinterpret_cast<uint8_t*>(&ppu); }
