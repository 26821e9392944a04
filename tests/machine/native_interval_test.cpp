// Native intervals on the live machine: the gate's refusal codes, the budget, the direct
// paths and settling, the interrupt-disable gate, the begin operations and the block reason.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cpu_access.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"

namespace {

// 32 KiB of PRG: every 8 KiB bank holds `code` at its start and vectors to $E000, so the
// program runs whatever the board maps at $E000.
std::vector<uint8_t> image(uint8_t mapper, const std::vector<uint8_t>& code) {
  // The image is a 16-byte iNES header, 32 KiB of PRG and 8 KiB of CHR. Filling with 0xEA makes
  // each PRG byte that is not overwritten a NOP.
  std::vector<uint8_t> img(16 + 0x8000 + 0x2000, 0xEA);
  // The header counts PRG in 16 KiB units (2) and CHR in 8 KiB units (1). The mapper number is
  // split: its low nibble goes in the top of byte 6 and its high nibble in the top of byte 7, so
  // mapper 4 gives 0x40 and 0x00.
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t(mapper << 4), uint8_t(mapper & 0xF0), 1};
  std::memcpy(img.data(), header, 16);
  for (int bank = 0; bank < 4; ++bank) {
    uint8_t* b = img.data() + 16 + bank * 0x2000;
    std::memcpy(b, code.data(), code.size());
    // NMI, reset and IRQ, low byte first, all point to $E000. They fill the last six bytes of the
    // bank, so `code` must fit in 0x2000 - 6 bytes or its tail is overwritten.
    const uint8_t vectors[6] = {0x00, 0xE0, 0x00, 0xE0, 0x00, 0xE0};
    std::memcpy(b + 0x2000 - 6, vectors, 6);
  }
  return img;
}

// SEI, $4017 = value, NMI off, then JMP to itself.
std::vector<uint8_t> idle_program(uint8_t frame_mode) {
  // The JMP sits at offset 0x0B, so its operand is $E00B. An instruction added before it moves the
  // loop, and the operand has to follow. A `frame_mode` of 0x40 inhibits the frame IRQ, while 0x00
  // selects the four-step sequence with the IRQ enabled.
  return {0x78, 0xA9, frame_mode, 0x8D, 0x17, 0x40, 0xA9, 0x00, 0x8D, 0x00, 0x20, 0x4C, 0x0B, 0xE0};
}

// Loads and powers on a new machine, then runs whole frames so the idle program has reached its
// loop. It returns void because a failing ASSERT leaves the function with a plain return.
void start(uint8_t mapper, uint8_t frame_mode, int frames = 3) {
  const std::vector<uint8_t> img = image(mapper, idle_program(frame_mode));
  ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
  cyc_power_on(0);
  cyc_run_power_on();
  for (int f = 0; f < frames; ++f) cyc_run_frame();
  // The gate refuses at other clock positions with HW_NATIVE_TICK_NOT_1, so the tests need the
  // machine parked at tick 1.
  ASSERT_EQ(hw.tick, 1);
}

// Does nothing: what matters is that its address differs from cyc_mod_return_observer, the
// observer that begin accepts.
void foreign_observer(uint16_t*, uint8_t, uint16_t, hw_record*) {}

class NativeInterval : public ::testing::Test {
 protected:
  // Puts back the process-wide switches that the tests and table rows change. The table tests also
  // call it by hand after each row, and gtest calls it once more at the end, so it has to stand
  // being run repeatedly.
  void TearDown() override {
    hw_native_end();
    cyc_trace_enabled = 0;
    cyc_cpu_rts_observer = nullptr;
    hw_isolated = 0;
    hw_region_timing.pal = 0;
    native_masked_irq_enabled = 1;
    hw_prg_modified = hw_prg_data_modified = 0;
  }
};

TEST_F(NativeInterval, IdleMachineIsGrantedTheUnitsLimit) {
  start(0, 0x40);
  hw_native_begin();
  ASSERT_EQ(hw_native_interval.enabled, 1);
  // Queried before prepare so the two answers are independent; no access happens in between, so
  // they must agree.
  const uint32_t limit = hw_native_interval_limit();
  ASSERT_TRUE(hw_native_prepare()) << hw_native_refusal_names[hr_refusal];
  EXPECT_GT(hw_native_interval.budget, 0);
  EXPECT_EQ(uint32_t(hw_native_interval.budget), limit);
  EXPECT_EQ(hw_native_interval.gate, nullptr);
  // The same figure built from its parts: the picture unit's limit is passed through the sound
  // unit, and the result is capped by the cartridge's deadline.
  EXPECT_EQ(uint32_t(hw_native_interval.budget),
            std::min<uint32_t>(apu_native_interval_limit(ppu_native_interval_limit()), hw_cart_native_deadline()));
}

// One way to make the gate refuse. `setup` is a plain function pointer, so the lambdas in the
// table cannot capture and work on global machine state.
struct refusal_case {
  const char* name;
  uint8_t mapper;
  uint8_t frame_mode;
  void (*setup)();
  uint8_t code;
  bool from_tick_on;  // the limit query refuses with the same code
};

// Turns the native renderer off and puts the picture unit at a chosen kind of dot, so that the
// gate's answer comes from the reference pipeline's checks.
void ppu_reference(uint8_t kind, uint16_t dot) {
  ppu_native_on = 0;
  dot_kind = kind;
  ppu.dot = dot;
}

const refusal_case kRefusals[] = {
    {"trace on", 0, 0x40, [] { cyc_trace_enabled = 1; }, HW_NATIVE_DISABLED, true},
    {"not begun, interrupt pending", 0, 0x40,
     [] {
       // Two conditions hold at once here. The expected code shows that a disabled interval is
       // reported ahead of a pending interrupt sequence.
       hw_native_interval.enabled = 0;
       cpu.nmi_taken = 1;
     },
     HW_NATIVE_DISABLED, false},
    {"NMI sequence pending", 0, 0x40, [] { cpu.nmi_taken = 1; }, HW_NATIVE_INT_PENDING, false},
    {"IRQ sequence pending", 0, 0x40, [] { cpu.irq_taken = 1; }, HW_NATIVE_INT_PENDING, false},
    {"foreign RTS observer", 0, 0x40, [] { cyc_cpu_rts_observer = foreign_observer; }, HW_NATIVE_OBSERVER, false},
    {"mid-cycle clock position", 0, 0x40, [] { hw.tick = 5; }, HW_NATIVE_TICK_NOT_1, true},
    {"MMC1 with two different 4 KiB CHR banks", 1, 0x40,
     [] {
       // Bit 4 of the MMC1 control register selects separate 4 KiB CHR banks; the two bank numbers
       // must also differ for this case.
       hw_cart.ctrl |= 0x10;
       hw_cart.chr0 = 0;
       hw_cart.chr1 = 4;
     },
     HW_NATIVE_BOARD, true},
    {"IRQ line up with I clear", 0, 0x40,
     [] {
       hw.irq_line = 1;
       cpu.i = 0;
     },
     HW_NATIVE_IRQ_LINE, true},
    {"IRQ line up, masked mode off", 0, 0x00, [] { hw_native_set_masked_irq(0); }, HW_NATIVE_IRQ_LINE, true},
    {"board IRQ asserted", 0, 0x40, [] { hw_cart.irq_out = 1; }, HW_NATIVE_BOARD_DEADLINE, true},
    {"NMI edge not serviced", 0, 0x40, [] { cpu.nmi_edge = 1; }, HW_NATIVE_NMI_EDGE, true},
    {"NMI input differs from the picture unit", 0, 0x40, [] { cpu.nmi_level = 1; }, HW_NATIVE_NMI_INPUT, true},
    {"OAM DMA", 0, 0x40, [] { apu.oam_dma = 1; }, HW_NATIVE_APU_OAMDMA, true},
    {"DMC DMA", 0, 0x40, [] { apu.dmc_dma = 1; }, HW_NATIVE_APU_DMC, true},
    {"DMC fetch due now", 0, 0x40,
     [] {
       apu.dmc_bytes = 1;
       apu.dmc_timer = 2;
       apu.dmc_bits = 0;
     },
     HW_NATIVE_APU_DMC, true},
    {"frame IRQ enabled", 0, 0x40,
     [] {
       // The frame IRQ needs both the inhibit flag clear and the four-step sequence, so this
       // undoes the 0x40 that the idle program wrote to $4017.
       apu.irq_inhibit = 0;
       apu.five_step = 0;
     },
     HW_NATIVE_APU_FRAMEIRQ, true},
    {"reference pipeline: rendering off", 0, 0x40, [] { ppu_reference(1, 10); }, HW_NATIVE_PPU_BLANK, true},
    {"reference pipeline: general dot", 0, 0x40, [] { ppu_reference(2, 10); }, HW_NATIVE_PPU_GENERAL, true},
    {"reference pipeline: unknown dot", 0, 0x40, [] { ppu_reference(0, 10); }, HW_NATIVE_PPU_UNKNOWN, true},
    {"reference pipeline: idle line end", 0, 0x40, [] { ppu_reference(4, 335); }, HW_NATIVE_PPU_IDLE_END, true},
    {"reference pipeline: MMC3 A12 rise ahead", 4, 0x40,
     [] {
       // Background tiles fetched from the upper pattern table drive A12 high. With A12 recorded
       // as low, the coming fetch is a rising edge, which is what clocks the MMC3 counter.
       ppu_reference(3, 100);
       ppu.bg_table = 1;
       hw_cart.a12 = 0;
     },
     HW_NATIVE_PPU_MMC3_A12, true},
    {"reference pipeline: dot 249 next", 0, 0x40, [] { ppu_reference(3, 247); }, HW_NATIVE_PPU_LINE_249, true},
    {"native renderer deadline inside the margin", 0, 0x40, [] { ppu_native_deadline = hw.cycles * 12 + 4; },
     HW_NATIVE_PPU_IDLE_END, true},
    {"PAL timing", 0, 0x40, [] { hw_region_timing.pal = 1; }, HW_NATIVE_REGION, true},
    // Not arising from these units: "apu_other" (the sound unit's block reason is 4 only when
    // it is ready) and "ppu_limit_nonzero" (a nonzero picture limit with no budget is "apu_dmc").
};

TEST_F(NativeInterval, EachRefusalIsReportedWithItsCode) {
  for (const refusal_case& c : kRefusals) {
    SCOPED_TRACE(c.name);
    // Each row gets a newly loaded and powered-on machine, so damage done by one setup does not
    // reach the next.
    start(c.mapper, c.frame_mode);
    hw_native_begin();
    ASSERT_EQ(hw_native_interval.enabled, 1);
    // Runs after begin has succeeded, so the refusal comes from prepare and not from begin.
    c.setup();
    // Taken after the setup and before prepare, because even a refusal must record the current
    // driven flag in `last_driven`.
    const uint8_t driven = hw.data_driven;
    // A marker that is no valid code, so a value left by an earlier row cannot pass for this one.
    hr_refusal = 0xFF;
    EXPECT_FALSE(hw_native_prepare());
    // The remainder keeps the name lookup inside the table if prepare left the 0xFF marker in
    // place.
    EXPECT_EQ(int(hr_refusal), int(c.code)) << "got " << hw_native_refusal_names[hr_refusal % HW_NATIVE_REFUSAL_CODES]
                                            << ", expected " << hw_native_refusal_names[c.code];
    EXPECT_EQ(hw_native_interval.budget, 0);
    EXPECT_EQ(hw_native_interval.gate, nullptr);
    EXPECT_EQ(hw_native_interval.last_driven, driven);
    if (c.from_tick_on) {
      // Marked again so that the code checked below must come from the limit query and not from
      // prepare.
      hr_refusal = 0xFF;
      EXPECT_EQ(hw_native_interval_limit(), 0u);
      EXPECT_EQ(int(hr_refusal), int(c.code));
    }
    // The fixture's own teardown runs after the whole loop. Without this call the trace switch set
    // by the first row would still be on when the second row calls begin.
    TearDown();
    // TearDown does not cover the renderer switch and deadline changed by the picture unit rows,
    // so they are put back here.
    ppu_native_on = 1;
    ppu_native_deadline = 0;
  }
}

TEST_F(NativeInterval, BudgetOfNAllowsExactlyNDirectAccesses) {
  start(0, 0x40);
  hw.ram[0x10] = 0x3C;
  hw_native_begin();
  ASSERT_TRUE(hw_native_prepare());
  const int32_t n = hw_native_interval.budget;
  const uint64_t cycles = hw.cycles;
  const uint64_t spans = hw_native_interval_spans;
  // Each direct read moves one cycle from `budget` to `used` without clocking the machine. With a
  // budget of 100, `hw.cycles` stands still while cyc_cycle_count() reads 100 higher, since it
  // includes the deferred cycles.
  for (int32_t k = 0; k < n; ++k) ASSERT_EQ(cpu_read(0x0010, 0), 0x3C);
  EXPECT_EQ(hw_native_interval.used, n);
  EXPECT_EQ(hw_native_interval.budget, 0);
  EXPECT_EQ(hw.cycles, cycles) << "deferred cycles are not clocked";
  EXPECT_EQ(cyc_cycle_count(), cycles + uint64_t(n));
  EXPECT_EQ(hw_native_interval_spans, spans);
  // The next access settles the spent interval, whether or not a new one is granted.
  EXPECT_EQ(cpu_read(0x0010, 0), 0x3C);
  EXPECT_EQ(hw_native_interval_spans, spans + 1);
  // At least n, because the extra access is either clocked at once (n + 1) or deferred in a newly
  // granted interval (n). The count below is n + 1 in both cases.
  EXPECT_GE(hw.cycles, cycles + uint64_t(n));
  EXPECT_EQ(cyc_cycle_count(), cycles + uint64_t(n) + 1);
}

TEST_F(NativeInterval, SettlingAdvancesTheClockAndRestoresTheLastAccess) {
  start(0, 0x40);
  hw.ram[0x123] = 0x5A;
  hw_native_begin();
  const uint64_t cycles = hw.cycles;
  const uint64_t counted = hw_native_interval_cycles;
  // No prepare call comes first: the access obtains the interval itself, as the two interval
  // cycles counted after the flush show.
  EXPECT_EQ(cpu_read(0x0123, 0), 0x5A);
  cpu_ram_write(0xE000, 0x0044, 0x77, 0);
  // RAM changes at once; what waits for settling is the clock and the bus state.
  EXPECT_EQ(hw.ram[0x44], 0x77);
  hw_native_flush();
  EXPECT_EQ(hw_native_interval.used, 0);
  EXPECT_EQ(hw.cycles, cycles + 2);
  EXPECT_EQ(hw_native_interval_cycles, counted + 2);
  // Settling leaves the bus as the last deferred access would have, here the write of 0x77 to
  // $0044, with nothing left of the earlier read.
  EXPECT_EQ(hw.cpu_addr, 0x0044);
  EXPECT_EQ(hw.data_bus, 0x77);
  EXPECT_EQ(hw.internal_bus, 0x77);
  EXPECT_EQ(hw.cpu_reading, 0);
  EXPECT_EQ(cpu_opcode_fetch, 0);

  // A deferred opcode fetch of a ROM byte.
  EXPECT_EQ(hw_native_fetch_rom(0xE000, 0x78), 0);
  EXPECT_EQ(hw_native_interval.fetches, 1);
  // Ending settles the pending fetch before the interval is disabled, so the clock reaches 3: two
  // cycles from the flush and one from the fetch.
  hw_native_end();
  EXPECT_EQ(hw_native_interval.enabled, 0);
  EXPECT_EQ(hw.cpu_addr, 0xE000);
  EXPECT_EQ(hw.data_bus, 0x78);
  EXPECT_EQ(hw.cpu_reading, 1);
  EXPECT_EQ(cpu_opcode_fetch, 1);
  EXPECT_EQ(hw.data_driven, 1);
  EXPECT_EQ(hw.cycles, cycles + 3);
}

TEST_F(NativeInterval, MaskedIrqIntervalEndsAtTheFirstAccessAfterCli) {
  start(0, 0x00);  // frame IRQ on, I = 1: the line is up after a frame
  ASSERT_EQ(hw.irq_line, 1);
  ASSERT_EQ(cpu.i, 1);
  hw_native_begin();
  ASSERT_TRUE(hw_native_prepare()) << hw_native_refusal_names[hr_refusal];
  EXPECT_EQ(hw_native_interval.gate, &cpu.i);
  const uint64_t cycles = hw.cycles;
  cpu_read(0x0010, 0);
  cpu_read(0x0011, 0);
  EXPECT_EQ(hw_native_interval.used, 2);
  cpu.i = 0;  // as CLI leaves it
  cpu_read(0x0012, 0);
  EXPECT_EQ(hw_native_interval.enabled, 0) << "a closed gate ends the interval";
  EXPECT_EQ(hw_native_interval.used, 0);
  EXPECT_EQ(hw.cycles, cycles + 3) << "two settled cycles and one clocked";
}

// One starting condition for begin. `reason` must be read together with `enabled`, because
// HW_NATIVE_DISABLED is expected both for a successful begin and for refusals with no more
// specific code.
struct begin_case {
  const char* name;
  uint8_t mapper;
  void (*setup)();
  uint8_t enabled;
  uint8_t reason;
};

void mod_observer() { cyc_cpu_rts_observer = cyc_mod_return_observer; }

const begin_case kBegins[] = {
    {"plain run", 0, [] {}, 1, HW_NATIVE_DISABLED},
    {"isolated run", 0, [] { hw_isolated = 1; }, 0, HW_NATIVE_DISABLED},
    {"trace on", 0, [] { cyc_trace_enabled = 1; }, 0, HW_NATIVE_DISABLED},
    {"trace on, PAL", 0,
     [] {
       // Region and board reasons take precedence over trace: this row and the next expect the
       // specific code although trace mode alone would give HW_NATIVE_DISABLED.
       cyc_trace_enabled = 1;
       hw_region_timing.pal = 1;
     },
     0, HW_NATIVE_REGION},
    {"trace on, declining board", 5, [] { cyc_trace_enabled = 1; }, 0, HW_NATIVE_BOARD},
    {"PAL", 0, [] { hw_region_timing.pal = 1; }, 0, HW_NATIVE_REGION},
    {"declining board", 5, [] {}, 0, HW_NATIVE_BOARD},
    {"foreign RTS observer", 0, [] { cyc_cpu_rts_observer = foreign_observer; }, 0, HW_NATIVE_DISABLED},
    {"the mod return observer", 0, mod_observer, 1, HW_NATIVE_DISABLED},
};

TEST_F(NativeInterval, BeginEnablesOnlyWhereIntervalsCanBeExact) {
  for (const begin_case& c : kBegins) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> img = image(c.mapper, idle_program(0x40));
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
    cyc_power_on(0);
    // Here the setup comes before begin, and no frame is run, since the decision rests on the
    // configuration and not on where the machine stands.
    c.setup();
    hr_disabled = 0xFF;
    hw_native_begin();
    EXPECT_EQ(hw_native_interval.enabled, c.enabled);
    EXPECT_EQ(int(hr_disabled), int(c.reason));
    // The RAM pointer and the empty window are set up for refused rows too.
    EXPECT_EQ(hw_native_interval.ram, hw.ram);
    EXPECT_EQ(hw_native_interval.window_size, 0);
    TearDown();
  }
}

TEST_F(NativeInterval, CheckedRomPointsThePagesAtTheLiveImage) {
  start(0, 0x40);
  hw_native_begin_checked_rom();
  EXPECT_EQ(hw_native_interval.checked_rom, 0) << "an unpatched image needs no live reads";
  hw_native_end();
  // Cleared so that the comparison below proves the second begin filled the pages.
  std::memset(hw_native_interval.pages, 0, sizeof hw_native_interval.pages);
  hw_prg_modified = 1;
  hw_native_begin_checked_rom();
  EXPECT_EQ(hw_native_interval.checked_rom, 1);
  EXPECT_EQ(hw_native_interval.enabled, 1);
  // Each page must point into the live PRG image at the offset the board has mapped now, so
  // patched bytes are seen.
  for (int p = 0; p < 8; ++p) EXPECT_EQ(hw_native_interval.pages[p], hw_cart.prg_rom + hw_cart.prg_off[p]) << p;
  hw_native_end();
  // The image still counts as modified, yet trace mode keeps the interval off in this variant as
  // well.
  cyc_trace_enabled = 1;
  hw_native_begin_checked_rom();
  EXPECT_EQ(hw_native_interval.enabled, 0);
}

TEST_F(NativeInterval, RomValueIsTheLiveByteOfAPatchedImage) {
  start(0, 0x40);
  // The passed value 0x12 differs on purpose from the image's byte at $E000, which is 0x78 (SEI),
  // so the result tells which source was used.
  EXPECT_EQ(hw_native_rom_value(0xE000, 0x12), 0x12) << "unpatched: the compiled byte";
  // The flag alone switches the source; the image bytes are not changed here.
  hw_prg_data_modified = 1;
  EXPECT_EQ(hw_native_rom_value(0xE000, 0x12), 0x78) << "patched: the byte under the page table";
}

struct reason_case {
  const char* name;
  uint8_t mapper;
  void (*setup)();
  const char* text;  // null = intervals allowed
};

const reason_case kReasons[] = {
    {"allowed", 0, [] {}, nullptr},
    {"trace", 0, [] { cyc_trace_enabled = 1; }, "trace mode (a traced session or netplay trace)"},
    {"PAL", 0, [] { hw_region_timing.pal = 1; }, "PAL timing"},
    {"MMC5", 5, [] {}, "mapper 5 declines: mmc5_scanline_detector_samples_ppu_reads"},
    {"foreign RTS observer", 0, [] { cyc_cpu_rts_observer = foreign_observer; }, "unwrapped RTS observer"},
    {"the mod return observer", 0, mod_observer, nullptr},
};

TEST_F(NativeInterval, BlockReasonSaysWhyIntervalsAreOff) {
  for (const reason_case& c : kReasons) {
    SCOPED_TRACE(c.name);
    const std::vector<uint8_t> img = image(c.mapper, idle_program(0x40));
    ASSERT_EQ(cyc_load_ines(img.data(), img.size()), 1) << cyc_load_refusal();
    cyc_power_on(0);
    c.setup();
    // Called without a begin, so the answer must come from the current settings and not from an
    // earlier refusal.
    const char* got = hw_native_interval_block_reason();
    if (c.text == nullptr)
      EXPECT_EQ(got, nullptr);
    else
      EXPECT_STREQ(got, c.text);
    TearDown();
  }
}

TEST(NativeIntervalText, LongBoardReasonIsCutToTheBuffer) {
  const std::string why(300, 'x');
  char area[128];
  std::memset(area, 0xCC, sizeof area);
  // The 96-byte buffer lies in the middle of the 128-byte area, leaving 16 guard bytes of 0xCC on
  // each side to reveal a write outside it.
  hw_native_format_decline(area + 16, 96, 200, why.c_str());
  // 95 characters and the terminator fill the 96 bytes. The prefix takes 21 of them, which leaves
  // 74 of the 300 letters.
  EXPECT_EQ(std::strlen(area + 16), 95u);
  EXPECT_EQ(std::string(area + 16, 21), "mapper 200 declines: ");
  for (int i = 0; i < 16; ++i) EXPECT_EQ(uint8_t(area[i]), 0xCC) << i;
  for (int i = 16 + 96; i < 128; ++i) EXPECT_EQ(uint8_t(area[i]), 0xCC) << i;

  // A size of 1 has room for the terminator alone, so the text is empty.
  hw_native_format_decline(area, 1, 5, "why");
  EXPECT_EQ(area[0], '\0');
  area[0] = 'q';
  hw_native_format_decline(area, 0, 5, "why");
  EXPECT_EQ(area[0], 'q') << "a zero-size buffer is left alone";
}

TEST_F(NativeInterval, IntervalRunCatchesTheUnitsUp) {
  start(0, 0x40);
  const uint64_t cycles = hw.cycles;
  const uint64_t apu_cycles = hr_apu_iv_cycles;
  hw_dma_stalls = 3;
  // Advances the machine by a given number of cycles directly, with no begin or budget involved.
  // The sound unit must be caught up by the same 50 cycles and the stall count cleared.
  hw_native_interval_run(50);
  EXPECT_EQ(hw.cycles, cycles + 50);
  EXPECT_EQ(hr_apu_iv_cycles, apu_cycles + 50);
  EXPECT_EQ(hw_dma_stalls, 0u);

  // The lines are sampled anew after the catch-up.
  ppu.nmi_enable = 1;
  // Enabled NMI during vblank makes the input active while the recorded level is still 0, so
  // sampling must see a rise and latch an edge.
  ppu.vblank = 1;
  cpu.nmi_level = 0;
  cpu.nmi_edge = 0;
  hw.irq_line = 1;  // no source asserts it
  hw_native_interval_run(1);
  EXPECT_EQ(cpu.nmi_edge, 1);
  EXPECT_EQ(cpu.nmi_level, 1);
  EXPECT_EQ(hw.irq_line, 0);
}

// The profile counts each settled interval once, in the column of what ended it: a bus cycle
// by its site (the budget asked only for a cycle of no site), a flush, end or new prepare by
// whether the budget was spent. Its opcode fetches reach the profile's native fetch count.
TEST_F(NativeInterval, SettledIntervalCountsOnceByWhatEndedIt) {
  enum ender { bus_cycle, flush, end, prepare };
  struct row {
    const char* name;
    bool spend;  // run the whole budget first
    ender how;
    uint8_t kind;  // the bus cycle's access kind
    int column;
  };
  // Paired rows differ in whether the budget was spent. That changes the column for a flush or a
  // cycle with no site, but not for an I/O read, which is charged to its site either way.
  const row rows[] = {
      {"I/O read, budget left", false, bus_cycle, HW_KIND_IO_READ, HR_END_IO_READ},
      {"I/O read, budget spent", true, bus_cycle, HW_KIND_IO_READ, HR_END_IO_READ},
      {"I/O write, budget spent", true, bus_cycle, HW_KIND_IO_WRITE, HR_END_IO_WRITE},
      {"interpreter fetch", false, bus_cycle, HW_KIND_FETCH_INTERP, HR_END_CS_OTHER},
      {"RAM read, budget spent", true, bus_cycle, HW_KIND_RAM_READ, HR_END_CS_OTHER},
      {"no site, budget left", false, bus_cycle, HW_KIND_IDLE, HR_END_CS_OTHER},
      {"no site, budget spent", true, bus_cycle, HW_KIND_IDLE, HR_END_LIMIT},
      {"flush, budget left", false, flush, 0, HR_END_OTHER},
      {"flush, budget spent", true, flush, 0, HR_END_LIMIT},
      {"end, budget left", false, end, 0, HR_END_OTHER},
      {"prepare, budget left", false, prepare, 0, HR_END_OTHER},
  };
  for (const row& r : rows) {
    SCOPED_TRACE(r.name);
    start(0, 0x40);  // the same machine state for every row
    hw_native_begin();
    ASSERT_TRUE(hw_native_prepare()) << hw_native_refusal_names[hr_refusal] << " tick " << int(hw.tick);
    const int32_t n = hw_native_interval.budget;
    // A short run uses 2 cycles, so a budget above 3 guarantees that some is left over.
    ASSERT_GT(n, 3);
    const int32_t runs = r.spend ? n : 2;
    // One deferred fetch, then reads up to the number of cycles wanted.
    ASSERT_EQ(hw_native_fetch_rom(0xE000, 0xEA), 0);
    // Starts at 1 because the fetch above has already used one cycle.
    for (int32_t k = 1; k < runs; ++k) cpu_read(0x0010, 0);
    ASSERT_EQ(hw_native_interval.used, runs);
    ASSERT_EQ(hw_native_interval.budget, n - runs);
    // The profile counters keep growing from row to row, so each row compares against a copy taken
    // just before its interval is settled.
    uint64_t before[HR_LEN_BUCKETS][HR_END_COLUMNS];
    std::memcpy(before, hr_raw.interval, sizeof before);
    const uint64_t fetches = hr_raw.fetch_native;
    switch (r.how) {
      case bus_cycle:
        hw_cycle_start(0x5000, r.kind);
        // The low two bits of the kind tell a write (2) from the others. An idle kind makes no
        // access between the start and the finish of the cycle.
        if ((r.kind & 3) == 2)
          hw_write(0x5000, 0);
        else if (r.kind != HW_KIND_IDLE)
          hw_read(r.kind == HW_KIND_RAM_READ ? 0x0010 : 0x5000);
        hw_cycle_finish(0);
        break;
      case flush:
        hw_native_flush();
        break;
      case end:
        hw_native_end();
        break;
      case prepare:
        hw_native_prepare();
        break;
    }
    // Summed over the whole table, so a second count in an unexpected cell is caught as well.
    uint64_t total = 0;
    for (int b = 0; b < HR_LEN_BUCKETS; ++b)
      for (int e = 0; e < HR_END_COLUMNS; ++e) total += hr_raw.interval[b][e] - before[b][e];
    // Buckets are powers of two, found from the highest set bit: 2 cycles give 31 - 30 = 1, and
    // 100 cycles give 31 - 25 = 6. `runs` is at least 2, which matters because the builtin is
    // undefined for 0.
    const int bucket = 31 - __builtin_clz(uint32_t(runs));
    EXPECT_EQ(total, 1u) << "counted once";
    EXPECT_EQ(hr_raw.interval[bucket][r.column] - before[bucket][r.column], 1u);
    EXPECT_EQ(hr_raw.fetch_native - fetches, 1u);
    // Some endings leave intervals enabled, so they are ended before the next row loads its
    // machine.
    hw_native_end();
  }
}

}  // namespace
