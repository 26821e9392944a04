// The interpreter's access paths: RAM read/write policies, the code watch,
// the native-interval direct path, the RTS observer and the unstable stores
// after a DMA.
#include <gtest/gtest.h>

#include <vector>

#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"

namespace {

using cpu_test::mem;

struct policy_call {
  uint16_t insn, offset;
  uint8_t value;
};
std::vector<policy_call> g_reads, g_writes;
uint8_t g_take_writes = 1;

uint8_t read_policy(uint16_t insn, uint16_t offset, uint8_t value) {
  g_reads.push_back({insn, offset, value});
  return uint8_t(value ^ 0xFF);
}
uint8_t write_policy(uint16_t insn, uint16_t offset, uint8_t value) {
  g_writes.push_back({insn, offset, value});
  return g_take_writes;
}

std::vector<cyc_trace_cycle_record> g_cycles;
void keep_cycle(const cyc_trace_cycle_record* r) { g_cycles.push_back(*r); }

// Every bus cycle start clears the interval's budget; a grant is given again
// at the end of each cycle, as hw_native_prepare would after it.
void grant_budget(const cyc_trace_cycle_record*) { hw_native_interval.budget = 10; }

class CpuAccess : public ::testing::Test {
 protected:
  void SetUp() override {
    cpu_test::reset_machine();
    cpu.s = 0xFD;
    g_reads.clear();
    g_writes.clear();
    g_cycles.clear();
    g_take_writes = 1;
  }
  void TearDown() override { cpu_test::reset_machine(); }
  // Runs `code` at $8000 and returns the cycles it took.
  uint64_t run(std::vector<uint8_t> code) {
    for (size_t k = 0; k < code.size(); ++k) mem(uint16_t(0x8000 + k)) = code[k];
    cpu.pc = 0x8000;
    const uint64_t start = hw.cycles;
    cpu_interp_step();
    return hw.cycles - start;
  }
  void trace_cycles() {
    cyc_trace_cycle_hook = keep_cycle;
    cyc_trace_enabled = 1;
  }
};

TEST_F(CpuAccess, ReadPolicyAloneChangesLoadsButNotReadModifyWrite) {
  cyc_cpu_ram_read_policy = read_policy;
  mem(0x10) = 0x0F;
  run({0xA5, 0x10});  // LDA $10
  EXPECT_EQ(cpu.a, 0xF0);
  ASSERT_EQ(g_reads.size(), 1u);
  EXPECT_EQ(g_reads[0].insn, 0x8000);
  EXPECT_EQ(g_reads[0].offset, 0x10);
  EXPECT_EQ(g_reads[0].value, 0x0F);

  g_reads.clear();
  run({0xE6, 0x10});  // INC $10 works on the stored byte
  EXPECT_EQ(mem(0x10), 0x10);
  EXPECT_TRUE(g_reads.empty());
}

TEST_F(CpuAccess, ReadPolicySeesMirrorOffsetsAndOnlyTheDataRead) {
  cyc_cpu_ram_read_policy = read_policy;
  // LDA ($20),Y with the pointer in RAM: pointer reads bypass the policy.
  mem(0x20) = 0x10;
  mem(0x21) = 0x08;  // $0810 mirrors $0010
  mem(0x15) = 0x33;
  cpu.y = 5;
  run({0xB1, 0x20});
  EXPECT_EQ(cpu.a, 0xCC);
  ASSERT_EQ(g_reads.size(), 1u);
  EXPECT_EQ(g_reads[0].offset, 0x15);

  g_reads.clear();
  mem(0x9000) = 0x44;
  run({0xAD, 0x00, 0x90});  // program ROM: no policy
  EXPECT_EQ(cpu.a, 0x44);
  EXPECT_TRUE(g_reads.empty());
}

TEST_F(CpuAccess, BothPoliciesTakeReadModifyWriteAndWrites) {
  cyc_cpu_ram_read_policy = read_policy;
  cyc_cpu_ram_write_policy = write_policy;
  trace_cycles();
  mem(0x10) = 0x0F;
  EXPECT_EQ(run({0xE6, 0x10}), 5u);  // INC $10 on the view's value $F0
  ASSERT_EQ(g_reads.size(), 1u);
  ASSERT_EQ(g_writes.size(), 2u);
  EXPECT_EQ(g_writes[0].value, 0xF0);
  EXPECT_EQ(g_writes[1].value, 0xF1);
  EXPECT_EQ(g_writes[1].insn, 0x8000);
  EXPECT_EQ(mem(0x10), 0x0F) << "a write the policy took over is not stored";
  ASSERT_EQ(g_cycles.size(), 5u);
  EXPECT_EQ(g_cycles[3].letter, 'W');
  EXPECT_EQ(g_cycles[4].letter, 'W');
  EXPECT_EQ(g_cycles[4].value, 0xF1);
  EXPECT_EQ(g_cycles[4].data_bus, 0xF1) << "the bus still shows the write";
  EXPECT_EQ(g_cycles[4].end, 1);
}

TEST_F(CpuAccess, DeclinedWriteIsStoredAndPushesBypassThePolicy) {
  cyc_cpu_ram_read_policy = read_policy;
  cyc_cpu_ram_write_policy = write_policy;
  g_take_writes = 0;
  cpu.a = 0x5A;
  run({0x85, 0x10});  // STA $10
  EXPECT_EQ(mem(0x10), 0x5A);
  EXPECT_EQ(g_writes.size(), 1u);

  g_writes.clear();
  g_take_writes = 1;
  run({0x48});  // PHA
  EXPECT_EQ(mem(0x1FD), 0x5A);
  EXPECT_TRUE(g_writes.empty());
}

std::vector<std::pair<uint32_t, uint8_t>> g_code_writes;
void record_code_write(uint32_t offset, uint8_t value) { g_code_writes.push_back({offset, value}); }

TEST_F(CpuAccess, WatchedCodeBytesTakeAFullCycleEvenInAnInterval) {
  g_code_writes.clear();
  hw_code_write = record_code_write;
  hw_code_watch[0x10] = 1;
  hw_code_watch[0x1FD] = 1;
  hw_native_interval.enabled = 1;
  cyc_trace_enabled = 1;
  cyc_trace_cycle_hook = grant_budget;
  cpu.a = 0x77;
  mem(0x9000) = 0;
  EXPECT_EQ(run({0x85, 0x10}), 3u);  // STA $10: every cycle on the bus
  EXPECT_EQ(hw_native_interval.used, 0);
  EXPECT_EQ(mem(0x10), 0x77);
  run({0x48});  // PHA onto a watched stack byte
  EXPECT_EQ(mem(0x1FD), 0x77);
  ASSERT_EQ(g_code_writes.size(), 2u);
  EXPECT_EQ(g_code_writes[0], (std::pair<uint32_t, uint8_t>{0x10, 0x77}));
  EXPECT_EQ(g_code_writes[1], (std::pair<uint32_t, uint8_t>{0x1FD, 0x77}));
  hw_code_write = no_code_write;
}

TEST_F(CpuAccess, OpenIntervalServesRamWithoutBusCycles) {
  hw_native_interval.enabled = 1;
  cyc_trace_enabled = 1;
  cyc_trace_cycle_hook = grant_budget;
  mem(0x10) = 0x66;
  // LDA $10: the fetch and the operand are bus cycles, the RAM read is direct.
  EXPECT_EQ(run({0xA5, 0x10}), 2u);
  EXPECT_EQ(cpu.a, 0x66);
  EXPECT_EQ(hw_native_interval.used, 1);
  EXPECT_EQ(hw_native_interval.budget, 9);
  EXPECT_EQ(hw_native_interval.last_addr, 0x10);
  EXPECT_EQ(hw_native_interval.last_data, 0x66);
  EXPECT_EQ(hw_native_interval.last_kind, 1);
  EXPECT_EQ(hw_native_interval.last_driven, 1);
}

uint8_t g_gate = 0;
void grant_gated_budget(const cyc_trace_cycle_record*) {
  hw_native_interval.budget = 10;
  hw_native_interval.gate = &g_gate;
}

TEST_F(CpuAccess, ClosedGateEndsTheInterval) {
  g_gate = 0;  // as the I flag reads after a CLI with the IRQ line up
  hw_native_interval.enabled = 1;
  cyc_trace_enabled = 1;
  cyc_trace_cycle_hook = grant_gated_budget;
  mem(0x10) = 0x66;
  EXPECT_EQ(run({0xA5, 0x10}), 3u);
  EXPECT_EQ(cpu.a, 0x66);
  EXPECT_EQ(hw_native_interval.enabled, 0);
  EXPECT_EQ(hw_native_interval.used, 0);
}

struct rts_seen {
  uint16_t pc_now;
  uint8_t low;
  uint16_t stack;
  int calls;
  const void* machine;
};
rts_seen g_rts;
void rts_observer(uint16_t* pc, uint8_t low, uint16_t stack, hw_record* machine) {
  g_rts.pc_now = *pc;
  g_rts.low = low;
  g_rts.stack = stack;
  g_rts.machine = machine;
  g_rts.calls++;
}

TEST_F(CpuAccess, RtsObserverRunsAfterPcAndSAreUpdated) {
  g_rts = {};
  cyc_cpu_rts_observer = rts_observer;
  cpu.s = 0xFB;
  mem(0x1FC) = 0x02;
  mem(0x1FD) = 0x90;
  run({0x60});
  EXPECT_EQ(g_rts.calls, 1);
  EXPECT_EQ(g_rts.pc_now, 0x9003);
  EXPECT_EQ(g_rts.low, 0x02);
  EXPECT_EQ(g_rts.stack, 0x1FD);
  EXPECT_EQ(g_rts.machine, &hw);
}

// A DMA that stole cycles during the dummy read leaves hw_dma_stalls nonzero
// until the write's cycle starts; then M is $FF.
size_t g_stall_at = 0;
void stall_after(const cyc_trace_cycle_record* r) {
  if (r->cycle + 1 == g_stall_at) hw_dma_stalls = 1;
}

TEST_F(CpuAccess, UnstableStoresUseFFAfterADmaStall) {
  struct stall_case {
    const char* name;
    std::vector<uint8_t> code;
    uint8_t a, x, y;
    uint16_t target;
    uint8_t with_stall, without;
  };
  const stall_case table[] = {
      {"SHX abs,Y", {0x9E, 0x00, 0x03}, 0x00, 0x37, 0x10, 0x0310, 0x37, 0x04},
      {"SHY abs,X", {0x9C, 0x00, 0x03}, 0x00, 0x10, 0x37, 0x0310, 0x37, 0x04},
      {"SHA abs,Y", {0x9F, 0x00, 0x03}, 0x3F, 0x02, 0x10, 0x0310, 0x37, 0x04},
      {"SHX abs,Y across a page keeps the replaced high byte",
       {0x9E, 0xF0, 0x02},
       0x00,
       0x37,
       0x20,
       0x0310,
       0x37,
       0x03},
  };
  for (const stall_case& c : table) {
    SCOPED_TRACE(c.name);
    for (int stall = 0; stall < 2; ++stall) {
      cpu_test::reset_machine();
      cyc_trace_enabled = 1;
      g_stall_at = stall ? 4 : 0;  // the dummy read is the fourth cycle
      cyc_trace_cycle = 0;
      cyc_trace_cycle_hook = stall_after;
      cpu.a = c.a;
      cpu.x = c.x;
      cpu.y = c.y;
      mem(c.target) = 0xEE;
      run(c.code);
      EXPECT_EQ(mem(c.target), stall ? c.with_stall : c.without) << "stall " << stall;
    }
  }
}

}  // namespace
