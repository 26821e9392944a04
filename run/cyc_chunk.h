// What generated chunks are made of: the per-file helper set (one out-of-line call per bus cycle,
// each with the native-interval direct path inside) and the operand source that hands the shared
// instruction bodies their compiled bytes. Included only by generated bank files; a helper that a
// file does not use is not emitted.
#pragma once

#include <cstdint>

#include "hardware/hw_mapper.h"
#include "machine/cpu6502.h"
#include "machine/cpu_access.h"
#include "machine/cpu_execute.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"

namespace cyc_chunk {

[[maybe_unused, gnu::noinline]] static uint8_t cpu_fetch_rom_full(uint16_t pc, uint8_t opcode) {
  return hw_native_fetch_rom(pc, opcode);
}
[[maybe_unused, gnu::noinline]] static uint8_t cpu_read_rom_full(uint16_t address, uint8_t byte, uint8_t poll) {
  return hw_native_read_rom(address, byte, poll);
}
// An open interval with budget left, an open gate and the compiled bytes in force: the direct
// path's own tests with none of their side effects, so the access is deferred exactly as the
// full helpers would defer it. Anything else goes to them untouched; this way the common case
// needs no stack frame.
[[maybe_unused]] static inline bool rom_access_deferred_plainly() {
  const hw_native_interval_record& iv = hw_native_interval;
  return iv.enabled && (iv.gate == nullptr || *iv.gate != 0) && iv.budget > 0 && !hw_rom_reads_live;
}
// Opcode fetch of a compiled byte; nonzero = an interrupt is pending and the instruction must not run.
[[maybe_unused, gnu::noinline]] static uint8_t cpu_fetch_rom_path(uint16_t pc, uint8_t opcode) {
  if (!rom_access_deferred_plainly()) return cpu_fetch_rom_full(pc, opcode);
  hw_native_defer(pc, opcode, 3);
  return uint8_t(cpu.nmi_taken | cpu.irq_taken | cpu.reset_pending);
}
[[maybe_unused, gnu::noinline]] static uint8_t cpu_read_rom(uint16_t address, uint8_t byte, uint8_t poll) {
  if (!rom_access_deferred_plainly()) return cpu_read_rom_full(address, byte, poll);
  hw_native_defer(address, byte, 1);
  return byte;
}
// Checked variants: the operand as the live (patched) image holds it under the current mapping.
[[maybe_unused, gnu::noinline]] static uint8_t cpu_read_checked_rom(uint16_t address, uint8_t poll) {
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  return hw_native_read_rom(address, hw_cart.prg_rom[uint32_t(e) | (address & 0xFFFu)], poll);
}
[[maybe_unused, gnu::noinline]] static uint8_t cpu_read(uint16_t address, uint8_t poll) {
  return ::cpu_read(address, poll);
}
[[maybe_unused, gnu::noinline]] static void cpu_ram_write(uint16_t pc, uint16_t address, uint8_t value, uint8_t poll) {
  ::cpu_ram_write(pc, address, value, poll);
}
[[maybe_unused, gnu::noinline]] static void cpu_push(uint8_t value, uint8_t poll) { ::cpu_push(value, poll); }
[[maybe_unused, gnu::noinline]] static uint8_t cpu_ram_read_value(uint16_t pc, uint16_t address, uint8_t poll) {
  return ::cpu_data_read(pc, address, poll);
}
[[maybe_unused, gnu::noinline]] static uint8_t cpu_ram_rmw_value(uint16_t pc, uint16_t address) {
  return ::cpu_rmw_read(pc, address);
}
[[maybe_unused]] static inline uint8_t interrupt_pending() {
  return uint8_t(cpu.nmi_taken | cpu.irq_taken | cpu.reset_pending);
}

// Whole turns of a `JMP pc` at pc whose bytes are the compiled ones (high byte `hi`), run at once.
// Exact: while the interval stays open every turn is three deferred ROM accesses and nothing
// else; no interrupt can become pending, the gate and the frame end cannot change, and no unit
// runs before the budget is spent (settling catches them up by `used`, however it was counted).
// So the turns that start with three cycles of budget left end as one by one, with the last
// access that of the high byte; the rest go access by access.
[[maybe_unused]] static inline void spin_jump_self(uint16_t pc, uint8_t hi) {
  hw_native_interval_record& iv = hw_native_interval;
  if (!hw_native_spin_enabled || !rom_access_deferred_plainly() || interrupt_pending() || iv.budget < 3) return;
  const int32_t turns = iv.budget / 3;
  iv.budget -= 3 * turns;
  iv.used = uint16_t(iv.used + 3 * turns);
  iv.fetches = uint16_t(iv.fetches + turns);
  hw_dma_stalls = 0;
  iv.last_addr = uint16_t(pc + 2);
  iv.last_data = hi;
  iv.last_kind = 1;
  iv.last_driven = 1;
  hw_native_spin_cycles += uint64_t(3 * turns);
}

// The instruction's own bytes: compiled in (plain) or read from the live image (checked).
template <bool kChecked>
struct ops {
  uint16_t pc;
  uint8_t b1, b2;
  CPU_INLINE uint8_t byte(uint16_t offset, uint8_t flags) const {
    const uint16_t a = uint16_t(pc + offset);
    if constexpr (kChecked)
      return cpu_read_checked_rom(a, flags);
    else
      return cpu_read_rom(a, offset == 1 ? b1 : b2, flags);
  }
  static CPU_INLINE uint8_t read(uint16_t a, uint8_t f) { return cyc_chunk::cpu_read(a, f); }
  static CPU_INLINE void ram_write(uint16_t pc, uint16_t a, uint8_t v, uint8_t f) {
    cyc_chunk::cpu_ram_write(pc, a, v, f);
  }
  static CPU_INLINE void push(uint8_t v, uint8_t f) { cyc_chunk::cpu_push(v, f); }
  static CPU_INLINE uint8_t data_read(uint16_t pc, uint16_t a, uint8_t f) { return cpu_ram_read_value(pc, a, f); }
  static CPU_INLINE uint8_t rmw_read(uint16_t pc, uint16_t a) { return cpu_ram_rmw_value(pc, a); }
};

}  // namespace cyc_chunk
