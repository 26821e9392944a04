// The 6502 cycle-pattern layer, shared by the interpreter and the translated
// chunks so that their bus traffic cannot drift apart.
//
// Every template takes an operand source `Src`, which says where the bytes
// of the instruction itself come from:
//   uint16_t pc;                               address of the opcode
//   uint8_t byte(uint16_t offset, uint8_t f);  one bus cycle reading pc+offset
//   read, ram_write, push, data_read, rmw_read: the other accesses (see bus_access)
// The interpreter reads them through the bus; a translated chunk supplies
// the compiled byte (and its own access kind). Everything else (data, pointers,
// stack, dummy reads of computed addresses) goes through the access layer in
// cpu_access.h, the same for both, reached through the source's access functions.
//
// Cycle flags: bit 0 poll (IRQ re-sampled), bit 1 poll keeping an IRQ already
// recognised, bit 2 last cycle of the instruction.
//
// The templates perform the cycles after the opcode fetch and the register
// and flag effects; they never store the new pc (the caller knows it).
#pragma once

#include <cstdint>

#include "machine/cpu_access.h"

namespace cpu_pat {

// The data, pointer, stack and dummy accesses of an instruction. A source inherits this to
// reach them inlined (the interpreter); translated code supplies its own, which calls one
// out-of-line helper per bus cycle and keeps the generated code small.
struct bus_access {
  static CPU_INLINE uint8_t read(uint16_t address, uint8_t flags) { return cpu_read(address, flags); }
  static CPU_INLINE void ram_write(uint16_t instruction_address, uint16_t address, uint8_t value, uint8_t flags) {
    cpu_ram_write(instruction_address, address, value, flags);
  }
  static CPU_INLINE void push(uint8_t value, uint8_t flags) { cpu_push(value, flags); }
  static CPU_INLINE uint8_t data_read(uint16_t instruction_address, uint16_t address, uint8_t flags) {
    return cpu_data_read(instruction_address, address, flags);
  }
  static CPU_INLINE uint8_t rmw_read(uint16_t instruction_address, uint16_t address) {
    return cpu_rmw_read(instruction_address, address);
  }
};

constexpr uint8_t kPlain = 0;
constexpr uint8_t kPoll = 1;
constexpr uint8_t kLast = 4;
constexpr uint8_t kPollLast = 5;
constexpr uint8_t kKeepLast = 6;

// ---------------------------------------------------------------- ALU

CPU_INLINE void nz(uint8_t v) {
  cpu.z = v == 0;
  cpu.n = v >> 7;
}

CPU_INLINE void adc(uint8_t m) {
  const unsigned sum = unsigned(cpu.a) + m + cpu.c;
  const uint8_t r = uint8_t(sum);
  cpu.c = sum > 0xFF;
  cpu.v = ((cpu.a ^ r) & (m ^ r) & 0x80) ? 1 : 0;
  cpu.a = r;
  nz(r);
}
CPU_INLINE void sbc(uint8_t m) { adc(uint8_t(~m)); }

CPU_INLINE void compare(uint8_t reg, uint8_t m) {
  cpu.c = reg >= m;
  nz(uint8_t(reg - m));
}

CPU_INLINE uint8_t asl(uint8_t v) {
  cpu.c = v >> 7;
  v = uint8_t(v << 1);
  nz(v);
  return v;
}
CPU_INLINE uint8_t lsr(uint8_t v) {
  cpu.c = v & 1;
  v >>= 1;
  nz(v);
  return v;
}
CPU_INLINE uint8_t rol(uint8_t v) {
  const uint8_t r = uint8_t((v << 1) | cpu.c);
  cpu.c = v >> 7;
  nz(r);
  return r;
}
CPU_INLINE uint8_t ror(uint8_t v) {
  const uint8_t r = uint8_t((v >> 1) | (cpu.c << 7));
  cpu.c = v & 1;
  nz(r);
  return r;
}
CPU_INLINE uint8_t inc(uint8_t v) {
  ++v;
  nz(v);
  return v;
}
CPU_INLINE uint8_t dec(uint8_t v) {
  --v;
  nz(v);
  return v;
}
CPU_INLINE void bit(uint8_t m) {
  cpu.z = (cpu.a & m) == 0;
  cpu.v = (m >> 6) & 1;
  cpu.n = m >> 7;
}

// Unofficial immediate operations.
CPU_INLINE void anc(uint8_t m) {
  cpu.a &= m;
  nz(cpu.a);
  cpu.c = cpu.a >> 7;
}
CPU_INLINE void alr(uint8_t m) {
  const uint8_t t = cpu.a & m;
  cpu.c = t & 1;
  cpu.a = t >> 1;
  nz(cpu.a);
}
CPU_INLINE void arr(uint8_t m) {
  cpu.a = uint8_t((cpu.c << 7) | ((cpu.a & m) >> 1));
  nz(cpu.a);
  cpu.c = (cpu.a >> 6) & 1;
  cpu.v = ((cpu.a >> 6) ^ (cpu.a >> 5)) & 1;
}
CPU_INLINE void sbx(uint8_t m) {
  const uint8_t t = cpu.a & cpu.x;
  cpu.c = t >= m;
  cpu.x = uint8_t(t - m);
  nz(cpu.x);
}
CPU_INLINE void ane(uint8_t m) {
  cpu.a = cpu.x & m;
  nz(cpu.a);
}
CPU_INLINE void lxa(uint8_t m) {
  cpu.a = cpu.x = m;
  nz(m);
}
CPU_INLINE void las(uint8_t m) {
  const uint8_t t = m & cpu.s;
  cpu.a = cpu.x = cpu.s = t;
  nz(t);
}

// ------------------------------------------------- effective addresses
// Each performs the cycles up to (not including) the final access.

template <class Src>
CPU_INLINE uint16_t ea_zp(Src& s) {
  return s.byte(1, kPlain);
}

template <class Src>
CPU_INLINE uint16_t ea_zp_indexed(Src& s, uint8_t index) {
  const uint8_t base = s.byte(1, kPlain);
  Src::read(base, kPlain);  // dummy read of the unindexed zero-page address
  return uint8_t(base + index);
}

template <class Src>
CPU_INLINE uint16_t ea_abs(Src& s) {
  const uint8_t lo = s.byte(1, kPlain);
  const uint8_t hi = s.byte(2, kPlain);
  return uint16_t(hi << 8 | lo);
}

// Absolute indexed. Reads make the dummy read only on a page cross; writes and
// read-modify-write always make it. `base_hi` receives the unindexed high byte.
template <class Src, bool kAlwaysDummy>
CPU_INLINE uint16_t ea_abs_indexed(Src& s, uint8_t index, uint8_t* base_hi = nullptr) {
  const uint8_t lo = s.byte(1, kPlain);
  const uint8_t hi = s.byte(2, kPlain);
  if (base_hi) *base_hi = hi;
  const unsigned sum = unsigned(lo) + index;
  if (kAlwaysDummy || sum > 0xFF) Src::read(uint16_t(hi << 8 | (sum & 0xFF)), kPlain);
  return uint16_t((unsigned(hi) << 8) + sum);
}

template <class Src>
CPU_INLINE uint16_t ea_zp_x_indirect(Src& s) {
  const uint8_t zp = s.byte(1, kPlain);
  Src::read(zp, kPlain);  // dummy read before the index is added
  const uint8_t p = uint8_t(zp + cpu.x);
  const uint8_t lo = Src::read(p, kPlain);
  const uint8_t hi = Src::read(uint8_t(p + 1), kPlain);
  return uint16_t(hi << 8 | lo);
}

template <class Src, bool kAlwaysDummy>
CPU_INLINE uint16_t ea_zp_indirect_y(Src& s, uint8_t* base_hi = nullptr) {
  const uint8_t zp = s.byte(1, kPlain);
  const uint8_t lo = Src::read(zp, kPlain);
  const uint8_t hi = Src::read(uint8_t(zp + 1), kPlain);
  if (base_hi) *base_hi = hi;
  const unsigned sum = unsigned(lo) + cpu.y;
  if (kAlwaysDummy || sum > 0xFF) Src::read(uint16_t(hi << 8 | (sum & 0xFF)), kPlain);
  return uint16_t((unsigned(hi) << 8) + sum);
}

// ------------------------------------------------------------ modes
// The mode set as a template parameter, so one access template covers them all.
enum class mode : uint8_t { zp, zpx, zpy, abs, absx, absy, izx, izy };

template <mode M, bool kWriteForm, class Src>
CPU_INLINE uint16_t ea(Src& s) {
  if constexpr (M == mode::zp)
    return ea_zp(s);
  else if constexpr (M == mode::zpx)
    return ea_zp_indexed(s, cpu.x);
  else if constexpr (M == mode::zpy)
    return ea_zp_indexed(s, cpu.y);
  else if constexpr (M == mode::abs)
    return ea_abs(s);
  else if constexpr (M == mode::absx)
    return ea_abs_indexed<Src, kWriteForm>(s, cpu.x);
  else if constexpr (M == mode::absy)
    return ea_abs_indexed<Src, kWriteForm>(s, cpu.y);
  else if constexpr (M == mode::izx)
    return ea_zp_x_indirect(s);
  else
    return ea_zp_indirect_y<Src, kWriteForm>(s);
}

// Instruction length of a mode (opcode included).
template <mode M>
constexpr uint16_t length() {
  return (M == mode::abs || M == mode::absx || M == mode::absy) ? 3 : 2;
}

// Read instructions: `op` gets the value (after the RAM read policy).
template <mode M, class Src, class Op>
CPU_INLINE void read(Src& s, Op op) {
  const uint16_t a = ea<M, false>(s);
  op(Src::data_read(s.pc, a, kPollLast));
}

template <class Src, class Op>
CPU_INLINE void read_imm(Src& s, Op op) {
  op(s.byte(1, kPollLast));
}

// Store instructions.
template <mode M, class Src>
CPU_INLINE void write(Src& s, uint8_t value) {
  const uint16_t a = ea<M, true>(s);
  Src::ram_write(s.pc, a, value, kPollLast);
}

// Read-modify-write: read, write back the unchanged value, write the result.
template <mode M, class Src, class Op>
CPU_INLINE void rmw(Src& s, Op op) {
  const uint16_t a = ea<M, true>(s);
  const uint8_t v = Src::rmw_read(s.pc, a);
  Src::ram_write(s.pc, a, v, kPlain);
  Src::ram_write(s.pc, a, op(v), kPollLast);
}

// Implied and accumulator: dummy read of the next byte, poll and last.
template <class Src>
CPU_INLINE void implied(Src& s) {
  s.byte(1, kPollLast);
}

// The unstable stores SHA, TAS, SHX, SHY. `reg` is the register whose AND with
// the high byte replaces the target's high byte on a page cross, `value_base`
// what is ANDed with M = base high + 1 ($FF when a DMA stole cycles).
template <class Src>
CPU_INLINE void unstable_store_finish(Src& s, uint16_t target, uint8_t base_hi, uint8_t reg, uint8_t value_base) {
  // The stall count of the dummy read; the write's own cycle start clears it.
  const uint8_t m = hw_dma_stalls != 0 ? uint8_t(0xFF) : uint8_t(base_hi + 1);
  if (uint8_t(target >> 8) != base_hi) target = uint16_t(((reg & (target >> 8)) << 8) | (target & 0xFF));
  Src::ram_write(s.pc, target, uint8_t(value_base & m), kPollLast);
}

template <class Src>
CPU_INLINE void unstable_store_abs(Src& s, uint8_t index, uint8_t reg, uint8_t value_base) {
  uint8_t hi = 0;
  const uint16_t t = ea_abs_indexed<Src, true>(s, index, &hi);
  unstable_store_finish(s, t, hi, reg, value_base);
}

template <class Src>
CPU_INLINE void unstable_store_izy(Src& s, uint8_t reg, uint8_t value_base) {
  uint8_t hi = 0;
  const uint16_t t = ea_zp_indirect_y<Src, true>(s, &hi);
  unstable_store_finish(s, t, hi, reg, value_base);
}

// ------------------------------------------------------------ stack

template <class Src>
CPU_INLINE void push_reg(Src& s, uint8_t value) {
  s.byte(1, kPlain);
  Src::push(value, kPollLast);
}

// PLA/PLP: returns the pulled byte; the caller applies it after the last cycle.
template <class Src>
CPU_INLINE uint8_t pull_reg(Src& s) {
  s.byte(1, kPlain);
  Src::read(uint16_t(0x100 | cpu.s), kPlain);
  cpu.s = uint8_t(cpu.s + 1);
  return Src::read(uint16_t(0x100 | cpu.s), kPollLast);
}

// JSR: returns the target.
template <class Src>
CPU_INLINE uint16_t jsr(Src& s) {
  const uint8_t lo = s.byte(1, kPlain);
  Src::read(uint16_t(0x100 | cpu.s), kPlain);
  const uint16_t ret = uint16_t(s.pc + 2);
  Src::push(uint8_t(ret >> 8), kPlain);
  Src::push(uint8_t(ret), kPlain);
  const uint8_t hi = s.byte(2, kPollLast);
  return uint16_t(hi << 8 | lo);
}

// RTS: returns the pulled address (the new pc is one more).
template <class Src>
CPU_INLINE uint16_t rts(Src& s) {
  s.byte(1, kPlain);
  Src::read(uint16_t(0x100 | cpu.s), kPlain);
  cpu.s = uint8_t(cpu.s + 1);
  const uint8_t lo = Src::read(uint16_t(0x100 | cpu.s), kPlain);
  cpu.s = uint8_t(cpu.s + 1);
  const uint8_t hi = Src::read(uint16_t(0x100 | cpu.s), kPlain);
  const uint16_t pulled = uint16_t(hi << 8 | lo);
  Src::read(pulled, kPollLast);
  return pulled;
}

// RTI: P is restored before the last cycle, so its I counts at that poll.
template <class Src>
CPU_INLINE uint16_t rti(Src& s) {
  s.byte(1, kPlain);
  Src::read(uint16_t(0x100 | cpu.s), kPlain);
  cpu.s = uint8_t(cpu.s + 1);
  cpu_set_status(Src::read(uint16_t(0x100 | cpu.s), kPlain));
  cpu.s = uint8_t(cpu.s + 1);
  const uint8_t lo = Src::read(uint16_t(0x100 | cpu.s), kPlain);
  cpu.s = uint8_t(cpu.s + 1);
  const uint8_t hi = Src::read(uint16_t(0x100 | cpu.s), kPollLast);
  return uint16_t(hi << 8 | lo);
}

// ------------------------------------------------------------ jumps

template <class Src>
CPU_INLINE uint16_t jmp_abs(Src& s) {
  const uint8_t lo = s.byte(1, kPlain);
  const uint8_t hi = s.byte(2, kPollLast);
  return uint16_t(hi << 8 | lo);
}

// The pointer's high byte comes from the same page (the NMOS wrap).
template <class Src>
CPU_INLINE uint16_t jmp_indirect(Src& s) {
  const uint8_t plo = s.byte(1, kPlain);
  const uint8_t phi = s.byte(2, kPlain);
  const uint8_t lo = Src::read(uint16_t(phi << 8 | plo), kPlain);
  const uint8_t hi = Src::read(uint16_t(phi << 8 | uint8_t(plo + 1)), kPollLast);
  return uint16_t(hi << 8 | lo);
}

// Branch: returns the new pc. A taken branch polls on its operand read; on the
// same page its last cycle does not poll, across a page it polls keeping an
// IRQ already recognised.
template <class Src>
CPU_INLINE uint16_t branch(Src& s, uint8_t taken) {
  const uint16_t next = uint16_t(s.pc + 2);
  if (!taken) {
    s.byte(1, kPollLast);
    return next;
  }
  const uint8_t off = s.byte(1, kPoll);
  const uint16_t target = uint16_t(next + int8_t(off));
  if ((target & 0xFF00) == (next & 0xFF00)) {
    s.byte(2, kLast);
  } else {
    s.byte(2, kPlain);
    Src::read(uint16_t((target & 0x00FF) | (next & 0xFF00)), kKeepLast);
  }
  return target;
}

}  // namespace cpu_pat
