// A small text renderer for toasts drawn straight into 32-bit pictures (0xAARRGGBB): a dark
// box with an amber rule above and below and up to eight lines of 3x5 pixel text.
#pragma once

#include <cstdint>

// The five row bytes of a glyph (bit 2 the left column), or null for a space, NUL or an
// unknown character. Lower-case letters are their capitals.
const uint8_t* cyc_overlay_glyph(char c);
int cyc_overlay_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                     const char* text);
void cyc_overlay_toast(uint32_t* pixels, int width, int height, const char* title, const char* body);
