// The N64 input.cfg store: line rules, a cleared slot that stays cleared, reset and labels.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/n64_binds.h"

namespace {

using testutil::slurp;

// Checks how the N64 store reads, writes, resets and labels bindings. A binding is addressed by
// device (0 keyboard, 1 pad), input and slot (0 primary, 1 alternate), and is a pair of kind and
// number, where {0, -1} means unbound. Setters write to the file at once, so tests compare its
// text directly. The store is shared between tests, so the fixture forgets it before and after
// each one.
struct N64 : ::testing::Test {
  void SetUp() override { zui_n64_binds_forget(); }
  void TearDown() override { zui_n64_binds_forget(); }
  void load(const std::string& text) {
    testutil::write_file(path, text);
    zui_n64_binds_init(path.c_str());
  }
  // The path goes along with each call, so a get straight after forget can load the file by
  // itself, with no init first.
  std::pair<int32_t, int32_t> get(int32_t d, int32_t i, int32_t s) {
    int32_t k, n;
    zui_n64_binds_get(path.c_str(), d, i, s, &k, &n);
    return {k, n};
  }
  testutil::ScratchDir dir;
  std::string path = dir.file("input.cfg");
};

TEST_F(N64, LineRules) {
  // Refused lines leave the defaults standing: a lower-case input name, a space after the equals
  // sign, an unknown kind, a missing number, an unknown input, slot 2 and a comment. A space
  // before the equals sign and a trailing carriage return are accepted.
  load(
      "kb.Z.1=key:44\nkb.Z.0=key:225\npad.Z.0=key:225\npad.Z.1=key:44\nkb.a.0=key:4\nkb.A.0= key:4\n"
      "kb.B.0 =key:5\npad.START.0=none\nkb.L.0=axis:3\nkb.R.0=key\nkb.X.0=key:1\nkb.C_UP.2=key:1\n# kb.A.0=key:9\n"
      "kb.DPAD_UP.0=joyaxis-:7\r\n");
  EXPECT_EQ(get(0, 2, 0), std::make_pair(1, 225));
  EXPECT_EQ(get(0, 2, 1), std::make_pair(0, -1));  // the alternate came before its primary
  EXPECT_EQ(get(1, 2, 0), std::make_pair(1, 225));
  EXPECT_EQ(get(1, 2, 1), std::make_pair(1, 44));
  EXPECT_EQ(get(0, 0, 0), std::make_pair(1, 27));
  EXPECT_EQ(get(0, 1, 0), std::make_pair(1, 5));
  EXPECT_EQ(get(1, 3, 0), std::make_pair(0, -1));
  EXPECT_EQ(get(1, 3, 1), std::make_pair(0, -1));
  EXPECT_EQ(get(0, 8, 0), std::make_pair(1, 20));
  EXPECT_EQ(get(0, 9, 0), std::make_pair(1, 8));
  EXPECT_EQ(get(0, 10, 0), std::make_pair(1, 12));
  EXPECT_EQ(get(0, 4, 0), std::make_pair(7, 7));
  EXPECT_EQ(get(2, 0, 0), std::make_pair(0, -1));
}

TEST_F(N64, ClearedSlotSurvivesAReload) {
  // A cleared slot is written as none, because a missing line would bring the default back, here
  // key 44 for the keyboard's Z alternate.
  zui_n64_binds_set(path.c_str(), 0, 2, 1, 0, -1);
  zui_n64_binds_set(path.c_str(), 1, 0, 0, 0, -1);
  std::string first = slurp(path);
  EXPECT_NE(first.find("kb.Z.1=none\n"), std::string::npos);
  EXPECT_NE(first.find("pad.A.0=none\n"), std::string::npos);
  zui_n64_binds_forget();
  EXPECT_EQ(get(0, 2, 1), std::make_pair(0, -1));
  EXPECT_EQ(get(1, 0, 0), std::make_pair(0, -1));
  EXPECT_EQ(get(0, 2, 0), std::make_pair(1, 225));
  zui_n64_binds_set(path.c_str(), 0, 5, 0, 1, 81);  // same value: write, read, write keeps the bytes
  EXPECT_EQ(slurp(path), first);
}

TEST_F(N64, ResetAndWrittenForm) {
  load("kb.A.0=key:4\npad.A.0=button:3\n");
  // Only the keyboard goes back to its defaults; the pad's button:3 must survive the rewrite.
  zui_n64_binds_reset_device(path.c_str(), 0);
  std::string text = slurp(path);
  EXPECT_EQ(text.rfind("# N64 runtime input bindings - managed by the launcher's\n"
                       "# per-controller rebinding menu. Format: <dev>.<input>.<idx>=<field>\n"
                       "#   dev:   kb (keyboard) | pad (controller, shared by all gamepads)\n"
                       "#   field: key:<scancode> | button:<n> | axis+:<n> | axis-:<n> | none\n"
                       "kb.A.0=key:27\nkb.A.1=none\nkb.B.0=key:29\nkb.B.1=none\nkb.Z.0=key:225\nkb.Z.1=key:44\n"
                       "kb.START.0=key:40\nkb.START.1=key:88\n",
                       0),
            0u);
  EXPECT_NE(text.find("pad.A.0=button:3\n"), std::string::npos);
  EXPECT_NE(text.find("pad.STICK_RIGHT.0=axis+:0\npad.STICK_RIGHT.1=none\n"), std::string::npos);
  int32_t k, n;
  zui_n64_binds_default(1, 12, 0, &k, &n);
  EXPECT_EQ(k, 4);
  EXPECT_EQ(n, 2);
}

TEST(N64Labels, Table) {
  struct L {
    int32_t kind, number;
    const char* text;
  };
  // Numbers without a name of their own get a general label, such as Key 600 or Axis+, and an
  // unknown kind shows the same dash as an unbound slot.
  const L kLabels[] = {{0, -1, "\xE2\x80\x94"}, {1, 4, "A"},     {1, 600, "Key 600"},     {2, 11, "D-Pad Up"},
                       {2, 20, "Button"},       {3, 7, "Axis+"}, {3, 0, "L-Stick Right"}, {4, 1, "L-Stick Up"},
                       {4, 9, "Axis-"},         {5, 3, "Btn 3"}, {6, 2, "Axis 2+"},       {7, 2, "Axis 2-"},
                       {9, 5, "\xE2\x80\x94"}};
  char out[32];
  for (const L& l : kLabels) {
    zui_n64_binds_label(l.kind, l.number, out, sizeof out);
    EXPECT_STREQ(out, l.text) << l.kind << " " << l.number;
  }
  // Five bytes hold four characters and the terminator, so Left Shift is cut to Left.
  zui_n64_binds_label(1, 225, out, 5);
  EXPECT_STREQ(out, "Left");
}

}  // namespace
