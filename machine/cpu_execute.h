// One instruction after its opcode fetch, for any source of the instruction's own bytes: the
// interpreter reads them through the bus, translated code and its test driver supply compiled
// bytes. One body for all of them, so their bus patterns cannot drift apart.
#pragma once

#include "machine/cpu_patterns.h"
#include "machine/hr_profile.h"

namespace cpu_exec {

namespace pat = cpu_pat;
using pat::mode;

// These callbacks work by side effect on the global cpu: rd and imm below hand them the operand
// byte. The assignment yields the register after the store, so the flags describe the stored
// result: A = 0x0F with v = 0x80 leaves A = 0x8F, and nz is given 0x8F.
CPU_INLINE void ora(uint8_t v) { pat::nz(cpu.a |= v); }
// The trailing underscore is needed because "and" is a reserved alternative token in C++.
CPU_INLINE void and_(uint8_t v) { pat::nz(cpu.a &= v); }
CPU_INLINE void eor(uint8_t v) { pat::nz(cpu.a ^= v); }
CPU_INLINE void lda(uint8_t v) { pat::nz(cpu.a = v); }
CPU_INLINE void ldx(uint8_t v) { pat::nz(cpu.x = v); }
CPU_INLINE void ldy(uint8_t v) { pat::nz(cpu.y = v); }
// Assignment runs right to left, so X takes v first and A then takes X. Both end up equal and one
// nz call covers them.
CPU_INLINE void lax(uint8_t v) { pat::nz(cpu.a = cpu.x = v); }
// Ignores the byte, but the helper that calls it has still made the bus read, so the cycles and
// any side effect of reading an I/O address remain. Registers and flags stay as they were.
CPU_INLINE void nop_read(uint8_t) {}
// The compares pass the register by name and assign nothing, so the register keeps its value and
// the outcome is in the flags alone.
CPU_INLINE void cmp(uint8_t v) { pat::compare(cpu.a, v); }
CPU_INLINE void cpx(uint8_t v) { pat::compare(cpu.x, v); }
CPU_INLINE void cpy(uint8_t v) { pat::compare(cpu.y, v); }

// The unofficial combinations return the byte meant for memory and change A on the way. The logic
// step comes last so that N and Z describe A, while carry stays from the shift: v = 0x81 and A =
// 0x01 give memory 0x02, carry 1 and A = 0x03.
CPU_INLINE uint8_t slo(uint8_t v) {
  v = pat::asl(v);
  ora(v);
  return v;
}
// The carry from before the instruction is rotated into bit 0 ahead of the AND. With v = 0x80,
// carry 1 and A = 0xFF, memory becomes 0x01, carry stays 1 and A becomes 0x01.
CPU_INLINE uint8_t rla(uint8_t v) {
  v = pat::rol(v);
  and_(v);
  return v;
}
// With v = 0x03 and A = 0xFF, the shift gives 0x01 and carry 1, then A becomes 0xFE; 0x01 is
// returned for memory.
CPU_INLINE uint8_t sre(uint8_t v) {
  v = pat::lsr(v);
  eor(v);
  return v;
}
// The order matters because the bit rotated out becomes the carry that the addition takes in. With
// v = 0x03, carry 0 and A = 0x10, the rotate gives 0x01 and carry 1, and A becomes 0x10 + 0x01 + 1
// = 0x12. Memory gets the rotated 0x01, not the sum.
CPU_INLINE uint8_t rra(uint8_t v) {
  v = pat::ror(v);
  pat::adc(v);
  return v;
}
// The decrement wraps in eight bits, 0x00 to 0xFF, and A is compared with the new value: v = 0x11
// against A = 0x10 compares equal. A itself is not changed.
CPU_INLINE uint8_t dcp(uint8_t v) {
  --v;
  cmp(v);
  return v;
}
// The increment wraps 0xFF to 0x00 and leaves carry alone, so the subtraction uses the carry from
// before the instruction. With v = 0x01, A = 0x05 and carry 1, memory becomes 0x02 and A becomes
// 0x03.
CPU_INLINE uint8_t isc(uint8_t v) {
  ++v;
  pat::sbc(v);
  return v;
}

// Read instructions: the pattern does the bus cycles and hands the data byte to f. The pattern
// gets a copy of the operand source, and the next pc is worked out from the untouched s.pc, the
// opcode's address. cpu.pc is assigned after the pattern returns, and the cast wraps it at 64 KiB:
// a three-byte instruction at 0xFFFE continues at 0x0001.
template <mode M, class Ops, class F>
CPU_INLINE void rd(const Ops& s, F f) {
  Ops o = s;
  pat::read<M>(o, f);
  cpu.pc = uint16_t(s.pc + pat::length<M>());
}
// Immediate operands have their own pattern instead of a mode parameter, and the length is fixed:
// opcode plus one byte.
template <class Ops, class F>
CPU_INLINE void imm(const Ops& s, F f) {
  Ops o = s;
  pat::read_imm(o, f);
  cpu.pc = uint16_t(s.pc + 2);
}
// Stores: v is passed by value, so the byte is fixed from the registers before the first bus cycle
// of the pattern. Nothing here touches the flags.
template <mode M, class Ops>
CPU_INLINE void wr(const Ops& s, uint8_t v) {
  Ops o = s;
  pat::write<M>(o, v);
  cpu.pc = uint16_t(s.pc + pat::length<M>());
}
// Here f must return a value, unlike the callbacks for rd: it receives the byte read and returns
// the one to store. Flag changes, and for the unofficial combinations the change to A, happen
// inside f.
template <mode M, class Ops, class F>
CPU_INLINE void rmw(const Ops& s, F f) {
  Ops o = s;
  pat::rmw<M>(o, f);
  cpu.pc = uint16_t(s.pc + pat::length<M>());
}
// Implied and accumulator instructions: the effect follows the last cycle.
template <class Ops, class F>
CPU_INLINE void imp(const Ops& s, F f) {
  Ops o = s;
  pat::implied(o);
  f();
  cpu.pc = uint16_t(s.pc + 1);
}
// No length is added here: pat::branch returns the address to continue at for both outcomes, so an
// untaken branch must also come back with a usable pc. The condition is evaluated by the caller
// before the operand is read.
template <class Ops>
CPU_INLINE void br(const Ops& s, uint8_t taken) {
  Ops o = s;
  cpu.pc = pat::branch(o, taken);
}

// The body of one opcode, chosen at compile time: translated code instantiates only the
// opcodes it runs, and the interpreter's switch below instantiates all of them.
template <uint8_t OP, class Ops>
CPU_INLINE void execute_op(const Ops s) {
  // The blocks that do not match OP are discarded at compile time, so for many opcodes neither
  // local is used. 0xA9, for example, goes through imm with s alone.
  [[maybe_unused]] const uint16_t pc = s.pc;
  // A modifiable copy for the blocks that call a pattern directly (stack, jumps, unstable stores).
  // The helpers above take s and make their own copy.
  [[maybe_unused]] Ops o = s;
  // --- loads, logic and arithmetic
  if constexpr (OP == 0x01) {
    // The main group follows the opcode bits: 0x01, 0x05, 0x09, 0x0D, 0x11, 0x15, 0x19 and 0x1D
    // select the eight addressing modes, and adding 0x20 moves to the next operation. So 0x1D is
    // ORA absolute,X and 0x3D is AND absolute,X. A new block has to match exactly one opcode
    // value, or two bodies would run in sequence.
    rd<mode::izx>(s, ora);
  }
  if constexpr (OP == 0x05) {
    rd<mode::zp>(s, ora);
  }
  if constexpr (OP == 0x09) {
    imm(s, ora);
  }
  if constexpr (OP == 0x0D) {
    rd<mode::abs>(s, ora);
  }
  if constexpr (OP == 0x11) {
    rd<mode::izy>(s, ora);
  }
  if constexpr (OP == 0x15) {
    rd<mode::zpx>(s, ora);
  }
  if constexpr (OP == 0x19) {
    rd<mode::absy>(s, ora);
  }
  if constexpr (OP == 0x1D) {
    rd<mode::absx>(s, ora);
  }
  if constexpr (OP == 0x21) {
    rd<mode::izx>(s, and_);
  }
  if constexpr (OP == 0x25) {
    rd<mode::zp>(s, and_);
  }
  if constexpr (OP == 0x29) {
    imm(s, and_);
  }
  if constexpr (OP == 0x2D) {
    rd<mode::abs>(s, and_);
  }
  if constexpr (OP == 0x31) {
    rd<mode::izy>(s, and_);
  }
  if constexpr (OP == 0x35) {
    rd<mode::zpx>(s, and_);
  }
  if constexpr (OP == 0x39) {
    rd<mode::absy>(s, and_);
  }
  if constexpr (OP == 0x3D) {
    rd<mode::absx>(s, and_);
  }
  if constexpr (OP == 0x41) {
    rd<mode::izx>(s, eor);
  }
  if constexpr (OP == 0x45) {
    rd<mode::zp>(s, eor);
  }
  if constexpr (OP == 0x49) {
    imm(s, eor);
  }
  if constexpr (OP == 0x4D) {
    rd<mode::abs>(s, eor);
  }
  if constexpr (OP == 0x51) {
    rd<mode::izy>(s, eor);
  }
  if constexpr (OP == 0x55) {
    rd<mode::zpx>(s, eor);
  }
  if constexpr (OP == 0x59) {
    rd<mode::absy>(s, eor);
  }
  if constexpr (OP == 0x5D) {
    rd<mode::absx>(s, eor);
  }
  if constexpr (OP == 0x61) {
    rd<mode::izx>(s, pat::adc);
  }
  if constexpr (OP == 0x65) {
    rd<mode::zp>(s, pat::adc);
  }
  if constexpr (OP == 0x69) {
    imm(s, pat::adc);
  }
  if constexpr (OP == 0x6D) {
    rd<mode::abs>(s, pat::adc);
  }
  if constexpr (OP == 0x71) {
    rd<mode::izy>(s, pat::adc);
  }
  if constexpr (OP == 0x75) {
    rd<mode::zpx>(s, pat::adc);
  }
  if constexpr (OP == 0x79) {
    rd<mode::absy>(s, pat::adc);
  }
  if constexpr (OP == 0x7D) {
    rd<mode::absx>(s, pat::adc);
  }
  if constexpr (OP == 0xA1) {
    rd<mode::izx>(s, lda);
  }
  if constexpr (OP == 0xA5) {
    rd<mode::zp>(s, lda);
  }
  if constexpr (OP == 0xA9) {
    imm(s, lda);
  }
  if constexpr (OP == 0xAD) {
    rd<mode::abs>(s, lda);
  }
  if constexpr (OP == 0xB1) {
    rd<mode::izy>(s, lda);
  }
  if constexpr (OP == 0xB5) {
    rd<mode::zpx>(s, lda);
  }
  if constexpr (OP == 0xB9) {
    rd<mode::absy>(s, lda);
  }
  if constexpr (OP == 0xBD) {
    rd<mode::absx>(s, lda);
  }
  if constexpr (OP == 0xA2) {
    imm(s, ldx);
  }
  if constexpr (OP == 0xA6) {
    rd<mode::zp>(s, ldx);
  }
  if constexpr (OP == 0xAE) {
    rd<mode::abs>(s, ldx);
  }
  if constexpr (OP == 0xB6) {
    // LDX is indexed by Y, as X is its destination. Its neighbours 0xB4 and 0xB5 use X, so the
    // mode cannot be copied from them; 0xBE below differs from 0xBC and 0xBD in the same way.
    rd<mode::zpy>(s, ldx);
  }
  if constexpr (OP == 0xBE) {
    rd<mode::absy>(s, ldx);
  }
  if constexpr (OP == 0xA0) {
    imm(s, ldy);
  }
  if constexpr (OP == 0xA4) {
    rd<mode::zp>(s, ldy);
  }
  if constexpr (OP == 0xAC) {
    rd<mode::abs>(s, ldy);
  }
  if constexpr (OP == 0xB4) {
    rd<mode::zpx>(s, ldy);
  }
  if constexpr (OP == 0xBC) {
    rd<mode::absx>(s, ldy);
  }
  if constexpr (OP == 0xC1) {
    rd<mode::izx>(s, cmp);
  }
  if constexpr (OP == 0xC5) {
    rd<mode::zp>(s, cmp);
  }
  if constexpr (OP == 0xC9) {
    imm(s, cmp);
  }
  if constexpr (OP == 0xCD) {
    rd<mode::abs>(s, cmp);
  }
  if constexpr (OP == 0xD1) {
    rd<mode::izy>(s, cmp);
  }
  if constexpr (OP == 0xD5) {
    rd<mode::zpx>(s, cmp);
  }
  if constexpr (OP == 0xD9) {
    rd<mode::absy>(s, cmp);
  }
  if constexpr (OP == 0xDD) {
    rd<mode::absx>(s, cmp);
  }
  if constexpr (OP == 0xE0) {
    imm(s, cpx);
  }
  if constexpr (OP == 0xE4) {
    rd<mode::zp>(s, cpx);
  }
  if constexpr (OP == 0xEC) {
    rd<mode::abs>(s, cpx);
  }
  if constexpr (OP == 0xC0) {
    imm(s, cpy);
  }
  if constexpr (OP == 0xC4) {
    rd<mode::zp>(s, cpy);
  }
  if constexpr (OP == 0xCC) {
    rd<mode::abs>(s, cpy);
  }
  if constexpr (OP == 0xE1) {
    rd<mode::izx>(s, pat::sbc);
  }
  if constexpr (OP == 0xE5) {
    rd<mode::zp>(s, pat::sbc);
  }
  if constexpr (OP == 0xE9 || OP == 0xEB) {
    // 0xEB is an unofficial duplicate of the official SBC immediate, 0xE9.
    imm(s, pat::sbc);
  }
  if constexpr (OP == 0xED) {
    rd<mode::abs>(s, pat::sbc);
  }
  if constexpr (OP == 0xF1) {
    rd<mode::izy>(s, pat::sbc);
  }
  if constexpr (OP == 0xF5) {
    rd<mode::zpx>(s, pat::sbc);
  }
  if constexpr (OP == 0xF9) {
    rd<mode::absy>(s, pat::sbc);
  }
  if constexpr (OP == 0xFD) {
    rd<mode::absx>(s, pat::sbc);
  }
  if constexpr (OP == 0x24) {
    // BIT leaves A alone: on the 6502, N and V are copied from bits 7 and 6 of the memory byte and
    // Z tells whether A & byte is zero. With A = 0x3F and a byte of 0xC0, all three are set.
    rd<mode::zp>(s, pat::bit);
  }
  if constexpr (OP == 0x2C) {
    rd<mode::abs>(s, pat::bit);
  }
  // --- stores
  if constexpr (OP == 0x81) {
    wr<mode::izx>(s, cpu.a);
  }
  if constexpr (OP == 0x85) {
    wr<mode::zp>(s, cpu.a);
  }
  if constexpr (OP == 0x8D) {
    wr<mode::abs>(s, cpu.a);
  }
  if constexpr (OP == 0x91) {
    wr<mode::izy>(s, cpu.a);
  }
  if constexpr (OP == 0x95) {
    wr<mode::zpx>(s, cpu.a);
  }
  if constexpr (OP == 0x99) {
    wr<mode::absy>(s, cpu.a);
  }
  if constexpr (OP == 0x9D) {
    wr<mode::absx>(s, cpu.a);
  }
  if constexpr (OP == 0x86) {
    wr<mode::zp>(s, cpu.x);
  }
  if constexpr (OP == 0x8E) {
    wr<mode::abs>(s, cpu.x);
  }
  if constexpr (OP == 0x96) {
    // As with LDX, the register being stored is X, so the index is Y.
    wr<mode::zpy>(s, cpu.x);
  }
  if constexpr (OP == 0x84) {
    wr<mode::zp>(s, cpu.y);
  }
  if constexpr (OP == 0x8C) {
    wr<mode::abs>(s, cpu.y);
  }
  if constexpr (OP == 0x94) {
    wr<mode::zpx>(s, cpu.y);
  }
  // --- read-modify-write on memory
  if constexpr (OP == 0x06) {
    rmw<mode::zp>(s, pat::asl);
  }
  if constexpr (OP == 0x0E) {
    rmw<mode::abs>(s, pat::asl);
  }
  if constexpr (OP == 0x16) {
    rmw<mode::zpx>(s, pat::asl);
  }
  if constexpr (OP == 0x1E) {
    rmw<mode::absx>(s, pat::asl);
  }
  if constexpr (OP == 0x26) {
    rmw<mode::zp>(s, pat::rol);
  }
  if constexpr (OP == 0x2E) {
    rmw<mode::abs>(s, pat::rol);
  }
  if constexpr (OP == 0x36) {
    rmw<mode::zpx>(s, pat::rol);
  }
  if constexpr (OP == 0x3E) {
    rmw<mode::absx>(s, pat::rol);
  }
  if constexpr (OP == 0x46) {
    rmw<mode::zp>(s, pat::lsr);
  }
  if constexpr (OP == 0x4E) {
    rmw<mode::abs>(s, pat::lsr);
  }
  if constexpr (OP == 0x56) {
    rmw<mode::zpx>(s, pat::lsr);
  }
  if constexpr (OP == 0x5E) {
    rmw<mode::absx>(s, pat::lsr);
  }
  if constexpr (OP == 0x66) {
    rmw<mode::zp>(s, pat::ror);
  }
  if constexpr (OP == 0x6E) {
    rmw<mode::abs>(s, pat::ror);
  }
  if constexpr (OP == 0x76) {
    rmw<mode::zpx>(s, pat::ror);
  }
  if constexpr (OP == 0x7E) {
    rmw<mode::absx>(s, pat::ror);
  }
  if constexpr (OP == 0xC6) {
    // Increments and decrements wrap in eight bits and, on the 6502, leave carry as it was, which
    // is why multi-byte counters in programs test Z and not C.
    rmw<mode::zp>(s, pat::dec);
  }
  if constexpr (OP == 0xCE) {
    rmw<mode::abs>(s, pat::dec);
  }
  if constexpr (OP == 0xD6) {
    rmw<mode::zpx>(s, pat::dec);
  }
  if constexpr (OP == 0xDE) {
    rmw<mode::absx>(s, pat::dec);
  }
  if constexpr (OP == 0xE6) {
    rmw<mode::zp>(s, pat::inc);
  }
  if constexpr (OP == 0xEE) {
    rmw<mode::abs>(s, pat::inc);
  }
  if constexpr (OP == 0xF6) {
    rmw<mode::zpx>(s, pat::inc);
  }
  if constexpr (OP == 0xFE) {
    rmw<mode::absx>(s, pat::inc);
  }
  // --- accumulator and implied
  if constexpr (OP == 0x0A) {
    // The accumulator forms share the shift functions of the memory forms, which set the flags;
    // only the destination of the returned byte differs.
    imp(s, [] { cpu.a = pat::asl(cpu.a); });
  }
  if constexpr (OP == 0x2A) {
    imp(s, [] { cpu.a = pat::rol(cpu.a); });
  }
  if constexpr (OP == 0x4A) {
    imp(s, [] { cpu.a = pat::lsr(cpu.a); });
  }
  if constexpr (OP == 0x6A) {
    imp(s, [] { cpu.a = pat::ror(cpu.a); });
  }
  if constexpr (OP == 0x18) {
    imp(s, [] { cpu.c = 0; });
  }
  if constexpr (OP == 0x38) {
    imp(s, [] { cpu.c = 1; });
  }
  if constexpr (OP == 0x58) {
    imp(s, [] { cpu.i = 0; });  // after the poll: one instruction late
  }
  if constexpr (OP == 0x78) {
    imp(s, [] { cpu.i = 1; });
  }
  if constexpr (OP == 0xB8) {
    imp(s, [] { cpu.v = 0; });
  }
  if constexpr (OP == 0xD8) {
    imp(s, [] { cpu.d = 0; });
  }
  if constexpr (OP == 0xF8) {
    imp(s, [] { cpu.d = 1; });
  }
  if constexpr (OP == 0x88) {
    // Pre-decrement hands nz the new value: Y = 0x01 gives 0x00 and sets Z, Y = 0x00 wraps to 0xFF
    // and sets N.
    imp(s, [] { pat::nz(--cpu.y); });
  }
  if constexpr (OP == 0xC8) {
    imp(s, [] { pat::nz(++cpu.y); });
  }
  if constexpr (OP == 0xCA) {
    imp(s, [] { pat::nz(--cpu.x); });
  }
  if constexpr (OP == 0xE8) {
    imp(s, [] { pat::nz(++cpu.x); });
  }
  if constexpr (OP == 0x8A) {
    imp(s, [] { pat::nz(cpu.a = cpu.x); });
  }
  if constexpr (OP == 0x98) {
    imp(s, [] { pat::nz(cpu.a = cpu.y); });
  }
  if constexpr (OP == 0xA8) {
    imp(s, [] { pat::nz(cpu.y = cpu.a); });
  }
  if constexpr (OP == 0xAA) {
    imp(s, [] { pat::nz(cpu.x = cpu.a); });
  }
  if constexpr (OP == 0xBA) {
    // TSX sets N and Z from the copied stack pointer. Its counterpart TXS, below, must leave the
    // flags alone, hence no nz call there.
    imp(s, [] { pat::nz(cpu.x = cpu.s); });
  }
  if constexpr (OP == 0x9A) {
    imp(s, [] { cpu.s = cpu.x; });
  }
  if constexpr (OP == 0x1A || OP == 0x3A || OP == 0x5A || OP == 0x7A || OP == 0xDA || OP == 0xEA || OP == 0xFA) {
    // The official NOP 0xEA and its six unofficial one-byte twins: the empty callback leaves just
    // the bus cycles and pc + 1.
    imp(s, [] {});
  }
  // --- stack
  if constexpr (OP == 0x48) {
    pat::push_reg(o, cpu.a);
    cpu.pc = uint16_t(pc + 1);
  }
  if constexpr (OP == 0x08) {
    // On the 6502, PHP pushes the status with the B bit set, unlike a hardware interrupt entry.
    // The flags themselves are not changed.
    pat::push_reg(o, cpu_status(1));
    cpu.pc = uint16_t(pc + 1);
  }
  if constexpr (OP == 0x68) {
    // Unlike PHA, PLA sets N and Z, from the pulled byte.
    const uint8_t v = pat::pull_reg(o);
    pat::nz(cpu.a = v);
    cpu.pc = uint16_t(pc + 1);
  }
  if constexpr (OP == 0x28) {
    const uint8_t v = pat::pull_reg(o);
    cpu_set_status(v);  // after the poll: one instruction late
    cpu.pc = uint16_t(pc + 1);
  }
  // --- jumps, calls, returns
  if constexpr (OP == 0x4C) {
    // For jumps and calls the pattern returns the whole new pc, so no instruction length is added.
    cpu.pc = pat::jmp_abs(o);
  }
  if constexpr (OP == 0x6C) {
    cpu.pc = pat::jmp_indirect(o);
  }
  if constexpr (OP == 0x20) {
    cpu.pc = pat::jsr(o);
  }
  if constexpr (OP == 0x60) {
    const uint16_t pulled = pat::rts(o);
    // JSR pushes the address of its own last byte, so the pulled value is one short. A JSR at
    // 0x8000 pushes 0x8002, and the return continues at 0x8003.
    cpu.pc = uint16_t(pulled + 1);
    // Called after pc is final, because the observer is given the address of cpu.pc. The second
    // argument is the low byte of the pulled address before the + 1, 0x02 in the example above.
    // The third is the stack address that S points to after both pulls: with S = 0xFD it is
    // 0x01FD, where the high byte of the return address was. A null observer is skipped.
    if (cyc_cpu_rts_observer) cyc_cpu_rts_observer(&cpu.pc, uint8_t(pulled), uint16_t(0x100 | cpu.s), &hw);
  }
  if constexpr (OP == 0x40) {
    // No + 1 here, in contrast to RTS: an interrupt entry pushes the exact address to resume at.
    // hr_int_leave follows once that pc is in place.
    cpu.pc = pat::rti(o);
    hr_int_leave();
  }
  if constexpr (OP == 0x00) {
    // BRK shares the entry routine of hardware interrupts; the argument 1 sets it apart from the 0
    // that the wait loop's rom_instruction passes for an interrupt found at a fetch. This block
    // writes no pc of its own, so the entry routine has to provide it.
    cpu_interrupt(1);
  }
  // --- branches
  if constexpr (OP == 0x10) {
    // Branch opcodes encode their test: bits 7-6 pick the flag (N, V, C, Z) and bit 5 the value
    // that takes the branch. 0xF0 has 11 and 1, so it is taken when Z is set; 0xD0 has 11 and 0,
    // so it is taken when Z is clear.
    br(s, cpu.n == 0);
  }
  if constexpr (OP == 0x30) {
    br(s, cpu.n != 0);
  }
  if constexpr (OP == 0x50) {
    br(s, cpu.v == 0);
  }
  if constexpr (OP == 0x70) {
    br(s, cpu.v != 0);
  }
  if constexpr (OP == 0x90) {
    br(s, cpu.c == 0);
  }
  if constexpr (OP == 0xB0) {
    br(s, cpu.c != 0);
  }
  if constexpr (OP == 0xD0) {
    br(s, cpu.z == 0);
  }
  if constexpr (OP == 0xF0) {
    br(s, cpu.z != 0);
  }
  // --- jams
  if constexpr (OP == 0x02 || OP == 0x12 || OP == 0x22 || OP == 0x32 || OP == 0x42 || OP == 0x52 || OP == 0x62 ||
                OP == 0x72 || OP == 0x92 || OP == 0xB2 || OP == 0xD2 || OP == 0xF2) {
    // These opcodes halt a 6502 until reset, so there is no next instruction and no pc update
    // here.
    cpu_jam();
  }
  // --- unofficial read-modify-write combinations
  if constexpr (OP == 0x03) {
    // Each combination has seven modes, again 0x20 apart from one operation to the next: 0x03 is
    // SLO and 0x23 is RLA, both with izx. The izx, izy and absy forms of rmw are used by this
    // group alone; the official shifts, INC and DEC have zp, zpx, abs and absx.
    rmw<mode::izx>(s, slo);
  }
  if constexpr (OP == 0x07) {
    rmw<mode::zp>(s, slo);
  }
  if constexpr (OP == 0x0F) {
    rmw<mode::abs>(s, slo);
  }
  if constexpr (OP == 0x13) {
    rmw<mode::izy>(s, slo);
  }
  if constexpr (OP == 0x17) {
    rmw<mode::zpx>(s, slo);
  }
  if constexpr (OP == 0x1B) {
    rmw<mode::absy>(s, slo);
  }
  if constexpr (OP == 0x1F) {
    rmw<mode::absx>(s, slo);
  }
  if constexpr (OP == 0x23) {
    rmw<mode::izx>(s, rla);
  }
  if constexpr (OP == 0x27) {
    rmw<mode::zp>(s, rla);
  }
  if constexpr (OP == 0x2F) {
    rmw<mode::abs>(s, rla);
  }
  if constexpr (OP == 0x33) {
    rmw<mode::izy>(s, rla);
  }
  if constexpr (OP == 0x37) {
    rmw<mode::zpx>(s, rla);
  }
  if constexpr (OP == 0x3B) {
    rmw<mode::absy>(s, rla);
  }
  if constexpr (OP == 0x3F) {
    rmw<mode::absx>(s, rla);
  }
  if constexpr (OP == 0x43) {
    rmw<mode::izx>(s, sre);
  }
  if constexpr (OP == 0x47) {
    rmw<mode::zp>(s, sre);
  }
  if constexpr (OP == 0x4F) {
    rmw<mode::abs>(s, sre);
  }
  if constexpr (OP == 0x53) {
    rmw<mode::izy>(s, sre);
  }
  if constexpr (OP == 0x57) {
    rmw<mode::zpx>(s, sre);
  }
  if constexpr (OP == 0x5B) {
    rmw<mode::absy>(s, sre);
  }
  if constexpr (OP == 0x5F) {
    rmw<mode::absx>(s, sre);
  }
  if constexpr (OP == 0x63) {
    rmw<mode::izx>(s, rra);
  }
  if constexpr (OP == 0x67) {
    rmw<mode::zp>(s, rra);
  }
  if constexpr (OP == 0x6F) {
    rmw<mode::abs>(s, rra);
  }
  if constexpr (OP == 0x73) {
    rmw<mode::izy>(s, rra);
  }
  if constexpr (OP == 0x77) {
    rmw<mode::zpx>(s, rra);
  }
  if constexpr (OP == 0x7B) {
    rmw<mode::absy>(s, rra);
  }
  if constexpr (OP == 0x7F) {
    rmw<mode::absx>(s, rra);
  }
  if constexpr (OP == 0xC3) {
    rmw<mode::izx>(s, dcp);
  }
  if constexpr (OP == 0xC7) {
    rmw<mode::zp>(s, dcp);
  }
  if constexpr (OP == 0xCF) {
    rmw<mode::abs>(s, dcp);
  }
  if constexpr (OP == 0xD3) {
    rmw<mode::izy>(s, dcp);
  }
  if constexpr (OP == 0xD7) {
    rmw<mode::zpx>(s, dcp);
  }
  if constexpr (OP == 0xDB) {
    rmw<mode::absy>(s, dcp);
  }
  if constexpr (OP == 0xDF) {
    rmw<mode::absx>(s, dcp);
  }
  if constexpr (OP == 0xE3) {
    rmw<mode::izx>(s, isc);
  }
  if constexpr (OP == 0xE7) {
    rmw<mode::zp>(s, isc);
  }
  if constexpr (OP == 0xEF) {
    rmw<mode::abs>(s, isc);
  }
  if constexpr (OP == 0xF3) {
    rmw<mode::izy>(s, isc);
  }
  if constexpr (OP == 0xF7) {
    rmw<mode::zpx>(s, isc);
  }
  if constexpr (OP == 0xFB) {
    rmw<mode::absy>(s, isc);
  }
  if constexpr (OP == 0xFF) {
    rmw<mode::absx>(s, isc);
  }
  // --- unofficial loads and stores
  if constexpr (OP == 0xA3) {
    rd<mode::izx>(s, lax);
  }
  if constexpr (OP == 0xA7) {
    rd<mode::zp>(s, lax);
  }
  if constexpr (OP == 0xAF) {
    rd<mode::abs>(s, lax);
  }
  if constexpr (OP == 0xB3) {
    rd<mode::izy>(s, lax);
  }
  if constexpr (OP == 0xB7) {
    // X is a destination here, so the index is Y, as for LDX; 0xBF below follows the same rule.
    rd<mode::zpy>(s, lax);
  }
  if constexpr (OP == 0xBF) {
    rd<mode::absy>(s, lax);
  }
  if constexpr (OP == 0x83) {
    // Stores A & X without changing either register or any flag: A = 0xF0 and X = 0x3C write 0x30.
    wr<mode::izx>(s, uint8_t(cpu.a & cpu.x));
  }
  if constexpr (OP == 0x87) {
    wr<mode::zp>(s, uint8_t(cpu.a & cpu.x));
  }
  if constexpr (OP == 0x8F) {
    wr<mode::abs>(s, uint8_t(cpu.a & cpu.x));
  }
  if constexpr (OP == 0x97) {
    wr<mode::zpy>(s, uint8_t(cpu.a & cpu.x));
  }
  if constexpr (OP == 0xBB) {
    // On the 6502 this opcode ANDs the byte with S and puts the result in A, X and S. Memory is
    // only read, so it takes the ordinary read path with its changes made in the callback.
    rd<mode::absy>(s, pat::las);
  }
  // --- unofficial immediates
  if constexpr (OP == 0x0B || OP == 0x2B) {
    // Both opcodes do the same: an AND with A after which carry equals bit 7 of the result.
    imm(s, pat::anc);
  }
  if constexpr (OP == 0x4B) {
    imm(s, pat::alr);
  }
  if constexpr (OP == 0x6B) {
    imm(s, pat::arr);
  }
  if constexpr (OP == 0xCB) {
    imm(s, pat::sbx);
  }
  if constexpr (OP == 0x8B) {
    // On real chips the results of this opcode and of 0xAB depend on a constant that varies from
    // chip to chip. Whatever value is used is settled inside the callbacks, which get just the
    // operand byte from here.
    imm(s, pat::ane);
  }
  if constexpr (OP == 0xAB) {
    imm(s, pat::lxa);
  }
  if constexpr (OP == 0x80 || OP == 0x82 || OP == 0x89 || OP == 0xC2 || OP == 0xE2) {
    // These NOPs have an operand byte, so they must advance by two; treating them like 0xEA would
    // run the operand as an opcode.
    imm(s, nop_read);
  }
  // --- unofficial NOPs with a data read
  if constexpr (OP == 0x04 || OP == 0x44 || OP == 0x64) {
    rd<mode::zp>(s, nop_read);
  }
  if constexpr (OP == 0x14 || OP == 0x34 || OP == 0x54 || OP == 0x74 || OP == 0xD4 || OP == 0xF4) {
    rd<mode::zpx>(s, nop_read);
  }
  if constexpr (OP == 0x0C) {
    rd<mode::abs>(s, nop_read);
  }
  if constexpr (OP == 0x1C || OP == 0x3C || OP == 0x5C || OP == 0x7C || OP == 0xDC || OP == 0xFC) {
    // Going through the same read pattern as LDA absolute,X gives these NOPs the same bus accesses
    // and cycle count as that load, including whatever it does on a page crossing.
    rd<mode::absx>(s, nop_read);
  }
  // --- the unstable stores
  if constexpr (OP == 0x9F) {
    // Arguments are the index register, the other register and the byte before the pattern's own
    // handling. The mask passes all of A except bits 1 and 3, which need the same bit set in X:
    // with A = 0xFF, X = 0x00 gives 0xF5 and X = 0x02 gives 0xF7. The pattern is called directly,
    // so the three-byte length is added by hand.
    pat::unstable_store_abs(o, cpu.y, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
    cpu.pc = uint16_t(pc + 3);
  }
  if constexpr (OP == 0x93) {
    // The same byte as for 0x9F, but the index is implied by the (zp),Y mode and is not passed,
    // and the instruction is two bytes long.
    pat::unstable_store_izy(o, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
    cpu.pc = uint16_t(pc + 2);
  }
  if constexpr (OP == 0x9B) {
    // S is replaced before the bus cycles and no flag is set. The stored byte does not depend on
    // S, so it is worked out just as for 0x9F.
    cpu.s = cpu.a & cpu.x;
    pat::unstable_store_abs(o, cpu.y, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
    cpu.pc = uint16_t(pc + 3);
  }
  if constexpr (OP == 0x9E) {
    pat::unstable_store_abs(o, cpu.y, cpu.x, cpu.x);
    cpu.pc = uint16_t(pc + 3);
  }
  if constexpr (OP == 0x9C) {
    // The mirror image of 0x9E: X is the index and Y is stored. Swapping the first two arguments
    // would index by the wrong register.
    pat::unstable_store_abs(o, cpu.x, cpu.y, cpu.y);
    cpu.pc = uint16_t(pc + 3);
  }
}

// Runtime dispatch for callers that know the opcode only as a value, such as rom_instruction in
// the wait loops. Each case enters its own instantiation of execute_op, so the long chain of tests
// there costs nothing at run time.
template <class Ops>
CPU_INLINE void execute(const Ops s, uint8_t op) {
  switch (op) {
// clang-format off
#define CPU_EXEC_CASE(n) case n: execute_op<n>(s); break;
    // Literal numbers are needed because the opcode is a template argument. The list covers 0x00
    // to 0xFF, so a uint8_t always finds a case and no default is needed. Dropping one would make
    // that opcode do nothing and leave cpu.pc in place.
    CPU_EXEC_CASE(0x00) CPU_EXEC_CASE(0x01) CPU_EXEC_CASE(0x02) CPU_EXEC_CASE(0x03) CPU_EXEC_CASE(0x04)
    CPU_EXEC_CASE(0x05) CPU_EXEC_CASE(0x06) CPU_EXEC_CASE(0x07) CPU_EXEC_CASE(0x08) CPU_EXEC_CASE(0x09)
    CPU_EXEC_CASE(0x0A) CPU_EXEC_CASE(0x0B) CPU_EXEC_CASE(0x0C) CPU_EXEC_CASE(0x0D) CPU_EXEC_CASE(0x0E)
    CPU_EXEC_CASE(0x0F) CPU_EXEC_CASE(0x10) CPU_EXEC_CASE(0x11) CPU_EXEC_CASE(0x12) CPU_EXEC_CASE(0x13)
    CPU_EXEC_CASE(0x14) CPU_EXEC_CASE(0x15) CPU_EXEC_CASE(0x16) CPU_EXEC_CASE(0x17) CPU_EXEC_CASE(0x18)
    CPU_EXEC_CASE(0x19) CPU_EXEC_CASE(0x1A) CPU_EXEC_CASE(0x1B) CPU_EXEC_CASE(0x1C) CPU_EXEC_CASE(0x1D)
    CPU_EXEC_CASE(0x1E) CPU_EXEC_CASE(0x1F) CPU_EXEC_CASE(0x20) CPU_EXEC_CASE(0x21) CPU_EXEC_CASE(0x22)
    CPU_EXEC_CASE(0x23) CPU_EXEC_CASE(0x24) CPU_EXEC_CASE(0x25) CPU_EXEC_CASE(0x26) CPU_EXEC_CASE(0x27)
    CPU_EXEC_CASE(0x28) CPU_EXEC_CASE(0x29) CPU_EXEC_CASE(0x2A) CPU_EXEC_CASE(0x2B) CPU_EXEC_CASE(0x2C)
    CPU_EXEC_CASE(0x2D) CPU_EXEC_CASE(0x2E) CPU_EXEC_CASE(0x2F) CPU_EXEC_CASE(0x30) CPU_EXEC_CASE(0x31)
    CPU_EXEC_CASE(0x32) CPU_EXEC_CASE(0x33) CPU_EXEC_CASE(0x34) CPU_EXEC_CASE(0x35) CPU_EXEC_CASE(0x36)
    CPU_EXEC_CASE(0x37) CPU_EXEC_CASE(0x38) CPU_EXEC_CASE(0x39) CPU_EXEC_CASE(0x3A) CPU_EXEC_CASE(0x3B)
    CPU_EXEC_CASE(0x3C) CPU_EXEC_CASE(0x3D) CPU_EXEC_CASE(0x3E) CPU_EXEC_CASE(0x3F) CPU_EXEC_CASE(0x40)
    CPU_EXEC_CASE(0x41) CPU_EXEC_CASE(0x42) CPU_EXEC_CASE(0x43) CPU_EXEC_CASE(0x44) CPU_EXEC_CASE(0x45)
    CPU_EXEC_CASE(0x46) CPU_EXEC_CASE(0x47) CPU_EXEC_CASE(0x48) CPU_EXEC_CASE(0x49) CPU_EXEC_CASE(0x4A)
    CPU_EXEC_CASE(0x4B) CPU_EXEC_CASE(0x4C) CPU_EXEC_CASE(0x4D) CPU_EXEC_CASE(0x4E) CPU_EXEC_CASE(0x4F)
    CPU_EXEC_CASE(0x50) CPU_EXEC_CASE(0x51) CPU_EXEC_CASE(0x52) CPU_EXEC_CASE(0x53) CPU_EXEC_CASE(0x54)
    CPU_EXEC_CASE(0x55) CPU_EXEC_CASE(0x56) CPU_EXEC_CASE(0x57) CPU_EXEC_CASE(0x58) CPU_EXEC_CASE(0x59)
    CPU_EXEC_CASE(0x5A) CPU_EXEC_CASE(0x5B) CPU_EXEC_CASE(0x5C) CPU_EXEC_CASE(0x5D) CPU_EXEC_CASE(0x5E)
    CPU_EXEC_CASE(0x5F) CPU_EXEC_CASE(0x60) CPU_EXEC_CASE(0x61) CPU_EXEC_CASE(0x62) CPU_EXEC_CASE(0x63)
    CPU_EXEC_CASE(0x64) CPU_EXEC_CASE(0x65) CPU_EXEC_CASE(0x66) CPU_EXEC_CASE(0x67) CPU_EXEC_CASE(0x68)
    CPU_EXEC_CASE(0x69) CPU_EXEC_CASE(0x6A) CPU_EXEC_CASE(0x6B) CPU_EXEC_CASE(0x6C) CPU_EXEC_CASE(0x6D)
    CPU_EXEC_CASE(0x6E) CPU_EXEC_CASE(0x6F) CPU_EXEC_CASE(0x70) CPU_EXEC_CASE(0x71) CPU_EXEC_CASE(0x72)
    CPU_EXEC_CASE(0x73) CPU_EXEC_CASE(0x74) CPU_EXEC_CASE(0x75) CPU_EXEC_CASE(0x76) CPU_EXEC_CASE(0x77)
    CPU_EXEC_CASE(0x78) CPU_EXEC_CASE(0x79) CPU_EXEC_CASE(0x7A) CPU_EXEC_CASE(0x7B) CPU_EXEC_CASE(0x7C)
    CPU_EXEC_CASE(0x7D) CPU_EXEC_CASE(0x7E) CPU_EXEC_CASE(0x7F) CPU_EXEC_CASE(0x80) CPU_EXEC_CASE(0x81)
    CPU_EXEC_CASE(0x82) CPU_EXEC_CASE(0x83) CPU_EXEC_CASE(0x84) CPU_EXEC_CASE(0x85) CPU_EXEC_CASE(0x86)
    CPU_EXEC_CASE(0x87) CPU_EXEC_CASE(0x88) CPU_EXEC_CASE(0x89) CPU_EXEC_CASE(0x8A) CPU_EXEC_CASE(0x8B)
    CPU_EXEC_CASE(0x8C) CPU_EXEC_CASE(0x8D) CPU_EXEC_CASE(0x8E) CPU_EXEC_CASE(0x8F) CPU_EXEC_CASE(0x90)
    CPU_EXEC_CASE(0x91) CPU_EXEC_CASE(0x92) CPU_EXEC_CASE(0x93) CPU_EXEC_CASE(0x94) CPU_EXEC_CASE(0x95)
    CPU_EXEC_CASE(0x96) CPU_EXEC_CASE(0x97) CPU_EXEC_CASE(0x98) CPU_EXEC_CASE(0x99) CPU_EXEC_CASE(0x9A)
    CPU_EXEC_CASE(0x9B) CPU_EXEC_CASE(0x9C) CPU_EXEC_CASE(0x9D) CPU_EXEC_CASE(0x9E) CPU_EXEC_CASE(0x9F)
    CPU_EXEC_CASE(0xA0) CPU_EXEC_CASE(0xA1) CPU_EXEC_CASE(0xA2) CPU_EXEC_CASE(0xA3) CPU_EXEC_CASE(0xA4)
    CPU_EXEC_CASE(0xA5) CPU_EXEC_CASE(0xA6) CPU_EXEC_CASE(0xA7) CPU_EXEC_CASE(0xA8) CPU_EXEC_CASE(0xA9)
    CPU_EXEC_CASE(0xAA) CPU_EXEC_CASE(0xAB) CPU_EXEC_CASE(0xAC) CPU_EXEC_CASE(0xAD) CPU_EXEC_CASE(0xAE)
    CPU_EXEC_CASE(0xAF) CPU_EXEC_CASE(0xB0) CPU_EXEC_CASE(0xB1) CPU_EXEC_CASE(0xB2) CPU_EXEC_CASE(0xB3)
    CPU_EXEC_CASE(0xB4) CPU_EXEC_CASE(0xB5) CPU_EXEC_CASE(0xB6) CPU_EXEC_CASE(0xB7) CPU_EXEC_CASE(0xB8)
    CPU_EXEC_CASE(0xB9) CPU_EXEC_CASE(0xBA) CPU_EXEC_CASE(0xBB) CPU_EXEC_CASE(0xBC) CPU_EXEC_CASE(0xBD)
    CPU_EXEC_CASE(0xBE) CPU_EXEC_CASE(0xBF) CPU_EXEC_CASE(0xC0) CPU_EXEC_CASE(0xC1) CPU_EXEC_CASE(0xC2)
    CPU_EXEC_CASE(0xC3) CPU_EXEC_CASE(0xC4) CPU_EXEC_CASE(0xC5) CPU_EXEC_CASE(0xC6) CPU_EXEC_CASE(0xC7)
    CPU_EXEC_CASE(0xC8) CPU_EXEC_CASE(0xC9) CPU_EXEC_CASE(0xCA) CPU_EXEC_CASE(0xCB) CPU_EXEC_CASE(0xCC)
    CPU_EXEC_CASE(0xCD) CPU_EXEC_CASE(0xCE) CPU_EXEC_CASE(0xCF) CPU_EXEC_CASE(0xD0) CPU_EXEC_CASE(0xD1)
    CPU_EXEC_CASE(0xD2) CPU_EXEC_CASE(0xD3) CPU_EXEC_CASE(0xD4) CPU_EXEC_CASE(0xD5) CPU_EXEC_CASE(0xD6)
    CPU_EXEC_CASE(0xD7) CPU_EXEC_CASE(0xD8) CPU_EXEC_CASE(0xD9) CPU_EXEC_CASE(0xDA) CPU_EXEC_CASE(0xDB)
    CPU_EXEC_CASE(0xDC) CPU_EXEC_CASE(0xDD) CPU_EXEC_CASE(0xDE) CPU_EXEC_CASE(0xDF) CPU_EXEC_CASE(0xE0)
    CPU_EXEC_CASE(0xE1) CPU_EXEC_CASE(0xE2) CPU_EXEC_CASE(0xE3) CPU_EXEC_CASE(0xE4) CPU_EXEC_CASE(0xE5)
    CPU_EXEC_CASE(0xE6) CPU_EXEC_CASE(0xE7) CPU_EXEC_CASE(0xE8) CPU_EXEC_CASE(0xE9) CPU_EXEC_CASE(0xEA)
    CPU_EXEC_CASE(0xEB) CPU_EXEC_CASE(0xEC) CPU_EXEC_CASE(0xED) CPU_EXEC_CASE(0xEE) CPU_EXEC_CASE(0xEF)
    CPU_EXEC_CASE(0xF0) CPU_EXEC_CASE(0xF1) CPU_EXEC_CASE(0xF2) CPU_EXEC_CASE(0xF3) CPU_EXEC_CASE(0xF4)
    CPU_EXEC_CASE(0xF5) CPU_EXEC_CASE(0xF6) CPU_EXEC_CASE(0xF7) CPU_EXEC_CASE(0xF8) CPU_EXEC_CASE(0xF9)
    CPU_EXEC_CASE(0xFA) CPU_EXEC_CASE(0xFB) CPU_EXEC_CASE(0xFC) CPU_EXEC_CASE(0xFD) CPU_EXEC_CASE(0xFE)
    CPU_EXEC_CASE(0xFF)
#undef CPU_EXEC_CASE
    // clang-format on
  }
}

}  // namespace cpu_exec
