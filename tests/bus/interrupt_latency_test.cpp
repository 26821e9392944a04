// Interrupt recognition seen through whole instructions of the interpreter.
#include <gtest/gtest.h>

#include <initializer_list>

#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/hw_machine.h"
#include "tests/machine/recording_bus.h"

namespace {

void load(uint16_t at, std::initializer_list<uint8_t> bytes) {
  for (uint8_t b : bytes) recbus::poke(at++, b);
}

void machine_at_8000() {
  recbus::reset();
  cpu.pc = 0x8000;
  cpu.s = 0xFD;
  recbus::set_vector(0xFFFA, 0x9000);
  recbus::set_vector(0xFFFE, 0xA000);
  load(0x9000, {0xEA, 0xEA});
  load(0xA000, {0xEA, 0xEA});
}

// Instruction start addresses of the next n steps.
std::vector<uint16_t> trace_steps(int n) {
  std::vector<uint16_t> pcs;
  for (int k = 0; k < n; ++k) {
    pcs.push_back(cpu.pc);
    cpu_interp_step();
  }
  pcs.push_back(cpu.pc);
  return pcs;
}

TEST(InterruptLatency, CliTakesEffectAfterTheNextInstruction) {
  machine_at_8000();
  cpu.i = 1;
  hw.irq_line = 1;
  load(0x8000, {0x58, 0xEA, 0xEA, 0xEA});  // CLI; NOP; NOP
  // CLI, NOP, then the boundary fetch at $8002 becomes the IRQ sequence.
  EXPECT_EQ(trace_steps(3), (std::vector<uint16_t>{0x8000, 0x8001, 0x8002, 0xA000}));
  EXPECT_EQ(hw.ram[0x01FC], 0x02) << "returns to the instruction the IRQ displaced";
}

TEST(InterruptLatency, MaskedIrqIsNeverTaken) {
  machine_at_8000();
  cpu.i = 1;
  hw.irq_line = 1;
  load(0x8000, {0xEA, 0xEA, 0xEA, 0xEA});
  EXPECT_EQ(trace_steps(4), (std::vector<uint16_t>{0x8000, 0x8001, 0x8002, 0x8003, 0x8004}));
}

TEST(InterruptLatency, SeiStillLetsOneIrqThrough) {
  machine_at_8000();
  cpu.i = 0;
  hw.irq_line = 1;
  load(0x8000, {0x78, 0xEA});  // SEI; NOP
  // SEI's own poll still sees I clear, so the IRQ follows it at once.
  EXPECT_EQ(trace_steps(2), (std::vector<uint16_t>{0x8000, 0x8001, 0xA000}));
  EXPECT_EQ(hw.ram[0x01FB] & 0x04, 0x04) << "the pushed status already has I set";
}

TEST(InterruptLatency, NmiAfterTheHijackPointWaitsForTheHandlersFirstInstruction) {
  machine_at_8000();
  cpu.i = 0;
  hw.irq_line = 1;
  load(0x8000, {0xEA, 0xEA});
  // NOP ends on cycle 1 (its poll sees the IRQ); the IRQ sequence occupies cycles 2-8, its
  // hijack poll is on cycle 6. An NMI level from cycle 7 on arrives too late for it.
  recbus::state().nmi = [](uint64_t cycle) { return uint8_t(cycle >= 7); };
  // The handler's first NOP polls the edge; the next boundary fetch becomes the NMI.
  EXPECT_EQ(trace_steps(4), (std::vector<uint16_t>{0x8000, 0x8001, 0xA000, 0xA001, 0x9000}));
  EXPECT_EQ(hw.cycles, 2u + 7u + 2u + 7u);
}

TEST(InterruptLatency, KilJamsForFiveCyclesAndIgnoresNmi) {
  machine_at_8000();
  load(0x8000, {0x02});
  recbus::state().nmi = [](uint64_t cycle) { return uint8_t(cycle >= 2); };
  cpu_interp_step();
  EXPECT_EQ(hw.cycles, 5u);
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(cpu.pc, 0x8000);
  EXPECT_EQ(cpu.nmi_taken, 0);
}

}  // namespace
