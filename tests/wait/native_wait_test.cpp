// The idle-loop native wait against the interpreter: each loop kind, placed in the ROM of a small
// test image and awaiting a byte in RAM, run once on the interpreter and once handed to the wait
// entry points, must leave the same machine at every frame end and observe line (registers,
// cycle count, unit hashes, audio) whatever ends the wait: the frame end, an NMI, an IRQ from the
// sound unit's frame counter, from its sample DMA or from an MMC3 counter, or an NMI handler that
// sprite-DMAs and waits for the sprite-0 hit. Then every decline reason, one table row each.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "host/cyc_descriptor.h"
#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/cpu_native_wait.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_hooks.h"
#include "run/cyc_native.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"

namespace {

constexpr uint16_t kLoop = 0xE100;
constexpr uint8_t kByte = 0x10;  // the awaited zero-page byte

int g_kind = -1;  // -1: the interpreter runs the loop; else the wait kind handed the loop
uint8_t g_mode = 0x10;
// A declared hook site at this address (0 = none), through the hook layer's own site table.
cyc_native_hook_site g_site{"test.site", 0, 1, 0, 0};
void declare_hook(uint16_t address) {
  g_site.address = address;
  if (address)
    cyc_hooks_validate_sites(&g_site, 1);
  else
    cyc_hooks_validate_sites(nullptr, 0);
}

}  // namespace

// The run loop's translated-code entry points, replaced: the loop start is the only translated
// instruction, and its "translation" hands the loop to the wait.
bool cyc_native_has(uint16_t address) { return g_kind >= 0 && address == kLoop; }

void cyc_native_run() {
  const uint16_t pc = cpu.pc;
  uint8_t ran = 0;
  switch (g_kind) {
    case WAIT_JUMP:
      cpu_native_wait_jump(pc, uint8_t(pc >> 8));
      break;
    case WAIT_POLL:
      ran = g_mode == 0x10 ? cpu_native_wait_poll(pc, kByte, 0xFC) : cpu_native_wait_zero_poll(pc, kByte, 0xFC);
      break;
    case WAIT_COPY:
      ran = cpu_native_wait_copy_poll(pc, kByte);
      break;
  }
  // Declined, or a jump with no whole iteration left: the caller runs the instruction itself.
  if (!ran && !hw_frame_done && cpu.pc == pc) cpu_interp_step();
}

namespace {

enum scenario { FRAME_END, NMI, APU_FRAME_IRQ, APU_DMC_IRQ, MMC3_IRQ, SPRITE0_DMA };
const char* const kScenarioNames[] = {"frame_end", "nmi", "apu_frame_irq", "apu_dmc_irq", "mmc3_irq", "sprite0_dma"};

struct loop_row {
  int kind;
  uint8_t mode;  // poll branch: $10 BPL, $F0 BEQ
  const char* name;
};
const loop_row kLoops[] = {
    {WAIT_JUMP, 0, "jump"}, {WAIT_POLL, 0x10, "poll"}, {WAIT_POLL, 0xF0, "zero_poll"}, {WAIT_COPY, 0, "copy"}};

// 32 KiB of program (the code in its last 8 KiB at $E000), 8 KiB of character ROM of solid tiles.
struct image_builder {
  std::vector<uint8_t> prg = std::vector<uint8_t>(0x8000, 0xEA);
  uint16_t at = 0xE000;
  void put(std::initializer_list<uint8_t> bytes) {
    for (uint8_t b : bytes) prg[(at++) - 0x8000] = b;
  }
  void org(uint16_t a) { at = a; }
  std::vector<uint8_t> image(int mapper) const {
    std::vector<uint8_t> out(16 + prg.size() + 0x2000, 0xFF);
    const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, uint8_t((mapper & 15) << 4), uint8_t(mapper & 0xF0)};
    std::memcpy(out.data(), header, 16);
    std::memcpy(out.data() + 16, prg.data(), prg.size());
    return out;
  }
};

std::vector<uint8_t> build(const loop_row& loop, scenario s) {
  image_builder b;
  const bool exits_on_bit7 = loop.kind == WAIT_POLL && loop.mode == 0x10;
  const uint8_t done = exits_on_bit7 ? 0x80 : 0x01;
  // Reset: stack, the awaited byte cleared, the scenario's unit set up, then the loop.
  b.put({0x78, 0xD8, 0xA2, 0xFF, 0x9A, 0xA9, 0x00, 0x85, kByte, 0x8D, 0x00, 0x20, 0x8D, 0x01, 0x20});
  b.put({0xA9, 0x40, 0x8D, 0x17, 0x40});  // frame IRQ off unless asked
  switch (s) {
    case FRAME_END:
      break;
    case NMI:
      b.put({0xA9, 0x80, 0x8D, 0x00, 0x20});
      break;
    case APU_FRAME_IRQ:
      b.put({0xA9, 0x00, 0x8D, 0x17, 0x40, 0x58});
      break;
    case APU_DMC_IRQ:
      // Rate 15 with IRQ, 17 bytes from $C000, started.
      b.put({0xA9, 0x8F, 0x8D, 0x10, 0x40, 0xA9, 0x00, 0x8D, 0x12, 0x40, 0xA9, 0x01, 0x8D, 0x13, 0x40});
      b.put({0xA9, 0x10, 0x8D, 0x15, 0x40, 0x58});
      break;
    case MMC3_IRQ:
      // Sprites from $1000 so A12 rises once a line; counter 20, reload, enable; rendering on.
      b.put({0xA9, 0x08, 0x8D, 0x00, 0x20, 0xA9, 0x14, 0x8D, 0x00, 0xC0, 0x8D, 0x01, 0xC0, 0x8D, 0x01, 0xE0});
      b.put({0xA9, 0x18, 0x8D, 0x01, 0x20, 0x58});
      break;
    case SPRITE0_DMA:
      // Sprite 0 at the top left over solid tiles; rendering everywhere; NMI on.
      b.put({0xA9, 0x1E, 0x8D, 0x01, 0x20, 0xA9, 0x80, 0x8D, 0x00, 0x20});
      break;
  }
  b.put({0x4C, uint8_t(kLoop & 0xFF), uint8_t(kLoop >> 8)});

  b.org(kLoop);
  if (loop.kind == WAIT_JUMP) {
    b.put({0x4C, 0x00, 0xE1});
  } else {
    if (loop.kind == WAIT_POLL)
      b.put({0xA5, kByte, loop.mode, 0xFC});  // LDA zp; BPL/BEQ back
    else
      b.put({0xA8, 0xA5, kByte, 0xD0, 0x03, 0x4C, 0x00, 0xE1});  // TAY; LDA zp; BNE +3; JMP loop
    // Out of the wait: count it, clear the byte, wait again.
    b.put({0xE6, 0x11, 0xA9, 0x00, 0x85, kByte, 0x4C, 0x00, 0xE1});
  }

  // NMI: (sprite DMA, then the hit awaited) the byte set, a count.
  b.org(0xE200);
  b.put({0x48});
  if (s == SPRITE0_DMA) {
    b.put({0xA9, 0x02, 0x8D, 0x14, 0x40});  // OAM DMA from page 2
    b.put({0x2C, 0x02, 0x20, 0x70, 0xFB});  // until the old hit clears
    b.put({0x2C, 0x02, 0x20, 0x50, 0xFB});  // until the new hit
  }
  b.put({0xA9, done, 0x85, kByte, 0xE6, 0x12, 0x68, 0x40});

  // IRQ: acknowledged at its source, the byte set, a count.
  b.org(0xE300);
  b.put({0x48});
  if (s == MMC3_IRQ) b.put({0x8D, 0x00, 0xE0, 0x8D, 0x01, 0xE0});
  if (s == APU_FRAME_IRQ) b.put({0xAD, 0x15, 0x40});
  if (s == APU_DMC_IRQ) b.put({0xA9, 0x10, 0x8D, 0x15, 0x40});
  b.put({0xA9, done, 0x85, kByte, 0xE6, 0x13, 0x68, 0x40});

  b.org(0xFFFA);
  b.put({0x00, 0xE2, 0x00, 0xE0, 0x00, 0xE3});
  return b.image(s == MMC3_IRQ ? 4 : 0);
}

run_compare::setting interpreted() {
  return {"interpreter", [] { g_kind = -1; }, [] {}};
}
run_compare::setting waiting(const loop_row& loop) {
  return {std::string("wait ") + loop.name,
          [loop] {
            g_kind = loop.kind;
            g_mode = loop.mode;
          },
          [] { g_kind = -1; }};
}

struct Case {
  int loop;
  scenario s;
};
std::vector<Case> all_cases() {
  std::vector<Case> v;
  for (int l = 0; l < 4; ++l)
    for (int s = FRAME_END; s <= SPRITE0_DMA; ++s) v.push_back({l, scenario(s)});
  return v;
}

class WaitEquivalence : public ::testing::TestWithParam<Case> {};

TEST_P(WaitEquivalence, SameMachineAsTheInterpreter) {
  const loop_row& loop = kLoops[GetParam().loop];
  run_compare::options o;
  o.image = build(loop, GetParam().s);
  o.frames = 12;
  uint64_t entries_before = 0;
  for (uint64_t e : wait_entries) entries_before += e;
  const run_compare::outcome r = run_compare::compare(o, interpreted(), waiting(loop));
  EXPECT_TRUE(r.same) << r.difference;
  uint64_t entries = 0;
  for (uint64_t e : wait_entries) entries += e;
  // The wait really ran: it was entered and skipped whole iterations; an armed frame IRQ lets
  // the units grant no span at all, so there every iteration is stepped on the bus.
  EXPECT_GT(entries, entries_before);
  if (GetParam().s != APU_FRAME_IRQ) {
    EXPECT_GT(wait_cycles, 0u);  // the waiting run's power-on cleared the totals
    EXPECT_GT(r.b.native_cycles, 0u);
  }
}

INSTANTIATE_TEST_SUITE_P(Loops, WaitEquivalence, ::testing::ValuesIn(all_cases()),
                         [](const ::testing::TestParamInfo<Case>& i) {
                           return std::string(kLoops[i.param.loop].name) + "_" + kScenarioNames[i.param.s];
                         });

// ---- declines ----

uint8_t policy(uint16_t, uint16_t, uint8_t v) { return v; }

struct saved_state {
  uint8_t enabled = hw_native_interval.enabled, isolated = hw_isolated, trace = cyc_trace_enabled,
          armed = cyc_hooks_armed, ctrl = hw_cart.ctrl, chr1 = hw_cart.chr1, prg_modified = hw_prg_modified;
  ~saved_state() {
    hw_native_interval.enabled = enabled;
    hw_isolated = isolated;
    cyc_trace_enabled = trace;
    cyc_hooks_armed = armed;
    cyc_hook_passed = -1;
    hw_cart.ctrl = ctrl;
    hw_cart.chr1 = chr1;
    hw_prg_modified = prg_modified;
    cyc_cpu_ram_read_policy = nullptr;
    cpu.nmi_taken = 0;
    declare_hook(0);
    native_wait_active = 1;
    hw.ram[kByte] = 0;
  }
};

struct decline_row {
  const char* name;
  int kind;  // WAIT_JUMP, WAIT_POLL (BPL), 3 = zero poll, WAIT_COPY
  uint16_t pc;
  int reason;
  void (*arrange)();
};

uint8_t attempt(int kind, uint16_t pc) {
  switch (kind) {
    case WAIT_JUMP:
      cpu_native_wait_jump(pc, uint8_t(pc >> 8));
      return 0;
    case WAIT_POLL:
      return cpu_native_wait_poll(pc, kByte, 0xFC);
    case 3:
      return cpu_native_wait_zero_poll(pc, kByte, 0xFC);
    default:
      return cpu_native_wait_copy_poll(pc, kByte);
  }
}

const decline_row kDeclines[] = {
    {"session_policy", WAIT_JUMP, 0xE100, WAIT_SESSION_POLICY, [] { cyc_native_wait_select(0); }},
    {"session_policy_copy", WAIT_COPY, 0xE100, WAIT_SESSION_POLICY, [] { cyc_native_wait_select(0); }},
    {"jump_at_80FE", WAIT_JUMP, 0x80FE, WAIT_PC_BOUNDS, [] {}},
    {"poll_at_E1FC", WAIT_POLL, 0xE1FC, WAIT_PC_BOUNDS, [] {}},
    {"copy_at_E1F8", WAIT_COPY, 0xE1F8, WAIT_PC_BOUNDS, [] {}},
    {"poll_in_ram", WAIT_POLL, 0x0300, WAIT_PC_BOUNDS, [] {}},
    {"intervals_disabled", WAIT_POLL, 0xE100, WAIT_INTERVALS_DISABLED, [] { hw_native_interval.enabled = 0; }},
    {"isolated", WAIT_JUMP, 0xE100, WAIT_ISOLATED, [] { hw_isolated = 1; }},
    {"trace", WAIT_COPY, 0xE100, WAIT_TRACE, [] { cyc_trace_enabled = 1; }},
    {"ram_read_policy", WAIT_POLL, 0xE100, WAIT_RAM_READ_POLICY, [] { cyc_cpu_ram_read_policy = policy; }},
    {"interrupt_pending", WAIT_JUMP, 0xE100, WAIT_INTERRUPT_PENDING, [] { cpu.nmi_taken = 1; }},
    {"exiting_bit7", WAIT_POLL, 0xE100, WAIT_EXITING, [] { hw.ram[kByte] = 0x80; }},
    {"exiting_nonzero", 3, 0xE100, WAIT_EXITING, [] { hw.ram[kByte] = 0x01; }},
    {"exiting_copy", WAIT_COPY, 0xE100, WAIT_EXITING, [] { hw.ram[kByte] = 0x40; }},
    {"mmc1_chr_split", WAIT_POLL, 0xE100, WAIT_MMC1_CHR_SPLIT,
     [] {
       hw_cart.ctrl |= 0x10;
       hw_cart.chr1 = uint8_t(hw_cart.chr0 ^ 0x04);
     }},
    {"hook_site_poll_branch", WAIT_POLL, 0xE100, WAIT_HOOK_SITE,
     [] {
       declare_hook(0xE102);  // before arming: validation leaves a site without plugins disarmed
       cyc_hooks_armed = 1;
     }},
    {"hook_site_copy_jmp", WAIT_COPY, 0xE100, WAIT_HOOK_SITE,
     [] {
       declare_hook(0xE105);  // before arming: validation leaves a site without plugins disarmed
       cyc_hooks_armed = 1;
     }},
    {"hook_site_just_passed", WAIT_POLL, 0xE100, WAIT_HOOK_SITE,
     [] {
       declare_hook(0xE100);
       cyc_hooks_armed = 1;
       cyc_hook_passed = 0xE100;  // the run loop has just let the site pass
     }},
};

class WaitDeclines : public ::testing::TestWithParam<decline_row> {};

TEST_P(WaitDeclines, CountsItsReasonOnce) {
  const decline_row& row = GetParam();
  // An MMC1 board for every row, so the CHR split can be arranged.
  const std::vector<uint8_t> image = build(kLoops[1], FRAME_END);
  std::vector<uint8_t> mmc1 = image;
  mmc1[6] = 0x10;
  ASSERT_EQ(cyc_load_ines(mmc1.data(), mmc1.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  cyc_run_frame();
  hw_cart.ctrl &= uint8_t(~0x10);
  hw_native_begin();
  ASSERT_EQ(hw_native_interval.enabled, 1);
  // A patched program is no reason to decline: that counter never moves.
  hw_prg_modified = 1;

  uint64_t before[WAIT_KINDS][WAIT_REASONS];
  std::memcpy(before, wait_declines, sizeof before);
  const int kind = row.kind == 3 ? WAIT_POLL : row.kind;
  const uint64_t attempts = wait_attempts[kind], entries = wait_entries[kind];
  const uint64_t cycles = hw.cycles;
  {
    saved_state keep;
    row.arrange();
    EXPECT_EQ(attempt(row.kind, row.pc), 0);
  }
  hw_native_end();
  EXPECT_EQ(wait_attempts[kind], attempts + 1);
  EXPECT_EQ(wait_entries[kind], entries);
  EXPECT_EQ(hw.cycles, cycles) << "nothing was skipped";
  for (int k = 0; k < WAIT_KINDS; ++k)
    for (int r = 0; r < WAIT_REASONS; ++r)
      EXPECT_EQ(wait_declines[k][r] - before[k][r], uint64_t(k == kind && r == row.reason))
          << wait_kind_names[k] << " " << wait_reason_names[r];
}

INSTANTIATE_TEST_SUITE_P(Reasons, WaitDeclines, ::testing::ValuesIn(kDeclines),
                         [](const ::testing::TestParamInfo<decline_row>& i) { return std::string(i.param.name); });

// A loop for which the units grant no whole iteration is stepped on the bus as translated
// code runs it: fetches as "fetch_rom", operand and dummy reads as "rom_fold", the awaited
// byte as a RAM read; nothing on the interpreter's kinds.
TEST(WaitFallback, SteppedIterationsUseTheTranslatedCodeKinds) {
  for (const int loop : {1, 2, 3}) {
    SCOPED_TRACE(kLoops[loop].name);
    const std::vector<uint8_t> image = build(kLoops[loop], FRAME_END);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    cyc_run_frame();
    ASSERT_EQ(cpu.i, 1) << "no interrupt can end the wait";
    apu_write(0x4017, 0x00);  // a frame interrupt can arise, so the sound unit grants no span
    hw_native_begin();
    ASSERT_EQ(hw_native_interval.enabled, 1);
    cpu.pc = kLoop;
    hw.ram[kByte] = 0;
    hw_frame_done = 0;
    auto kind_total = [](int kind) {
      uint64_t n = 0;
      for (int c = 0; c < HR_CELLS; ++c) n += hr_raw.cycle[c][kind];
      return n;
    };
    const int kinds[] = {HW_KIND_FETCH_ROM, HW_KIND_ROM_FOLD_READ, HW_KIND_RAM_READ, HW_KIND_FETCH_INTERP,
                         HW_KIND_IO_READ};
    uint64_t before[5];
    for (int k = 0; k < 5; ++k) before[k] = kind_total(kinds[k]);
    const uint64_t spans = wait_spans, cycles = hw.cycles;
    const uint8_t ran = kLoops[loop].kind == WAIT_COPY ? cpu_native_wait_copy_poll(kLoop, kByte)
                        : kLoops[loop].mode == 0x10    ? cpu_native_wait_poll(kLoop, kByte, 0xFC)
                                                       : cpu_native_wait_zero_poll(kLoop, kByte, 0xFC);
    hw_native_end();
    EXPECT_EQ(ran, 1);
    EXPECT_EQ(hw_frame_done, 1);
    EXPECT_EQ(wait_spans, spans) << "no whole iteration was granted";
    ASSERT_GT(hw.cycles - cycles, 1000u);
    EXPECT_GT(kind_total(HW_KIND_FETCH_ROM) - before[0], 100u);
    EXPECT_GT(kind_total(HW_KIND_ROM_FOLD_READ) - before[1], 100u);
    EXPECT_GT(kind_total(HW_KIND_RAM_READ) - before[2], 100u);
    EXPECT_EQ(kind_total(HW_KIND_FETCH_INTERP) - before[3], 0u);
    EXPECT_EQ(kind_total(HW_KIND_IO_READ) - before[4], 0u);
  }
}

// Every reason but one is reached by a row; "prg_modified" is never counted.
TEST(WaitDeclineTable, EveryReasonHasARowAndPrgModifiedNone) {
  bool seen[WAIT_REASONS] = {};
  for (const decline_row& r : kDeclines) seen[r.reason] = true;
  for (int r = 0; r < WAIT_REASONS; ++r) EXPECT_EQ(seen[r], r != WAIT_PRG_MODIFIED) << wait_reason_names[r];
  for (int k = 0; k < WAIT_KINDS; ++k) EXPECT_EQ(wait_declines[k][WAIT_PRG_MODIFIED], 0u);
}

// The wait spans' totals belong to one power-on: a second power-on in the process starts them
// from zero, so the same run reports the same totals again.
TEST(WaitTotals, PowerOnClearsTheWaitSpans) {
  const loop_row& loop = kLoops[0];
  run_compare::options o;
  o.image = build(loop, FRAME_END);
  o.frames = 12;
  ASSERT_TRUE(run_compare::compare(o, interpreted(), waiting(loop)).same);
  const uint64_t spans = wait_spans, iterations = wait_iterations, cycles = wait_cycles;
  ASSERT_GT(spans, 0u);
  ASSERT_GT(cycles, 0u);
  ASSERT_TRUE(run_compare::compare(o, waiting(loop), waiting(loop)).same);
  EXPECT_EQ(wait_spans, spans);
  EXPECT_EQ(wait_iterations, iterations);
  EXPECT_EQ(wait_cycles, cycles);
  ASSERT_EQ(cyc_load_ines(o.image.data(), o.image.size()), 1);
  cyc_power_on(0);
  EXPECT_EQ(wait_spans, 0u);
  EXPECT_EQ(wait_iterations, 0u);
  EXPECT_EQ(wait_cycles, 0u);
}

// The report lines: the native-wait line of the profile and the stats record agree.
TEST(WaitReport, ProfileLinesAndStats) {
  cyc_native_wait_info w;
  cyc_native_wait_stats(&w);
  EXPECT_EQ(w.built, 1);
  EXPECT_EQ(w.active, native_wait_active);
  EXPECT_EQ(w.cycles, wait_cycles);
  EXPECT_EQ(w.candidates, wait_attempts[0] + wait_attempts[1] + wait_attempts[2]);
  EXPECT_EQ(cyc_native_wait_available(), 1);
}

}  // namespace
