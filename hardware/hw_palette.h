// The 512 colours (0xFFRRGGBB) behind the picture unit's 9-bit colour indices:
// index = colour (hue in bits 0-3, luma row in bits 4-5) | emphasis bits << 6.
#pragma once

#include <cstdint>

extern uint32_t hw_palette_argb[512];

// Fills hw_palette_argb from a model of the composite video signal.
void hw_palette_init();
