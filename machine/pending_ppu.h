// Picture-unit entry points the machine interface and power-on use, until the picture unit
// lands; its definitions replace the weak placeholders in pending_ppu.cpp.
#pragma once

#include <cstdint>

void ppu_power_on();
void ppu_half_dot();
// The record's memories, at the offsets its layout fixes.
constexpr uint32_t kPpuOamOffset = 272, kPpuPaletteOffset = 528, kPpuCiramOffset = 560;
uint8_t* pending_ppu_bytes();
extern uint16_t hw_frame_index[240][256];
