// What the model keeps of the game's hand-off: the BIOS pattern list, the optimisers without the
// prepare pipeline, and the settings operations without a gate.
#include <gtest/gtest.h>

#include "launcher_fixture.h"

namespace {

// Fills a LauncherGameInfo by hand, builds a model over it and checks which fields the model
// keeps. The stubs below stand in for the game's callbacks, and their return values are not what
// the tests check. Each test starts from a blank record, so only the fields it sets can account
// for the result.
const char* const kPatterns[] = {"*.rom", "*.bin"};

int32_t optimise(const char*, char*, int32_t, char*, int32_t, LauncherProgressFn, void*) { return 0; }
int32_t prepare(const char*, char*, int32_t, char*, int32_t) { return 0; }
int32_t toolchain_present() { return 1; }
int32_t toolchain_ensure(int32_t, const char*, char*, int32_t, LauncherProgressFn, void*) { return 0; }

TEST(LauncherGameInfoCopy, BiosPatternsNeedAPointerAndACount) {
  struct Case {
    const char* const* patterns;
    int32_t count;
    // Pointer and count stand or fall together: a count of -3 ends as a null list and a count of
    // 0.
    bool kept;
  } cases[] = {{kPatterns, 2, true}, {kPatterns, 0, false}, {kPatterns, -3, false}, {nullptr, 2, false}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.count);
    LauncherGameInfo g = lmtest::blank_info();
    g.bios_patterns = c.patterns;
    g.bios_pattern_count = c.count;
    lmtest::Model m(&g);
    // Compares addresses, so the model must point at the game's own array, which has to outlive
    // it.
    EXPECT_EQ(m->bios_patterns, c.kept ? kPatterns : nullptr);
    EXPECT_EQ(m->bios_pattern_count, c.kept ? 2 : 0);
  }
}

TEST(LauncherGameInfoCopy, OptimisersStayWithoutThePreparePipeline) {
  // Both passes fill the record identically, so any difference comes from prepare_offered alone.
  for (uint8_t offered : {0, 1}) {
    SCOPED_TRACE(offered);
    LauncherGameInfo g = lmtest::blank_info();
    g.prepare_offered = offered;
    g.disc_prepare = prepare;
    g.pgo_optimize = optimise;
    g.fmv_timing_optimize = optimise;
    g.pgo_busy_text = "pgo busy";
    g.pgo_complete_text = "pgo done";
    g.fmv_busy_text = "fmv busy";
    g.fmv_complete_text = "fmv done";
    g.rebuild_busy_text = "rebuilding";
    g.bios_prepare_title = "Build the BIOS";
    g.bios_prepare_busy_text = "building the BIOS";
    g.bios_ready_text = "BIOS built";
    g.toolchain_offered = 1;
    g.toolchain_present = toolchain_present;
    g.toolchain_ensure = toolchain_ensure;
    lmtest::Model m(&g);
    // These six expectations ignore the offer and hold in both passes.
    EXPECT_EQ(m->pgo_optimize, &optimise);
    EXPECT_EQ(m->fmv_timing_optimize, &optimise);
    EXPECT_STREQ(m->pgo_busy_text, "pgo busy");
    EXPECT_STREQ(m->pgo_complete_text, "pgo done");
    EXPECT_STREQ(m->fmv_busy_text, "fmv busy");
    EXPECT_STREQ(m->fmv_complete_text, "fmv done");
    // The rest of the pipeline goes with the offer.
    EXPECT_EQ(m->disc_prepare != nullptr, offered != 0);
    // With the offer at 0 the pointer must come out null although the record supplied one.
    EXPECT_EQ(m->rebuild_busy_text != nullptr, offered != 0);
    EXPECT_EQ(m->bios_prepare_title != nullptr, offered != 0);
    EXPECT_EQ(m->bios_prepare_busy_text != nullptr, offered != 0);
    EXPECT_EQ(m->bios_ready_text != nullptr, offered != 0);
    EXPECT_EQ(m->toolchain_present != nullptr, offered != 0);
    EXPECT_EQ(m->toolchain_ensure != nullptr, offered != 0);
    // The confirmation opens with the callback alone.
    launcher_model_request_pgo_optimize(m.get());
    EXPECT_TRUE(m->pgo_confirm_open);
  }
}

TEST(LauncherGameInfoCopy, SpuToggleHasNoGate) {
  LauncherGameInfo g = lmtest::blank_info();
  lmtest::Model m(&g);
  // Fixes the premise: the option is not offered, yet the toggle still goes from 0 to 1 and back.
  ASSERT_FALSE(m->spu_hq_offered);
  launcher_model_toggle_spu_hq(m.get());
  EXPECT_EQ(m->settings.spu_hq, 1);
  launcher_model_toggle_spu_hq(m.get());
  EXPECT_EQ(m->settings.spu_hq, 0);
}

}  // namespace
