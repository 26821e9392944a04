// The gamepad mapping store: the written form, healing, other programs' lines and pad names.
#include <errno.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/pad_binds.h"

namespace {

using testutil::slurp;

// Drives the zui_pad_binds functions against a scratch input.ini and compares the file's exact
// bytes or the labels read back from it. A PadBindsSpec gives the store its tokens, default
// bindings and header text. The file holds a shared [mapping] section, a [gamepads] list of names,
// and a [mapping.GUID] section for a pad with its own bindings. Calls take the path each time, so
// the tests mix init, changes and queries freely and use a second init to check that reading back
// changes nothing.
const char* const kTokens[] = {"up", "down", "left", "right"};
const char* const kDefaults[] = {"dpup", "dpdown", "dpleft", "dpright"};
const char* const kMarkers[] = {"[controller]", nullptr};
// Tokens and defaults are matched by index, and both arrays must have four entries. The 20 is the
// dead zone reported for a pad without a section of its own.
const PadBindsSpec kSpec = {kTokens, kDefaults, 4, 4, 20, 11, "# pads\n", nullptr, 0};
const PadBindsSpec kMarked = {kTokens, kDefaults, 4, 4, 20, 0, "# marked\n", kMarkers, 0};
const char kGuid[] = "030000005e040000e002000000007801";

TEST(PadBinds, WrittenFormMatchesTheExample) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  zui_pad_binds_init(&kSpec, path.c_str());
  EXPECT_EQ(slurp(path),
            "# pads\n[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\n"
            "right       = dpright\n\n");
  zui_pad_binds_save_profile(&kSpec, path.c_str(), kGuid, "My Pad", 1, 10);
  // Clearing one binding writes none for left, and the pad's section still lists all four tokens,
  // not just the changed one.
  zui_pad_binds_set(&kSpec, path.c_str(), kGuid, 2, 0, 0, 0);
  EXPECT_EQ(slurp(path),
            "# pads\n"
            "[gamepads]\n030000005e040000e002000000007801 = My Pad\n\n"
            "[mapping]\nup          = dpup\ndown        = dpdown\nleft        = dpleft\nright       = dpright\n\n"
            "[mapping.030000005e040000e002000000007801]\ndeadzone    = 10\nname_custom = 1\n"
            "up          = dpup\ndown        = dpdown\nleft        = none\nright       = dpright\n\n");
  // Write, load, write: the same bytes.
  std::string first = slurp(path);
  zui_pad_binds_init(&kSpec, path.c_str());
  EXPECT_EQ(slurp(path), first);
  char label[32];
  zui_pad_binds_label(&kSpec, path.c_str(), kGuid, 2, label, sizeof label);
  EXPECT_STREQ(label, "(unbound)");
  // An empty GUID reads the shared mapping, where left keeps its default although the pad's own
  // left is unbound.
  zui_pad_binds_label(&kSpec, path.c_str(), "", 2, label, sizeof label);
  EXPECT_STREQ(label, "dpleft");
  EXPECT_EQ(zui_pad_binds_deadzone(&kSpec, path.c_str(), kGuid), 10);
  EXPECT_EQ(zui_pad_binds_deadzone(&kSpec, path.c_str(), "other"), 20);
  EXPECT_EQ(zui_pad_binds_name_is_custom(&kSpec, path.c_str(), kGuid), 1);
}

TEST(PadBinds, ReadingHealingAndForeignLines) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  // The seed mixes foreign sections with a mapping in odd letter case, a missing down entry and a
  // list of two bindings. Missing down takes its default dpdown, which collides with the value
  // given for up.
  const std::string seed =
      "; other runtime\n[controller]\nbutton_a = 1\n\n[Mapping]\nup = dpdown\nLeft = NONE\n"
      "right = dpleft, leftx-\n[extra]\nx=1\n";
  testutil::write_file(path, seed);
  zui_pad_binds_init(&kSpec, path.c_str());
  char label[32];
  zui_pad_binds_label(&kSpec, path.c_str(), nullptr, 0, label, sizeof label);
  EXPECT_STREQ(label, "dpup");  // healed: down still holds dpdown
  zui_pad_binds_label(&kSpec, path.c_str(), nullptr, 2, label, sizeof label);
  EXPECT_STREQ(label, "(unbound)");
  zui_pad_binds_label(&kSpec, path.c_str(), nullptr, 3, label, sizeof label);
  EXPECT_STREQ(label, "dpleft");  // cut at the comma; left is empty so nothing heals it
  // Foreign lines keep their text and order, while the mapping moves to the end in the store's own
  // layout. The # pads header is not added to a file that already has content.
  EXPECT_EQ(slurp(path),
            "; other runtime\n[controller]\nbutton_a = 1\n[extra]\nx=1\n"
            "[mapping]\nup          = dpup\ndown        = dpdown\nleft        = none\nright       = dpleft\n\n");
  // Unhealed and in the current form: a second open keeps the bytes.
  std::string before = slurp(path);
  zui_pad_binds_init(&kSpec, path.c_str());
  EXPECT_EQ(slurp(path), before);
}

TEST(PadBinds, MarkersForceARewrite) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  testutil::write_file(path, "[mapping]\nup = dpup\n");
  zui_pad_binds_init(&kMarked, path.c_str());
  // Without the marker the file is rewritten, header first. Searching with rfind from position 0
  // makes this a test of how the text begins.
  EXPECT_EQ(slurp(path).rfind("# marked\n[mapping]\nup          = dpup\n", 0), 0u);
  testutil::write_file(path, "  [controller]\n[mapping]\nup = dpup\n");
  zui_pad_binds_init(&kMarked, path.c_str());
  // With the marker present, even indented, the file stays byte for byte as it was: no header, no
  // padding and no missing tokens filled in.
  EXPECT_EQ(slurp(path), "  [controller]\n[mapping]\nup = dpup\n");
}

TEST(PadBinds, DeviceTextsCannotBreakLines) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  // Both texts carry line breaks that could start a section or a binding. The GUID shrinks to
  // abcmapping and the name to Padup = a, which keeps its equals sign because it stands on the
  // value side.
  zui_pad_binds_remember(&kSpec, path.c_str(), "abc\r\n[mapping]", "Pad\nup = a", -1);
  std::string text = slurp(path);
  EXPECT_NE(text.find("[gamepads]\nabcmapping = Padup = a\n"), std::string::npos);  // the INI's own marks go too
  EXPECT_EQ(text.find("\r"), std::string::npos);
  char label[32];
  zui_pad_binds_init(&kSpec, path.c_str());
  zui_pad_binds_label(&kSpec, path.c_str(), nullptr, 0, label, sizeof label);
  // Had the name broken its line, up could now read as a instead of its default.
  EXPECT_STREQ(label, "dpup");
}

// A GUID with the file's own marks or only control bytes: written as it is read back, so reloading
// and saving again changes nothing (found by the store fuzzer).
TEST(PadBinds, OddDeviceTextsReadBackAsWritten) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  // Without the bracket, equals sign, hash and spaces this GUID is abcd, the form used to address
  // the pad below.
  zui_pad_binds_remember(&kSpec, path.c_str(), "ab]c = #d", "Pad", -1);
  // Nothing of this GUID is left after cleaning, so no entry is written and the name Ghost never
  // reaches the file.
  zui_pad_binds_remember(&kSpec, path.c_str(), "\x01\x02", "Ghost", -1);
  std::string first = slurp(path);
  zui_pad_binds_init(&kSpec, path.c_str());
  zui_pad_binds_set(&kSpec, path.c_str(), "abcd", 1, 2, 1, -1);
  EXPECT_EQ(zui_pad_binds_known_count(&kSpec, path.c_str()), 1);
  EXPECT_EQ(first.find("Ghost"), std::string::npos);
  std::string second = slurp(path);
  zui_pad_binds_init(&kSpec, path.c_str());
  // Repeating the same change after a reload must give the same bytes; a GUID read back
  // differently would add a second section.
  zui_pad_binds_set(&kSpec, path.c_str(), "abcd", 1, 2, 1, -1);
  EXPECT_EQ(slurp(path), second);
}

TEST(PadBinds, RememberNamesAndKnownList) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  zui_pad_binds_init(&kSpec, path.c_str());
  // Gamepad is too general to serve as a name, so the store makes one from the last eight
  // characters of the GUID. The dead zone 150 is limited to 100.
  zui_pad_binds_remember(&kSpec, path.c_str(), "0123456789abcdef", "Gamepad", 150);
  zui_pad_binds_remember(&kSpec, path.c_str(), "short", "Stick", -1);
  zui_pad_binds_rename(&kSpec, path.c_str(), "short", "Mine");
  // The name given by rename is kept when the device reports its own again.
  zui_pad_binds_remember(&kSpec, path.c_str(), "short", "Device name", -1);
  ASSERT_EQ(zui_pad_binds_known_count(&kSpec, path.c_str()), 2);
  char guid[40], name[64];
  ASSERT_EQ(zui_pad_binds_known_at(&kSpec, path.c_str(), 0, guid, sizeof guid, name, sizeof name), 1);
  EXPECT_STREQ(guid, "0123456789abcdef");
  // The literal is split because a hex escape takes every hex digit that follows: 89abcdef would
  // otherwise become part of \xA6. The three bytes are the UTF-8 ellipsis.
  EXPECT_STREQ(name,
               "Controller \xE2\x80\xA6"
               "89abcdef");
  EXPECT_EQ(zui_pad_binds_deadzone(&kSpec, path.c_str(), "0123456789abcdef"), 100);
  zui_pad_binds_known_at(&kSpec, path.c_str(), 1, guid, sizeof guid, name, sizeof name);
  EXPECT_STREQ(name, "Mine");
  // Two pads are known, so index 2 is past the end and returns 0.
  EXPECT_EQ(zui_pad_binds_known_at(&kSpec, path.c_str(), 2, guid, sizeof guid, name, sizeof name), 0);
  zui_pad_binds_delete(&kSpec, path.c_str(), "short");
  EXPECT_EQ(zui_pad_binds_known_count(&kSpec, path.c_str()), 1);
  // A change needs a GUID and a token index from 0 to 3; the empty GUID here and index 4 below
  // both return 0.
  EXPECT_EQ(zui_pad_binds_set(&kSpec, path.c_str(), "", 0, 1, 0, 0), 0);
  EXPECT_EQ(zui_pad_binds_set(&kSpec, path.c_str(), "g", 4, 1, 0, 0), 0);
  // The last three values choose an axis, its number and its direction: 2, 1, -1 reads back as
  // lefty-.
  zui_pad_binds_set(&kSpec, path.c_str(), "g", 1, 2, 1, -1);
  char label[32];
  zui_pad_binds_label(&kSpec, path.c_str(), "g", 1, label, sizeof label);
  EXPECT_STREQ(label, "lefty-");
  // After the reset the pad shows the default for down again.
  zui_pad_binds_reset(&kSpec, path.c_str(), "g");
  zui_pad_binds_label(&kSpec, path.c_str(), "g", 1, label, sizeof label);
  EXPECT_STREQ(label, "dpdown");
}

TEST(PadBinds, UnreadableFileIsNeverReplaced) {
  testutil::ScratchDir dir;
  std::string path = dir.file("input.ini");
  testutil::write_file(path, "[controller]\nkeep = 1\n");
  // The simulated read error must not be taken for a missing or empty file, since init and
  // remember would then write a fresh one over the user's lines.
  lb_set_read_fault(EIO);
  zui_pad_binds_init(&kSpec, path.c_str());
  zui_pad_binds_remember(&kSpec, path.c_str(), "g", "Pad", 5);
  // The fault stays set until cleared by hand, so it is lifted before the file is checked.
  lb_set_read_fault(0);
  EXPECT_EQ(slurp(path), "[controller]\nkeep = 1\n");
}

TEST(PadBinds, SiblingPath) {
  char out[64];
  zui_pad_binds_sibling_path("C:\\games\\x\\keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "C:\\games\\x\\input.ini");
  // Either kind of slash ends the directory part, and the last one counts, so the backslash in the
  // middle stays.
  zui_pad_binds_sibling_path("a/b\\c/keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "a/b\\c/input.ini");
  zui_pad_binds_sibling_path("keybinds.ini", "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "input.ini");
  zui_pad_binds_sibling_path(nullptr, "input.ini", out, sizeof out);
  EXPECT_STREQ(out, "input.ini");
  // An empty file name gives an empty result, not the bare directory.
  zui_pad_binds_sibling_path("a/b", "", out, sizeof out);
  EXPECT_STREQ(out, "");
  // Four bytes hold three characters and the terminator, so the path is cut to a/i.
  zui_pad_binds_sibling_path("a/b", "input.ini", out, 4);
  EXPECT_STREQ(out, "a/i");
}

}  // namespace
