// The session services call the runtime through weak placeholders until it is linked; linked
// with it, the runtime's own entry points must win (they come from an object library).
#include <gtest/gtest.h>

#include "mods_fixture.h"

extern "C" __attribute__((weak)) int nes_mod_runtime_initialize_c(const char*, const char*, const char*) { return -1; }
extern "C" __attribute__((weak)) const char* nes_mod_runtime_last_error_c(void) { return "placeholder"; }

namespace {

TEST(Linking, RuntimeEntryPointsReplaceWeakPlaceholders) {
  modtest::ModsRoot root;
  EXPECT_EQ(nes_mod_runtime_initialize_c(root.path().c_str(), modtest::kGame, "not-a-crc"), 0);
  EXPECT_STREQ(nes_mod_runtime_last_error_c(), "invalid NES mod target identity");
}

}  // namespace
