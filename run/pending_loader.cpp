/*
 * Brings the console to its power-on state in one call and hands out the CPU's and the cartridge's
 * RAM. The definitions are weak, so a strong one elsewhere replaces them at link time.
 */
#include "run/pending_loader.h"

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "machine/cyc_load.h"
#include "machine/hw_machine.h"

__attribute__((weak)) int cyc_power_on(uint32_t alignment) {
  hw_palette_init();
  hw.cycles = 0;
  hw.tick = 0;
  // The alignment wraps: 7 becomes 2 on PAL and 3 otherwise.
  hw.align = static_cast<uint8_t>(hw_region_timing.pal ? alignment % 5 : alignment & 3);
  for (uint32_t i = 0; i < 2048; ++i) hw.ram[i] = cyc_ram_init_byte(cyc_ram_init, i);
  hw_cart_power_on();
  ppu_power_on();
  apu_power_on();
  hw_frame_done = 0;
  hw_dma_stalls = 0;
  if (hw.align == 2 && !hw_region_timing.pal) ppu_half_dot();
  apu_cycle();
  cyc_powered = 1;
  return 0;
}

__attribute__((weak)) uint8_t* cyc_cart_ram(uint64_t* size) {
  if (!hw_cart.prg_ram_size) {
    *size = 0;
    return nullptr;
  }
  *size = hw_cart.prg_ram_size;
  return hw_cart.prg_ram;
}

__attribute__((weak)) uint8_t* cyc_cpu_ram() { return hw.ram; }
