// When an asserted IRQ line is recognised around the instructions that change
// I, around branches, and how the interrupt is then entered.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"

namespace {

using cpu_test::mem;

// Holds the IRQ line at a level by hand. Where a unit already drives the line
// from its own state each cycle, the level cannot be held, and the case is skipped.
bool hold_irq_line(uint8_t level) {
    hw.irq_line = level;
    hw_cycle_start(0x0000, HW_KIND_RAM_READ);
    hw_read(0x0000);
    hw_cycle_finish(0);
    return hw.irq_line == level;
}

struct latency_case {
    const char* name;
    std::vector<uint8_t> code;  // at $8000
    uint8_t i;                  // I before the first instruction
    std::vector<std::pair<uint16_t, uint8_t>> memory;
    std::vector<uint8_t> taken_after;  // irq_taken after each step
};

TEST(CpuIrqLatency, RecognitionAroundFlagChanges) {
    const latency_case table[] = {
        {"CLI: recognised only after the next instruction", {0x58, 0xEA, 0xEA}, 1, {}, {0, 1}},
        {"SEI: the IRQ polled before I is set is still taken", {0x78, 0xEA}, 0, {}, {1}},
        {"PLP clearing I: one instruction late", {0x28, 0xEA}, 1, {{0x1FD, 0x00}}, {0, 1}},
        {"PLP setting I: the poll saw I clear", {0x28, 0xEA}, 0, {{0x1FD, 0x04}}, {1}},
        {"RTI clearing I: recognised at once", {0x40}, 1, {{0x1FB, 0x00}, {0x1FC, 0x00}, {0x1FD, 0x90}}, {1}},
        {"RTI setting I: not recognised", {0x40}, 0, {{0x1FB, 0x04}, {0x1FC, 0x00}, {0x1FD, 0x90}}, {0}},
        {"I set: never recognised", {0xEA, 0xEA, 0xEA}, 1, {}, {0, 0, 0}},
    };
    for (const latency_case& c : table) {
        SCOPED_TRACE(c.name);
        cpu_test::reset_machine();
        if (!hold_irq_line(1)) GTEST_SKIP() << "the IRQ line is driven by a unit; it cannot be held by hand here";
        for (size_t k = 0; k < c.code.size(); ++k) mem(uint16_t(0x8000 + k)) = c.code[k];
        for (const auto& [address, value] : c.memory) mem(address) = value;
        cpu.pc = 0x8000;
        cpu.s = (c.code[0] == 0x40) ? 0xFA : 0xFC;
        cpu.i = c.i;
        for (size_t k = 0; k < c.taken_after.size(); ++k) {
            cpu_interp_step();
            EXPECT_EQ(cpu.irq_taken, c.taken_after[k]) << "after step " << k + 1;
        }
    }
}

TEST(CpuIrqLatency, RecognisedIrqEntersAtTheNextFetch) {
    cpu_test::reset_machine();
    if (!hold_irq_line(1)) GTEST_SKIP() << "the IRQ line is driven by a unit; it cannot be held by hand here";
    mem(0x8000) = 0x78;  // SEI: its poll still sees I clear
    mem(0x8001) = 0xEA;
    mem(0xFFFE) = 0x00;
    mem(0xFFFF) = 0x90;
    cpu.pc = 0x8000;
    cpu.s = 0xFD;
    cpu_interp_step();
    ASSERT_EQ(cpu.irq_taken, 1);
    const uint64_t start = hw.cycles;
    cpu_interp_step();  // the NOP's fetch is dropped: seven cycles of interrupt entry
    EXPECT_EQ(hw.cycles - start, 7u);
    EXPECT_EQ(cpu.pc, 0x9000);
    EXPECT_EQ(mem(0x1FD), 0x80);
    EXPECT_EQ(mem(0x1FC), 0x01) << "the return address is the dropped opcode's";
    EXPECT_EQ(mem(0x1FB) & 0x34, 0x24) << "B clear, I as SEI left it";
    EXPECT_EQ(cpu.irq_taken, 0);
}

// A branch taken within its page does not poll on its last cycle: an IRQ that
// rises only then is recognised one instruction later.
uint8_t g_raise_after_cycle = 0;
void raise_irq(const cyc_trace_cycle_record* r) {
    if (r->cycle + 1 == g_raise_after_cycle) hw.irq_line = 1;
}

TEST(CpuIrqLatency, LateIrqAfterTakenBranch) {
    struct branch_case {
        const char* name;
        uint16_t pc;
        uint8_t offset;
        uint8_t taken_after_branch;
    };
    // The IRQ rises for the branch's third cycle.
    const branch_case table[] = {
        {"same page: not recognised by the branch", 0x8000, 0x02, 0},
        {"page crossed: the last cycle polls", 0x80F0, 0x20, 1},
    };
    for (const branch_case& c : table) {
        SCOPED_TRACE(c.name);
        cpu_test::reset_machine();
        if (!hold_irq_line(0)) GTEST_SKIP() << "the IRQ line is driven by a unit; it cannot be held by hand here";
        mem(c.pc) = 0xD0;  // BNE, taken with Z clear
        mem(uint16_t(c.pc + 1)) = c.offset;
        const uint16_t target = uint16_t(c.pc + 2 + int8_t(c.offset));
        mem(target) = 0xEA;
        cpu.pc = c.pc;
        cyc_trace_cycle = 0;
        g_raise_after_cycle = 2;
        cyc_trace_cycle_hook = raise_irq;
        cyc_trace_enabled = 1;
        cpu_interp_step();
        EXPECT_EQ(cpu.irq_taken, c.taken_after_branch);
        cpu_interp_step();
        if (c.taken_after_branch) {
            EXPECT_EQ(cpu.pc, 0x0000) << "the NOP's fetch became the interrupt entry";
        } else {
            EXPECT_EQ(cpu.irq_taken, 1) << "the following NOP recognises it";
        }
        cyc_trace_enabled = 0;
        cyc_trace_cycle_hook = nullptr;
    }
}

}  // namespace
