// One instruction after its opcode fetch, for any source of the instruction's own bytes: the
// interpreter reads them through the bus, translated code and its test driver supply compiled
// bytes. One body for all of them, so their bus patterns cannot drift apart.
#pragma once

#include "machine/cpu_patterns.h"
#include "machine/pending_hr.h"

namespace cpu_exec {

namespace pat = cpu_pat;
using pat::mode;

CPU_INLINE void ora(uint8_t v) { pat::nz(cpu.a |= v); }
CPU_INLINE void and_(uint8_t v) { pat::nz(cpu.a &= v); }
CPU_INLINE void eor(uint8_t v) { pat::nz(cpu.a ^= v); }
CPU_INLINE void lda(uint8_t v) { pat::nz(cpu.a = v); }
CPU_INLINE void ldx(uint8_t v) { pat::nz(cpu.x = v); }
CPU_INLINE void ldy(uint8_t v) { pat::nz(cpu.y = v); }
CPU_INLINE void lax(uint8_t v) { pat::nz(cpu.a = cpu.x = v); }
CPU_INLINE void nop_read(uint8_t) {}
CPU_INLINE void cmp(uint8_t v) { pat::compare(cpu.a, v); }
CPU_INLINE void cpx(uint8_t v) { pat::compare(cpu.x, v); }
CPU_INLINE void cpy(uint8_t v) { pat::compare(cpu.y, v); }

CPU_INLINE uint8_t slo(uint8_t v) {
  v = pat::asl(v);
  ora(v);
  return v;
}
CPU_INLINE uint8_t rla(uint8_t v) {
  v = pat::rol(v);
  and_(v);
  return v;
}
CPU_INLINE uint8_t sre(uint8_t v) {
  v = pat::lsr(v);
  eor(v);
  return v;
}
CPU_INLINE uint8_t rra(uint8_t v) {
  v = pat::ror(v);
  pat::adc(v);
  return v;
}
CPU_INLINE uint8_t dcp(uint8_t v) {
  --v;
  cmp(v);
  return v;
}
CPU_INLINE uint8_t isc(uint8_t v) {
  ++v;
  pat::sbc(v);
  return v;
}

template <mode M, class Ops, class F>
CPU_INLINE void rd(const Ops& s, F f) {
  Ops o = s;
  pat::read<M>(o, f);
  cpu.pc = uint16_t(s.pc + pat::length<M>());
}
template <class Ops, class F>
CPU_INLINE void imm(const Ops& s, F f) {
  Ops o = s;
  pat::read_imm(o, f);
  cpu.pc = uint16_t(s.pc + 2);
}
template <mode M, class Ops>
CPU_INLINE void wr(const Ops& s, uint8_t v) {
  Ops o = s;
  pat::write<M>(o, v);
  cpu.pc = uint16_t(s.pc + pat::length<M>());
}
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
template <class Ops>
CPU_INLINE void br(const Ops& s, uint8_t taken) {
  Ops o = s;
  cpu.pc = pat::branch(o, taken);
}

template <class Ops>
CPU_INLINE void execute(const Ops s, uint8_t op) {
  const uint16_t pc = s.pc;
  Ops o = s;
  switch (op) {
    // --- loads, logic and arithmetic
    case 0x01:
      rd<mode::izx>(s, ora);
      break;
    case 0x05:
      rd<mode::zp>(s, ora);
      break;
    case 0x09:
      imm(s, ora);
      break;
    case 0x0D:
      rd<mode::abs>(s, ora);
      break;
    case 0x11:
      rd<mode::izy>(s, ora);
      break;
    case 0x15:
      rd<mode::zpx>(s, ora);
      break;
    case 0x19:
      rd<mode::absy>(s, ora);
      break;
    case 0x1D:
      rd<mode::absx>(s, ora);
      break;

    case 0x21:
      rd<mode::izx>(s, and_);
      break;
    case 0x25:
      rd<mode::zp>(s, and_);
      break;
    case 0x29:
      imm(s, and_);
      break;
    case 0x2D:
      rd<mode::abs>(s, and_);
      break;
    case 0x31:
      rd<mode::izy>(s, and_);
      break;
    case 0x35:
      rd<mode::zpx>(s, and_);
      break;
    case 0x39:
      rd<mode::absy>(s, and_);
      break;
    case 0x3D:
      rd<mode::absx>(s, and_);
      break;

    case 0x41:
      rd<mode::izx>(s, eor);
      break;
    case 0x45:
      rd<mode::zp>(s, eor);
      break;
    case 0x49:
      imm(s, eor);
      break;
    case 0x4D:
      rd<mode::abs>(s, eor);
      break;
    case 0x51:
      rd<mode::izy>(s, eor);
      break;
    case 0x55:
      rd<mode::zpx>(s, eor);
      break;
    case 0x59:
      rd<mode::absy>(s, eor);
      break;
    case 0x5D:
      rd<mode::absx>(s, eor);
      break;

    case 0x61:
      rd<mode::izx>(s, pat::adc);
      break;
    case 0x65:
      rd<mode::zp>(s, pat::adc);
      break;
    case 0x69:
      imm(s, pat::adc);
      break;
    case 0x6D:
      rd<mode::abs>(s, pat::adc);
      break;
    case 0x71:
      rd<mode::izy>(s, pat::adc);
      break;
    case 0x75:
      rd<mode::zpx>(s, pat::adc);
      break;
    case 0x79:
      rd<mode::absy>(s, pat::adc);
      break;
    case 0x7D:
      rd<mode::absx>(s, pat::adc);
      break;

    case 0xA1:
      rd<mode::izx>(s, lda);
      break;
    case 0xA5:
      rd<mode::zp>(s, lda);
      break;
    case 0xA9:
      imm(s, lda);
      break;
    case 0xAD:
      rd<mode::abs>(s, lda);
      break;
    case 0xB1:
      rd<mode::izy>(s, lda);
      break;
    case 0xB5:
      rd<mode::zpx>(s, lda);
      break;
    case 0xB9:
      rd<mode::absy>(s, lda);
      break;
    case 0xBD:
      rd<mode::absx>(s, lda);
      break;

    case 0xA2:
      imm(s, ldx);
      break;
    case 0xA6:
      rd<mode::zp>(s, ldx);
      break;
    case 0xAE:
      rd<mode::abs>(s, ldx);
      break;
    case 0xB6:
      rd<mode::zpy>(s, ldx);
      break;
    case 0xBE:
      rd<mode::absy>(s, ldx);
      break;

    case 0xA0:
      imm(s, ldy);
      break;
    case 0xA4:
      rd<mode::zp>(s, ldy);
      break;
    case 0xAC:
      rd<mode::abs>(s, ldy);
      break;
    case 0xB4:
      rd<mode::zpx>(s, ldy);
      break;
    case 0xBC:
      rd<mode::absx>(s, ldy);
      break;

    case 0xC1:
      rd<mode::izx>(s, cmp);
      break;
    case 0xC5:
      rd<mode::zp>(s, cmp);
      break;
    case 0xC9:
      imm(s, cmp);
      break;
    case 0xCD:
      rd<mode::abs>(s, cmp);
      break;
    case 0xD1:
      rd<mode::izy>(s, cmp);
      break;
    case 0xD5:
      rd<mode::zpx>(s, cmp);
      break;
    case 0xD9:
      rd<mode::absy>(s, cmp);
      break;
    case 0xDD:
      rd<mode::absx>(s, cmp);
      break;

    case 0xE0:
      imm(s, cpx);
      break;
    case 0xE4:
      rd<mode::zp>(s, cpx);
      break;
    case 0xEC:
      rd<mode::abs>(s, cpx);
      break;
    case 0xC0:
      imm(s, cpy);
      break;
    case 0xC4:
      rd<mode::zp>(s, cpy);
      break;
    case 0xCC:
      rd<mode::abs>(s, cpy);
      break;

    case 0xE1:
      rd<mode::izx>(s, pat::sbc);
      break;
    case 0xE5:
      rd<mode::zp>(s, pat::sbc);
      break;
    case 0xE9:
    case 0xEB:
      imm(s, pat::sbc);
      break;
    case 0xED:
      rd<mode::abs>(s, pat::sbc);
      break;
    case 0xF1:
      rd<mode::izy>(s, pat::sbc);
      break;
    case 0xF5:
      rd<mode::zpx>(s, pat::sbc);
      break;
    case 0xF9:
      rd<mode::absy>(s, pat::sbc);
      break;
    case 0xFD:
      rd<mode::absx>(s, pat::sbc);
      break;

    case 0x24:
      rd<mode::zp>(s, pat::bit);
      break;
    case 0x2C:
      rd<mode::abs>(s, pat::bit);
      break;

    // --- stores
    case 0x81:
      wr<mode::izx>(s, cpu.a);
      break;
    case 0x85:
      wr<mode::zp>(s, cpu.a);
      break;
    case 0x8D:
      wr<mode::abs>(s, cpu.a);
      break;
    case 0x91:
      wr<mode::izy>(s, cpu.a);
      break;
    case 0x95:
      wr<mode::zpx>(s, cpu.a);
      break;
    case 0x99:
      wr<mode::absy>(s, cpu.a);
      break;
    case 0x9D:
      wr<mode::absx>(s, cpu.a);
      break;
    case 0x86:
      wr<mode::zp>(s, cpu.x);
      break;
    case 0x8E:
      wr<mode::abs>(s, cpu.x);
      break;
    case 0x96:
      wr<mode::zpy>(s, cpu.x);
      break;
    case 0x84:
      wr<mode::zp>(s, cpu.y);
      break;
    case 0x8C:
      wr<mode::abs>(s, cpu.y);
      break;
    case 0x94:
      wr<mode::zpx>(s, cpu.y);
      break;

    // --- read-modify-write on memory
    case 0x06:
      rmw<mode::zp>(s, pat::asl);
      break;
    case 0x0E:
      rmw<mode::abs>(s, pat::asl);
      break;
    case 0x16:
      rmw<mode::zpx>(s, pat::asl);
      break;
    case 0x1E:
      rmw<mode::absx>(s, pat::asl);
      break;
    case 0x26:
      rmw<mode::zp>(s, pat::rol);
      break;
    case 0x2E:
      rmw<mode::abs>(s, pat::rol);
      break;
    case 0x36:
      rmw<mode::zpx>(s, pat::rol);
      break;
    case 0x3E:
      rmw<mode::absx>(s, pat::rol);
      break;
    case 0x46:
      rmw<mode::zp>(s, pat::lsr);
      break;
    case 0x4E:
      rmw<mode::abs>(s, pat::lsr);
      break;
    case 0x56:
      rmw<mode::zpx>(s, pat::lsr);
      break;
    case 0x5E:
      rmw<mode::absx>(s, pat::lsr);
      break;
    case 0x66:
      rmw<mode::zp>(s, pat::ror);
      break;
    case 0x6E:
      rmw<mode::abs>(s, pat::ror);
      break;
    case 0x76:
      rmw<mode::zpx>(s, pat::ror);
      break;
    case 0x7E:
      rmw<mode::absx>(s, pat::ror);
      break;
    case 0xC6:
      rmw<mode::zp>(s, pat::dec);
      break;
    case 0xCE:
      rmw<mode::abs>(s, pat::dec);
      break;
    case 0xD6:
      rmw<mode::zpx>(s, pat::dec);
      break;
    case 0xDE:
      rmw<mode::absx>(s, pat::dec);
      break;
    case 0xE6:
      rmw<mode::zp>(s, pat::inc);
      break;
    case 0xEE:
      rmw<mode::abs>(s, pat::inc);
      break;
    case 0xF6:
      rmw<mode::zpx>(s, pat::inc);
      break;
    case 0xFE:
      rmw<mode::absx>(s, pat::inc);
      break;

    // --- accumulator and implied
    case 0x0A:
      imp(s, [] { cpu.a = pat::asl(cpu.a); });
      break;
    case 0x2A:
      imp(s, [] { cpu.a = pat::rol(cpu.a); });
      break;
    case 0x4A:
      imp(s, [] { cpu.a = pat::lsr(cpu.a); });
      break;
    case 0x6A:
      imp(s, [] { cpu.a = pat::ror(cpu.a); });
      break;
    case 0x18:
      imp(s, [] { cpu.c = 0; });
      break;
    case 0x38:
      imp(s, [] { cpu.c = 1; });
      break;
    case 0x58:
      imp(s, [] { cpu.i = 0; });
      break;  // after the poll: one instruction late
    case 0x78:
      imp(s, [] { cpu.i = 1; });
      break;
    case 0xB8:
      imp(s, [] { cpu.v = 0; });
      break;
    case 0xD8:
      imp(s, [] { cpu.d = 0; });
      break;
    case 0xF8:
      imp(s, [] { cpu.d = 1; });
      break;
    case 0x88:
      imp(s, [] { pat::nz(--cpu.y); });
      break;
    case 0xC8:
      imp(s, [] { pat::nz(++cpu.y); });
      break;
    case 0xCA:
      imp(s, [] { pat::nz(--cpu.x); });
      break;
    case 0xE8:
      imp(s, [] { pat::nz(++cpu.x); });
      break;
    case 0x8A:
      imp(s, [] { pat::nz(cpu.a = cpu.x); });
      break;
    case 0x98:
      imp(s, [] { pat::nz(cpu.a = cpu.y); });
      break;
    case 0xA8:
      imp(s, [] { pat::nz(cpu.y = cpu.a); });
      break;
    case 0xAA:
      imp(s, [] { pat::nz(cpu.x = cpu.a); });
      break;
    case 0xBA:
      imp(s, [] { pat::nz(cpu.x = cpu.s); });
      break;
    case 0x9A:
      imp(s, [] { cpu.s = cpu.x; });
      break;
    case 0x1A:
    case 0x3A:
    case 0x5A:
    case 0x7A:
    case 0xDA:
    case 0xEA:
    case 0xFA:
      imp(s, [] {});
      break;

    // --- stack
    case 0x48:
      pat::push_reg(o, cpu.a);
      cpu.pc = uint16_t(pc + 1);
      break;
    case 0x08:
      pat::push_reg(o, cpu_status(1));
      cpu.pc = uint16_t(pc + 1);
      break;
    case 0x68: {
      const uint8_t v = pat::pull_reg(o);
      pat::nz(cpu.a = v);
      cpu.pc = uint16_t(pc + 1);
      break;
    }
    case 0x28: {
      const uint8_t v = pat::pull_reg(o);
      cpu_set_status(v);  // after the poll: one instruction late
      cpu.pc = uint16_t(pc + 1);
      break;
    }

    // --- jumps, calls, returns
    case 0x4C:
      cpu.pc = pat::jmp_abs(o);
      break;
    case 0x6C:
      cpu.pc = pat::jmp_indirect(o);
      break;
    case 0x20:
      cpu.pc = pat::jsr(o);
      break;
    case 0x60: {
      const uint16_t pulled = pat::rts(o);
      cpu.pc = uint16_t(pulled + 1);
      if (cyc_cpu_rts_observer) cyc_cpu_rts_observer(&cpu.pc, uint8_t(pulled), uint16_t(0x100 | cpu.s), &hw);
      break;
    }
    case 0x40:
      cpu.pc = pat::rti(o);
      hr_int_leave();
      break;
    case 0x00:
      cpu_interrupt(1);
      break;

    // --- branches
    case 0x10:
      br(s, cpu.n == 0);
      break;
    case 0x30:
      br(s, cpu.n != 0);
      break;
    case 0x50:
      br(s, cpu.v == 0);
      break;
    case 0x70:
      br(s, cpu.v != 0);
      break;
    case 0x90:
      br(s, cpu.c == 0);
      break;
    case 0xB0:
      br(s, cpu.c != 0);
      break;
    case 0xD0:
      br(s, cpu.z == 0);
      break;
    case 0xF0:
      br(s, cpu.z != 0);
      break;

    // --- jams
    case 0x02:
    case 0x12:
    case 0x22:
    case 0x32:
    case 0x42:
    case 0x52:
    case 0x62:
    case 0x72:
    case 0x92:
    case 0xB2:
    case 0xD2:
    case 0xF2:
      cpu_jam();
      break;

    // --- unofficial read-modify-write combinations
    case 0x03:
      rmw<mode::izx>(s, slo);
      break;
    case 0x07:
      rmw<mode::zp>(s, slo);
      break;
    case 0x0F:
      rmw<mode::abs>(s, slo);
      break;
    case 0x13:
      rmw<mode::izy>(s, slo);
      break;
    case 0x17:
      rmw<mode::zpx>(s, slo);
      break;
    case 0x1B:
      rmw<mode::absy>(s, slo);
      break;
    case 0x1F:
      rmw<mode::absx>(s, slo);
      break;
    case 0x23:
      rmw<mode::izx>(s, rla);
      break;
    case 0x27:
      rmw<mode::zp>(s, rla);
      break;
    case 0x2F:
      rmw<mode::abs>(s, rla);
      break;
    case 0x33:
      rmw<mode::izy>(s, rla);
      break;
    case 0x37:
      rmw<mode::zpx>(s, rla);
      break;
    case 0x3B:
      rmw<mode::absy>(s, rla);
      break;
    case 0x3F:
      rmw<mode::absx>(s, rla);
      break;
    case 0x43:
      rmw<mode::izx>(s, sre);
      break;
    case 0x47:
      rmw<mode::zp>(s, sre);
      break;
    case 0x4F:
      rmw<mode::abs>(s, sre);
      break;
    case 0x53:
      rmw<mode::izy>(s, sre);
      break;
    case 0x57:
      rmw<mode::zpx>(s, sre);
      break;
    case 0x5B:
      rmw<mode::absy>(s, sre);
      break;
    case 0x5F:
      rmw<mode::absx>(s, sre);
      break;
    case 0x63:
      rmw<mode::izx>(s, rra);
      break;
    case 0x67:
      rmw<mode::zp>(s, rra);
      break;
    case 0x6F:
      rmw<mode::abs>(s, rra);
      break;
    case 0x73:
      rmw<mode::izy>(s, rra);
      break;
    case 0x77:
      rmw<mode::zpx>(s, rra);
      break;
    case 0x7B:
      rmw<mode::absy>(s, rra);
      break;
    case 0x7F:
      rmw<mode::absx>(s, rra);
      break;
    case 0xC3:
      rmw<mode::izx>(s, dcp);
      break;
    case 0xC7:
      rmw<mode::zp>(s, dcp);
      break;
    case 0xCF:
      rmw<mode::abs>(s, dcp);
      break;
    case 0xD3:
      rmw<mode::izy>(s, dcp);
      break;
    case 0xD7:
      rmw<mode::zpx>(s, dcp);
      break;
    case 0xDB:
      rmw<mode::absy>(s, dcp);
      break;
    case 0xDF:
      rmw<mode::absx>(s, dcp);
      break;
    case 0xE3:
      rmw<mode::izx>(s, isc);
      break;
    case 0xE7:
      rmw<mode::zp>(s, isc);
      break;
    case 0xEF:
      rmw<mode::abs>(s, isc);
      break;
    case 0xF3:
      rmw<mode::izy>(s, isc);
      break;
    case 0xF7:
      rmw<mode::zpx>(s, isc);
      break;
    case 0xFB:
      rmw<mode::absy>(s, isc);
      break;
    case 0xFF:
      rmw<mode::absx>(s, isc);
      break;

    // --- unofficial loads and stores
    case 0xA3:
      rd<mode::izx>(s, lax);
      break;
    case 0xA7:
      rd<mode::zp>(s, lax);
      break;
    case 0xAF:
      rd<mode::abs>(s, lax);
      break;
    case 0xB3:
      rd<mode::izy>(s, lax);
      break;
    case 0xB7:
      rd<mode::zpy>(s, lax);
      break;
    case 0xBF:
      rd<mode::absy>(s, lax);
      break;
    case 0x83:
      wr<mode::izx>(s, uint8_t(cpu.a & cpu.x));
      break;
    case 0x87:
      wr<mode::zp>(s, uint8_t(cpu.a & cpu.x));
      break;
    case 0x8F:
      wr<mode::abs>(s, uint8_t(cpu.a & cpu.x));
      break;
    case 0x97:
      wr<mode::zpy>(s, uint8_t(cpu.a & cpu.x));
      break;
    case 0xBB:
      rd<mode::absy>(s, pat::las);
      break;

    // --- unofficial immediates
    case 0x0B:
    case 0x2B:
      imm(s, pat::anc);
      break;
    case 0x4B:
      imm(s, pat::alr);
      break;
    case 0x6B:
      imm(s, pat::arr);
      break;
    case 0xCB:
      imm(s, pat::sbx);
      break;
    case 0x8B:
      imm(s, pat::ane);
      break;
    case 0xAB:
      imm(s, pat::lxa);
      break;
    case 0x80:
    case 0x82:
    case 0x89:
    case 0xC2:
    case 0xE2:
      imm(s, nop_read);
      break;

    // --- unofficial NOPs with a data read
    case 0x04:
    case 0x44:
    case 0x64:
      rd<mode::zp>(s, nop_read);
      break;
    case 0x14:
    case 0x34:
    case 0x54:
    case 0x74:
    case 0xD4:
    case 0xF4:
      rd<mode::zpx>(s, nop_read);
      break;
    case 0x0C:
      rd<mode::abs>(s, nop_read);
      break;
    case 0x1C:
    case 0x3C:
    case 0x5C:
    case 0x7C:
    case 0xDC:
    case 0xFC:
      rd<mode::absx>(s, nop_read);
      break;

    // --- the unstable stores
    case 0x9F:
      pat::unstable_store_abs(o, cpu.y, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
      cpu.pc = uint16_t(pc + 3);
      break;
    case 0x93:
      pat::unstable_store_izy(o, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
      cpu.pc = uint16_t(pc + 2);
      break;
    case 0x9B:
      cpu.s = cpu.a & cpu.x;
      pat::unstable_store_abs(o, cpu.y, cpu.x, uint8_t(cpu.a & (cpu.x | 0xF5)));
      cpu.pc = uint16_t(pc + 3);
      break;
    case 0x9E:
      pat::unstable_store_abs(o, cpu.y, cpu.x, cpu.x);
      cpu.pc = uint16_t(pc + 3);
      break;
    case 0x9C:
      pat::unstable_store_abs(o, cpu.x, cpu.y, cpu.y);
      cpu.pc = uint16_t(pc + 3);
      break;
  }
}

}  // namespace cpu_exec
