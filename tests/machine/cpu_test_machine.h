// A bare machine for processor tests: console RAM and a flat program area
// at $8000-$FFFF reached through the board page table; no cartridge board.
#pragma once

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

namespace cpu_test {

// The program area is held by the board record, as the loader's would be.
inline uint8_t* program() { return hw_cart.prg_rom; }
inline uint32_t program_size() { return hw_cart.prg_len; }

// Puts the machine into a known state: board record cleared with `image`
// (16 or 32 KiB, a 16 KiB image twice) at $8000, picture and sound units
// powered on, processor and bus cleared, no callbacks.
inline void reset_machine(const std::vector<uint8_t>& image = std::vector<uint8_t>(0x8000, 0)) {
  static uint8_t* ours = nullptr;  // the loader releases only its own areas, never this one
  std::free(ours);
  std::memset(&hw_cart, 0, sizeof hw_cart);
  ours = hw_cart.prg_rom = static_cast<uint8_t*>(std::malloc(image.size()));
  std::memcpy(hw_cart.prg_rom, image.data(), image.size());
  hw_cart.prg_len = uint32_t(image.size());
  for (int k = 0; k < 8; ++k) hw_cart.prg_off[k] = int32_t((k * 0x1000) % image.size());
  hw_isolated = 0;
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  ppu_power_on();
  apu_power_on();
  std::memset(&hw, 0, sizeof hw);
  hw.tick = 1;  // steady state between cycles
  std::memset(&cpu, 0, sizeof cpu);
  std::memset(hw_code_watch, 0, sizeof hw_code_watch);
  hw_code_write = no_code_write;
  std::memset(&hw_native_interval, 0, sizeof hw_native_interval);
  hw_dma_stalls = 0;
  cyc_trace_enabled = 0;
  cyc_trace_file = nullptr;
  cyc_trace_cycle_hook = nullptr;
  cyc_cpu_ram_read_policy = nullptr;
  cyc_cpu_ram_write_policy = nullptr;
  cyc_cpu_rts_observer = nullptr;
}

// Byte at a CPU address: RAM (with mirrors) or the program area.
inline uint8_t& mem(uint16_t address) {
  if (address >= 0x8000) return program()[(address - 0x8000) % program_size()];
  return hw.ram[address & 0x7FF];
}

// One whole bus cycle of the processor reading or writing an address through the clock.
inline uint8_t bus_read(uint16_t address) {
  hw_cycle_start(address, HW_KIND_IO_READ);
  const uint8_t v = hw_read(address);
  hw_cycle_finish(1);
  return v;
}

inline void bus_write(uint16_t address, uint8_t value) {
  hw_cycle_start(address, HW_KIND_IO_WRITE);
  hw_write(address, value);
  hw_cycle_finish(1);
}

}  // namespace cpu_test
