// Picture-unit position for the boards' trace lines, until the picture unit is built.
#pragma once

#include <cstdint>

namespace cart {
// Picture-unit cycle, scan line, dot and address bus at this moment.
void ppu_trace_position(uint32_t* cycle, uint32_t* scanline, uint32_t* dot, uint32_t* vbus);
}  // namespace cart
