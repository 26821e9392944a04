// Power-on, reset, IRQ, NMI and BRK sequences, NMI hijacking, the jam, and the poll rules,
// checked cycle by cycle on the recording bus.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"
#include "tests/machine/recording_bus.h"

using recbus::Ev;
using Lines = std::vector<std::string>;

namespace {

// Returns the t values of the interrupt entries in log order. The tests expect -2 for an IRQ, -4
// for a reset and -6 for an NMI.
std::vector<int64_t> int_enters() {
  std::vector<int64_t> out;
  for (const recbus::Event& e : recbus::state().log)
    if (e.ev == Ev::IntEnter) out.push_back(e.t);
  return out;
}

// cpu_interrupt runs the six cycles after the opcode fetch, so a test calls this first to get the
// full seven.
void boundary_fetch() { recbus::read_cycle(cpu.pc, HW_KIND_FETCH_INTERP); }

// A running processor at $C000 with S = $FD, C and N set.
void running_at_c000() {
  // The flags make the pushed status easy to work out: N $80 + bit 5 $20 + C $01 = $A1, or $B1
  // with B set. The three vectors have different high bytes, so the final PC shows which one was
  // used. The $00 at $C000 is BRK and the $44 after it is its signature byte.
  recbus::reset();
  cpu.pc = 0xC000;
  cpu.s = 0xFD;
  cpu.c = 1;
  cpu.n = 1;
  recbus::poke(0xC000, 0x00);
  recbus::poke(0xC001, 0x44);
  recbus::set_vector(0xFFFA, 0x9000);
  recbus::set_vector(0xFFFC, 0xA000);
  recbus::set_vector(0xFFFE, 0xB000);
}

TEST(PowerOn, ResetSequence) {
  recbus::reset();
  // Starting from all ones proves that cpu_power_on clears S, jammed and reserved itself instead
  // of finding them already zero.
  std::memset(&cpu, 0xFF, sizeof cpu);
  cpu_power_on();
  EXPECT_EQ(cpu.reset_pending, 1);
  EXPECT_EQ(cpu.power_on_pending, 1);
  EXPECT_EQ(cpu.s, 0);
  EXPECT_EQ(cpu.jammed, 0);
  EXPECT_EQ(cpu.reserved, 0);

  recbus::set_vector(0xFFFC, 0xC123);
  hw.ram[0x0100] = 0x11;
  hw.ram[0x01FF] = 0x22;
  hw.ram[0x01FE] = 0x33;
  hw.ram[0x0000] = 0x44;
  cpu_power_on_sequence();
  // S starts at 0 and is stepped down three times by reads instead of pushes: $0100, then wrapped
  // to $01FF, then $01FE, which leaves $FD. The RAM bytes all differ, so the logged values confirm
  // the addresses.
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"- 0000 00 k0", "R 0000 44 k5", "R 0100 11 k5", "R 01FF 22 k5",
                                                    "R 01FE 33 k5", "R FFFC 23 k25", "R FFFD C1 k25 end"}));
  EXPECT_EQ(hw.cycles, 7u);
  EXPECT_EQ(cpu.pc, 0xC123);
  EXPECT_EQ(cpu.s, 0xFD);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.reset_pending, 0);
  EXPECT_EQ(cpu.power_on_pending, 0);
  EXPECT_EQ(cpu.nmi_taken, 0);
  EXPECT_EQ(cpu.irq_taken, 0);
  EXPECT_EQ(hw.ram[0x01FF], 0x22) << "a reset writes nothing to the stack";
  EXPECT_EQ(int_enters(), (std::vector<int64_t>{-4}));
}

TEST(Interrupt, IrqPushesReturnAndStatusWithBClear) {
  running_at_c000();
  // Set directly, as a poll in the previous instruction would leave it.
  cpu.irq_taken = 1;
  cpu.d = 1;
  boundary_fetch();
  EXPECT_EQ(cpu_interrupt(0), 0);
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R C000 00 k39", "R C000 00 k25", "W 01FD C0 k10", "W 01FC 00 k10",
                                                    "W 01FB A9 k10", "R FFFE 00 k25", "R FFFF B0 k25 end"}));
  EXPECT_EQ(cpu.pc, 0xB000);
  EXPECT_EQ(cpu.s, 0xFA);
  EXPECT_EQ(cpu.i, 1);
  EXPECT_EQ(cpu.d, 1) << "the decimal flag is left as it was";
  EXPECT_EQ(cpu.irq_taken, 0);
  EXPECT_EQ(int_enters(), (std::vector<int64_t>{-2}));
}

TEST(Interrupt, BrkSkipsItsSignatureByteAndPushesBSet) {
  running_at_c000();
  boundary_fetch();
  cpu_interrupt(1);
  // Unlike an IRQ, BRK moves PC on: $C001 is read and $C002 is pushed. B1 is $A1 plus B $10.
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R C000 00 k39", "R C001 44 k25", "W 01FD C0 k10", "W 01FC 02 k10",
                                                    "W 01FB B1 k10", "R FFFE 00 k25", "R FFFF B0 k25 end"}));
  EXPECT_EQ(cpu.pc, 0xB000);
  EXPECT_TRUE(int_enters().empty()) << "BRK does not enter an interrupt context";
}

TEST(Interrupt, SequenceInRamUsesRamKinds) {
  running_at_c000();
  cpu.pc = 0x0300;
  cpu.irq_taken = 1;
  boundary_fetch();
  cpu_interrupt(0);
  const std::vector<recbus::BusCycle> cs = recbus::cycles();
  ASSERT_EQ(cs.size(), 7u);
  EXPECT_EQ(recbus::brief(cs[1]), "R 0300 00 k5");
  EXPECT_EQ(recbus::brief(cs[2]), "W 01FD 03 k10");
}

TEST(Interrupt, PushOntoWatchedRamCodeIsReported) {
  running_at_c000();
  cpu.irq_taken = 1;
  hw_code_watch[0x01FC] = 1;
  hw.ram[0x01FC] = 0xEE;
  boundary_fetch();
  cpu_interrupt(0);
  const std::vector<recbus::BusCycle> cs = recbus::cycles();
  EXPECT_EQ(recbus::brief(cs[2]), "W 01FD C0 k10");
  EXPECT_EQ(recbus::brief(cs[3]), "W 01FC 00 k34");
  int code_writes = 0;
  for (const recbus::Event& e : recbus::state().log) code_writes += e.ev == Ev::CodeWrite && e.addr == 0x01FC;
  EXPECT_EQ(code_writes, 1);
}

// The value serves as an index into the names in operator<<, so the two orders must agree.
enum class Seq { Irq, Brk, Reset };

struct HijackCase {
  Seq seq;
  int nmi_cycle;  // sequence cycle (1 = the opcode fetch or idle cycle) whose NMI sample first sees the level
  uint16_t pc_after;
  // 1 when the NMI edge is still waiting after the sequence, for a later poll to take.
  uint8_t edge_left;
};

std::ostream& operator<<(std::ostream& os, const HijackCase& c) {
  const char* names[] = {"IRQ", "BRK", "reset"};
  return os << names[int(c.seq)] << " NMI on cycle " << c.nmi_cycle;
}

class Hijack : public ::testing::TestWithParam<HijackCase> {};

// The rows for cycles 5 and 6 fix the limit. Up to 5 the vector is $9000 and the edge is used up;
// from 6 on the sequence keeps its own vector and the edge is left.
INSTANTIATE_TEST_SUITE_P(Cycles, Hijack,
                         ::testing::Values(HijackCase{Seq::Irq, 1, 0x9000, 0}, HijackCase{Seq::Irq, 4, 0x9000, 0},
                                           HijackCase{Seq::Irq, 5, 0x9000, 0}, HijackCase{Seq::Irq, 6, 0xB000, 1},
                                           HijackCase{Seq::Irq, 7, 0xB000, 1}, HijackCase{Seq::Brk, 2, 0x9000, 0},
                                           HijackCase{Seq::Brk, 5, 0x9000, 0}, HijackCase{Seq::Brk, 6, 0xB000, 1},
                                           HijackCase{Seq::Reset, 3, 0x9000, 0}, HijackCase{Seq::Reset, 5, 0x9000, 0},
                                           HijackCase{Seq::Reset, 6, 0xA000, 1}));

// An NMI edge seen by the poll at cycle 5 turns the sequence into an NMI; a later one waits.
TEST_P(Hijack, VectorAndPushedStatus) {
  const HijackCase& c = GetParam();
  running_at_c000();
  const uint64_t first = hw.cycles;
  // The bus counts cycles from 0 and nmi_cycle from 1, hence the + 1. With nmi_cycle 5 the level
  // is high from first + 4 on, and it stays high.
  recbus::state().nmi = [&](uint64_t cycle) { return uint8_t(cycle + 1 >= first + uint64_t(c.nmi_cycle)); };
  if (c.seq == Seq::Reset) {
    cpu_power_on();
    cpu.pc = 0xC000;
    cpu_power_on_sequence();
  } else {
    if (c.seq == Seq::Irq) cpu.irq_taken = 1;
    boundary_fetch();
    cpu_interrupt(c.seq == Seq::Brk);
  }
  EXPECT_EQ(cpu.pc, c.pc_after);
  EXPECT_EQ(cpu.nmi_edge, c.edge_left);
  EXPECT_EQ(cpu.nmi_taken, 0);
  EXPECT_EQ(cpu.reset_pending, 0);
  // A hijack changes the vector and adds no cycle.
  EXPECT_EQ(hw.cycles, first + 7);
  if (c.seq == Seq::Brk) {
    EXPECT_EQ(hw.ram[0x01FB], 0xB1) << "a hijacked BRK still pushes B = 1";
  }
  if (c.seq == Seq::Irq) {
    EXPECT_EQ(hw.ram[0x01FB], 0xA1);
  }
  if (c.seq != Seq::Brk) {
    // The entry is reported for the interrupt finally served, so a hijacked IRQ or reset gives the
    // NMI's -6 in place of its own value.
    const int64_t want = c.pc_after == 0x9000 ? -6 : (c.seq == Seq::Irq ? -2 : -4);
    EXPECT_EQ(int_enters(), (std::vector<int64_t>{want}));
  }
}

TEST(Interrupt, LateNmiIsTakenAtTheNextPoll) {
  running_at_c000();
  const uint64_t first = hw.cycles;
  // first + 5 is the sixth cycle, one past the poll that could still redirect the sequence.
  recbus::state().nmi = [&](uint64_t cycle) { return uint8_t(cycle >= first + 5); };
  cpu.irq_taken = 1;
  boundary_fetch();
  cpu_interrupt(0);
  EXPECT_EQ(cpu.pc, 0xB000);
  EXPECT_EQ(cpu.nmi_edge, 1);
  // First cycle of the handler's first instruction polls.
  hw_cycle_start(cpu.pc, HW_KIND_FETCH_INTERP);
  cpu_poll();
  hw_read(cpu.pc);
  hw_cycle_finish(1);
  EXPECT_EQ(cpu.nmi_taken, 1);
  EXPECT_EQ(cpu.irq_taken, 0) << "the handler runs with I set";
}

TEST(NmiInput, EdgeDetector) {
  struct Case {
    std::vector<uint8_t> levels;
    int edges;
  };
  // {1, 0, 1} rises twice. {2, 1} expects one edge in all, so a change between two non-zero levels
  // does not add another.
  for (const Case& c :
       std::vector<Case>{{{1, 1}, 1}, {{0, 0}, 0}, {{1, 0, 1}, 2}, {{0, 1}, 1}, {{2, 1}, 1}, {{1, 0, 0, 1, 1}, 2}}) {
    recbus::reset();
    int edges = 0;
    for (uint8_t level : c.levels) {
      // Cleared before each level so that a second rise is counted too.
      cpu.nmi_edge = 0;
      cpu_nmi_input(level);
      edges += cpu.nmi_edge;
      EXPECT_EQ(cpu.nmi_level, level);
    }
    EXPECT_EQ(edges, c.edges);
  }
}

TEST(Poll, InterruptDisableMasksIrqAndKeepModeHoldsIt) {
  struct Case {
    uint8_t line, i, taken_before, keep, edge;
    uint8_t irq_after, nmi_after;
  };
  for (Case c :
       {Case{1, 0, 0, 0, 0, 1, 0}, Case{1, 1, 0, 0, 0, 0, 0}, Case{0, 0, 1, 0, 0, 0, 0}, Case{0, 0, 1, 1, 0, 1, 0},
        Case{1, 1, 0, 1, 0, 0, 0}, Case{0, 0, 0, 0, 1, 0, 1}, Case{0, 0, 0, 1, 1, 0, 1}}) {
    recbus::reset();
    hw.irq_line = c.line;
    cpu.i = c.i;
    cpu.irq_taken = c.taken_before;
    cpu.nmi_edge = c.edge;
    if (c.keep)
      cpu_poll_keep_irq();
    else
      cpu_poll();
    EXPECT_EQ(cpu.irq_taken, c.irq_after) << "line " << int(c.line) << " i " << int(c.i) << " keep " << int(c.keep);
    EXPECT_EQ(cpu.nmi_taken, c.nmi_after);
  }
}

TEST(Status, PushedAndPulledBits) {
  recbus::reset();
  cpu_set_status(0xFF);
  // The argument supplies bit 4 of the pushed byte, whatever was last pulled: $FF comes back as
  // $EF or $FF. Bit 5 is set in each result here.
  EXPECT_EQ(cpu_status(0), 0xEF);
  EXPECT_EQ(cpu_status(1), 0xFF);
  cpu_set_status(0x30);
  EXPECT_EQ(cpu_status(0), 0x20) << "bits 4 and 5 are not stored";
  cpu_set_status(0x41);
  EXPECT_EQ(cpu.v, 1);
  EXPECT_EQ(cpu.c, 1);
  EXPECT_EQ(cpu.n + cpu.z + cpu.i + cpu.d, 0);
}

TEST(Jam, KilCostsFiveCyclesAndIgnoresInterrupts) {
  struct Case {
    uint16_t pc;
    // The read after the opcode, whose kind depends on where the code lies: k25 from ROM, k5 from
    // RAM.
    const char* second;
  };
  for (Case c : {Case{0x8000, "R 8001 00 k25"}, Case{0x0300, "R 0301 00 k5"}}) {
    running_at_c000();
    cpu.pc = c.pc;
    recbus::poke(c.pc, 0x02);
    recbus::state().nmi = [](uint64_t) { return uint8_t(1); };
    // Both interrupt inputs are active during the jam, so the zero checks below mean something.
    hw.irq_line = 1;
    boundary_fetch();
    cpu_jam();
    EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{recbus::brief(recbus::cycles()[0]), c.second, "R FFFF B0 k25",
                                                      "R FFFE 00 k25", "R FFFE 00 k25 end"}));
    EXPECT_EQ(cpu.jammed, 1);
    EXPECT_EQ(cpu.pc, c.pc);
    EXPECT_EQ(cpu.nmi_taken, 0) << "no poll point";
    EXPECT_EQ(cpu.irq_taken, 0);
    recbus::clear_log();
    // After its first five cycles the jam goes on one cycle per call, here a read of $FFFF that
    // ends by itself.
    cpu_jam_cycle();
    EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R FFFF B0 k25 end"}));
    EXPECT_EQ(cpu.nmi_taken, 0);
  }
}

TEST(Jam, KilOpcodes) {
  const std::vector<int> kil = {0x02, 0x12, 0x22, 0x32, 0x42, 0x52, 0x62, 0x72, 0x92, 0xB2, 0xD2, 0xF2};
  // Trying all 256 values also catches a false match such as $82, $A2, $C2 or $E2, which share the
  // low digit but are not in the list.
  for (int op = 0; op < 256; ++op) {
    const bool listed = std::find(kil.begin(), kil.end(), op) != kil.end();
    EXPECT_EQ(cpu_is_kil(uint8_t(op)), listed) << std::hex << op;
  }
}

TEST(DirectPath, StackPushesGoDirectInAnOpenInterval) {
  running_at_c000();
  cpu.irq_taken = 1;
  hw_native_interval.enabled = 1;
  hw_native_interval.ram = hw.ram;
  recbus::state().native_grant = 10;
  boundary_fetch();
  const uint64_t before = hw.cycles;
  recbus::clear_log();
  cpu_interrupt(0);
  EXPECT_EQ(recbus::brief(recbus::cycles()), (Lines{"R C000 00 k25", "R FFFE 00 k25", "R FFFF B0 k25 end"}))
      << "the three pushes are deferred";
  EXPECT_EQ(hw.ram[0x01FD], 0xC0);
  EXPECT_EQ(hw.ram[0x01FC], 0x00);
  EXPECT_EQ(hw.ram[0x01FB], 0xA1);
  EXPECT_EQ(hw.cycles, before + 3) << "the deferred cycles are counted when the interval settles";
  // The vector read settled the interval of three pushes, the last one at $01FB.
  ASSERT_FALSE(recbus::state().log.empty());
  bool flushed = false;
  for (const recbus::Event& e : recbus::state().log)
    if (e.ev == Ev::NativeFlush) {
      flushed = true;
      EXPECT_EQ(e.t, 3);
      EXPECT_EQ(e.addr, 0x01FB);
      EXPECT_EQ(e.value, 0xA1);
    }
  EXPECT_TRUE(flushed);
}

TEST(DirectPath, WatchedRefusedOrGatedGoesToTheBus) {
  struct Case {
    const char* what;
    int32_t grant;
    uint8_t watched;
    uint8_t gate_closed;
    size_t bus_cycles;
  };
  // Code in RAM, so the sequence's first read may already go direct.
  for (Case c : {Case{"refused", 0, 0, 0, 6}, Case{"watched", 10, 1, 0, 3}, Case{"gate closed", 10, 0, 1, 6}}) {
    running_at_c000();
    cpu.pc = 0x0300;
    cpu.irq_taken = 1;
    hw_native_interval.enabled = 1;
    hw_native_interval.ram = hw.ram;
    recbus::state().native_grant = c.grant;
    if (c.watched) hw_code_watch[0x01FD] = 1;
    cpu.i = 0;
    // A zero byte behind the gate closes it, and cpu.i has just been cleared. The budget of 5 set
    // next is still unspent, so the case shows that a closed gate wins over remaining budget.
    if (c.gate_closed) hw_native_interval.gate = &cpu.i;
    if (c.gate_closed) hw_native_interval.budget = 5;
    cpu_interrupt(0);
    EXPECT_EQ(recbus::cycles().size(), c.bus_cycles) << c.what;
    if (c.gate_closed) {
      EXPECT_EQ(hw_native_interval.enabled, 0) << "a closed gate ends the interval";
    }
  }
}

}  // namespace
