// The 2A03's 6502 core (no decimal arithmetic): the processor record and the sequences
// that are not ordinary instructions (power-on, NMI input, interrupt/BRK/reset, jam).
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "machine/hw_machine.h"

// Saved raw in save states (all 20 bytes): the layout is a file format.
struct cpu_record {
  uint16_t pc;
  uint8_t a;
  uint8_t x;
  uint8_t y;
  uint8_t s;  // stack at $0100 + s
  uint8_t c;  // flags, one byte each, 0 or 1
  uint8_t z;
  uint8_t i;
  uint8_t d;  // kept, pushed and pulled; never changes arithmetic
  uint8_t v;
  uint8_t n;
  uint8_t nmi_level;         // last level given to the NMI input
  uint8_t nmi_edge;          // rising edge seen, not yet serviced
  uint8_t nmi_taken;         // next instruction boundary enters the NMI sequence
  uint8_t irq_taken;         // next instruction boundary enters the IRQ sequence
  uint8_t reset_pending;     // next sequence is a reset
  uint8_t jammed;            // KIL opcode stopped the processor until power-on
  uint8_t power_on_pending;  // the run loop still owes cpu_power_on_sequence
  uint8_t reserved;
};
static_assert(sizeof(cpu_record) == 20);
static_assert(alignof(cpu_record) == 2);
static_assert(offsetof(cpu_record, pc) == 0);
static_assert(offsetof(cpu_record, a) == 2);
static_assert(offsetof(cpu_record, x) == 3);
static_assert(offsetof(cpu_record, y) == 4);
static_assert(offsetof(cpu_record, s) == 5);
static_assert(offsetof(cpu_record, c) == 6);
static_assert(offsetof(cpu_record, z) == 7);
static_assert(offsetof(cpu_record, i) == 8);
static_assert(offsetof(cpu_record, d) == 9);
static_assert(offsetof(cpu_record, v) == 10);
static_assert(offsetof(cpu_record, n) == 11);
static_assert(offsetof(cpu_record, nmi_level) == 12);
static_assert(offsetof(cpu_record, nmi_edge) == 13);
static_assert(offsetof(cpu_record, nmi_taken) == 14);
static_assert(offsetof(cpu_record, irq_taken) == 15);
static_assert(offsetof(cpu_record, reset_pending) == 16);
static_assert(offsetof(cpu_record, jammed) == 17);
static_assert(offsetof(cpu_record, power_on_pending) == 18);
static_assert(offsetof(cpu_record, reserved) == 19);
static_assert(std::is_standard_layout_v<cpu_record> && std::is_trivially_copyable_v<cpu_record>);

extern cpu_record cpu;

void cpu_power_on();
// The NMI input as the clock samples it each cycle; a rising level latches the edge.
inline void cpu_nmi_input(uint8_t level) {
  if (level && !cpu.nmi_level) {
    cpu.nmi_edge = 1;
    hw_ring_nmi_edge();
  }
  cpu.nmi_level = level;
}
uint8_t cpu_interrupt(uint8_t brk);
void cpu_power_on_sequence();
void cpu_jam();
void cpu_jam_cycle();

// Status byte as pushed (b = 1 for BRK and PHP, 0 for NMI, IRQ and reset).
inline uint8_t cpu_status(uint8_t b) {
  return uint8_t(cpu.n << 7 | cpu.v << 6 | 1 << 5 | b << 4 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
}

// PLP and RTI: bits 4 and 5 are ignored.
inline void cpu_set_status(uint8_t p) {
  cpu.c = p & 1;
  cpu.z = (p >> 1) & 1;
  cpu.i = (p >> 2) & 1;
  cpu.d = (p >> 3) & 1;
  cpu.v = (p >> 6) & 1;
  cpu.n = (p >> 7) & 1;
}

// Poll point, sampled after hw_cycle_start and before the access.
inline void cpu_poll() {
  if (cpu.nmi_edge) cpu.nmi_taken = 1;
  cpu.irq_taken = uint8_t(hw_irq_line() && cpu.i == 0);
}

// Poll of the late cycle of a taken branch across a page: an IRQ already recognised stays.
inline void cpu_poll_keep_irq() {
  if (cpu.nmi_edge) cpu.nmi_taken = 1;
  if (!cpu.irq_taken) cpu.irq_taken = uint8_t(hw_irq_line() && cpu.i == 0);
}

inline bool cpu_is_kil(uint8_t opcode) {
  return (opcode & 0x0F) == 0x02 && opcode != 0x82 && opcode != 0xA2 && opcode != 0xC2 && opcode != 0xE2;
}
