// The clocks and time stamps a save state carries, checked against the saved cycle count and
// against each other before a load takes them: a state with a clock no run could reach would
// leave the next frame without an end.
#pragma once

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/hw_machine.h"

struct cyc_state_clock_view {
  const hw_record* hw;
  const hw_region_timing_record* region;
  const hw_extra_timing_record* timing;
  const hw_zapper_record* zapper;  // null without a light gun
  const hw_cart_record* cart;
  const ppu_record* ppu;
  const hw_ppu_raster_record* raster;
  const apu_record* apu;
  const uint8_t* voice;  // the FM core's snapshot, or null
  uint64_t voice_size;
};

// Null when every clock agrees; else the tag of the first chunk whose clocks do not
// ("HW  ", "PPU ", "PICR", "APU ", "CART", "ZAPP", "OPLL").
const char* cyc_state_clocks_refusal(const cyc_state_clock_view& v);
