// The stores kept inside other runtimes' files: Daduzuv settings.ini and Game Boy runtime_prefs.ini.
// Their lines keep place and order through every edit.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/daduzuv_binds.h"
#include "launcher/bindings/gb_binds.h"

namespace {

using testutil::slurp;

// The position in this table is the button number passed to the zui_daduzuv_binds calls, and also
// the order in which a new section's lines are written. Index 4 is "A", so setting key 44 on
// button 4 yields "key.A = 44".
const char* const kNames[12] = {"Up", "Down", "Left", "Right", "A", "B", "C", "Start", "X", "Y", "Z", "Mode"};

// The forget calls on both sides keep bindings held in memory from reaching the next test, which
// works on a file of its own.
struct Daduzuv : ::testing::Test {
  void SetUp() override { zui_daduzuv_binds_forget(); }
  void TearDown() override { zui_daduzuv_binds_forget(); }
  testutil::ScratchDir dir;
  std::string path = dir.file("settings.ini");
};

TEST_F(Daduzuv, NewSectionAfterForeignLines) {
  // Mixed line ends and a last line without a newline: the rewrite must turn "\r\n" into "\n", end
  // the "rate" line and put one blank line before the new section.
  testutil::write_file(path, "[video]\r\nscale = 3\r\n[audio]\nrate=48000");
  zui_daduzuv_binds_set_key(path.c_str(), 1, 4, 44);
  std::string want = "[video]\nscale = 3\n[audio]\nrate=48000\n\n[input.p2]\n";
  // Player index 1 owns section [input.p2]. Changing one key writes out all twelve keys and twelve
  // pad lines; only entry 4 differs from the defaults.
  const int32_t keys[12] = {12, 14, 13, 15, 44, 16, 54, 229, 24, 18, 19, 56};
  const int32_t pads[12] = {11, 12, 13, 14, 1, 0, 2, 6, 3, 9, 10, 4};
  for (int b = 0; b < 12; ++b) want += std::string("key.") + kNames[b] + " = " + std::to_string(keys[b]) + "\n";
  for (int b = 0; b < 12; ++b) want += std::string("pad.") + kNames[b] + " = button:" + std::to_string(pads[b]) + "\n";
  EXPECT_EQ(slurp(path), want);
  // Without this the next read could be answered from memory and would prove nothing about the
  // file.
  zui_daduzuv_binds_forget();
  EXPECT_EQ(zui_daduzuv_binds_get_key(path.c_str(), 1, 4), 44);
}

TEST_F(Daduzuv, ReadingAndInPlaceEdits) {
  testutil::write_file(path,
                       "# top\n[input.p1]\nkey.up = 4\nkey.Up   = 5\n; c\npad.A = axis:1:-\npad.B = axis:1\n"
                       "pad.C = button:x\npad.X = none\nother = 1\n\n\n[input.p7]\nkey.Up = 9\n[tail]\nz = 1\n");
  // Names match by exact case: "key.up = 4" is a foreign line that stays as it is, and "key.Up"
  // supplies 5.
  EXPECT_EQ(zui_daduzuv_binds_get_key(path.c_str(), 0, 0), 5);
  int32_t k, n, d;
  zui_daduzuv_binds_get_pad(path.c_str(), 0, 4, &k, &n, &d);
  // Kind, number and direction are packed into one figure: axis is kind 2, so "axis:1:-" gives 200
  // + 10 - 1 = 209. The next case shows that an axis without a sign counts as positive, giving
  // 211.
  EXPECT_EQ(k * 100 + n * 10 + d, 200 + 10 - 1);
  zui_daduzuv_binds_get_pad(path.c_str(), 0, 5, &k, &n, &d);
  EXPECT_EQ(k * 100 + n * 10 + d, 200 + 10 + 1);
  zui_daduzuv_binds_get_pad(path.c_str(), 0, 6, &k, &n, &d);
  // A button whose number can't be read becomes button 0 (kind 1), and "none" is kind 0.
  EXPECT_EQ(k * 100 + n, 100);
  zui_daduzuv_binds_get_pad(path.c_str(), 0, 8, &k, &n, &d);
  EXPECT_EQ(k, 0);
  // Only the sign of the direction reaches the file, so -7 is written as "-". That is why the
  // later write with -1 leaves the same bytes.
  zui_daduzuv_binds_set_pad(path.c_str(), 0, 5, 2, 3, -7);
  std::string text = slurp(path);
  // rfind with position 0 tests for a prefix. Known lines are rewritten where they stand, which
  // tidies their spacing and turns "button:x" into "button:0"; bindings that had no line follow
  // after "other = 1".
  EXPECT_EQ(text.rfind("# top\n[input.p1]\nkey.up = 4\nkey.Up = 5\n; c\npad.A = axis:1:-\npad.B = axis:3:-\n"
                       "pad.C = button:0\npad.X = none\nother = 1\nkey.Down = 81\n",
                       0),
            0u);
  // The added lines go in before the blank lines that close the section, so the gap ahead of the
  // next header survives.
  EXPECT_NE(text.find("pad.Mode = button:4\n\n\n[input.p7]\nkey.Up = 9\n[tail]\nz = 1\n"), std::string::npos);
  // Write, read, write: the same bytes.
  zui_daduzuv_binds_forget();
  zui_daduzuv_binds_set_pad(path.c_str(), 0, 5, 2, 3, -1);
  EXPECT_EQ(slurp(path), text);
  // Player index 6 is out of range, so [input.p7] is a foreign section even though its name fits
  // the pattern and it holds a 9.
  EXPECT_EQ(zui_daduzuv_binds_get_key(path.c_str(), 6, 0), 0);
  EXPECT_EQ(zui_daduzuv_binds_default_key(2, 0), 0);
}

struct GameBoy : ::testing::Test {
  void SetUp() override { zui_gb_binds_forget(); }
  void TearDown() override { zui_gb_binds_forget(); }
  testutil::ScratchDir dir;
  std::string path = dir.file("runtime_prefs.ini");
};

TEST_F(GameBoy, FirstChangeWritesSixteenLines) {
  zui_gb_binds_set_slot(path.c_str(), 6, 1, 44);
  EXPECT_EQ(slurp(path),
            "keyboard.up.0=key:82\nkeyboard.up.1=key:26\nkeyboard.down.0=key:81\nkeyboard.down.1=key:22\n"
            "keyboard.left.0=key:80\nkeyboard.left.1=key:4\nkeyboard.right.0=key:79\nkeyboard.right.1=key:7\n"
            "keyboard.a.0=key:29\nkeyboard.a.1=key:13\nkeyboard.b.0=key:27\nkeyboard.b.1=key:14\n"
            "keyboard.start.0=key:40\nkeyboard.start.1=key:44\nkeyboard.select.0=key:42\nkeyboard.select.1=key:229\n");
  // Key 0 means no key and is stored as "none". It is also the default for this slot, so the
  // reload below can match the defaults throughout.
  zui_gb_binds_set_slot(path.c_str(), 6, 1, 0);
  EXPECT_NE(slurp(path).find("keyboard.start.1=none\n"), std::string::npos);
  // The default file loads as the built-in defaults.
  zui_gb_binds_forget();
  zui_gb_binds_init(path.c_str());
  for (int b = 0; b < 8; ++b)
    for (int s = 0; s < 2; ++s) EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), b, s), zui_gb_binds_default(b, s));
}

TEST_F(GameBoy, ForeignPreferencesAndDuplicates) {
  testutil::write_file(path,
                       "volume=3\r\n  keyboard.up.0 = key:26\nkeyboard.down.1=key:9\nkeyboard.left.1=key:9\n"
                       "keyboard.a.0=key:abc\nkeyboard.b.0=joy:3\nlast=1\n");
  zui_gb_binds_init(path.c_str());
  // Key 26 is the default of up's slot 1, so the file's claim on it for slot 0 empties slot 1.
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 0, 0), 26);  // own choice beats the default alternate
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 0, 1), 0);
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 1, 1), 9);
  // Down and left both claim key 9 in the file; the earlier button keeps it and the later one ends
  // up empty.
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 2, 1), 0);
  // A bad number after "key:" empties the slot, while an unknown kind such as "joy:3" leaves the
  // default 27 in place.
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 4, 0), 0);
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 5, 0), 27);
  EXPECT_EQ(slurp(path).find("keyboard.up.1"), std::string::npos);  // loading never writes
  // Key 40 is the default of start's slot 0. A key can sit in one slot only, so giving it to
  // select takes it from start.
  zui_gb_binds_set_slot(path.c_str(), 7, 0, 40);
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 6, 0), 0);
  zui_gb_binds_set_slot(path.c_str(), 0, 1, 26);
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 0, 0), 0);
  zui_gb_binds_set_slot(path.c_str(), 0, 0, 512);  // refused
  std::string text = slurp(path);
  // Edited lines keep their places, and slots that had no line are added after the foreign
  // "last=1". The refused 512 left up's slot 0 at "none".
  EXPECT_EQ(text.rfind("volume=3\nkeyboard.up.0=none\nkeyboard.down.1=key:9\nkeyboard.left.1=none\n"
                       "keyboard.a.0=none\nkeyboard.b.0=key:27\nlast=1\nkeyboard.up.1=key:26\n",
                       0),
            0u);
  zui_gb_binds_forget();
  zui_gb_binds_init(path.c_str());
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 0, 1), 26);
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 7, 0), 40);
  zui_gb_binds_reset(path.c_str());
  EXPECT_EQ(zui_gb_binds_get_slot(path.c_str(), 6, 0), 40);
}

}  // namespace
