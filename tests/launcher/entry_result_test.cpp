// What a launcher run reports once its window has closed: a quit request commits nothing, play and
// relaunch hand the image path back (a relaunch also the executable), anything else is no play and
// drops the netplay launch block.
#include <gtest/gtest.h>
#include <string.h>

#include <memory>
#include <string>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_entry.h"
#include "launcher_fixture.h"

namespace {

struct Case {
  const char* name;
  int32_t action;
  uint8_t quit;
  const char* relaunch;
  int32_t result;
  const char* out;           // expected output path
  bool committed;            // the model's settings reached the block
  bool netplay_cleared;      // the netplay launch block was zeroed
  const char* relaunch_out;  // zeltra_launcher_relaunch_exe afterwards (null: answers 0)
};

TEST(LauncherEntryResult, ActionsToResults) {
  const Case kCases[] = {
      {"quit beats play", 1, 1, "/opt/g/next", 4, "untouched", false, false, nullptr},
      {"quit while closed", 0, 1, "", 4, "untouched", false, false, nullptr},
      {"relaunch without an executable", 3, 0, "", 3, "/games/in.nes", true, false, nullptr},
      {"relaunch", 3, 0, "/opt/g/rebuilt", 3, "/games/in.nes", true, false, "/opt/g/rebuilt"},
      {"play", 1, 0, "", 0, "/games/in.nes", true, false, "/opt/g/rebuilt"},
      {"closed", 0, 0, "", 1, "untouched", true, true, "/opt/g/rebuilt"},
      {"quit game", 2, 0, "", 1, "untouched", true, true, "/opt/g/rebuilt"},
  };
  testutil::ScratchDir dir;
  for (const Case& c : kCases) {
    SCOPED_TRACE(c.name);
    std::unique_ptr<LauncherSettings> block(new LauncherSettings);
    memset(block.get(), 0, sizeof *block);
    block->volume = 40;
    block->netplay_launch[0] = 0x1234;
    LauncherGameInfo info = lmtest::blank_info();
    std::string config = dir.file("settings.ini");
    info.config_path = config.c_str();
    lmtest::Opened m(block.get(), &info, nullptr);
    std::unique_ptr<LauncherSettings> backup(new LauncherSettings);
    memcpy(backup.get(), &m->settings, sizeof *backup);
    std::unique_ptr<LauncherSettings> before(new LauncherSettings);
    memcpy(before.get(), block.get(), sizeof *before);
    m->settings.volume = 75;  // the user's change in the run
    m->settings.netplay_launch[0] = 0x1234;
    m->quit_requested = c.quit;
    snprintf(m->relaunch_exe, sizeof m->relaunch_exe, "%s", c.relaunch);
    char out[64] = "untouched";
    int32_t r =
        launcher_entry_result(m.get(), block.get(), backup.get(), &info, c.action, "/games/in.nes", out, sizeof out);
    EXPECT_EQ(r, c.result);
    EXPECT_STREQ(out, c.out);
    if (!c.committed) {
      EXPECT_EQ(memcmp(block.get(), before.get(), sizeof *before), 0);
    } else {
      EXPECT_EQ(block->volume, 75);
    }
    EXPECT_EQ(block->netplay_launch[0], c.netplay_cleared ? 0u : 0x1234u);
    char exe[32] = "";
    EXPECT_EQ(zeltra_launcher_relaunch_exe(exe, sizeof exe), c.relaunch_out ? 1 : 0);
    EXPECT_STREQ(exe, c.relaunch_out ? c.relaunch_out : "");
  }
  // The executable text is cut to the caller's buffer; no buffer gets nothing.
  char small[8];
  EXPECT_EQ(zeltra_launcher_relaunch_exe(small, sizeof small), 1);
  EXPECT_STREQ(small, "/opt/g/");
  EXPECT_EQ(zeltra_launcher_relaunch_exe(nullptr, 8), 0);
  EXPECT_EQ(zeltra_launcher_relaunch_exe(small, 0), 0);
}

}  // namespace
