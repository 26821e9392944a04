// The test driver's instructions: the interpreter's own instruction bodies, with the
// instruction's bytes supplied as translated code supplies them (compiled ROM bytes
// through the native direct path).
#pragma once

#include "hardware/hw_mapper.h"
#include "machine/cpu_execute.h"
#include "machine/cpu_patterns.h"
#include "machine/hr_profile.h"
#include "machine/hw_native.h"

namespace native_driver_detail {

// The byte a translator would have compiled in for a ROM address: the image under the
// current mapping.
CPU_INLINE uint8_t compiled_byte(uint16_t address) {
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  return hw_cart.prg_rom[uint32_t(e) | (address & 0xFFFu)];
}

// A ROM address whose byte is program ROM (not open bus, not PRG RAM, inside the image).
CPU_INLINE bool rom_address(uint16_t address) {
  if (address < 0x8000 || hw_cart.prg_rom == nullptr) return false;
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  return e >= 0 && !(e & 0x40000000) && (uint32_t(e) | (address & 0xFFFu)) < hw_cart.prg_len;
}

struct rom_operands : cpu_pat::bus_access {
  uint16_t pc;
  CPU_INLINE uint8_t byte(uint16_t offset, uint8_t flags) const {
    const uint16_t a = uint16_t(pc + offset);
    if (rom_address(a)) return hw_native_read_rom(a, compiled_byte(a), flags);
    return cpu_read(a, flags);
  }
};

// One instruction after its opcode fetch.
inline void execute(uint16_t pc, uint8_t op) { cpu_exec::execute(rom_operands{{}, pc}, op); }

// Up to `count` ROM instructions back to back, as a translated chunk runs them: it stops at the
// frame end, outside ROM, at a pending interrupt (which it takes) and on a jam.
inline void run_chunk(int count) {
  for (int k = 0; k < count; ++k) {
    if (hw_frame_done) return;
    const uint16_t pc = cpu.pc;
    if (!rom_address(pc)) return;
    const uint8_t op = compiled_byte(pc);
    if (hw_native_fetch_rom(pc, op)) {
      cpu_interrupt(0);
      return;
    }
    execute(pc, op);
    if (cpu.jammed) return;
  }
}

}  // namespace native_driver_detail
