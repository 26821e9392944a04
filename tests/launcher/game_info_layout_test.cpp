// The game-info record keeps the fields of its table in the table's order; what the launcher adds
// to it (the resume mode and the patched image's digest among them) follows at the end.
#include <gtest/gtest.h>

#include <cstddef>

#include "launcher/model/launcher_records.h"

namespace {

TEST(GameInfoLayout, PatchRowFieldsInTableOrderAndTheDigestAtTheEnd) {
  // int32 offered, then the label pointer at the next pointer boundary.
  EXPECT_EQ(offsetof(LauncherGameInfo, rom_patch_label), offsetof(LauncherGameInfo, rom_patch_offered) + 8);
  EXPECT_EQ(offsetof(LauncherGameInfo, rom_patch_cache_dir), offsetof(LauncherGameInfo, rom_patch_label) + 8);
  EXPECT_EQ(offsetof(LauncherGameInfo, rom_patch_expected_sha1), offsetof(LauncherGameInfo, resume_mode) + 8);
  EXPECT_GT(offsetof(LauncherGameInfo, rom_patch_expected_sha1), offsetof(LauncherGameInfo, host_cards));
}

}  // namespace
