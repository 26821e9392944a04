// The function-entry plugin registry and the hook-site layer bound to it. The registry only
// grows, so every case that registers plugins runs in a child process of its own.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <deque>
#include <functional>
#include <string>
#include <vector>

#include "host/cyc_descriptor.h"
#include "host/mod_function_hooks.h"
#include "machine/cpu6502.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"

namespace {

// Drives the plugin registry and the hook sites built on it, using three plugins that count their
// calls in g_calls and answer from g_answer. A plugin is registered disabled, then enabled, which
// tells the listener. The site layer needs cyc_hooks_validate_sites to match plugins against the
// site table before enabling can arm it. After that cyc_hooks_due decides whether a site fires and
// cyc_hooks_fire runs its plugins. Each case runs through in_child, so the counters and the
// registry start fresh.
int g_calls[4];
// 1 means the plugin handled the entry, 0 that it declined. All start at 0, so plugins decline
// unless a case says otherwise.
int g_answer[4];
int g_listener_calls;

// The comma operator counts the call first and then yields the answer.
int plugin0(uint16_t) { return ++g_calls[0], g_answer[0]; }
int plugin1(uint16_t) { return ++g_calls[1], g_answer[1]; }
int plugin2(uint16_t) { return ++g_calls[2], g_answer[2]; }
void listener() { ++g_listener_calls; }

// Runs the case in a child; the child's failures show as its exit code and error text.
void in_child(const char* stderr_pattern, const std::function<void()>& body) {
  // Expectations that fail in the child do not reach the parent's results, so HasFailure is turned
  // into the exit code. A failed ASSERT only leaves the body, and the exit line still runs.
  EXPECT_EXIT(
      {
        body();
        std::exit(::testing::Test::HasFailure() ? 1 : 0);
      },
      ::testing::ExitedWithCode(0), stderr_pattern);
}

std::deque<std::string> g_ids;  // ids must outlive the registry (a deque keeps them in place)

const char* id_text(const std::string& s) {
  // push_back on a deque does not move the elements already in it. A growing vector would, and a
  // short string keeps its characters inside the string object, so the pointers handed out earlier
  // would dangle.
  g_ids.push_back(s);
  return g_ids.back().c_str();
}

class FunctionHookRegistry : public ::testing::Test {
 protected:
  // This style starts the test program anew for the child instead of only forking, so the body
  // meets an empty registry.
  void SetUp() override { GTEST_FLAG_SET(death_test_style, "threadsafe"); }
};

TEST_F(FunctionHookRegistry, RegistrationKeepsTheFirstEntryOfAnId) {
  in_child("", [] {
    EXPECT_EQ(nes_mod_register_function_entry_plugin("a", 0x8000, plugin0), 1);
    // Repeating the very same registration succeeds without a second entry: the count below stays
    // at 1. The same id with another address or function is refused.
    EXPECT_EQ(nes_mod_register_function_entry_plugin("a", 0x8000, plugin0), 1);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("a", 0x8001, plugin0), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("a", 0x8000, plugin1), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("", 0x8000, plugin1), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin(nullptr, 0x8000, plugin1), 0);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("b", 0x8000, nullptr), 0);
    EXPECT_EQ(nes_mod_function_hook_count(), 1);
    uint16_t address = 0;
    nes_mod_function_hook_fn fn = nullptr;
    // Outputs the caller does not want may be null.
    EXPECT_EQ(nes_mod_function_hook_at(0, nullptr, &address, nullptr, &fn), 1);
    EXPECT_EQ(address, 0x8000);
    EXPECT_EQ(fn, plugin0);
    // Marks the output, to show that an index below or past the table returns 0 without writing to
    // it.
    const char* id = "untouched";
    EXPECT_EQ(nes_mod_function_hook_at(-1, &id, &address, nullptr, nullptr), 0);
    EXPECT_EQ(nes_mod_function_hook_at(1, &id, &address, nullptr, nullptr), 0);
    EXPECT_STREQ(id, "untouched");
  });
}

TEST_F(FunctionHookRegistry, TableHolds128Entries) {
  in_child("", [] {
    for (int i = 0; i < nes_mod_function_hook_capacity; ++i)
      ASSERT_EQ(nes_mod_register_function_entry_plugin(id_text("p" + std::to_string(i)), 0x8000, plugin0), 1);
    EXPECT_EQ(nes_mod_register_function_entry_plugin("one too many", 0x8000, plugin0), 0);
    // An id already present is recognised before the room is checked, so repeating "p5" succeeds
    // even with the table full.
    EXPECT_EQ(nes_mod_register_function_entry_plugin("p5", 0x8000, plugin0), 1);
    EXPECT_EQ(nes_mod_function_hook_count(), nes_mod_function_hook_capacity);
  });
}

TEST_F(FunctionHookRegistry, EnablingCountsAndTellsTheListener) {
  in_child("", [] {
    // Set before the registration, so that the later check for zero listener calls covers
    // registering too.
    nes_mod_function_hooks_set_listener(listener);
    ASSERT_EQ(nes_mod_register_function_entry_plugin("a", 0x8000, plugin0), 1);
    EXPECT_EQ(nes_mod_function_hooks_active(), 0);
    EXPECT_EQ(nes_mod_function_entry(0x8000), 0);
    EXPECT_EQ(g_calls[0], 0) << "a disabled plugin was called";
    EXPECT_EQ(g_listener_calls, 0) << "registration called the listener";
    // Any non-zero flag enables. The 7 is read back as 1, and the active count goes up by one
    // plugin, not by the flag's value.
    EXPECT_EQ(nes_mod_set_function_hook_enabled("a", 7), 1);
    EXPECT_EQ(nes_mod_function_hook_enabled("a"), 1);
    EXPECT_EQ(nes_mod_function_hooks_active(), 1);
    EXPECT_EQ(g_listener_calls, 1);
    EXPECT_EQ(nes_mod_set_function_hook_enabled("a", 1), 1);
    EXPECT_EQ(nes_mod_function_hooks_active(), 1);
    EXPECT_EQ(g_listener_calls, 1) << "enabling an enabled plugin called the listener";
    EXPECT_EQ(nes_mod_set_function_hook_enabled("nope", 1), 0);
    EXPECT_EQ(nes_mod_set_function_hook_enabled(nullptr, 1), 0);
    EXPECT_EQ(nes_mod_function_hook_enabled("nope"), 0);
    nes_mod_disable_all_function_hooks();
    EXPECT_EQ(nes_mod_function_hooks_active(), 0);
    EXPECT_EQ(g_listener_calls, 2);
    nes_mod_disable_all_function_hooks();
    EXPECT_EQ(g_listener_calls, 3) << "disabling all with nothing enabled must still tell the listener";
  });
}

TEST_F(FunctionHookRegistry, EntryDispatchRunsInRegistrationOrderUntilHandled) {
  in_child("", [] {
    ASSERT_EQ(nes_mod_register_function_entry_plugin("first", 0x9000, plugin0), 1);
    // Registered between the other two but at $9001, to show that dispatch at $9000 passes over
    // plugins of other addresses.
    ASSERT_EQ(nes_mod_register_function_entry_plugin("elsewhere", 0x9001, plugin2), 1);
    ASSERT_EQ(nes_mod_register_function_entry_plugin("second", 0x9000, plugin1), 1);
    for (const char* id : {"first", "elsewhere", "second"}) nes_mod_set_function_hook_enabled(id, 1);
    g_answer[0] = 0;
    g_answer[1] = 1;
    EXPECT_EQ(nes_mod_function_entry(0x9000), 1);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 1);
    EXPECT_EQ(g_calls[2], 0);
    // Hits count handled entries, not plugin calls: two plugins ran here and the count is 1.
    EXPECT_EQ(nes_mod_function_hook_hits(), 1u);
    g_answer[0] = 1;
    EXPECT_EQ(nes_mod_function_entry(0x9000), 1);
    EXPECT_EQ(g_calls[0], 2);
    EXPECT_EQ(g_calls[1], 1) << "the second plugin ran after the first handled the entry";
    EXPECT_EQ(nes_mod_function_hook_hits(), 2u);
    g_answer[0] = g_answer[1] = 0;
    // With both declining, the answer is 0 and the hit count stays at 2, so the caller goes on as
    // if no plugin were there.
    EXPECT_EQ(nes_mod_function_entry(0x9000), 0);
    EXPECT_EQ(nes_mod_function_hook_hits(), 2u);
  });
}

// Validation against a site table.

const cyc_native_hook_site kSites[] = {
    {"game.one", 0x8100, 0, 0, 0},
    {"game.two", 0x8200, 0, 0, 0},
    {nullptr, 0x8300, 0, 0, 0},
};

TEST_F(FunctionHookRegistry, PluginForNoDeclaredSiteDisarmsEverySite) {
  in_child(
      "\\[cyc hooks\\] plugin game.three registered at \\$8400: this program declares no such "
      "\\[\\[mod_function_hook\\]\\] site \\(game.toml\\)\n",
      [] {
        ASSERT_EQ(nes_mod_register_function_entry_plugin("game.one", 0x8100, plugin0), 1);
        ASSERT_EQ(nes_mod_register_function_entry_plugin("game.three", 0x8400, plugin1), 1);
        nes_mod_set_function_hook_enabled("game.one", 1);
        // One bad plugin fails the whole validation, although game.one matches its site and is
        // enabled.
        EXPECT_FALSE(cyc_hooks_validate_sites(kSites, 3));
        EXPECT_EQ(cyc_hooks_armed, 0) << "a failed validation left the sites armed";
        // Enabling tells the listener, which would be a chance to arm. A failed validation must
        // outlast it.
        nes_mod_set_function_hook_enabled("game.three", 1);
        EXPECT_EQ(cyc_hooks_armed, 0);
      });
}

TEST_F(FunctionHookRegistry, PluginAtTheWrongAddressIsReported) {
  in_child("\\[cyc hooks\\] plugin game.two registered at \\$8201, but game.toml declares that site at \\$8200\n", [] {
    // The id matches a declared site and only the address differs, so this gets its own message
    // and not the one for an undeclared site.
    ASSERT_EQ(nes_mod_register_function_entry_plugin("game.two", 0x8201, plugin0), 1);
    nes_mod_set_function_hook_enabled("game.two", 1);
    EXPECT_FALSE(cyc_hooks_validate_sites(kSites, 3));
    EXPECT_EQ(cyc_hooks_armed, 0);
  });
}

TEST_F(FunctionHookRegistry, NinthPluginAtOneSiteIsRefused) {
  // The site at $8300 has no id, so its name prints as nothing and two spaces remain in the
  // message.
  in_child("\\[cyc hooks\\] more than 8 plugins at site  \\$8300\n", [] {
    // The ids appear in no site entry, and the plugins attach by address to the nameless site. The
    // registry accepts all nine; the limit of eight belongs to the site and shows only at
    // validation.
    for (int i = 0; i < 9; ++i)
      ASSERT_EQ(nes_mod_register_function_entry_plugin(id_text("anon" + std::to_string(i)), 0x8300, plugin0), 1);
    nes_mod_set_function_hook_enabled("anon0", 1);
    EXPECT_FALSE(cyc_hooks_validate_sites(kSites, 3));
    EXPECT_EQ(cyc_hooks_armed, 0);
  });
}

// Arming follows the registry's enabled count and suspension; leaving the armed state forgets
// the passed site.
TEST_F(FunctionHookRegistry, ArmingFollowsEnablingAndSuspension) {
  in_child("", [] {
    ASSERT_EQ(nes_mod_register_function_entry_plugin("game.one", 0x8100, plugin0), 1);
    ASSERT_TRUE(cyc_hooks_validate_sites(kSites, 3));
    EXPECT_EQ(cyc_hooks_armed, 0) << "armed with no plugin enabled";
    nes_mod_set_function_hook_enabled("game.one", 1);
    EXPECT_EQ(cyc_hooks_armed, 1);
    // Set by hand, to see that disarming puts it back to -1, which stands for no passed site.
    cyc_hook_passed = 0x8100;
    cyc_hooks_suspend(true);
    EXPECT_EQ(cyc_hooks_armed, 0);
    EXPECT_EQ(cyc_hook_passed, -1);
    cyc_hooks_suspend(false);
    // The plugin stayed enabled during the suspension, so lifting it is enough to arm again.
    EXPECT_EQ(cyc_hooks_armed, 1);
    nes_mod_disable_all_function_hooks();
    EXPECT_EQ(cyc_hooks_armed, 0);
  });
}

// Due only at a declared site, not at the passed one, and never with an interrupt or reset
// waiting to be taken.
TEST_F(FunctionHookRegistry, SiteIsDueOnlyWithNoInterruptPending) {
  in_child("", [] {
    // No plugin is registered here: validation accepts an empty registry, and being due depends on
    // the site table and the CPU alone.
    ASSERT_TRUE(cyc_hooks_validate_sites(kSites, 3));
    cpu = cpu_record{};
    cyc_hook_passed = -1;
    EXPECT_TRUE(cyc_hooks_due(0x8100));
    EXPECT_TRUE(cyc_hooks_due(0x8300));
    EXPECT_FALSE(cyc_hooks_due(0x8101));
    cyc_hook_passed = 0x8100;
    EXPECT_FALSE(cyc_hooks_due(0x8100));
    cyc_hook_passed = -1;
    // Each flag is set alone and cleared again, so every refusal below has a single cause.
    cpu.nmi_taken = 1;
    EXPECT_FALSE(cyc_hooks_due(0x8100));
    cpu.nmi_taken = 0;
    cpu.irq_taken = 1;
    EXPECT_FALSE(cyc_hooks_due(0x8100));
    cpu.irq_taken = 0;
    cpu.reset_pending = 1;
    EXPECT_FALSE(cyc_hooks_due(0x8100));
  });
}

uint16_t* g_observed_pc;
uint8_t g_observed_low;
uint16_t g_observed_stack;
// Keeps its arguments in globals for the case to check after the call.
void observer(uint16_t* pc, uint8_t low, uint16_t stack, hw_record*) {
  g_observed_pc = pc;
  g_observed_low = low;
  g_observed_stack = stack;
}

// A handled site returns as an RTS would; at S = $FE the return address comes from $01FF
// (low) and $0100 (high), and S wraps to $00.
TEST_F(FunctionHookRegistry, HandledReturnWrapsTheStack) {
  in_child("", [] {
    ASSERT_EQ(nes_mod_register_function_entry_plugin("game.one", 0x8100, plugin0), 1);
    nes_mod_set_function_hook_enabled("game.one", 1);
    ASSERT_TRUE(cyc_hooks_validate_sites(kSites, 3));
    cpu = cpu_record{};
    cpu.pc = 0x8100;
    cpu.s = 0xFE;
    // The low byte $34 and high byte $92 form $9234, and RTS continues one past it, so the PC ends
    // at $9235.
    hw.ram[0x1FF] = 0x34;
    hw.ram[0x100] = 0x92;
    hw.ram[0x1FE] = 0xEE;  // what a stack without the wrap would read
    hw.ram[0x200] = 0xEE;
    g_answer[0] = 1;
    cyc_cpu_rts_observer = observer;
    cyc_hooks_fire(0x8100);
    cyc_cpu_rts_observer = nullptr;
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(cpu.pc, 0x9235);
    EXPECT_EQ(cpu.s, 0x00);
    // The observer is given the address of the live program counter, not a copy of its value.
    EXPECT_EQ(g_observed_pc, &cpu.pc);
    EXPECT_EQ(g_observed_low, 0x34);
    // This is the address of the high byte, the last one pulled.
    EXPECT_EQ(g_observed_stack, 0x100);
    cyc_hook_stats st{};
    cyc_hooks_stats(0, &st);
    EXPECT_EQ(st.fired, 1u);
    EXPECT_EQ(st.handled, 1u);
    // Index -1 gives the totals over all sites.
    cyc_hooks_stats(-1, &st);
    EXPECT_EQ(st.handled, 1u);
    // st still holds the totals from the call before, so a sum of 0 shows that an index past the
    // table clears the record.
    cyc_hooks_stats(3, &st);
    EXPECT_EQ(st.fired + st.handled + st.mismatched, 0u) << "a site index past the table has statistics";
  });
}

// A declining plugin that moves the PC ends the walk; one that leaves it lets the next run.
TEST_F(FunctionHookRegistry, DecliningPluginsRunInOrderUntilOneRedirects) {
  in_child("", [] {
    for (int i = 0; i < 3; ++i) {
      // Each id gets its own function, so g_calls[i] tells which of the three ran.
      nes_mod_function_hook_fn fns[] = {plugin0, plugin1, plugin2};
      ASSERT_EQ(nes_mod_register_function_entry_plugin(id_text("anon" + std::to_string(i)), 0x8300, fns[i]), 1);
      // id_text has just appended this plugin's id, so the last element of g_ids names it.
      nes_mod_set_function_hook_enabled(g_ids.back().c_str(), 1);
    }
    nes_mod_set_function_hook_enabled("anon1", 0);
    ASSERT_TRUE(cyc_hooks_validate_sites(kSites, 3));
    cpu = cpu_record{};
    cpu.pc = 0x8300;
    cyc_hooks_fire(0x8300);
    EXPECT_EQ(g_calls[0], 1);
    EXPECT_EQ(g_calls[1], 0) << "a disabled plugin ran";
    EXPECT_EQ(g_calls[2], 1);
    // All answers are 0, so nobody handled the site: no RTS is carried out and the PC stays on the
    // routine's first instruction.
    EXPECT_EQ(cpu.pc, 0x8300);
  });
}

}  // namespace
