// Which master tick of a CPU cycle clocks which unit, and where NMI and IRQ are sampled.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"
#include "tests/machine/recording_bus.h"

using recbus::Ev;

namespace {

// Gives each clocked unit its letter and 0 to bus accesses and other events. Schedules skip the
// zeros, and the isolated-run test uses them to prove that no unit was clocked.
char letter(Ev ev) {
  switch (ev) {
    case Ev::Board:
      return 'B';
    case Ev::Dot:
      return 'D';
    case Ev::HalfDot:
      return 'H';
    case Ev::Apu:
      return 'A';
    case Ev::NmiSample:
      return 'N';
    case Ev::IrqSample:
      return 'I';
    case Ev::BoardLate:
      return 'L';
    case Ev::NativeService:
      return 'S';
    default:
      return 0;
  }
}

// "tick:letters" for every tick of CPU cycle `cycle` that did unit work, in order.
std::string schedule_of_cycle(uint64_t cycle) {
  std::string out;
  int last_tick = -1;
  for (const recbus::Event& e : recbus::state().log) {
    const char c = letter(e.ev);
    if (!c || e.cycle != cycle) continue;
    // The tick is written once, before its first letter, so a dot and then a sound cycle on tick 0
    // read "0:DA". Starting from -1 makes tick 0 get its label too.
    if (e.tick != last_tick) {
      if (!out.empty()) out += ' ';
      out += std::to_string(e.tick) + ':';
      last_tick = e.tick;
    }
    out += c;
  }
  return out;
}

// Tick 0 of a cycle runs in the finish of the cycle before, and the remaining ticks in its own
// start. Seeing the whole of cycle 1 therefore takes at least two reads.
void run_ram_reads(int n) {
  for (int k = 0; k < n; ++k) recbus::read_cycle(0x0000, HW_KIND_RAM_READ, 1);
}

// Turns on the two board clocks, letters B and L, which are absent from a schedule when neither
// flag is set.
void all_clocks_wanted() {
  hw_cart.cycle_clocked = 1;
  hw_cart.disk_system = 1;
}

struct NtscCase {
  uint8_t align;
  const char* schedule;
};

// GoogleTest prints the parameter through this operator, so a failure names the alignment.
std::ostream& operator<<(std::ostream& os, const NtscCase& c) { return os << "align " << int(c.align); }

// The alignment moves just the dots and half dots. The first dot falls on tick (4 - align) % 4, so
// alignment 1 gives 3, 7 and 11, with half dots two ticks away. The sound cycle stays on tick 0,
// NMI on 4 and IRQ on 7.
class NtscSchedule : public ::testing::TestWithParam<NtscCase> {};

// B board clock, D dot, H half dot, A sound-unit cycle, N NMI sample, I IRQ sample, L late board clock.
INSTANTIATE_TEST_SUITE_P(Alignments, NtscSchedule,
                         ::testing::Values(NtscCase{0, "0:BDA 2:H 4:ND 6:H 7:I 8:D 10:H 11:L"},
                                           NtscCase{1, "0:BA 1:H 3:D 4:N 5:H 7:ID 9:H 11:DL"},
                                           NtscCase{2, "0:BHA 2:D 4:NH 6:D 7:I 8:H 10:D 11:L"},
                                           NtscCase{3, "0:BA 1:D 3:H 4:N 5:D 7:IH 9:D 11:HL"}));

TEST_P(NtscSchedule, TicksOfOneCycle) {
  recbus::reset();
  hw.align = GetParam().align;
  all_clocks_wanted();
  run_ram_reads(3);
  // The order inside a tick matters as well: a dot on tick 0 comes before the sound cycle, but one
  // on tick 4 or 7 comes after the interrupt sample.
  EXPECT_EQ(schedule_of_cycle(1), GetParam().schedule);
  EXPECT_EQ(hw.cycles, 3u);
  EXPECT_EQ(hw.tick, 1) << "tick 0 of the next cycle runs in hw_cycle_finish";
}

struct PalCase {
  uint8_t phase;
  const char* schedule;
};

std::ostream& operator<<(std::ostream& os, const PalCase& c) { return os << "phase " << int(c.phase); }

// A PAL cycle has 16 ticks and a dot takes 5, so the dots shift by one tick each cycle and the
// phase steps through 0 to 4. The first dot falls on tick (5 - phase) % 5; phase 0 fits four dots,
// on ticks 0, 5, 10 and 15, the others three.
class PalSchedule : public ::testing::TestWithParam<PalCase> {};

// On PAL tick 0 a half dot follows the sound-unit cycle, a dot precedes it.
INSTANTIATE_TEST_SUITE_P(Phases, PalSchedule,
                         ::testing::Values(PalCase{0, "0:BDA 2:H 5:D 6:N 7:H 9:I 10:D 12:H 15:DL"},
                                           PalCase{1, "0:BA 1:H 4:D 6:NH 9:ID 11:H 14:D 15:L"},
                                           PalCase{2, "0:BAH 3:D 5:H 6:N 8:D 9:I 10:H 13:D 15:HL"},
                                           PalCase{3, "0:BA 2:D 4:H 6:N 7:D 9:IH 12:D 14:H 15:L"},
                                           PalCase{4, "0:BA 1:D 3:H 6:ND 8:H 9:I 11:D 13:H 15:L"}));

TEST_P(PalSchedule, TicksOfOneCycle) {
  recbus::reset();
  hw_region_timing.pal = 1;
  // Cycle 0 runs its remaining ticks with the start phase; cycle 1 runs wholly on the next one.
  hw_region_timing.phase = uint8_t((GetParam().phase + 4) % 5);
  all_clocks_wanted();
  run_ram_reads(3);
  EXPECT_EQ(schedule_of_cycle(1), GetParam().schedule);
  // Each of the three cycle starts steps the phase once. For parameter 0 it begins at 4 and goes
  // 0, 1, 2.
  EXPECT_EQ(hw_region_timing.phase, (GetParam().phase + 2) % 5);
}

TEST(ClockSchedule, AccessFallsAfterTheLastTickOfItsCycle) {
  for (uint8_t pal = 0; pal <= 1; ++pal) {
    recbus::reset();
    hw_region_timing.pal = pal;
    all_clocks_wanted();
    run_ram_reads(2);
    // The access is logged with tick 0, so the tick number cannot show that it came last; the
    // positions in the log are compared instead.
    const auto& log = recbus::state().log;
    size_t late = 0, read = 0;
    for (size_t k = 0; k < log.size(); ++k) {
      if (log[k].cycle != 1) continue;
      if (log[k].ev == Ev::BoardLate) late = k;
      if (log[k].ev == Ev::Read) read = k;
    }
    // Zero means that no late clock was found, which would let the next check pass for nothing.
    ASSERT_GT(late, 0u);
    EXPECT_GT(read, late) << "pal=" << int(pal);
    EXPECT_EQ(log[read].tick, 0) << "tick is 0 during the access";
  }
}

TEST(ClockSchedule, BoardClocksOnlyWhenTheBoardAsks) {
  recbus::reset();
  run_ram_reads(3);
  // The same as alignment 0 with all clocks wanted, less B and L.
  EXPECT_EQ(schedule_of_cycle(1), "0:DA 2:H 4:ND 6:H 7:I 8:D 10:H");
}

TEST(ClockSchedule, ExtraScanlineAndDeferredSoundSkipTheSoundCycle) {
  recbus::reset();
  // Both conditions take away just the A; dots and interrupt samples keep their ticks. With a
  // sound operation active the skipped cycles are also counted as a debt.
  hw_extra_timing.active = 1;
  run_ram_reads(3);
  EXPECT_EQ(schedule_of_cycle(1), "0:D 2:H 4:ND 6:H 7:I 8:D 10:H");

  recbus::reset();
  apu_operation_active = 1;
  run_ram_reads(3);
  EXPECT_EQ(schedule_of_cycle(1), "0:D 2:H 4:ND 6:H 7:I 8:D 10:H");
  EXPECT_EQ(apu_operation_pending, 3u) << "one owed cycle per CPU cycle";
}

// With the native renderer on no dot is made; the renderer is serviced when the master time
// reaches its deadline, before the tick's NMI or IRQ sample.
TEST(ClockSchedule, NativeRendererServiceTimes) {
  for (uint8_t pal = 0; pal <= 1; ++pal) {
    recbus::reset();
    hw_region_timing.pal = pal;
    all_clocks_wanted();
    ppu_native_on = 1;
    ppu_native_deadline = 0;
    // With a step of 0 every tick has its own service, so the strings show its place within a
    // tick: after the board clock, but before the sound cycle, the samples and the late board
    // clock.
    recbus::state().native_step = 0;  // due again at once
    run_ram_reads(3);
    const int tpc = pal ? 16 : 12;
    const std::string expect = pal ? "0:BSA 1:S 2:S 3:S 4:S 5:S 6:SN 7:S 8:S 9:SI 10:S 11:S 12:S 13:S 14:S 15:SL"
                                   : "0:BSA 1:S 2:S 3:S 4:SN 5:S 6:S 7:SI 8:S 9:S 10:S 11:SL";
    EXPECT_EQ(schedule_of_cycle(1), expect);
    for (const recbus::Event& e : recbus::state().log) {
      if (e.ev != Ev::NativeService || e.cycle != 1) continue;
      // Master time counts a tick as complete, hence the + 1: tick 6 of PAL cycle 1 is 16 + 6 + 1
      // = 23.
      EXPECT_EQ(e.t, int64_t(tpc + e.tick + 1)) << "pal=" << int(pal) << " tick " << int(e.tick);
    }
  }
}

// In cycle 1 the service falls on the first tick where 12 + tick + 1 reaches the deadline. So 16
// gives tick 3, 17 gives tick 4 just before the NMI sample, and 18 gives tick 5, after it. 13 is
// already met on tick 0.
TEST(ClockSchedule, NativeServiceWaitsForItsDeadline) {
  struct Case {
    uint64_t deadline;
    const char* schedule;
  };
  // Master time 17 is reached by cycle 1's tick 4: the renderer is brought there before the sample.
  for (Case c : {Case{12 + 4, "0:A 3:S 4:N 7:I"}, Case{12 + 5, "0:A 4:SN 7:I"}, Case{12 + 6, "0:A 4:N 5:S 7:I"},
                 Case{12 + 1, "0:SA 4:N 7:I"}}) {
    recbus::reset();
    ppu_native_on = 1;
    ppu_native_deadline = c.deadline;
    run_ram_reads(3);
    EXPECT_EQ(schedule_of_cycle(1), c.schedule) << "deadline " << c.deadline;
  }
}

// Over many cycles with deadlines at pseudo-random distances, the renderer is serviced exactly
// when the tick-by-tick rule says: at the first tick whose master time reaches the deadline.
TEST(ClockSchedule, NativeServicesFollowTheTickByTickRule) {
  for (uint8_t pal = 0; pal <= 1; ++pal) {
    recbus::reset();
    hw_region_timing.pal = pal;
    ppu_native_on = 1;
    uint32_t seed = 12345u + pal;
    // A fixed seed for each region makes failures repeatable, and the unsigned arithmetic wraps by
    // definition. The distances run from 0 to 39 ticks, so a deadline may be due again on the next
    // tick or lie more than three NTSC cycles away.
    auto step = [&seed] {
      seed = seed * 1103515245u + 12345u;
      return uint64_t((seed >> 16) % 40);
    };
    std::vector<uint64_t> steps;
    // Drawn in advance so that the machine and the model below read the same list, each with its
    // own index.
    for (int k = 0; k < 4000; ++k) steps.push_back(step());
    size_t next_step = 0;
    recbus::state().native_next = [&](uint64_t t) { return t + steps[next_step++ % steps.size()]; };
    ppu_native_deadline = 3;
    const int cycles = 600;
    for (int k = 0; k < cycles; ++k) recbus::read_cycle(0x0000, HW_KIND_RAM_READ);

    const int tpc = pal ? 16 : 12;
    std::vector<int64_t> expect;
    uint64_t deadline = 3;
    size_t used = 0;
    for (int g = 1; g <= cycles * tpc; ++g) {  // cycle 0 tick 1 .. tick 0 of the last cycle
      const uint64_t T = uint64_t(g) + 1;
      // At most one service per tick: a step of 0 sets the deadline to the current time, and the
      // renderer is then due on the following tick, not twice on this one.
      if (T >= deadline) {
        expect.push_back(int64_t(T));
        deadline = T + steps[used++ % steps.size()];
      }
    }
    std::vector<int64_t> got;
    for (const recbus::Event& e : recbus::state().log)
      if (e.ev == Ev::NativeService) got.push_back(e.t);
    EXPECT_EQ(got, expect) << "pal=" << int(pal);
    // Keeps the comparison from passing on lists that are nearly empty.
    EXPECT_GT(got.size(), size_t(cycles / 4));
  }
}

struct RunTicksCase {
  uint8_t pal;
  int n;
  uint8_t tick_after;
};

std::ostream& operator<<(std::ostream& os, const RunTicksCase& c) {
  return os << (c.pal ? "PAL" : "NTSC") << " n=" << c.n;
}

// A request that goes past the cycle stops at its end, 12 ticks or 16 on PAL, and zero or negative
// counts run nothing. On PAL the tick reached can exceed the request: 7 ends at 9, while 4 ends at
// 4.
class RunTicks : public ::testing::TestWithParam<RunTicksCase> {};

INSTANTIATE_TEST_SUITE_P(Counts, RunTicks,
                         ::testing::Values(RunTicksCase{0, 7, 7}, RunTicksCase{1, 7, 9}, RunTicksCase{1, 4, 4},
                                           RunTicksCase{0, 2, 2}, RunTicksCase{0, 12, 12}, RunTicksCase{0, 30, 12},
                                           RunTicksCase{1, 30, 16}, RunTicksCase{0, 0, 0}, RunTicksCase{0, -3, 0}));

// A picture-register access runs ticks of the next cycle early; the cycle still has each tick
// exactly once and the master time stays continuous.
TEST_P(RunTicks, EarlyTicksBelongToTheNextCycle) {
  const RunTicksCase& c = GetParam();
  recbus::reset();
  hw_region_timing.pal = c.pal;
  ppu_native_on = 1;
  ppu_native_deadline = 0;
  recbus::state().native_step = 0;
  // The phase is read after the cycle start, because that call steps it; a value taken earlier
  // would differ on PAL even if the early ticks left the phase alone.
  const uint8_t phase_before_access = [] {
    hw_cycle_start(0x2002, HW_KIND_IO_READ);
    return hw_region_timing.phase;
  }();
  hw_clock_run_ticks(c.n);
  EXPECT_EQ(hw.tick, c.tick_after);
  EXPECT_EQ(hw_region_timing.phase, phase_before_access) << "only hw_cycle_start steps the phase";
  // The finish normally runs tick 0, but must not repeat it when it already ran early. After a
  // request for 30 the whole next cycle is used up, so neither this finish nor the next start may
  // add a tick to it.
  hw_cycle_finish(1);
  recbus::read_cycle(0x0000, HW_KIND_RAM_READ, 1);

  std::vector<int64_t> times;
  for (const recbus::Event& e : recbus::state().log)
    if (e.ev == Ev::NativeService) times.push_back(e.t);
  const int tpc = c.pal ? 16 : 12;
  // On NTSC that is 11 ticks left of cycle 0, 12 of cycle 1 and tick 0 of cycle 2, 24 in all.
  ASSERT_EQ(times.size(), size_t(2 * tpc)) << "every tick from cycle 0 tick 1 to cycle 2 tick 0, once";
  EXPECT_EQ(times.front(), 2);
  for (size_t k = 1; k < times.size(); ++k) {
    // Steps of exactly one rule out both a lost tick and a repeated one.
    ASSERT_EQ(times[k], times[k - 1] + 1) << "at " << k;
  }
  EXPECT_EQ(times.back(), int64_t(2 * tpc + 1)) << "ends on tick 0 of cycle 2";
}

// A clock position from a damaged save state never reaches outside the schedule: the cycle
// in progress is finished and the next one runs normally.
TEST(ClockSchedule, OutOfRangeClockStateIsTolerated) {
  struct Case {
    uint8_t pal, tick, align, phase;
    const char* next_cycle;
  };
  // An alignment of 4 acts as 0 and 7 as 3, as if masked to two bits. PAL phase 9 acts as 4, and
  // the step at the end of cycle 0 brings it to 0, the schedule expected here.
  for (Case c :
       {Case{0, 12, 0, 0, "0:DA 2:H 4:ND 6:H 7:I 8:D 10:H"}, Case{0, 200, 4, 0, "0:DA 2:H 4:ND 6:H 7:I 8:D 10:H"},
        Case{0, 0, 7, 0, "0:BA 1:D 3:H 4:N 5:D 7:IH 9:D 11:HL"},
        Case{1, 99, 0, 9, "0:BDA 2:H 5:D 6:N 7:H 9:I 10:D 12:H 15:DL"}}) {
    recbus::reset();
    hw_region_timing.pal = c.pal;
    hw_region_timing.phase = c.phase;
    hw.align = c.align;
    hw.tick = c.tick;
    if (c.align == 7) all_clocks_wanted();
    if (c.pal) all_clocks_wanted();
    // Asks for early ticks while the position is still out of range, before any cycle start could
    // have put it right.
    hw_clock_run_ticks(5);
    run_ram_reads(3);
    EXPECT_EQ(schedule_of_cycle(1), c.next_cycle) << "tick " << int(c.tick) << " align " << int(c.align);
    EXPECT_EQ(hw.tick, 1);
  }
}

TEST(Dma, NtscStealsReadCyclesOnly) {
  recbus::reset();
  recbus::poke(0x0010, 0x42);
  recbus::state().dma_pending = 2;
  recbus::write_cycle(0x0011, 0x99, HW_KIND_RAM_WRITE);
  EXPECT_EQ(recbus::state().dma_pending, 2) << "a write cycle is never stolen";
  // The cycle is split into its calls to look between them: both stolen cycles run inside the
  // start, ahead of the CPU's own read.
  hw_cycle_start(0x0010, HW_KIND_RAM_READ);
  EXPECT_EQ(hw_dma_stalls, 2u);
  EXPECT_EQ(hw.tick, 0);
  hw_read(0x0010);
  hw_cycle_finish(1);
  EXPECT_EQ(recbus::brief(recbus::cycles()),
            (std::vector<std::string>{"W 0011 99 k10", "dma R 0010 42", "dma R 0010 42", "R 0010 42 k5 end"}));
  // One write, two stolen cycles and the delayed read make 4, so the read itself is cycle 3.
  EXPECT_EQ(hw.cycles, 4u);
  // Each stolen cycle runs a whole cycle of ticks: one sound-unit cycle each.
  int apu = 0;
  for (const recbus::Event& e : recbus::state().log) apu += e.ev == Ev::Apu;
  EXPECT_EQ(apu, 4);
  EXPECT_EQ(recbus::cycles()[3].cycle, 3u);
}

TEST(Dma, EachStolenCycleClosesItsTracedCycle) {
  recbus::reset();
  cyc_trace_enabled = 1;
  recbus::poke(0x0010, 0x42);
  recbus::state().dma_pending = 1;
  recbus::read_cycle(0x0010, HW_KIND_RAM_READ, 1);
  std::vector<std::string> trace;
  for (const recbus::Event& e : recbus::state().log) {
    char buf[32];
    // The event fields are reused by kind: for an access `kind` tells write from read, while for a
    // cycle end it holds the data bus and `value` holds the last-cycle flag.
    if (e.ev == Ev::TraceAccess)
      std::snprintf(buf, sizeof buf, "%c %04X %02X", e.kind ? 'W' : 'R', e.addr, e.value);
    else if (e.ev == Ev::TraceCycleEnd)
      std::snprintf(buf, sizeof buf, "end %u db=%02X", e.value, e.kind);
    else
      continue;
    trace.push_back(buf);
  }
  // The stolen cycle closes with 0, and just the CPU's own read closes with the 1 passed to it.
  EXPECT_EQ(trace, (std::vector<std::string>{"R 0010 42", "end 0 db=42", "R 0010 42", "end 1 db=42"}));
  cyc_trace_enabled = 0;
}

TEST(Dma, PalStealsOnlyOpcodeFetches) {
  recbus::reset();
  hw_region_timing.pal = 1;
  recbus::state().dma_pending = 1;
  // Neither a RAM read nor an I/O read gives way, so the request waits until the opcode fetch.
  // Three accesses and one stolen cycle make 4.
  recbus::read_cycle(0x0010, HW_KIND_RAM_READ);
  recbus::read_cycle(0x8000, HW_KIND_IO_READ);
  EXPECT_EQ(recbus::state().dma_pending, 1);
  recbus::read_cycle(0x8000, HW_KIND_FETCH_INTERP);
  EXPECT_EQ(recbus::state().dma_pending, 0);
  EXPECT_EQ(hw.cycles, 4u);
}

TEST(Isolated, RunsNoTicksAndCountsAgainstTheBudget) {
  recbus::reset();
  // Values other than zero, so that a clock that moved or was reset would show in the checks
  // below.
  hw.tick = 1;
  hw.cycles = 100;
  hw_isolated = 1;
  hw_isolated_budget = 2;
  recbus::state().dma_pending = 1;
  recbus::read_cycle(0x0010, HW_KIND_RAM_READ);
  recbus::read_cycle(0x0011, HW_KIND_RAM_READ);
  EXPECT_EQ(hw_frame_done, 0);
  recbus::read_cycle(0x8000, HW_KIND_FETCH_INTERP);
  EXPECT_EQ(hw_frame_done, 1) << "the budget is exceeded on the third cycle";
  hw_clock_run_ticks(5);
  EXPECT_EQ(hw_isolated_cycles, 3u);
  EXPECT_EQ(hw.tick, 1);
  EXPECT_EQ(hw.cycles, 100u);
  // The address and the fetch flag are still latched in an isolated run, even though time stands
  // still.
  EXPECT_EQ(hw.cpu_addr, 0x8000);
  EXPECT_EQ(cpu_opcode_fetch, 1);
  EXPECT_EQ(recbus::state().dma_pending, 1) << "no DMA in an isolated run";
  for (const recbus::Event& e : recbus::state().log) EXPECT_EQ(letter(e.ev), 0) << "unit clocked";
}

TEST(CycleStart, LatchesAccessKind) {
  struct Case {
    uint8_t kind;
    uint8_t reading;
    uint8_t fetch;
  };
  // The two fetch kinds set both flags. An idle cycle counts as not reading, just like a write.
  for (Case c : {Case{HW_KIND_IDLE, 0, 0}, Case{HW_KIND_RAM_READ, 1, 0}, Case{HW_KIND_RAM_WRITE, 0, 0},
                 Case{HW_KIND_ROM_FOLD_READ, 1, 0}, Case{HW_KIND_FETCH_ROM, 1, 1}, Case{HW_KIND_IO_READ, 1, 0},
                 Case{HW_KIND_IO_WRITE, 0, 0}, Case{HW_KIND_WATCH_WRITE, 0, 0}, Case{HW_KIND_FETCH_INTERP, 1, 1}}) {
    recbus::reset();
    hw_cycle_start(0x1234, c.kind);
    EXPECT_EQ(hw.cpu_reading, c.reading) << "kind " << int(c.kind);
    EXPECT_EQ(cpu_opcode_fetch, c.fetch) << "kind " << int(c.kind);
    EXPECT_EQ(hw.cpu_addr, 0x1234);
    // Closes the cycle that was started, so each case leaves a complete one behind.
    hw_cycle_finish(0);
  }
}

TEST(CycleStart, SettlesAnOpenNativeInterval) {
  recbus::reset();
  hw_native_interval.used = 3;
  hw_native_interval.budget = 5;
  hw_native_interval.fetches = 1;
  uint8_t gate = 1;
  hw_native_interval.gate = &gate;
  recbus::read_cycle(0x0000, HW_KIND_RAM_READ);
  ASSERT_FALSE(recbus::state().log.empty());
  // The flush has to be the first event, before this cycle clocks any unit, so that the interval's
  // time is settled ahead of new work.
  EXPECT_EQ(recbus::state().log.front().ev, Ev::NativeFlush);
  EXPECT_EQ(hw_native_interval.used, 0);
  EXPECT_EQ(hw_native_interval.budget, 0);
  EXPECT_EQ(hw_native_interval.fetches, 0);
  // The gate points at a local of this test, so clearing it also keeps a dead pointer out of later
  // cycles.
  EXPECT_EQ(hw_native_interval.gate, nullptr);
}

}  // namespace
