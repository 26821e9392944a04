// Every opcode: its cycle count with and without a page cross, and how many
// of its cycles write, against the published NMOS 6502 timing table.
#include <gtest/gtest.h>

#include <set>

#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"

namespace {

using cpu_test::mem;

// Base cycles per opcode; the KIL opcodes (0 here) take five in this machine.
constexpr uint8_t kCycles[256] = {
    7, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 4, 4, 6, 6,  // 00
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 10
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 4, 4, 6, 6,  // 20
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 30
    6, 6, 0, 8, 3, 3, 5, 5, 3, 2, 2, 2, 3, 4, 6, 6,  // 40
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 50
    6, 6, 0, 8, 3, 3, 5, 5, 4, 2, 2, 2, 5, 4, 6, 6,  // 60
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // 70
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // 80
    2, 6, 0, 6, 4, 4, 4, 4, 2, 5, 2, 5, 5, 5, 5, 5,  // 90
    2, 6, 2, 6, 3, 3, 3, 3, 2, 2, 2, 2, 4, 4, 4, 4,  // A0
    2, 5, 0, 5, 4, 4, 4, 4, 2, 4, 2, 4, 4, 4, 4, 4,  // B0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // C0
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // D0
    2, 6, 2, 8, 3, 3, 5, 5, 2, 2, 2, 2, 4, 4, 6, 6,  // E0
    2, 5, 0, 8, 4, 4, 6, 6, 2, 4, 2, 7, 4, 4, 7, 7,  // F0
};

// Reads that take one more cycle when the index carries into the next page.
const std::set<int> kCrossPenalty = {
    0x11, 0x19, 0x1C, 0x1D, 0x31, 0x39, 0x3C, 0x3D, 0x51, 0x59, 0x5C, 0x5D, 0x71, 0x79, 0x7C, 0x7D,
    0xB1, 0xB3, 0xB9, 0xBB, 0xBC, 0xBD, 0xBE, 0xBF, 0xD1, 0xD9, 0xDC, 0xDD, 0xF1, 0xF9, 0xFC, 0xFD,
};

const std::set<int> kBranches = {0x10, 0x30, 0x50, 0x70, 0x90, 0xB0, 0xD0, 0xF0};

// Writing cycles: stores and pushes 1, read-modify-write and JSR 2, BRK 3.
int writes_of(int op) {
  static const std::set<int> one = {0x81, 0x84, 0x85, 0x86, 0x8C, 0x8D, 0x8E, 0x91, 0x94, 0x95, 0x96, 0x99,
                                    0x9D, 0x83, 0x87, 0x8F, 0x97, 0x93, 0x9B, 0x9C, 0x9E, 0x9F, 0x08, 0x48};
  static const std::set<int> two = {0x06, 0x0E, 0x16, 0x1E, 0x26, 0x2E, 0x36, 0x3E, 0x46, 0x4E, 0x56, 0x5E, 0x66, 0x6E,
                                    0x76, 0x7E, 0xC6, 0xCE, 0xD6, 0xDE, 0xE6, 0xEE, 0xF6, 0xFE, 0x03, 0x07, 0x0F, 0x13,
                                    0x17, 0x1B, 0x1F, 0x23, 0x27, 0x2F, 0x33, 0x37, 0x3B, 0x3F, 0x43, 0x47, 0x4F, 0x53,
                                    0x57, 0x5B, 0x5F, 0x63, 0x67, 0x6F, 0x73, 0x77, 0x7B, 0x7F, 0xC3, 0xC7, 0xCF, 0xD3,
                                    0xD7, 0xDB, 0xDF, 0xE3, 0xE7, 0xEF, 0xF3, 0xF7, 0xFB, 0xFF, 0x20};
  if (op == 0x00) return 3;
  if (two.count(op)) return 2;
  if (one.count(op)) return 1;
  return 0;
}

bool is_kil(int op) { return (op & 0x0F) == 0x02 && (op & 0x90) != 0x80; }

int g_writes = 0;
void count_writes(const cyc_trace_cycle_record* r) {
  if (r->letter == 'W') ++g_writes;
}

// One instruction at $8000 with operand bytes $01 $03: zero page $01,
// absolute $0301, and a zero-page pointer $01/$02 holding $0301.
// cross: X = Y = $FF, so every indexed or indirect-indexed access carries.
uint64_t run(int op, bool cross, uint8_t p) {
  cpu_test::reset_machine();
  mem(0x8000) = uint8_t(op);
  mem(0x8001) = 0x01;
  mem(0x8002) = 0x03;
  mem(0x01) = 0x01;
  mem(0x02) = 0x03;
  cpu.pc = 0x8000;
  cpu.s = 0xFD;
  cpu.x = cpu.y = cross ? 0xFF : 0x00;
  cpu_set_status(p);
  cpu.i = 1;
  g_writes = 0;
  cyc_trace_cycle_hook = count_writes;
  cyc_trace_enabled = 1;
  const uint64_t start = hw.cycles;
  cpu_interp_step();
  cyc_trace_enabled = 0;
  cyc_trace_cycle_hook = nullptr;
  return hw.cycles - start;
}

TEST(CpuTiming, EveryOpcodeWithAndWithoutPageCross) {
  for (int op = 0; op < 256; ++op) {
    SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << op);
    if (kBranches.count(op)) continue;
    if (is_kil(op)) {
      EXPECT_EQ(run(op, false, 0), 5u);
      continue;
    }
    EXPECT_EQ(run(op, false, 0), kCycles[op]);
    EXPECT_EQ(g_writes, writes_of(op));
    EXPECT_EQ(run(op, true, 0), kCycles[op] + (kCrossPenalty.count(op) ? 1u : 0u)) << "page crossed";
    EXPECT_EQ(g_writes, writes_of(op));
  }
}

TEST(CpuTiming, BranchesNotTakenAndTaken) {
  // Flag that each branch tests, and the value that makes it branch.
  struct branch {
    int op;
    uint8_t flag;
    bool branch_when_set;
  };
  const branch table[] = {{0x10, 0x80, false}, {0x30, 0x80, true}, {0x50, 0x40, false}, {0x70, 0x40, true},
                          {0x90, 0x01, false}, {0xB0, 0x01, true}, {0xD0, 0x02, false}, {0xF0, 0x02, true}};
  for (const branch& b : table) {
    SCOPED_TRACE(testing::Message() << "opcode $" << std::hex << b.op);
    const uint8_t taken_p = b.branch_when_set ? b.flag : 0;
    const uint8_t not_taken_p = b.branch_when_set ? 0 : b.flag;
    EXPECT_EQ(run(b.op, false, not_taken_p), 2u);
    EXPECT_EQ(cpu.pc, 0x8002);
    EXPECT_EQ(run(b.op, false, taken_p), 3u);
    EXPECT_EQ(cpu.pc, 0x8003);  // offset +1
  }
}

}  // namespace
