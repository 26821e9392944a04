// Isolated scopes, calls and commits run the fixture cartridge's own routines on the real
// machine; a scope opened in the middle of every frame leaves the run as it was.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_descriptor.h"
#include "host/cyc_mod.h"
#include "host/mod_function_hooks.h"
#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"
#include "tests/harness/run_compare.h"
#include "tests/support/test_image.h"

namespace {

// Runs short routines of the fixture cartridge through the mod call interface and checks what they
// leave behind. A scope is opened with cyc_mod_isolate_begin, cyc_mod_call runs routines in it
// under a cycle budget, and cyc_mod_isolate_end puts the machine back; cyc_mod_call_commit works
// outside a scope and keeps part of the result. Cases take a snapshot with machine_now before and
// compare it with expect_same after. Scope, budget, return hook and statistics are global, so
// TearDown restores what a stopped case may leave set. Later cases add calls nested through hooks
// and jobs run natively.
constexpr uint16_t kRts = 0xC000, kPull = 0xC001, kLoop = 0xC004, kJam = 0xC007, kStorePpu = 0xC008, kInc = 0xC00C,
                   kIncCart = 0xC010, kCallLoop = 0xC014;

std::vector<uint8_t> fixture() { return read_test_image(CYC_MOD_FIXTURE_NES); }

// Two hashes stand for the memory and the hardware, while the CPU record is kept whole.
struct Machine {
  uint64_t mem, hw_hash;
  cpu_record c;
};
Machine machine_now() { return Machine{cyc_mem_state_hash(), cyc_hw_state_hash(), cpu}; }
void expect_same(const Machine& a, const Machine& b) {
  EXPECT_EQ(a.mem, b.mem);
  EXPECT_EQ(a.hw_hash, b.hw_hash);
  // Compares the whole record, so a field added to cpu_record is covered without a change here.
  EXPECT_EQ(0, std::memcmp(&a.c, &b.c, sizeof a.c));
}

class ModCall : public ::testing::Test {
 protected:
  void SetUp() override {
    const std::vector<uint8_t> image = fixture();
    ASSERT_FALSE(image.empty()) << CYC_MOD_FIXTURE_NES;
    // The routines must sit where the table expects them.
    const uint8_t* prg = image.data() + 16;
    // Offsets are taken from $C000, past the 16-byte iNES header. $60 is RTS, $02 an opcode that
    // jams the CPU, $EE INC absolute and $20 JSR. A rebuilt fixture with moved routines stops here
    // instead of failing in odd ways later.
    ASSERT_EQ(prg[kRts - 0xC000], 0x60);
    ASSERT_EQ(prg[kJam - 0xC000], 0x02);
    ASSERT_EQ(prg[kInc - 0xC000], 0xEE);
    ASSERT_EQ(prg[kCallLoop - 0xC000], 0x20);
    ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
    cyc_power_on(0);
    cyc_run_power_on();
    // A few frames put the machine in the middle of a real run, with the game's own stack and
    // registers to preserve.
    for (int i = 0; i < 3; ++i) cyc_run_frame();
    cyc_mod_set_call_budget(2000000);
  }
  void TearDown() override {
    // A failed ASSERT can leave a case inside its scope, which would make the next
    // cyc_mod_isolate_begin refuse.
    cyc_mod_isolate_end();
    cyc_mod_set_return_hook(nullptr);
    cyc_mod_set_call_budget(2000000);
  }
};

cyc_mod_registers regs(uint8_t s = 0xFD) {
  cyc_mod_registers r{};
  r.a = 0x11;
  r.x = 0x22;
  r.y = 0x33;
  r.s = s;
  r.p = 0x24;
  return r;
}

TEST_F(ModCall, FixtureRoutinesInAScope) {
  struct Case {
    uint16_t address;
    bool returns;
    // "budget after 200000" is a prefix on purpose: the cycle count printed is 2,000,000 plus a
    // few, depending on where the last instruction ends.
    const char* message;  // part of the first failure's line
    // The call pushes two bytes, taking S from $FD to $FB. RTS brings it back to $FD, the loop and
    // the jam leave it at $FB, and kPull ends at $FF because it also uses up the two bytes of the
    // game at $01FE and $01FF.
    uint8_t final_s;
    // RTS adds one to the pushed $5FFE, so a clean return ends at $5FFF.
    int final_pc;  // -1: not checked; -2: the return address the game left at $01FE
  } cases[] = {
      {kRts, true, nullptr, 0xFD, 0x5FFF},
      {kPull, false, "(stack after", 0xFF, -2},
      {kLoop, false, "(budget after 200000", 0xFB, kLoop},
      {kJam, false, "(jam after", 0xFB, -1},
  };
  cyc_mod_set_call_budget(2000000);
  for (const Case& c : cases) {
    SCOPED_TRACE(c.address);
    const Machine before = machine_now();
    ASSERT_TRUE(cyc_mod_isolate_begin());
    cyc_mod_registers r = regs();
    testing::internal::CaptureStderr();
    EXPECT_EQ(cyc_mod_call(c.address, &r), c.returns);
    const std::string first = testing::internal::GetCapturedStderr();
    EXPECT_EQ(r.s, c.final_s);
    if (c.final_pc >= 0) {
      EXPECT_EQ(r.pc, c.final_pc);
    }
    if (c.final_pc == -2) {
      // The low byte is at $01FE and the high byte at $01FF, and RTS goes on one past the address
      // they form.
      EXPECT_EQ(r.pc, uint16_t((hw.ram[0x1FF] << 8 | hw.ram[0x1FE]) + 1));
    }
    // Of bits 4 and 5 only bit 5 may be set in the status handed back.
    EXPECT_EQ(r.p & 0x30, 0x20);
    // The return address $5FFE sits under the given S.
    EXPECT_EQ(hw.ram[0x1FD], 0x5F);
    // The high byte is pushed first, at $01FD, and the low byte below it. Pulling does not erase
    // them, so they can be checked even after a clean return.
    EXPECT_EQ(hw.ram[0x1FC], 0xFE);
    if (c.message) {
      char head[80];
      std::snprintf(head, sizeof head, "[cyc mod] isolated call to $%04X did not return ", c.address);
      EXPECT_NE(first.find(head), std::string::npos) << first;
      EXPECT_NE(first.find(c.message), std::string::npos) << first;
      // Reported once per address.
      cyc_mod_registers again = regs();
      testing::internal::CaptureStderr();
      // The repeat still fails; only its message is dropped.
      EXPECT_FALSE(cyc_mod_call(c.address, &again));
      EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    } else {
      EXPECT_EQ(first, "");
      EXPECT_EQ(r.a, 0x11);
      EXPECT_EQ(r.x, 0x22);
      EXPECT_EQ(r.y, 0x33);
    }
    cyc_mod_isolate_end();
    expect_same(before, machine_now());
  }
}

// A routine run in an isolated scope is not part of the game's run: the run profile books none
// of its instructions, as it books none of its cycles (the trace is off there too).
TEST_F(ModCall, ScopeRunsNothingIntoTheRunProfile) {
  auto booked = [](uint64_t* cycles) {
    hr_context_sync();
    uint64_t n = 0;
    *cycles = 0;
    // The counts are kept per context, so the totals are the sum over all of them.
    for (const hr_context_counts& k : hr_count.ctx) {
      n += k.instructions;
      *cycles += k.cycles;
    }
    return n;
  };
  uint64_t cycles0 = 0, cycles1 = 0;
  const uint64_t before = booked(&cycles0);
  // Without this, a profile that counted nothing at all would pass the equality below.
  ASSERT_GT(before, 0u);
  cyc_mod_set_call_budget(20000);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  cyc_mod_registers r = regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(kLoop, &r));  // runs until the budget is spent
  testing::internal::GetCapturedStderr();
  cyc_mod_isolate_end();
  EXPECT_EQ(booked(&cycles1), before);
  EXPECT_EQ(cycles1, cycles0);
  // The game's own run still counts.
  cyc_run_frame();
  EXPECT_GT(booked(&cycles1), before);
}

TEST_F(ModCall, BudgetIsALittleMoreThanTwoMillionCycles) {
  ASSERT_TRUE(cyc_mod_isolate_begin());
  cyc_mod_call_stats a{}, b{};
  // The statistics keep running across calls, so the case works with differences.
  cyc_mod_stats(&a);
  cyc_mod_registers r = regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(kLoop, &r));
  testing::internal::GetCapturedStderr();
  cyc_mod_stats(&b);
  EXPECT_GT(b.cycles - a.cycles, 2000000u);
  // An instruction under way completes before the call stops, so the budget is passed by a few
  // cycles: the accepted range is 2,000,001 to 2,000,009.
  EXPECT_LT(b.cycles - a.cycles, 2000010u);
  EXPECT_EQ(b.calls - a.calls, 1u);
  EXPECT_EQ(b.failed - a.failed, 1u);
}

TEST_F(ModCall, RefusalsOutsideAndInsideScopes) {
  const Machine before = machine_now();
  cyc_mod_registers r = regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call(kInc, &r));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cyc mod] cyc_mod_call($C00C) outside cyc_mod_isolate_begin/end\n");
  // A refused call must not touch the machine, not even by pushing its return address.
  expect_same(before, machine_now());

  EXPECT_EQ(cyc_ring_muted, 0);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_EQ(cyc_ring_muted, 1);
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_isolate_begin());
  EXPECT_FALSE(cyc_mod_call_commit(kInc, &r));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cyc mod] isolated scopes do not nest\n"
            "[cyc mod] cyc_mod_call_commit($C00C) inside an isolated scope\n");
  EXPECT_TRUE(cyc_mod_isolated());
  // The refusals left the open scope usable.
  EXPECT_TRUE(cyc_mod_call(kRts, &r));
  EXPECT_EQ(cyc_ring_muted, 1);  // the refused second scope did not unmute the first
  cyc_mod_isolate_end();
  EXPECT_EQ(cyc_ring_muted, 0);
  EXPECT_FALSE(cyc_mod_isolated());
  expect_same(before, machine_now());
}

// A call made from the return hook inside a call: it may not outlast the enclosing budget,
// and every cycle is counted once.
int g_nested = 0;
// Starts as true, so a false later proves that the nested call was made and failed.
bool g_nested_result = true;
void nested_hook() {
  // The hook runs at every return, so only its first run makes the nested call.
  if (g_nested++) return;
  // Asks for far more than the enclosing 10,000 cycles, to show that the outer limit still
  // applies.
  cyc_mod_set_call_budget(50000);
  // S = $F0 puts the nested call's pushes below the stack bytes that the interrupted routine still
  // needs.
  cyc_mod_registers r = regs(0xF0);
  g_nested_result = cyc_mod_call(0x0500, &r);
}

TEST_F(ModCall, NestedCallStaysWithinTheEnclosingBudget) {
  cyc_mod_set_return_hook(nested_hook);
  g_nested = 0;
  ASSERT_TRUE(cyc_mod_isolate_begin());
  // JMP $0500, low byte first, placed at $0500 itself: it never returns. It is written inside the
  // scope and so goes away with it.
  const uint8_t jump_to_itself[3] = {0x4C, 0x00, 0x05};
  std::memcpy(hw.ram + 0x500, jump_to_itself, 3);
  // Without hooks allowed the hook stays quiet.
  cyc_mod_registers r = regs();
  EXPECT_TRUE(cyc_mod_call(kRts, &r));
  cyc_mod_call(kRts, &r);
  EXPECT_EQ(g_nested, 0);
  cyc_mod_allow_isolated_hooks(true);
  cyc_mod_set_call_budget(10000);
  cyc_mod_call_stats a{}, b{};
  cyc_mod_stats(&a);
  r = regs();
  testing::internal::CaptureStderr();
  // kCallLoop keeps calling a subroutine, and the first return sets off the hook. The nested loop
  // uses up the shared budget, so both calls fail and both messages appear.
  EXPECT_FALSE(cyc_mod_call(kCallLoop, &r));
  const std::string err = testing::internal::GetCapturedStderr();
  cyc_mod_stats(&b);
  EXPECT_GE(g_nested, 1);
  EXPECT_FALSE(g_nested_result);
  EXPECT_NE(err.find("$0500 did not return (budget"), std::string::npos) << err;
  EXPECT_NE(err.find("$C014 did not return (budget"), std::string::npos) << err;
  EXPECT_LE(hw_isolated_cycles, 10000u + 7);  // the instruction under way completes
  // If the nested cycles were also added to the outer call, the statistics would exceed the
  // scope's own counter.
  EXPECT_EQ(b.cycles - a.cycles, hw_isolated_cycles);
  EXPECT_EQ(b.calls - a.calls, 2u);
}

TEST_F(ModCall, CommitKeepsRamAndRegistersOnly) {
  hw.ram[0x300] = 0x7F;
  const uint8_t s = cpu.s;
  const uint16_t pc = cpu.pc;
  const uint64_t cycles = cyc_cycle_count();
  // This hash must stay equal although $0300 changes, so RAM is not part of it.
  const uint64_t hw_before = cyc_hw_state_hash();
  cyc_mod_registers r = regs(0xE0);
  ASSERT_TRUE(cyc_mod_call_commit(kInc, &r));
  EXPECT_EQ(hw.ram[0x300], 0x80);
  // A commit keeps all of RAM, including the return address pushed under the given S: $5F at $01E0
  // and $FE at $01DF.
  EXPECT_EQ(hw.ram[0x1E0], 0x5F);
  EXPECT_EQ(hw.ram[0x1DF], 0xFE);
  // S, PC and the cycle count stay the game's own; A and the flags come from the routine.
  EXPECT_EQ(cpu.s, s);
  EXPECT_EQ(cpu.pc, pc);
  EXPECT_EQ(cyc_cycle_count(), cycles);
  EXPECT_EQ(cyc_hw_state_hash(), hw_before);
  EXPECT_EQ(cpu.a, 0x11);
  EXPECT_EQ(cpu.n, 1);  // INC left $80
  EXPECT_EQ(cpu.z, 0);
  EXPECT_EQ(r.p & 0x80, 0x80);

  // The second routine increments a byte of cartridge RAM, which is committed like console RAM.
  hw_cart.prg_ram[0] = 0x41;
  ASSERT_TRUE(cyc_mod_call_commit(kIncCart, &r));
  EXPECT_EQ(hw_cart.prg_ram[0], 0x42);
}

TEST_F(ModCall, CommitRefusesADeviceStore) {
  const Machine before = machine_now();
  cyc_mod_registers r = regs();
  testing::internal::CaptureStderr();
  EXPECT_FALSE(cyc_mod_call_commit(kStorePpu, &r));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "[cyc mod] committed call to $C008 stored to 1 device register(s); not committed\n");
  // One store to a device drops the whole commit, so the pushed return address is not in RAM
  // either.
  expect_same(before, machine_now());
}

std::vector<std::pair<uint32_t, uint8_t>> g_code_writes;
// The machine's own announcements during the isolated run are undone with the scope; only the
// commit's count here.
void record_code_write(uint32_t offset, uint8_t value) {
  if (!hw_isolated) g_code_writes.push_back({offset, value});
}

TEST_F(ModCall, CommitAnnouncesAWatchedByte) {
  hw.ram[0x300] = 5;
  hw_code_watch[0x300] = 1;
  hw_code_write = record_code_write;
  g_code_writes.clear();
  cyc_mod_registers r = regs();
  const bool ok = cyc_mod_call_commit(kInc, &r);
  // Cleared before the assertions: a failed ASSERT returns at once and would leave the watch and
  // the hook set for later cases.
  hw_code_watch[0x300] = 0;
  hw_code_write = no_code_write;
  ASSERT_TRUE(ok);
  // The commit changes stack bytes as well, but only $0300 is watched, so one write is announced.
  ASSERT_EQ(g_code_writes.size(), 1u);
  EXPECT_EQ(g_code_writes[0].first, 0x300u);
  EXPECT_EQ(g_code_writes[0].second, 6);
  EXPECT_EQ(hw.ram[0x300], 6);
}

// Once per frame, in the middle of it (the 900th return of about 1,650): a scope running the routines.
uint32_t g_scope_frame = ~0u;
uint32_t g_returns = 0;
uint32_t g_scopes = 0;
void scope_in_the_middle() {
  // Routines run in the scope return too. Those returns must neither be counted nor open another
  // scope.
  if (cyc_mod_isolated()) return;
  if (g_scope_frame != cyc_ring_frame) {
    g_scope_frame = cyc_ring_frame;
    g_returns = 0;
  }
  // Tests for equality, so the scope opens once per frame, and not at all in a frame with fewer
  // than 900 returns.
  if (++g_returns != 900) return;
  if (!cyc_mod_isolate_begin()) return;
  ++g_scopes;
  // Small, because this runs in each frame and the list contains a routine that never returns.
  cyc_mod_set_call_budget(3000);
  for (uint16_t a : {kRts, kInc, kIncCart, kStorePpu, kLoop, kJam, kPull}) {
    cyc_mod_registers r = regs();
    cyc_mod_call(a, &r);
  }
  cyc_mod_isolate_end();
}

TEST_F(ModCall, AScopeEveryFrameLeavesTheRunAsItWas) {
  run_compare::options o;
  o.image = fixture();
  o.frames = 30;
  o.observe = true;
  // The failing routines write their messages to stderr, which are of no interest here.
  testing::internal::CaptureStderr();
  const run_compare::outcome out = run_compare::compare(o, {"undisturbed", nullptr, nullptr},
                                                        {"scope at line 120",
                                                         [] {
                                                           // The counters start over for this run. ~0u matches
                                                           // no frame it reaches, so the first return begins a
                                                           // fresh count.
                                                           g_scopes = 0;
                                                           g_scope_frame = ~0u;
                                                           g_returns = 0;
                                                           cyc_mod_set_return_hook(scope_in_the_middle);
                                                         },
                                                         [] { cyc_mod_set_return_hook(nullptr); }});
  testing::internal::GetCapturedStderr();
  // Asks for 25 of the 30 frames, leaving room for frames with too few returns, yet rules out a
  // comparison in which no scope was opened.
  EXPECT_GE(g_scopes, 25u);
  EXPECT_TRUE(out.same) << out.difference;
}

}  // namespace

namespace {

TEST_F(ModCall, NativeJobHandOver) {
  // LDA #$01 and RTS are the three bytes of the job. The fourth lies past the block's length and
  // must not be compared until a block claims four bytes.
  const uint8_t code[4] = {0xA9, 0x01, 0x60, 0x00};
  const cyc_mod_job_block block{0x0700, {}, code, 3};
  EXPECT_FALSE(cyc_mod_isolated_job_ready(&block, 1, 10));  // no scope
  ASSERT_TRUE(cyc_mod_isolate_begin());
  std::memcpy(hw.ram + 0x700, code, 3);
  hw.ram[0x703] = 0xFF;                                     // not the fourth expected byte
  EXPECT_FALSE(cyc_mod_isolated_job_ready(&block, 1, 10));  // hooks not allowed
  cyc_mod_allow_isolated_hooks(true);
  // No call is under way, so the counter and the budget are set by hand: 1,000 cycles are left,
  // enough for 10 but not for 1,001.
  hw_isolated_cycles = 0;
  hw_isolated_budget = 1000;
  EXPECT_TRUE(cyc_mod_isolated_job_ready(&block, 1, 10));
  EXPECT_FALSE(cyc_mod_isolated_job_ready(&block, 1, 1001));  // more than the budget left
  EXPECT_FALSE(cyc_mod_isolated_job_ready(&block, 0, 10));
  // In turn: a fourth byte that differs ($FF in RAM, $00 expected), a block running past $FFFF, an
  // address beyond the 2 KB of console RAM, and a length so large that address plus length wraps:
  // $0701 + (2^64 - 1) gives $0700, which a plain end check would accept.
  const struct {
    uint16_t address;
    uint64_t length;
  } refused[] = {{0x0700, 4}, {0xFFFF, 2}, {0x0800, 1}, {0x0701, ~uint64_t{0}}};
  for (const auto& r : refused) {
    const cyc_mod_job_block b{r.address, {}, code, r.length};
    EXPECT_FALSE(cyc_mod_isolated_job_ready(&b, 1, 1)) << r.address << " " << r.length;
  }
  cyc_mod_isolated_job_resume(25, 0x0702, 0x0703);
  // The job's 25 cycles are charged to the scope, and the CPU goes on at the last argument.
  EXPECT_EQ(hw_isolated_cycles, 25u);
  EXPECT_EQ(cpu.pc, 0x0703);
}

}  // namespace

namespace {

// A real hook site at the fixture's RTS ($C000): its plugin makes a nested call. The registry only
// grows, so the case runs in a child process.
int g_site_calls = 0;
bool g_site_nested = true;
int site_plugin(uint16_t) {
  // The site is reached again on each pass of kCallLoop, and only the first entry makes the nested
  // call.
  if (g_site_calls++) return 0;
  cyc_mod_set_call_budget(50000);
  cyc_mod_registers r = regs(0xF0);
  g_site_nested = cyc_mod_call(0x0580, &r);
  return 0;  // not handled: the routine's own RTS runs
}

void hook_site_case() {
  static const cyc_native_hook_site sites[1] = {{"fixture.rts", kRts, 1, 0, 0x9FB08ED5u}};
  ASSERT_EQ(nes_mod_register_function_entry_plugin("fixture.rts", kRts, site_plugin), 1);
  // Enabled before the validation, which then arms the sites at once.
  nes_mod_set_function_hook_enabled("fixture.rts", 1);
  ASSERT_TRUE(cyc_hooks_validate_sites(sites, 1));
  ASSERT_EQ(cyc_hooks_armed, 1);
  ASSERT_TRUE(cyc_mod_isolate_begin());
  EXPECT_EQ(cyc_hooks_armed, 0);  // suspended inside the scope
  const uint8_t jump_to_itself[3] = {0x4C, 0x80, 0x05};
  std::memcpy(hw.ram + 0x580, jump_to_itself, 3);
  cyc_mod_registers r = regs();
  // With hooks not allowed in the scope, the routine at the site runs as plain code and the plugin
  // is not called.
  EXPECT_TRUE(cyc_mod_call(kRts, &r));
  EXPECT_EQ(g_site_calls, 0);
  cyc_mod_allow_isolated_hooks(true);
  cyc_mod_set_call_budget(10000);
  r = regs();
  // kCallLoop reaches the site at $C000 through its JSR. The plugin's call to $0580 spends what is
  // left of the 10,000 cycles, so the outer call cannot finish either.
  EXPECT_FALSE(cyc_mod_call(kCallLoop, &r));
  EXPECT_GE(g_site_calls, 1);
  EXPECT_FALSE(g_site_nested);
  EXPECT_LE(hw_isolated_cycles, 10000u + 7);
  cyc_mod_isolate_end();
  EXPECT_EQ(cyc_hooks_armed, 1);  // resumed with the scope
}

TEST_F(ModCall, NestedCallFromAHookSiteStaysWithinTheEnclosingBudget) {
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  // A failed ASSERT in hook_site_case returns only from that function, so the exit code still
  // reports it. The pattern also demands the message of the nested call at $0580.
  EXPECT_EXIT(
      {
        hook_site_case();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), "\\$0580 did not return \\(budget");
}

}  // namespace
