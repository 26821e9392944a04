// The interpreter on the recording bus: the access kind of every cycle, and
// the cycles on which an IRQ line raised for a single cycle is recognised.
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <utility>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"
#include "tests/machine/recording_bus.h"

// The trace is not part of this program; the interpreter's call lands here.
void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}

namespace {

using Lines = std::vector<std::string>;

// RAM repeats every 2 KB up to $1FFF, so the address is cut to 11 bits: $0300 and $0B00 reach the
// same byte.
void put(uint16_t address, uint8_t value) {
  if (address < 0x2000)
    hw.ram[address & 0x7FF] = value;
  else
    recbus::poke(address, value);
}

// The tables fill this by position, so the field order carries meaning: {0xC000, {0x60}, {}, 0, 0,
// 0, 0xFB} is RTS at $C000 with S = $FB.
struct machine_setup {
  uint16_t pc;
  std::vector<uint8_t> code = {};
  std::vector<std::pair<uint16_t, uint8_t>> memory = {};
  uint8_t a = 0, x = 0, y = 0, s = 0xFD, p = 0;
};

// The reset comes before the pokes and registers, which build on its state. The hooks are set to
// null so that one from an earlier case cannot act here. Memory entries are written after the code
// and win where the two overlap.
void load(const machine_setup& m) {
  recbus::reset();
  cyc_cpu_ram_read_policy = nullptr;
  cyc_cpu_ram_write_policy = nullptr;
  cyc_cpu_rts_observer = nullptr;
  for (size_t k = 0; k < m.code.size(); ++k) put(uint16_t(m.pc + k), m.code[k]);
  for (const auto& [address, value] : m.memory) put(address, value);
  cpu.pc = m.pc;
  cpu.a = m.a;
  cpu.x = m.x;
  cpu.y = m.y;
  cpu.s = m.s;
  cpu_set_status(m.p);
}

uint8_t take_write(uint16_t, uint16_t, uint8_t) { return 1; }

struct kind_case {
  const char* name;
  machine_setup m;
  std::vector<uint16_t> watched;
  uint8_t write_policy;
  Lines cycles;
};

TEST(InterpKinds, EveryCycleNamesItsAccessKind) {
  // A line gives direction, address, value and access kind, with "end" on the last cycle. Here k39
  // is the opcode fetch wherever the code lies, k25 a read outside RAM, k5 a RAM read, k10 a RAM
  // write, k34 a write to a watched RAM byte and k30 a write outside RAM. JSR pushes $C002, the
  // address of its own last byte, before it reads that byte. The read-modify-write row writes the
  // old 40 back before the shifted 80.
  const kind_case table[] = {
      {"fetch, ROM operand, RAM data",
       {0xC000, {0xA5, 0x10}, {{0x10, 0x77}}},
       {},
       0,
       {"R C000 A5 k39", "R C001 10 k25", "R 0010 77 k5 end"}},
      {"code in RAM: operands are RAM reads",
       {0x0300, {0xAD, 0x00, 0xC0}, {{0xC000, 0x99}}},
       {},
       0,
       {"R 0300 AD k39", "R 0301 00 k5", "R 0302 C0 k5", "R C000 99 k25 end"}},
      {"store to a picture register",
       {0xC000, {0x8D, 0x00, 0x20}, {}, 0x42},
       {},
       0,
       {"R C000 8D k39", "R C001 00 k25", "R C002 20 k25", "W 2000 42 k30 end"}},
      {"store to RAM",
       {0xC000, {0x85, 0x10}, {}, 0x42},
       {},
       0,
       {"R C000 85 k39", "R C001 10 k25", "W 0010 42 k10 end"}},
      {"store to a watched code byte",
       {0xC000, {0x85, 0x10}, {}, 0x42},
       {0x10},
       0,
       {"R C000 85 k39", "R C001 10 k25", "W 0010 42 k34 end"}},
      {"store to PRG RAM",
       {0xC000, {0x8D, 0x00, 0x60}, {}, 0x42},
       {},
       0,
       {"R C000 8D k39", "R C001 00 k25", "R C002 60 k25", "W 6000 42 k30 end"}},
      {"a write the policy takes stays a RAM write",
       {0xC000, {0x85, 0x10}, {}, 0x42},
       {},
       1,
       {"R C000 85 k39", "R C001 10 k25", "W 0010 42 k10 end"}},
      {"push onto a watched stack byte",
       {0xC000, {0x48, 0x00}, {}, 0x42},
       {0x1FD},
       0,
       {"R C000 48 k39", "R C001 00 k25", "W 01FD 42 k34 end"}},
      {"JSR: stack reads and pushes",
       {0xC000, {0x20, 0x34, 0xC2}, {{0x1FD, 0x55}}},
       {},
       1,
       {"R C000 20 k39", "R C001 34 k25", "R 01FD 55 k5", "W 01FD C0 k10", "W 01FC 02 k10", "R C002 C2 k25 end"}},
      {"RMW on a register",
       {0xC000, {0x0E, 0x18, 0x40}, {}},
       {},
       0,
       {"R C000 0E k39", "R C001 18 k25", "R C002 40 k25", "R 4018 40 k25", "W 4018 40 k30", "W 4018 80 k30 end"}},
  };
  for (const kind_case& c : table) {
    SCOPED_TRACE(c.name);
    load(c.m);
    for (uint16_t w : c.watched) hw_code_watch[w] = 1;
    // This has to follow load, which sets the pointer back to null.
    if (c.write_policy) cyc_cpu_ram_write_policy = take_write;
    cpu_interp_step();
    EXPECT_EQ(recbus::brief(recbus::cycles()), c.cycles);
    cyc_cpu_ram_write_policy = nullptr;
  }
}

// Raises the IRQ line for the k-th cycle of the instruction only (0 = the
// fetch) and returns the k for which the IRQ is recognised when it ends.
std::set<int> recognised_for(const machine_setup& m) {
  std::set<int> out;
  // Each round repeats the instruction from a fresh load with the pulse one cycle later. The
  // longest instruction in the table takes six cycles, so the break below ends the loop before the
  // limit of ten.
  for (int k = 0; k < 10; ++k) {
    load(m);
    const uint64_t first = hw.cycles;
    recbus::state().irq = [first, k](uint64_t cycle) { return uint8_t(cycle == first + uint64_t(k)); };
    cpu_interp_step();
    const int taken = cpu.irq_taken;
    recbus::state().irq = nullptr;
    // The length is known only after the step. For a two-cycle LDA, round k = 2 would raise the
    // line after the end, so it stops before its result can count.
    if (uint64_t(k) >= hw.cycles - first) break;
    if (taken) out.insert(k);
  }
  return out;
}

struct poll_case {
  const char* name;
  machine_setup m;
  // Cycles count from 0, the opcode fetch; an empty set means that no single-cycle pulse is
  // recognised.
  std::set<int> recognised;
};

TEST(InterpPolls, IrqRaisedForOneCycle) {
  const poll_case table[] = {
      {"two-cycle instruction: the last cycle", {0xC000, {0xA9, 0x01}}, {1}},
      {"LDA absolute: the last cycle", {0xC000, {0xAD, 0x00, 0x02}}, {3}},
      {"STA abs,X: the write", {0xC000, {0x9D, 0x00, 0x02}}, {4}},
      {"INC zp: the second write", {0xC000, {0xE6, 0x10}}, {4}},
      {"PHA: the push", {0xC000, {0x48}}, {2}},
      {"JSR: the high operand", {0xC000, {0x20, 0x00, 0xC1}}, {5}},
      {"RTS: the dummy read of the pulled address", {0xC000, {0x60}, {}, 0, 0, 0, 0xFB}, {5}},
      {"branch not taken", {0xC000, {0xD0, 0x05}, {}, 0, 0, 0, 0xFD, 0x02}, {1}},
      {"branch taken, same page: only the operand", {0xC000, {0xD0, 0x05}}, {1}},
      {"branch taken across a page: operand, and the last cycle keeps it", {0xC0F0, {0xD0, 0x20}}, {1, 3}},
      {"CLI: polled while I is still set", {0xC000, {0x58}, {}, 0, 0, 0, 0xFD, 0x04}, {}},
      {"SEI: polled while I is still clear", {0xC000, {0x78}}, {1}},
      {"PLP setting I: polled before", {0xC000, {0x28}, {{0x1FE, 0x04}}}, {3}},
      {"PLP clearing I: polled before", {0xC000, {0x28}, {{0x1FE, 0x00}}, 0, 0, 0, 0xFD, 0x04}, {}},
      {"RTI clearing I: its last cycle already sees it",
       {0xC000, {0x40}, {{0x1FB, 0x00}, {0x1FC, 0x00}, {0x1FD, 0xC1}}, 0, 0, 0, 0xFA, 0x04},
       {5}},
      {"RTI setting I", {0xC000, {0x40}, {{0x1FB, 0x04}, {0x1FC, 0x00}, {0x1FD, 0xC1}}, 0, 0, 0, 0xFA}, {}},
  };
  for (const poll_case& c : table) {
    SCOPED_TRACE(c.name);
    EXPECT_EQ(recognised_for(c.m), c.recognised);
  }
}

TEST(InterpPolls, RecognisedIrqEntersAtTheNextFetch) {
  load({0xC000, {0x78, 0xEA}});
  recbus::set_vector(0xFFFE, 0xD000);
  recbus::state().irq = [](uint64_t) { return uint8_t(1); };
  cpu_interp_step();  // SEI: its poll still saw I clear
  ASSERT_EQ(cpu.irq_taken, 1);
  recbus::clear_log();
  cpu_interp_step();
  recbus::state().irq = nullptr;
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R C001 EA k39", "R C001 EA k25", "W 01FD C0 k10", "W 01FC 01 k10",
                                                    "W 01FB 24 k10", "R FFFE 00 k25", "R FFFF D0 k25 end"}));
  EXPECT_EQ(cpu.pc, 0xD000);
}

TEST(InterpDirect, GrantedIntervalServesRamWithoutCycles) {
  load({0xC000, {0xE6, 0x10}, {{0x10, 0x41}}});
  hw_native_interval.enabled = 1;
  recbus::state().native_grant = 8;
  cpu_interp_step();  // INC $10: fetch and operand on the bus, read and both writes direct
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R C000 E6 k39", "R C001 10 k25"}));
  EXPECT_EQ(hw.ram[0x10], 0x42);
  EXPECT_EQ(hw_native_interval.used, 3);
  // Three direct cycles out of the eight granted leave 8 - 3 = 5.
  EXPECT_EQ(hw_native_interval.budget, 5);
  EXPECT_EQ(hw_native_interval.last_kind, 2);
  EXPECT_EQ(hw_native_interval.last_data, 0x42);
  hw_native_interval.enabled = 0;
}

}  // namespace
