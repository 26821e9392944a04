// The frame run loop on a small NROM image built here: frames end at the picture
// unit's frame end, the observe stop, statistics, isolated runs and the snapshot.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

// An endless loop: JMP $C000.
const std::vector<uint8_t> spin = {0x4C, 0x00, 0xC0};

void boot(const std::vector<uint8_t>& program) {
  const std::vector<uint8_t> image = nrom128_image(program);
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
  cyc_run_native = 1;
}

int observer_calls;
uint16_t observed_line;

TEST(RunLoop, FramesEndAtTheFrameEnd) {
  boot(spin);
  cyc_run_frame();  // power-on sequence and the first, partial frame
  for (int f = 0; f < 3; ++f) {
    const uint64_t start = hw.cycles;
    const uint32_t ring = cyc_ring_frame;
    cyc_run_frame();
    EXPECT_EQ(hw_frame_end_hit, 1);
    EXPECT_EQ(cyc_ring_frame, ring + 1);
    // 89342 or 89341 dots, three per cycle; the loop stops at the next instruction boundary.
    const uint64_t used = hw.cycles - start;
    EXPECT_GE(used, 29780u);
    EXPECT_LE(used, 29784u);
    EXPECT_EQ(ppu.scanline, 241);
  }
}

TEST(RunLoop, ObserveLineCallsTheObserverOncePerFrame) {
  struct row {
    int32_t line;
    int calls;
  };
  for (const row r : {row{-1, 0}, row{100, 3}, row{0, 3}, row{250, 3}}) {
    boot(spin);
    cyc_run_frame();
    observer_calls = 0;
    hw_observe_line = r.line;
    cyc_run_observer = [] {
      ++observer_calls;
      observed_line = ppu.scanline;
    };
    for (int f = 0; f < 3; ++f) cyc_run_frame();
    EXPECT_EQ(observer_calls, r.calls) << "line " << r.line;
    if (r.calls) {
      EXPECT_EQ(observed_line, r.line) << "line " << r.line;
    }
    EXPECT_EQ(hw_observe_hit, 0);
    hw_observe_line = -1;
    cyc_run_observer = nullptr;
  }
}

// A line set after power-on is seen in the power-on frame as well: the loop below touches no
// register, so only the renderer's own stop can land on the line before the frame end.
TEST(RunLoop, ObserveLineSetAfterPowerOnStopsInThePowerOnFrame) {
  boot(spin);
  observer_calls = 0;
  hw_observe_line = 100;
  cyc_run_observer = [] {
    ++observer_calls;
    observed_line = ppu.scanline;
  };
  cyc_run_frame();
  EXPECT_EQ(observer_calls, 1);
  EXPECT_EQ(observed_line, 100);
  EXPECT_EQ(hw_frame_end_hit, 1);
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
}

TEST(RunLoop, InterpreterOnlyLeavesNativeCyclesAlone) {
  boot(spin);
  cyc_run_native = 0;
  const uint64_t native = cyc_run_native_cycles;
  const uint64_t rom = cyc_run_interp_rom_cycles;
  const uint64_t instructions = cyc_run_interp_rom_instructions;
  for (int f = 0; f < 2; ++f) cyc_run_frame();
  EXPECT_EQ(cyc_run_native_cycles, native);
  EXPECT_GT(cyc_run_interp_rom_cycles, rom + 29000);
  EXPECT_GT(cyc_run_interp_rom_instructions, instructions + 9000);
  cyc_run_native = 1;
}

TEST(RunLoop, RamCodeCountsOnTheRamPath) {
  // $C000: copy "JMP $0200" into RAM and jump there.
  boot({0xA9, 0x4C, 0x8D, 0x00, 0x02, 0xA9, 0x00, 0x8D, 0x01, 0x02, 0xA9, 0x02, 0x8D, 0x02, 0x02, 0x4C, 0x00, 0x02});
  static uint32_t ram_miss[65536];
  std::memset(ram_miss, 0, sizeof ram_miss);
  cyc_run_ram_miss = ram_miss;
  const uint64_t ram_cycles = cyc_run_interp_ram_cycles;
  cyc_run_frame();
  cyc_run_frame();
  cyc_run_ram_miss = nullptr;
  EXPECT_GT(cyc_run_interp_ram_cycles, ram_cycles + 29000);
  EXPECT_GT(ram_miss[0x0200], 9000u);
}

TEST(RunLoop, RomMissesCountPerBankAndAddress) {
  boot(spin);
  std::vector<uint32_t> miss(cyc_run_miss_slots());
  cyc_run_miss = miss.data();
  cyc_run_frame();
  cyc_run_frame();
  cyc_run_miss = nullptr;
  const uint32_t at_spin = miss[cyc_run_miss_index(0xC000)];
  EXPECT_GT(at_spin, 9000u);
  EXPECT_EQ(miss[cyc_run_miss_index(0xC001)], 0u);
}

// A patched program image with no translation runs interpreted, counted, and says so once.
TEST(RunLoop, OverlayInstructionsAreCountedAndReportedOnce) {
  boot(spin);
  cyc_run_frame();
  hw_prg_modified = 1;
  const uint64_t before = cyc_run_overlay_interp_instructions;
  ::testing::internal::CaptureStderr();
  cyc_run_frame();
  cyc_run_frame();
  const std::string err = ::testing::internal::GetCapturedStderr();
  hw_prg_modified = 0;
  EXPECT_GT(cyc_run_overlay_interp_instructions, before + 9000);
  const size_t first = err.find("[native coverage] cartridge overlay has no validated native view: pc=$C00");
  if (before == 0) {
    EXPECT_NE(first, std::string::npos) << err;
    EXPECT_EQ(err.find("[native coverage]", first + 1), std::string::npos) << "printed twice";
  } else {
    EXPECT_EQ(first, std::string::npos) << "printed again after instructions were counted";
  }
}

TEST(RunLoop, JammedProcessorStillEndsFrames) {
  boot({0x02});  // KIL
  cyc_run_frame();
  cyc_run_frame();
  EXPECT_EQ(cpu.jammed, 1);
  EXPECT_EQ(hw_frame_end_hit, 1);
}

TEST(RunLoop, CpuStatePacksFlagsWithoutBits5And4) {
  boot(spin);
  std::memset(&cpu, 0, sizeof cpu);
  cyc_cpu_state_record s;
  cyc_cpu_state(&s);
  EXPECT_EQ(s.p, 0);
  cpu.pc = 0x1234;
  cpu.a = 1;
  cpu.x = 2;
  cpu.y = 3;
  cpu.s = 0xFD;
  cpu.n = cpu.v = cpu.d = cpu.i = cpu.z = cpu.c = 1;
  cpu.nmi_taken = 1;
  cyc_cpu_state(&s);
  EXPECT_EQ(s.pc, 0x1234);
  EXPECT_EQ(s.p, 0xCF);
  EXPECT_EQ(s.nmi, 1);
  EXPECT_EQ(s.irq, 0);
  const uint8_t* raw = reinterpret_cast<const uint8_t*>(&s);
  EXPECT_EQ(raw[0], 0x34);
  EXPECT_EQ(raw[1], 0x12);
  EXPECT_EQ(raw[6], 0xCF);
}

// Isolated runs of a routine in RAM at $0300, called as a mod would: push a return
// address, set the PC, run until the PC and S say it returned.
struct isolated_case {
  const char* what;
  std::vector<uint8_t> routine;
  int expected;
};

class Isolated : public ::testing::TestWithParam<isolated_case> {};

TEST_P(Isolated, Result) {
  const isolated_case& c = GetParam();
  boot(spin);
  cyc_run_frame();
  std::memcpy(&hw.ram[0x300], c.routine.data(), c.routine.size());
  // The pushed return address $03FF makes RTS land on $0400.
  const uint8_t s = cpu.s;
  hw.ram[0x100 + s] = 0x03;  // high byte of $03FF
  hw.ram[0x100 + uint8_t(s - 1)] = 0xFF;
  cpu.s = static_cast<uint8_t>(s - 2);
  cpu.pc = 0x0300;
  hw_isolated = 1;
  hw_isolated_cycles = 0;
  hw_isolated_budget = 100000;
  hw_frame_done = 0;
  const int result = cyc_run_isolated(0x0400, s);
  hw_isolated = 0;
  hw_frame_done = 0;
  EXPECT_EQ(result, c.expected) << c.what;
}

INSTANTIATE_TEST_SUITE_P(Routines, Isolated,
                         ::testing::Values(isolated_case{"returns", {0xA9, 0x05, 0x60}, cyc_isolated_reached},
                                           isolated_case{"never returns", {0x4C, 0x00, 0x03}, cyc_isolated_frame_done},
                                           isolated_case{"pulls its caller's return",
                                                         {0x68, 0x68, 0x68, 0x4C, 0x03, 0x03},
                                                         cyc_isolated_stack_rose},
                                           isolated_case{"jams", {0x02}, cyc_isolated_jammed}),
                         [](const ::testing::TestParamInfo<isolated_case>& info) {
                           std::string name = info.param.what;
                           for (char& ch : name)
                             if (ch == ' ' || ch == '\'') ch = '_';
                           return name;
                         });

TEST(RunLoopIsolated, TargetAlreadyMetRunsNothing) {
  boot(spin);
  cyc_run_frame();
  const uint64_t cycles = hw.cycles;
  const uint16_t pc = cpu.pc;
  EXPECT_EQ(cyc_run_isolated(pc, cpu.s), cyc_isolated_reached);
  EXPECT_EQ(hw.cycles, cycles);
}

TEST(RunLoopMiss, IndexDecodesBackForEveryAddress) {
  boot(spin);
  for (uint32_t a = 0x8000; a <= 0xFFFF; ++a) {
    const uint16_t address = static_cast<uint16_t>(a);
    uint32_t bank;
    uint16_t back;
    const uint32_t index = cyc_run_miss_index(address);
    cyc_run_miss_decode(index, &bank, &back);
    ASSERT_EQ(back, address);
    ASSERT_EQ(bank, hw_prg_bank4(address));
    ASSERT_LT(index, cyc_run_miss_slots());
  }
}

}  // namespace
