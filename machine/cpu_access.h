// One CPU bus cycle per call: the data, pointer, stack and dummy accesses of
// an instruction, with the native-interval direct path, the RAM read/write
// policies and the code watch. Shared by the interpreter and translated code.
//
// Flags: bit 0 poll (IRQ re-sampled), bit 1 poll keeping an IRQ already
// recognised, bit 2 last cycle of the instruction (the cycle's end flag).
#pragma once

#include <cstdint>

#include "machine/cpu6502.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

// The per-cycle path: always inlined into the interpreter and the chunks.
#define CPU_INLINE inline __attribute__((always_inline))

// Settles the open interval, then passes a RAM value through the read policy.
uint8_t cpu_ram_read_value(uint16_t instruction_address, uint16_t address, uint8_t value);

namespace cpu_access_detail {

// Interrupt sampling of a poll cycle, between the cycle start and the access.
CPU_INLINE void sample(uint8_t flags) {
  if (flags & 1)
    cpu_poll();
  else
    cpu_poll_keep_irq();
}

CPU_INLINE uint8_t bus_read(uint16_t address, uint8_t kind, uint8_t flags) {
  return hw_read_cycle(address, kind, flags);
}

CPU_INLINE void bus_write(uint16_t address, uint8_t value, uint8_t kind, uint8_t flags) {
  hw_write_cycle(address, value, kind, flags);
}

}  // namespace cpu_access_detail

// One read cycle (operand, pointer, dummy or data read; no policy).
CPU_INLINE uint8_t cpu_read(uint16_t address, uint8_t flags) {
  using namespace cpu_access_detail;
  if (address < 0x2000) {
    if (hw_native_direct_ok()) {
      const uint8_t v = hw.ram[address & 0x7FF];
      hw_native_defer(address, v, 1);
      return v;
    }
    return bus_read(address, HW_KIND_RAM_READ, flags);
  }
  if (address >= 0x6000 && unsigned(address - 0x6000) < hw_native_interval.window_size) {
    if (hw_native_direct_ok()) {
      const uint8_t v = hw_native_interval.prg_ram[address - 0x6000];
      hw_native_defer(address, v, 1);
      return v;
    }
  }
  return bus_read(address, HW_KIND_IO_READ, flags);
}

// One write cycle of an instruction, with the RAM write policy and the code watch.
CPU_INLINE void cpu_ram_write(uint16_t instruction_address, uint16_t address, uint8_t value, uint8_t flags) {
  using namespace cpu_access_detail;
  // cpu_ram_write polls fully whenever it polls at all.
  const uint8_t f = flags ? uint8_t((flags & 4) | 1) : uint8_t(0);
  if (address < 0x2000) {
    const uint16_t off = address & 0x7FF;
    if (cyc_cpu_ram_write_policy) {
      hw_native_flush();
      if (cyc_cpu_ram_write_policy(instruction_address, off, value)) {
        hw_cycle_start(address, HW_KIND_RAM_WRITE);
        if (f & 3) sample(f);
        hw_write_ram_view(address, value);
        hw_cycle_finish(uint8_t((f >> 2) & 1));
        return;
      }
    }
    if (hw_code_watch[off]) {
      bus_write(address, value, HW_KIND_WATCH_WRITE, f);
      return;
    }
    if (hw_native_direct_ok()) {
      hw.ram[off] = value;
      hw_native_defer(address, value, 2);
      return;
    }
    bus_write(address, value, HW_KIND_RAM_WRITE, f);
    return;
  }
  if (address >= 0x6000 && unsigned(address - 0x6000) < hw_native_interval.window_size) {
    const unsigned off = address - 0x6000u;
    // The window and its watch pointers are only set while intervals are enabled.
    if (hw_native_interval.enabled && !hw_native_interval.code_watch[off] && hw_native_direct_ok()) {
      hw_native_interval.prg_ram[off] = value;
      hw_native_defer(address, value, 2);
      return;
    }
  }
  bus_write(address, value, HW_KIND_IO_WRITE, f);
}

// Push at $0100 + s, then s - 1. No write policy; a watched stack byte takes a
// full cycle so that the bus reports the code write.
CPU_INLINE void cpu_push(uint8_t value, uint8_t flags) {
  using namespace cpu_access_detail;
  const uint16_t address = uint16_t(0x100 | cpu.s);
  if (hw_code_watch[address]) {
    bus_write(address, value, HW_KIND_WATCH_WRITE, flags);
  } else if (hw_native_direct_ok()) {
    hw.ram[address] = value;
    hw_native_defer(address, value, 2);
  } else {
    bus_write(address, value, HW_KIND_RAM_WRITE, flags);
  }
  cpu.s = uint8_t(cpu.s - 1);
}

// Data read of an instruction's effective address: RAM values pass the read policy.
CPU_INLINE uint8_t cpu_data_read(uint16_t instruction_address, uint16_t address, uint8_t flags) {
  const uint8_t v = cpu_read(address, flags);
  if (address < 0x2000 && cyc_cpu_ram_read_policy) return cpu_ram_read_value(instruction_address, address, v);
  return v;
}

// Operand read of a read-modify-write: the read policy applies only when a
// write policy is installed as well.
CPU_INLINE uint8_t cpu_rmw_read(uint16_t instruction_address, uint16_t address) {
  const uint8_t v = cpu_read(address, 0);
  if (address < 0x2000 && cyc_cpu_ram_read_policy && cyc_cpu_ram_write_policy)
    return cpu_ram_read_value(instruction_address, address, v);
  return v;
}
