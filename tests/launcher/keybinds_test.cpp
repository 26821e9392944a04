// The generic keybinds file: its default form, reading rules and the pressed-button mask.
#include <errno.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/keybinds.h"

namespace {

using testutil::slurp;

// Checks the shared keybinds store through real files: the file init creates, how it reads one
// back, how held keys become a button mask, and where the file is placed. Init takes the path of a
// neighbouring file and uses keybinds.ini in the same folder. The store outlives a test, so the
// fixture forgets it on both sides, and forget followed by init forces a fresh read from disk.
const char kPlayer[] =
    "a       = X\nb       = Z\nx       = S\ny       = A\nl       = C\nr       = V\nstart   = Return\n"
    "select  = Right Shift\nup      = Up\ndown    = Down\nleft    = Left\nright   = Right\nl2      = Q\n"
    "r2      = E\nl3      = None\nr3      = None\n\n";

struct Keybinds : ::testing::Test {
  void SetUp() override { zeltraui_keybinds_forget(); }
  void TearDown() override { zeltraui_keybinds_forget(); }
  testutil::ScratchDir dir;
  std::string path = dir.file("keybinds.ini");
};

TEST_F(Keybinds, DefaultFileLoadsAsTheDefaults) {
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  std::string text = slurp(path);
  ASSERT_GE(text.size(), 638u);
  EXPECT_EQ(text.substr(0, 22), "# Controller Keybinds\n");
  // The header is 638 bytes and ends in a blank line at 636 and 637; the player sections start
  // right after it.
  EXPECT_EQ(text.substr(636, 2), "\n\n");
  EXPECT_EQ(text.substr(638), std::string("[player1]\n") + kPlayer + "[player2]\n" + kPlayer);
  zeltraui_keybinds_forget();
  zeltraui_keybinds_init(dir.file("x").c_str());
  for (int p = 1; p <= 8; ++p)
    for (int b = 0; b < 16; ++b)
      EXPECT_EQ(zeltraui_keybinds_get_button(p, b), zeltraui_keybinds_default_button(p, b)) << p << " " << b;
  EXPECT_EQ(slurp(path), text);
}

TEST_F(Keybinds, ReadingRulesAndRoundTrip) {
  testutil::write_file(path,
                       "[Player1]\na = Q\n[player1]\nstart = Enter\nselect = rshift\nl3 = ralt\nb = mouse2\n"
                       "[player5]\na = None\n[player9]\na = W\n");
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 0), 27);
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 6), 40);
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 7), 229);
  // ralt is not a name this reader accepts, so l3 ends up unbound.
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 14), 0);
  // Mouse buttons are numbered from 512, above the keyboard scancodes: mouse2 is 512 + 2.
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 1), 514);
  uint8_t keys[512] = {0};
  keys[27] = keys[40] = 1;
  // Mask bits do not follow button numbers: a is button 0 but sets 0x100, and start is button 6
  // but sets 0x008.
  EXPECT_EQ(zeltraui_keybinds_read_player(keys, 1), 0x008u | 0x100u);
  EXPECT_EQ(zeltraui_keybinds_read_player(nullptr, 1), 0u);
  zeltraui_keybinds_save();
  std::string text = slurp(path);
  EXPECT_NE(text.find("b       = Mouse2\n"), std::string::npos);
  EXPECT_NE(text.find("[player5]\na       = None\n"), std::string::npos);  // named in the file, kept
  EXPECT_EQ(text.find("[player3]"), std::string::npos);
  zeltraui_keybinds_set_button(9, 2, 5);  // any other number is player 1
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 2), 5);
  zeltraui_keybinds_reset_player(1);
  EXPECT_EQ(zeltraui_keybinds_get_button(1, 2), 22);
  EXPECT_STREQ(zeltraui_keybinds_button_name(16), "?");
}

TEST_F(Keybinds, PathRules) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The working folder belongs to the whole process. Moving into the scratch folder keeps relative
  // files there, and the old folder must be restored at the end.
  ASSERT_EQ(chdir(dir.path().c_str()), 0);
  zeltraui_keybinds_init("C:\\game\\config.ini");
  EXPECT_STREQ(zeltraui_keybinds_path(), "C:\\game\\keybinds.ini");
  zeltraui_keybinds_forget();
  zeltraui_keybinds_init("config.ini");
  EXPECT_STREQ(zeltraui_keybinds_path(), "keybinds.ini");
  EXPECT_EQ(slurp("keybinds.ini").substr(0, 22), "# Controller Keybinds\n");
  ASSERT_EQ(chdir(old), 0);
}

TEST_F(Keybinds, UnreadableFileIsNeverReplaced) {
  testutil::write_file(path, "[player1]\na = W\n");
  // With the read failing, init must not take the file for a missing one and write the defaults
  // over the user's keys.
  lb_set_read_fault(EIO);
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  lb_set_read_fault(0);
  EXPECT_EQ(slurp(path), "[player1]\na = W\n");
}

}  // namespace
