// The instruction/cycle trace: line format, the running hash and the per-cycle hook.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "machine/cyc_trace.h"

namespace {

// Runs the trace functions against a stdio stream in memory and checks the lines, the hash and the
// cycle records they leave. The trace keeps its state in globals, so the fixture clears them
// before each test. Only tests that want text point cyc_trace_file at the stream.
class TraceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // File and hook go first, so that the cycle_end below neither writes a line nor calls a hook.
    // The hash and the counter are zeroed after it, because ending a cycle counts one.
    cyc_trace_file = nullptr;
    cyc_trace_cycle_hook = nullptr;
    cyc_trace_cycle_end(0, 0);  // drop any scratch left by another test
    cyc_trace_hash = 0;
    cyc_trace_cycle = 0;
    // buf_ and len_ are valid only after a flush or close. The buffer is malloc memory that the
    // caller must free.
    file_ = open_memstream(&buf_, &len_);
    ASSERT_NE(file_, nullptr);
  }
  void TearDown() override {
    cyc_trace_file = nullptr;
    cyc_trace_cycle_hook = nullptr;
    // Close before free: the stream may still use the buffer until it is closed.
    if (file_) std::fclose(file_);
    std::free(buf_);
  }
  std::string text() {
    // Without the flush, buf_ and len_ could lag behind what was written.
    std::fflush(file_);
    return std::string(buf_, len_);
  }
  FILE* file_ = nullptr;
  char* buf_ = nullptr;
  size_t len_ = 0;
};

// One instruction, then a CPU read, an idle last cycle, a DMA halt, a DMA
// read, a DMA cycle without access and a CPU write. The hash value was worked
// out separately (Python, unbounded integers masked to 64 bits).
void run_mixed_cycles() {
  cyc_trace_instruction(0xC000, 0x01, 0x02, 0x03, 0xFD, 0x04);
  cyc_trace_access(0xC000, 0x4C, 0);
  cyc_trace_access(0x1234, 0x56, 1);  // second access of the same cycle: ignored
  cyc_trace_cycle_end(0, 0x4C);
  cyc_trace_cycle_end(1, 0x4C);
  cyc_trace_access(0x8000, 0x11, 0);
  // The read of 8000 was noted before the halt mark, so the cycle keeps that address and prints as
  // "H (8000)".
  cyc_trace_dma(1);
  cyc_trace_cycle_end(0, 0x11);
  cyc_trace_dma(0);
  cyc_trace_access(0x0200, 0x99, 0);
  cyc_trace_cycle_end(0, 0x99);
  cyc_trace_dma(0);
  cyc_trace_cycle_end(0, 0x99);
  // No DMA call here: the mark lasts one cycle, so this prints as a plain W.
  cyc_trace_access(0x0300, 0x77, 1);
  cyc_trace_cycle_end(1, 0x77);
}

TEST_F(TraceTest, LinesAndHashOfMixedCycles) {
  cyc_trace_file = file_;
  run_mixed_cycles();
  EXPECT_EQ(text(),
            "0 INSN PC=C000 A=01 X=02 Y=03 S=FD P=04\n"
            "0 R C000 4C db=4C\n"
            "1 - 0000 00 db=4C done\n"
            "2 H (8000)\n"
            "3 r 0200 99 db=99\n"
            "4 M 0000 00 db=99\n"
            "5 W 0300 77 db=77 done\n");
  EXPECT_EQ(cyc_trace_hash, 0x5178c9c420141489ull);
  EXPECT_EQ(cyc_trace_cycle, 6u);
}

TEST_F(TraceTest, HashDoesNotDependOnTheFile) {
  run_mixed_cycles();
  EXPECT_EQ(cyc_trace_hash, 0x5178c9c420141489ull);
  // The file was never set, so the hash matches although no text was written.
  EXPECT_EQ(text(), "");
}

std::vector<cyc_trace_cycle_record> g_records;
// Copies the record, so that it can be compared after the run.
void keep_record(const cyc_trace_cycle_record* r) { g_records.push_back(*r); }

TEST_F(TraceTest, HookGetsEveryCycleRecord) {
  g_records.clear();
  cyc_trace_cycle_hook = keep_record;
  run_mixed_cycles();
  ASSERT_EQ(g_records.size(), 6u);
  struct expect {
    uint32_t cycle;
    uint16_t address;
    uint8_t value, data_bus, letter, dma, halt, end;
  };
  // Letters stay R, W or - in the records. Where the text shows H, r or M, the dma and halt fields
  // make the difference.
  const expect table[] = {
      {0, 0xC000, 0x4C, 0x4C, 'R', 0, 0, 0}, {1, 0x0000, 0x00, 0x4C, '-', 0, 0, 1},
      {2, 0x8000, 0x11, 0x11, 'R', 1, 1, 0}, {3, 0x0200, 0x99, 0x99, 'R', 1, 0, 0},
      {4, 0x0000, 0x00, 0x99, '-', 1, 0, 0}, {5, 0x0300, 0x77, 0x77, 'W', 0, 0, 1},
  };
  for (size_t i = 0; i < 6; ++i) {
    SCOPED_TRACE(i);
    const cyc_trace_cycle_record& r = g_records[i];
    EXPECT_EQ(r.cycle, table[i].cycle);
    EXPECT_EQ(r.address, table[i].address);
    EXPECT_EQ(r.value, table[i].value);
    EXPECT_EQ(r.data_bus, table[i].data_bus);
    EXPECT_EQ(r.letter, table[i].letter);
    EXPECT_EQ(r.dma, table[i].dma);
    EXPECT_EQ(r.halt, table[i].halt);
    EXPECT_EQ(r.end, table[i].end);
  }
}

TEST(TraceMix, MatchesTheCombineStep) {
  // Values worked out separately in Python.
  EXPECT_EQ(cyc_trace_mix(0, 0), 0x9E3779B97F4A7C15ull);
  // Both values fit a ^ (b + 0x9E3779B97F4A7C15 + (a << 6) + (a >> 2)), wrapping at 64 bits. Here
  // the sum is 0xDE3779B97F4A7BD5, and XOR with all ones inverts it.
  EXPECT_EQ(cyc_trace_mix(0xFFFFFFFFFFFFFFFFull, 1), 0x21c8864680b5842aull);
}

}  // namespace

// The trace as the machine writes it: one instruction line per fetch, one line per cycle.
#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"

namespace {

TEST_F(TraceTest, InstructionAndCycleLinesFromTheMachine) {
  cpu_test::reset_machine();
  cpu_test::mem(0x8000) = 0xA5;  // LDA $10
  cpu_test::mem(0x8001) = 0x10;
  hw.ram[0x10] = 0x77;
  cpu.pc = 0x8000;
  cpu.s = 0xFD;
  cpu.i = 1;
  cpu.c = 1;
  cyc_trace_file = file_;
  // Enabled only around the step, so the setup accesses leave no lines.
  cyc_trace_enabled = 1;
  cpu_interp_step();
  cyc_trace_enabled = 0;
  EXPECT_EQ(text(),
            "0 INSN PC=8000 A=00 X=00 Y=00 S=FD P=05\n"
            "0 R 8000 A5 db=A5\n"
            "1 R 8001 10 db=10\n"
            "2 R 0010 77 db=77 done\n");
}

TEST_F(TraceTest, SpriteDmaCyclesAreMarked) {
  cpu_test::reset_machine();
  apu_power_on();
  for (int k = 0; k < 256; ++k) hw.ram[0x200 + k] = uint8_t(k);
  const uint8_t code[] = {0xA9, 0x02, 0x8D, 0x14, 0x40, 0xEA};  // LDA #2; STA $4014; NOP
  for (size_t k = 0; k < sizeof code; ++k) cpu_test::mem(uint16_t(0x8000 + k)) = code[k];
  cpu.pc = 0x8000;
  cpu.s = 0xFD;
  cyc_trace_file = file_;
  cyc_trace_enabled = 1;
  // The NOP is stepped as well, because sprite DMA halts the CPU at a read after the store to
  // $4014.
  for (int k = 0; k < 3; ++k) cpu_interp_step();
  cyc_trace_enabled = 0;
  const std::string t = text();
  size_t reads = 0, writes = 0, halts = 0;
  // Stops at each newline in turn and cuts out the line that ends there. The first line has no
  // newline before it, so it starts at 0.
  for (size_t at = 0; (at = t.find('\n', at)) != std::string::npos; ++at) {
    const size_t start = t.rfind('\n', at - 1) == std::string::npos ? 0 : t.rfind('\n', at - 1) + 1;
    const std::string line = t.substr(start, at - start);
    // Lower-case letters are DMA accesses, so the CPU's own reads are not counted.
    if (line.find(" r 02") != std::string::npos) ++reads;
    if (line.find(" w 2004 ") != std::string::npos) ++writes;
    if (line.find(" H (") != std::string::npos) ++halts;
  }
  EXPECT_EQ(reads, 256u);
  EXPECT_EQ(writes, 256u);
  EXPECT_GE(halts, 1u);
}

}  // namespace
