// A CHR-RAM NROM cartridge loaded through the real loader, for driving the picture
// unit directly.
#pragma once

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cyc_load.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

// Reproducible bytes for filling picture memory.
struct lcg {
  uint32_t s;
  uint8_t next() {
    s = s * 1664525u + 1013904223u;
    return static_cast<uint8_t>(s >> 24);
  }
};

// The clock at the start of the machine's life, NTSC, and the picture unit powered on.
inline void reset_picture_clock() {
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  hw.cycles = 0;
  hw.tick = 1;
  hw.align = 0;
  hw_observe_line = -1;
  picture_unobserved = 0;
  ppu_power_on();
  hw_frame_done = 0;
  hw_frame_end_hit = 0;
}

// One dot of the master clock's order with its half-dot before it, as the clock runs them at
// alignment 0 from a cycle's first tick.
inline void half_and_dot() {
  ppu_half_dot();
  ppu_dot();
}

// `n` dots, each with its half-dot before it, or after it with `half_last` (an interval that
// opened after a dot's half-dot).
inline void step_dots(uint32_t n, bool half_last = false) {
  for (uint32_t i = 0; i < n; ++i) {
    if (half_last) {
      ppu_dot();
      ppu_half_dot();
    } else {
      half_and_dot();
    }
  }
}

// Runs dots (each after its half-dot) until the given line and dot have been run.
inline void run_to(uint16_t line, uint16_t dot) {
  for (int guard = 0; guard < 200000 && !(ppu.scanline == line && ppu.dot == dot); ++guard) half_and_dot();
}

// The $2001 enables as the renderer holds them (bits 1-4 of the mask).
inline void set_rendering(uint8_t mask) {
  ppu.show_bg8 = (mask >> 1) & 1;
  ppu.show_spr8 = (mask >> 2) & 1;
  ppu.show_bg = ppu.instant_bg = ppu.eval_bg = (mask >> 3) & 1;
  ppu.show_spr = ppu.instant_spr = ppu.eval_spr = (mask >> 4) & 1;
}

// The dot at which the current frame's vertical blank begins.
inline uint64_t vblank_dot() { return ppu.nat.frame_origin + 241 * 341 + 1; }

// Loads the board and returns its 8 KiB of CHR RAM.
inline uint8_t* load_chr_ram_board(uint8_t mirroring) {
  std::vector<uint8_t> image(16 + 16384, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 1, 0, uint8_t(mirroring == 1 ? 1 : 0), 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  EXPECT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  EXPECT_EQ(hw_cart.chr_is_ram, 1);
  EXPECT_GE(hw_cart.chr_len, 8192u);
  hw_cart.mirroring = mirroring;
  return hw_cart.chr_mem;
}
