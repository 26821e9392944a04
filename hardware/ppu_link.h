// What the picture unit reads and drives of the machine core and the board.
// Kept in one place so the register paths and the renderer stay free of the
// other units' record layouts.
#pragma once

#include <cstdint>

#include "hardware/hw_mapper.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

namespace ppu_link {

inline bool pal() { return hw_region_timing.pal != 0; }
inline uint32_t ticks_per_cycle() { return pal() ? 16 : 12; }
inline uint64_t cycles() { return hw.cycles; }
inline uint8_t tick() { return hw.tick; }
inline uint8_t align() { return hw.align; }
inline uint8_t pal_phase() { return hw_region_timing.phase; }
inline uint8_t data_bus() { return hw.data_bus; }
inline bool isolated() { return hw_isolated != 0; }
inline void run_ticks(int n) { hw_clock_run_ticks(n); }

inline uint16_t extra_scanlines() { return hw_extra_timing.scanlines; }
inline void set_extra(uint8_t active, uint16_t line) {
  hw_extra_timing.active = active;
  hw_extra_timing.line = line;
}

inline uint16_t mapper() { return hw_cart.mapper; }
inline uint8_t mirroring() { return hw_cart.mirroring; }
inline bool four_screen() { return hw_cart.header.four_screen != 0; }

}  // namespace ppu_link
