// The cycle-pattern layer with another operand source: instruction bytes
// compiled in (as translated code has them) give the interpreter's bus
// traffic cycle for cycle; only the access kind of the operand reads differs.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/cpu_patterns.h"
#include "machine/hw_machine.h"
#include "tests/machine/recording_bus.h"

namespace {

namespace pat = cpu_pat;

// Operand bytes known in advance; each read is still a full bus cycle.
struct compiled_operands : cpu_pat::bus_access {
  uint16_t pc;
  // Borrowed from the caller's vector, which must outlive this source and hold a byte for every
  // offset the pattern asks for.
  const uint8_t* bytes;  // bytes[0] is the opcode
  // Bit 0 of flags asks for a normal poll, bit 1 for one that keeps an IRQ already taken, and bit
  // 2 marks the last cycle, so 5 means poll and finish.
  uint8_t byte(uint16_t offset, uint8_t flags) const {
    const uint16_t a = uint16_t(pc + offset);
    hw_cycle_start(a, HW_KIND_ROM_FOLD_READ);
    if (flags & 1) cpu_poll();
    if (flags & 2) cpu_poll_keep_irq();
    const uint8_t v = hw_read_rom(a, bytes[offset]);
    hw_cycle_finish(uint8_t((flags >> 2) & 1));
    return v;
  }
};

void lda(uint8_t v) { pat::nz(cpu.a = v); }

struct source_case {
  const char* name;
  std::vector<uint8_t> code;  // at $C000, with every byte the pattern reads from there
  void (*compiled)(compiled_operands&);
};

// With the values from start, both LDA rows reach $02F0 + $20 = $0310 and cross a page. INC zp,X
// wraps in page zero, $F0 + $20 giving $10. The branch goes from $C002 back by $80 to $BF82; its
// extra read at $C002 is why the row has a third byte. JMP takes its low byte from $02FF and its
// high byte from $0200, not $0300, and lands on $C311.
const source_case kCases[] = {
    {"LDA abs,X across a page", {0xBD, 0xF0, 0x02}, [](compiled_operands& s) { pat::read<pat::mode::absx>(s, lda); }},
    {"LDA (zp),Y", {0xB1, 0x20}, [](compiled_operands& s) { pat::read<pat::mode::izy>(s, lda); }},
    {"STA abs,Y", {0x99, 0x00, 0x03}, [](compiled_operands& s) { pat::write<pat::mode::absy>(s, cpu.a); }},
    {"INC zp,X", {0xF6, 0xF0}, [](compiled_operands& s) { pat::rmw<pat::mode::zpx>(s, pat::inc); }},
    {"JSR", {0x20, 0x34, 0xC2}, [](compiled_operands& s) { cpu.pc = pat::jsr(s); }},
    {"taken branch across a page",
     {0xD0, 0x80, 0x55},
     [](compiled_operands& s) { cpu.pc = pat::branch(s, cpu.z == 0); }},
    {"JMP indirect", {0x6C, 0xFF, 0x02}, [](compiled_operands& s) { cpu.pc = pat::jmp_indirect(s); }},
};

void start(const source_case& c) {
  recbus::reset();
  for (size_t k = 0; k < c.code.size(); ++k) recbus::poke(uint16_t(0xC000 + k), c.code[k]);
  hw.ram[0x20] = 0xF0;
  hw.ram[0x21] = 0x02;
  hw.ram[0x2FF] = 0x11;
  hw.ram[0x200] = 0xC3;
  hw.ram[0x10] = 0x41;
  cpu.pc = 0xC000;
  cpu.s = 0xFD;
  cpu.a = 0x42;
  cpu.x = 0x20;
  cpu.y = 0x20;
}

TEST(PatternSource, CompiledOperandsGiveTheInterpretersCycles) {
  for (const source_case& c : kCases) {
    SCOPED_TRACE(c.name);
    start(c);
    cpu_interp_step();
    // Cycles and registers are copied now because the second start overwrites both.
    std::vector<recbus::BusCycle> interpreted = recbus::cycles();
    const cpu_record after = cpu;

    start(c);
    // The source supplies only operands, so the opcode fetch is done by hand; it finishes with 0
    // because the instruction goes on.
    hw_cycle_start(0xC000, HW_KIND_FETCH_ROM);
    hw_read_rom(0xC000, c.code[0]);
    hw_cycle_finish(0);
    compiled_operands s{{}, 0xC000, c.code.data()};
    c.compiled(s);
    std::vector<recbus::BusCycle> compiled = recbus::cycles();

    ASSERT_EQ(compiled.size(), interpreted.size());
    for (size_t k = 0; k < compiled.size(); ++k) {
      SCOPED_TRACE(k);
      EXPECT_EQ(compiled[k].addr, interpreted[k].addr);
      EXPECT_EQ(compiled[k].rw, interpreted[k].rw);
      EXPECT_EQ(compiled[k].value, interpreted[k].value);
      EXPECT_EQ(compiled[k].end, interpreted[k].end);
      // This also covers reads that are not operands, such as the branch's discarded read of the
      // 55 at $C002.
      const bool code_byte = k > 0 && interpreted[k].addr >= 0xC000 && interpreted[k].addr < 0xC000 + c.code.size() &&
                             interpreted[k].rw == 'R';
      if (k == 0) {
        EXPECT_EQ(compiled[k].kind, HW_KIND_FETCH_ROM);
      } else if (code_byte) {
        EXPECT_EQ(compiled[k].kind, HW_KIND_ROM_FOLD_READ);
      } else {
        EXPECT_EQ(compiled[k].kind, interpreted[k].kind);
      }
    }
    EXPECT_EQ(cpu.a, after.a);
    EXPECT_EQ(cpu.s, after.s);
    EXPECT_EQ(cpu.z, after.z);
    EXPECT_EQ(cpu.n, after.n);
    // JSR, the branch and JMP are the rows whose lambdas assign cpu.pc, so the others have no
    // result to compare.
    if (c.code[0] == 0x20 || c.code[0] == 0xD0 || c.code[0] == 0x6C) {
      EXPECT_EQ(cpu.pc, after.pc);
    }
  }
}

}  // namespace
