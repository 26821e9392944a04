// Placeholders for the reference picture pipeline. Power-on sets the state the
// pipeline starts from; a dot only keeps the frame's timing (vertical blank and the
// frame end), so a board that keeps the reference engine runs its frames with a still
// picture until the pipeline exists.
#include "hardware/pending_reference_ppu.h"

#include <cstring>

#include "hardware/hw_ppu.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

__attribute__((weak)) void reference_ppu_power_on() {
  static const uint8_t power_palette[32] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
                                            0x20, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                            0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
  std::memset(&ppu, 0, sizeof ppu);
  ppu.odd_frame = 1;
  std::memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
  ppu.io_decay_next = ppu_none;
  dot_kind = 0;
  sm_rest = 0;
  ppu_native_sprite_dots = 0;
  ppu_native_sprite_spans = 0;
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = (((i >> 1) ^ (i >> 4)) & 1) ? 0x00 : 0xFF;
  std::memcpy(ppu.palette, power_palette, sizeof power_palette);
  std::memset(hw_frame_index, 0, sizeof hw_frame_index);
  std::memset(hw_frame_lines, 0, sizeof hw_frame_lines);
  std::memset(hw_frame_bg, 0, sizeof hw_frame_bg);
}

__attribute__((weak)) void reference_ppu_dot() {
  const uint16_t last_line = hw_region_timing.pal ? 311 : 261;
  if (++ppu.dot > 340) {
    ppu.dot = 0;
    ppu.scanline = ppu.scanline >= last_line ? 0 : static_cast<uint16_t>(ppu.scanline + 1);
    if (hw_observe_line >= 0 && static_cast<uint32_t>(hw_observe_line) == ppu.scanline) {
      hw_observe_hit = 1;
      hw_frame_done = 1;
    }
  }
  if (ppu.dot != 1) return;
  if (ppu.scanline == 241) {
    ppu.vblank = 1;
    hw_frame_end_hit = 1;
    hw_frame_done = 1;
  } else if (ppu.scanline == last_line) {
    ppu.vblank = 0;
  }
}
__attribute__((weak)) void reference_ppu_half_dot() {}
__attribute__((weak)) void write_register(int, uint8_t) {}
__attribute__((weak)) void reference_ppu_native_interval_run(uint32_t, uint8_t) {}
__attribute__((weak)) int reference_ppu_clock_cpu_tail(int) { return 0; }
