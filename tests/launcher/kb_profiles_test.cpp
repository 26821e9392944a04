// Keyboard profiles in a temporary folder, through a small in-memory adapter.
#include <gtest/gtest.h>
#include <stdlib.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/kb_profiles.h"

namespace {

using testutil::slurp;

// Saves, lists, loads, renames and deletes named keyboard profiles, and checks which profile a
// player's keys match. The profile calls see keys through a KbAdapter, whose callbacks here read
// and write the global g_keys, so a test sets up or inspects a player by touching that table. The
// fixture refills the table and supplies a folder plus a one-slot and a two-slot adapter over the
// same keys. Results are plain numbers, with 0 for success in the calls that save, load, rename or
// delete.
const char* const kIds[8] = {"up", "down", "left", "right", "a", "b", "start", "select"};
// SDL scancodes in kIds order: the four arrows, then Z for a, X for b, Return and backslash.
const int32_t kDefaults[8] = {82, 81, 80, 79, 29, 27, 40, 49};
// Indexed by player, button, slot. The last dimension fits the two-slot adapter; the one-slot
// adapter uses only column 0.
int32_t g_keys[4][8][2];

// A slot past the adapter's count falls back to slot 0, so a one-slot adapter never exposes column
// 1.
int32_t get(const KbAdapter* a, const char*, int32_t p, int32_t b, int32_t s) {
  return g_keys[p][b][s < a->slots ? s : 0];
}
// Only player 0's first slot has defaults; everything else is 0, unbound. ReadingRules depends on
// this difference between players.
int32_t def(const KbAdapter*, int32_t p, int32_t b, int32_t s) { return p == 0 && s == 0 ? kDefaults[b] : 0; }
// The codes arrive flat, with the slots of one button side by side: with two slots, button 4's
// second key is at 4 * 2 + 1 = 9.
void apply(const KbAdapter* a, const char*, int32_t p, const int32_t* codes) {
  for (int b = 0; b < a->buttons; ++b)
    for (int s = 0; s < a->slots; ++s) g_keys[p][b][s] = codes[b * a->slots + s];
}

KbAdapter adapter(int32_t slots) {
  KbAdapter a{};
  a.id = "nes";
  a.players = 4;
  a.buttons = 8;
  a.slots = slots;
  a.ids = kIds;
  a.get = get;
  a.default_code = def;
  a.apply = apply;
  return a;
}

struct Profiles : ::testing::Test {
  void SetUp() override {
    // g_keys outlives each test, so keys left by the previous one must be wiped before player 1
    // gets the default row.
    memset(g_keys, 0, sizeof g_keys);
    for (int b = 0; b < 8; ++b) g_keys[0][b][0] = kDefaults[b];
  }
  testutil::ScratchDir dir;
  KbAdapter one = adapter(1);
  KbAdapter two = adapter(2);
};

TEST(KbProfileNames, Table) {
  struct NameCase {
    const char* name;
    int32_t result;
  };
  // 0 is usable, 1 is refused and 2 is the reserved Default. Device names are refused in either
  // case and with an extension, but only as whole names, so com10 and null pass. The last two rows
  // sit on the length limit: 32 characters pass, 33 fail.
  const NameCase kNames[] = {{"con.ini", 1},
                             {"Com1", 1},
                             {"LPT9.x", 1},
                             {"com10", 0},
                             {" lead", 1},
                             {"trail.", 1},
                             {"trail ", 1},
                             {"a/b", 1},
                             {"", 1},
                             {"default", 2},
                             {"DEFAULT", 2},
                             {"My Pad (2)+_-.v", 0},
                             {"nul", 1},
                             {"null", 0},
                             {"abcdefghijklmnopqrstuvwxyz123456", 0},
                             {"abcdefghijklmnopqrstuvwxyz1234567", 1}};
  for (const NameCase& c : kNames) EXPECT_EQ(zui_kbp_check_name(c.name), c.result) << c.name;
  EXPECT_EQ(zui_kbp_check_name(nullptr), 1);
}

TEST_F(Profiles, ListingSortsAndSkips) {
  // Only b.INI and A.ini should be listed: Default.ini must not double the built-in entry, and the
  // others have a refused name, a wrong extension, no name, or 35 characters.
  for (const char* f :
       {"Default.ini", "b.INI", "A.ini", "con.ini", "x.txt", ".ini", "toolongtoolongtoolongtoolongtoolong.ini"})
    testutil::write_file(dir.file(f), "[player1]\n");
  std::filesystem::create_directory(dir.file("Dir.ini"));
  char names[8][33];
  // The built-in Default is counted and stays first, ahead of A, rather than being sorted in.
  ASSERT_EQ(zui_kbp_list(dir.path().c_str(), names, 8), 3);
  EXPECT_STREQ(names[0], "Default");
  EXPECT_STREQ(names[1], "A");
  EXPECT_STREQ(names[2], "b");
  // A folder that does not exist still offers Default, and a small array caps the count instead of
  // being overrun.
  EXPECT_EQ(zui_kbp_list(dir.file("absent").c_str(), names, 8), 1);
  EXPECT_EQ(zui_kbp_list(dir.path().c_str(), names, 2), 2);
}

TEST_F(Profiles, SavedFileAndLoadIntoAnotherPlayer) {
  // Swapping a and b and moving select makes the row differ from the defaults, so the later match
  // cannot be Default.
  g_keys[0][4][0] = 27;
  g_keys[0][5][0] = 29;
  g_keys[0][7][0] = 229;
  ASSERT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "Mine", nullptr, 0, 0), 0);
  EXPECT_EQ(slurp(dir.file("Mine.ini")),
            "# nes keyboard profile: one player's keys. The file name is the\n"
            "# profile's name. Values are SDL key names, which name a key by its\n"
            "# place on the keyboard; \"None\" leaves an input unbound.\n"
            "\n"
            "[player1]\n"
            "up        = Up\ndown      = Down\nleft      = Left\nright     = Right\n"
            "a         = X\nb         = Z\nstart     = Return\nselect    = Right Shift\n");
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"Mine.ini"});
  // The name is found ignoring case, and the file's [player1] section serves player index 2. The
  // in-use answer then spells the name as the file does.
  ASSERT_EQ(zui_kbp_load(&one, dir.path().c_str(), "mine", nullptr, 2), 0);
  for (int b = 0; b < 8; ++b) EXPECT_EQ(g_keys[2][b][0], g_keys[0][b][0]) << b;
  char answer[33];
  EXPECT_EQ(zui_kbp_in_use(&one, dir.path().c_str(), nullptr, 2, answer, sizeof answer), 1);
  EXPECT_STREQ(answer, "Mine");
  // Default loads although the folder has no such file, and puts a back on 29.
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "Default", nullptr, 0), 0);
  EXPECT_EQ(g_keys[0][4][0], 29);
  EXPECT_EQ(zui_kbp_in_use(&one, dir.path().c_str(), nullptr, 0, answer, sizeof answer), 1);
  EXPECT_STREQ(answer, "Default");
}

TEST_F(Profiles, OverwriteKeepsTheFileName) {
  testutil::write_file(dir.file("fast.ini"), "[player1]\nup = W\n");
  // Without the overwrite flag, a name differing only in case counts as taken: result 3, file
  // untouched.
  EXPECT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "Fast", nullptr, 0, 0), 3);
  EXPECT_EQ(slurp(dir.file("fast.ini")), "[player1]\nup = W\n");
  // Overwriting replaces the contents under the existing spelling; a second Fast.ini beside
  // fast.ini would fail the entries check.
  EXPECT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "Fast", nullptr, 0, 1), 0);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"fast.ini"});
  EXPECT_NE(slurp(dir.file("fast.ini")).find("up        = Up\n"), std::string::npos);
  EXPECT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "Default", nullptr, 0, 1), 2);
  EXPECT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "x", nullptr, 4, 1), 6);
}

TEST_F(Profiles, ReadingRules) {
  testutil::write_file(dir.file("p2.ini"), "[player2]\nUP = W\n");
  // A [player2] section is not used for player 1, so nothing can be loaded for index 0, while
  // index 1 finds its own section.
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "p2", nullptr, 0), 5);
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "p2", nullptr, 1), 0);
  EXPECT_EQ(g_keys[1][0][0], 26);
  EXPECT_EQ(g_keys[1][1][0], 0);  // player 2's default
  testutil::write_file(dir.file("alt.ini"), "; c\n[player1]\nup = Up, None\ndown = S, enter\nleft = lalt\nbogus = Q\n");
  ASSERT_EQ(zui_kbp_load(&two, dir.path().c_str(), "alt", nullptr, 3), 0);
  EXPECT_EQ(g_keys[3][0][0], 82);
  EXPECT_EQ(g_keys[3][0][1], 0);
  EXPECT_EQ(g_keys[3][1][0], 22);
  EXPECT_EQ(g_keys[3][1][1], 40);
  EXPECT_EQ(g_keys[3][2][0], 226);
  // The adapter's default for player index 3 is 0, so 29 shows that gaps are filled from the row
  // of the section read, not of the player loaded into.
  EXPECT_EQ(g_keys[3][4][0], 29);  // not in the file: player 1's default row
  testutil::write_file(dir.file("empty.ini"), "[player1]\nnothing here\n");
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "empty", nullptr, 0), 5);
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "gone", nullptr, 0), 4);
  EXPECT_EQ(zui_kbp_load(&one, dir.path().c_str(), "a/b", nullptr, 0), 1);
}

TEST_F(Profiles, RenameDeleteAndFreshAnswers) {
  // One key of its own makes player 2's row match only the profile One; player 1's default row
  // becomes Two.
  g_keys[1][0][0] = 4;
  ASSERT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "One", nullptr, 1, 0), 0);
  ASSERT_EQ(zui_kbp_save_as(&one, dir.path().c_str(), "Two", nullptr, 0, 0), 0);
  char answer[33];
  zui_kbp_in_use(&one, dir.path().c_str(), nullptr, 1, answer, sizeof answer);
  EXPECT_STREQ(answer, "One");
  EXPECT_EQ(zui_kbp_rename(dir.path().c_str(), "one", "TWO"), 3);
  EXPECT_EQ(zui_kbp_rename(dir.path().c_str(), "Default", "x"), 2);
  EXPECT_EQ(zui_kbp_rename(dir.path().c_str(), "nope", "x"), 4);
  // A change of case alone is allowed, since the only file with that name is the one being
  // renamed. The queries after it and after the delete must not repeat an earlier answer.
  EXPECT_EQ(zui_kbp_rename(dir.path().c_str(), "one", "ONE"), 0);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"ONE.ini", "Two.ini"}));
  zui_kbp_in_use(&one, dir.path().c_str(), nullptr, 1, answer, sizeof answer);
  EXPECT_STREQ(answer, "ONE");
  EXPECT_EQ(zui_kbp_delete(dir.path().c_str(), "one"), 0);
  EXPECT_EQ(zui_kbp_in_use(&one, dir.path().c_str(), nullptr, 1, answer, sizeof answer), 0);
  EXPECT_STREQ(answer, "");
  EXPECT_EQ(zui_kbp_delete(dir.path().c_str(), "one"), 4);
  EXPECT_EQ(zui_kbp_delete(dir.path().c_str(), "Default"), 2);
}

TEST_F(Profiles, KeyStampIsFnv1a) {
  // Values beyond one byte and a negative one make the upper bytes count: 300 is 2C 01 00 00 and
  // -5 is FB FF FF FF.
  g_keys[2][0][0] = 300;
  g_keys[2][3][1] = -5;
  g_keys[2][7][1] = 517;
  std::string list;
  for (int b = 0; b < 8; ++b)
    for (int s = 0; s < 2; ++s) list += std::to_string(g_keys[2][b][s]) + ",";
  // An independent FNV-1a: each code is packed as a little-endian 32-bit integer, and the mask
  // keeps Python's unbounded product to 32 bits. Button-then-slot order matters to the result.
  std::string script = "python3 -c \"import struct\nh=0x811C9DC5\nfor c in [" + list +
                       "]:\n  for byte in struct.pack('<i', c):\n    h=((h^byte)*16777619)&0xFFFFFFFF\nprint(h)\"";
  std::string out = testutil::run_capture(script);
  EXPECT_EQ(std::to_string(zui_kbp_key_hash(&two, nullptr, 2)), out);
}

TEST_F(Profiles, Folder) {
  char buffer[1024];
  setenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR", "/p", 1);
  setenv("XDG_CONFIG_HOME", "/x", 1);
  ASSERT_EQ(zui_kbp_dir(&one, buffer, sizeof buffer), 1);
  EXPECT_STREQ(buffer, "/p/nes");
  // The adapter's own variable wins over the shared one and is used as it is, without the nes
  // subfolder. Once both are unset, the XDG folder is used.
  one.profiles_dir_env = "CYC_TEST_KBP_DIR";
  setenv("CYC_TEST_KBP_DIR", "/own", 1);
  zui_kbp_dir(&one, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/own");
  unsetenv("CYC_TEST_KBP_DIR");
  unsetenv("ZELTRA_UI_KEYBOARD_PROFILES_DIR");
  zui_kbp_dir(&one, buffer, sizeof buffer);
  EXPECT_STREQ(buffer, "/x/zeltra-ui/keyboard-profiles/nes");
  // A path that does not fit gives 0 and an empty string, never a cut-off path.
  EXPECT_EQ(zui_kbp_dir(&one, buffer, 10), 0);
  EXPECT_STREQ(buffer, "");
  unsetenv("XDG_CONFIG_HOME");
}

}  // namespace
