// The PlayStation keyboard store: its file, the load rules, slot exclusivity, host defaults edited key
// by key, profiles, and the routes of a "psx" launcher run through the dispatcher.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/kb_adapter.h"
#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/psx_binds.h"
#include "launcher_fixture.h"

namespace {

using testutil::slurp;

// Tests the PlayStation keyboard store, which holds a primary and an alternate key for 24 inputs
// of five players and keeps them in an ini file. Most tests write a file, let the store load it,
// change keys and then check both the store's answers and the file's text. The store remembers
// what it loaded, so zui_psx_binds_forget has to come before any check that the file itself reads
// back. This table holds the default primary keys as SDL scancodes in input order; the last four
// entries are zero, which means unbound.
const int32_t kDefaults[24] = {82, 81, 80, 79, 4, 22, 27, 29, 20, 8, 26, 21, 23, 28, 40, 229, 82, 81, 80, 79};

// Gives each test its own store file. The store and the read fault are shared by the whole
// process, so they are reset around each test to keep one test's state out of the next.
struct Psx : ::testing::Test {
  void SetUp() override { zui_psx_binds_forget(); }
  void TearDown() override {
    zui_psx_binds_forget();
    lb_set_read_fault(0);
    // The overload taking an error code doesn't throw, so a failed removal can't break the
    // teardown.
    std::error_code ec;
    std::filesystem::remove_all(folder, ec);
  }
  // Every store write is forced to disk, and these tests make hundreds: in memory when the system has it.
  static std::string make_folder(const testutil::ScratchDir& d) {
    // mkdtemp replaces the XXXXXX inside f itself, so on success f already holds the real folder
    // name. If it fails, the scratch folder is used instead.
    std::string f = access("/dev/shm", W_OK) == 0 ? "/dev/shm/psx_binds_XXXXXX" : d.file("store_XXXXXX");
    return mkdtemp(&f[0]) ? f : d.path();
  }
  void load(const std::string& text) {
    testutil::write_file(path, text);
    zui_psx_binds_init(path.c_str());
  }
  int32_t get(int32_t p, int32_t i, int32_t s = 0) { return zui_psx_binds_get_slot(path.c_str(), p, i, s); }
  // True only if all 24 primary keys match the table and no alternate is bound.
  bool row_is_default(int32_t p) {
    for (int32_t i = 0; i < 24; ++i)
      if (get(p, i) != kDefaults[i] || get(p, i, 1) != 0) return false;
    return true;
  }
  // These three members must stay in this order: folder is built from dir, and path from folder.
  testutil::ScratchDir dir;
  std::string folder = make_folder(dir);
  std::string path = folder + "/keybinds.ini";
};

TEST_F(Psx, MissingFileIsWrittenWithFiveFullSections) {
  zui_psx_binds_init(path.c_str());
  std::string text = slurp(path);
  // rfind with position 0 can match only at the start, so this checks how the file begins.
  EXPECT_EQ(text.rfind("# PSXZeltra Keyboard Keybinds (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(text.find("\n# Use SDL key names, or \"None\" to leave an input unbound.\n\n[player1]\n"
                      "up        = Up\ndown      = Down\n"),
            std::string::npos);
  EXPECT_NE(text.find("\nstart     = Return\nselect    = Right Shift\n"), std::string::npos);
  EXPECT_NE(text.find("\nrs_right  = None\n\n[player5]\n"), std::string::npos);
  size_t lines = 0;
  for (char c : text) lines += c == '\n';
  // Six lines come before the first section. Each of the five sections takes 26: its header, 24
  // inputs and a blank line, 136 lines in all.
  EXPECT_EQ(lines, 6u + 5u * 26u);
  // The file reads back as what was written.
  zui_psx_binds_forget();
  for (int32_t p = 0; p < 5; ++p) EXPECT_TRUE(row_is_default(p)) << p;
  // Saving what was just read must give the same bytes, so load and save don't drift apart.
  zui_psx_binds_save(path.c_str());
  EXPECT_EQ(slurp(path), text);
}

TEST_F(Psx, LoadRules) {
  // Only uncounted inputs: the file is replaced by a fresh default one.
  load("[player1]\nup = W\nstart = Space\nselect = Tab\nl2 = Q\n");
  // up was W in the file but is back to its default here, so nothing from the replaced file was
  // kept.
  EXPECT_TRUE(row_is_default(0));
  EXPECT_NE(slurp(path).find("[player5]"), std::string::npos);

  zui_psx_binds_forget();
  // A counted key elsewhere: an all-None section takes the defaults, a line without comma unbinds the
  // alternate, names and aliases read as their codes.
  std::string none;
  for (const char* k : {"up", "down", "left", "right", "triangle", "circle", "cross", "square",  "l1",      "l2",
                        "r1", "r2",   "l3",   "r3",    "start",    "select", "ls_up", "ls_down", "ls_left", "ls_right"})
    none += std::string(k) + " = None\n";
  // The second cross line wins and has no comma, so Space is gone as the alternate.
  load("# c\n[player2]\n" + none + "[player1]\n  CROSS  = X, Space\ncross = X\nsquare = mmb, Mouse2\n" +
       "circle=lalt,RALT\ntriangle = enter\nl1 = Nothing\n[player6]\nr1 = Q\n[Player3]\nr1 = Q\n[player3x]\nr1 = Q\n" +
       "[player004] junk\nr1 = Space\n");
  EXPECT_TRUE(row_is_default(1));
  EXPECT_EQ(get(0, 6), 27);
  EXPECT_EQ(get(0, 6, 1), 0);
  EXPECT_EQ(get(0, 7), 514);
  // A load keeps the same code in both slots when the file says so; only setting a slot moves a
  // key out of the other one.
  EXPECT_EQ(get(0, 7, 1), 514);
  EXPECT_EQ(get(0, 5), 226);
  EXPECT_EQ(get(0, 5, 1), 230);
  EXPECT_EQ(get(0, 4), 40);
  // A word that names no key unbinds the input. It doesn't bring back the default, which is 20 for
  // l1.
  EXPECT_EQ(get(0, 8), 0);
  // 26 is the default for r1; had one of those sections been taken for player 3, it would be 20,
  // for Q.
  EXPECT_EQ(get(2, 10), 26);  // sections are case-sensitive: the others select nothing
  EXPECT_EQ(get(3, 10), 44);  // leading zeros still name player 4
  // Reading a player or an input outside the table gives 0, the same as unbound.
  EXPECT_EQ(get(7, 0), 0);
  EXPECT_EQ(get(0, 24), 0);
}

TEST_F(Psx, OneKeyNeverFillsBothSlots) {
  zui_psx_binds_init(path.c_str());
  // Giving the alternate slot the key that the primary holds moves it: the primary becomes 0. The
  // next call moves it back the same way.
  zui_psx_binds_set_slot(path.c_str(), 0, 6, 1, 27);  // X is cross's primary
  EXPECT_EQ(get(0, 6), 0);
  EXPECT_EQ(get(0, 6, 1), 27);
  zui_psx_binds_set_slot(path.c_str(), 0, 6, 0, 27);
  EXPECT_EQ(get(0, 6), 27);
  EXPECT_EQ(get(0, 6, 1), 0);
  zui_psx_binds_set_slot(path.c_str(), 0, 6, 1, 514);
  EXPECT_NE(slurp(path).find("\ncross     = X, Mouse2\n"), std::string::npos);
  zui_psx_binds_set_slot(path.c_str(), 0, 24, 0, 4);  // out of range: ignored
  zui_psx_binds_set_slot(path.c_str(), 5, 0, 0, 4);
  // The alternate set above is enough to make the row differ, though its primary keys are all back
  // to the defaults.
  EXPECT_EQ(zui_psx_binds_is_default(path.c_str(), 0), 0);
  zui_psx_binds_reset(path.c_str(), 0);
  EXPECT_EQ(zui_psx_binds_is_default(path.c_str(), 0), 1);
}

TEST_F(Psx, KeyNamesRoundTrip) {
  zui_psx_binds_init(path.c_str());
  // Starts at 1 because 0 stands for unbound. Forgetting after each write makes the next read go
  // through the name in the file.
  for (int32_t c = 1; c < SDL_NUM_SCANCODES; ++c) {
    const char* name = SDL_GetScancodeName(static_cast<SDL_Scancode>(c));
    // The expected code comes from SDL's own name lookup and not from c, since a code with no
    // name, or one that shares its name, need not come back as itself.
    int32_t expect = SDL_GetScancodeFromName(name);
    // A name holding a comma is split at it, so the Comma key reads back unbound.
    if (std::string(name).find(',') != std::string::npos) expect = 0;
    zui_psx_binds_set_slot(path.c_str(), 1, 4, 0, c);
    zui_psx_binds_forget();
    EXPECT_EQ(get(1, 4), expect) << c << " " << name;
  }
  zui_psx_binds_set_slot(path.c_str(), 1, 4, 0, SDL_SCANCODE_COMMA);
  zui_psx_binds_forget();
  EXPECT_EQ(get(1, 4), 0);
  // Mouse buttons use the codes just above the scancodes, so the loop over SDL's names doesn't
  // cover them.
  for (int32_t m = 513; m <= 517; ++m) {
    zui_psx_binds_set_slot(path.c_str(), 1, 4, 1, m);
    zui_psx_binds_forget();
    EXPECT_EQ(get(1, 4, 1), m);
  }
}

TEST_F(Psx, UnreadableFileIsNeverReplaced) {
  load("[player1]\ncross = Space\n# theirs\n");
  // Taken after the load, so the comparison covers only what the later calls do.
  std::string before = slurp(path);
  // Must be set before the forget: the calls after it then have to read the file again and fail.
  // If they went on with defaults and saved, the user's keys would be lost.
  lb_set_read_fault(5);
  zui_psx_binds_forget();
  zui_psx_binds_set_slot(path.c_str(), 0, 6, 0, 4);
  zui_psx_binds_reset(path.c_str(), 1);
  EXPECT_EQ(slurp(path), before);
  lb_set_read_fault(0);
}

TEST_F(Psx, HostDefaultsEditTheSharedFileKeyByKey) {
  // Only two players get host defaults, which later decides the sections an edit may add.
  int32_t rows[2][24] = {};
  for (int32_t i = 0; i < 24; ++i) rows[0][i] = rows[1][i] = kDefaults[i];
  rows[1][4] = 600;  // out of the scancode range: unbound
  rows[1][5] = 9;
  zui_psx_binds_host_defaults(rows, 2);
  std::string theirs = "; runtime\n[player1]\ncross = Space\nextra = 1\n\n[player4]\ncross = B\n";
  load(theirs);
  EXPECT_EQ(get(0, 6), 44);
  EXPECT_EQ(slurp(path), theirs);  // with host defaults the load writes nothing
  EXPECT_EQ(zui_psx_binds_default_key(1, 4, 0), 0);
  EXPECT_EQ(zui_psx_binds_default_key(1, 5, 0), 9);
  EXPECT_EQ(zui_psx_binds_default_key(1, 5, 1), 0);
  // Player 4 has no host row, yet its section in the file is still read: B is 5.
  EXPECT_EQ(get(3, 6), 5);
  zui_psx_binds_set_slot(path.c_str(), 0, 6, 1, 27);
  std::string text = slurp(path);
  // The cross line is changed in place, the comment and the unknown extra key stay, and missing
  // inputs are added at the end of the section. A section is added for player 2, which has a host
  // row, but none for player 3.
  EXPECT_EQ(text.rfind("; runtime\n[player1]\ncross = Space, X\nextra = 1\nup = Up\n", 0), 0u);
  EXPECT_NE(text.find("[player4]\ncross = B\n"), std::string::npos);
  EXPECT_NE(text.find("[player2]\n"), std::string::npos);
  EXPECT_EQ(text.find("[player3]"), std::string::npos);
  EXPECT_EQ(zui_psx_binds_check_saved(path.c_str()), 1);
  zui_psx_binds_set_slot(path.c_str(), 1, 0, 0, 4);
  // Changes the file behind the store's back. The store holds A for this input and the file now
  // says Z, so the saved check must fail.
  launcher_ini_kv_write(path.c_str(), "player2", "up", "Z");
  EXPECT_EQ(zui_psx_binds_check_saved(path.c_str()), 0);
}

// With host defaults the store edits its file key by key in the sections its reader takes for the
// players: "[player01]" is player 1, "[Player1]" is no player.
TEST_F(Psx, KeyEditsGoToTheSectionTheReaderReads) {
  int32_t rows[1][24] = {};
  for (int32_t i = 0; i < 24; ++i) rows[0][i] = kDefaults[i];
  zui_psx_binds_host_defaults(rows, 1);
  load("[Player1]\ncross = B\n[player01]\ncross = Space\n");
  // 44 is Space from [player01]; taking [Player1] instead would give 5, for B.
  EXPECT_EQ(get(0, 6), 44);
  zui_psx_binds_set_slot(path.c_str(), 0, 7, 0, 5);  // circle = B
  std::string text = slurp(path);
  EXPECT_EQ(text.rfind("[Player1]\ncross = B\n[player01]\ncross = Space\n", 0), 0u) << text;
  // A new [player1] section would split one player's keys over two sections, so the edit has to go
  // into the existing [player01].
  EXPECT_EQ(text.find("[player1]"), std::string::npos) << text;
  zui_psx_binds_forget();
  // The host rows are given again before the init, so the file is read back in the same mode it
  // was edited in.
  zui_psx_binds_host_defaults(rows, 1);
  zui_psx_binds_init(path.c_str());
  EXPECT_EQ(get(0, 6), 44);
  EXPECT_EQ(get(0, 7), 5);
}

TEST_F(Psx, Profiles) {
  zui_psx_binds_init(path.c_str());
  std::string only2 = dir.file("two.ini");
  testutil::write_file(only2, "[player2]\ncross = Q, W\n");
  // Index 2 is player 3, and the file has only a [player2] section. The load is refused and the
  // keys stay as they were.
  EXPECT_EQ(zui_psx_binds_load_profile(path.c_str(), 2, only2.c_str()), 0);
  EXPECT_EQ(get(2, 6), 27);
  EXPECT_EQ(zui_psx_binds_load_profile(path.c_str(), 1, only2.c_str()), 1);
  EXPECT_EQ(get(1, 6), 20);
  EXPECT_EQ(get(1, 6, 1), 26);
  EXPECT_EQ(zui_psx_binds_matches_profile(path.c_str(), 1, only2.c_str()), 1);
  // Saved from player 2, the profile is a [player1] section and loads into any player.
  std::string mine = dir.file("mine.ini");
  ASSERT_EQ(zui_psx_binds_save_profile(path.c_str(), 1, mine.c_str()), 1);
  std::string text = slurp(mine);
  EXPECT_EQ(text.rfind("# psxzeltra keyboard profile: one player's keys (keyboard -> DualShock).\n", 0), 0u);
  EXPECT_NE(text.find("\n\n[player1]\nup        = Up\n"), std::string::npos);
  EXPECT_NE(text.find("\ncross     = Q, W\n"), std::string::npos);
  // Index 4 has no section of its own in this file, so the [player1] section is used for it.
  EXPECT_EQ(zui_psx_binds_load_profile(path.c_str(), 4, mine.c_str()), 1);
  EXPECT_EQ(get(4, 6, 1), 26);
  std::string uncounted = dir.file("pad.ini");
  // up alone doesn't count as a keyboard section, so this file neither loads nor matches as a
  // profile.
  testutil::write_file(uncounted, "[player1]\nup = W\n");
  EXPECT_EQ(zui_psx_binds_load_profile(path.c_str(), 0, uncounted.c_str()), 0);
  EXPECT_EQ(zui_psx_binds_matches_profile(path.c_str(), 0, uncounted.c_str()), 0);
  EXPECT_EQ(zui_psx_binds_save_profile(path.c_str(), 0, ""), 0);
  EXPECT_EQ(zui_psx_binds_save_profile(path.c_str(), 5, mine.c_str()), 0);
  // The missing folders are not created; the save reports failure.
  EXPECT_EQ(zui_psx_binds_save_profile(path.c_str(), 0, dir.file("no/such/dir.ini").c_str()), 0);
}

TEST_F(Psx, AdaptersAndDispatcherRoutes) {
  // The id must match exactly: capital letters find no adapter, and neither does null.
  EXPECT_EQ(zui_psx_kb_adapter("PSX"), nullptr);
  EXPECT_EQ(zui_psx_kb_adapter(nullptr), nullptr);
  const KbAdapter* psx = zui_psx_kb_adapter("psx");
  const KbAdapter* ps2 = zui_psx_kb_adapter("ps2");
  ASSERT_NE(psx, nullptr);
  ASSERT_NE(ps2, nullptr);
  EXPECT_STREQ(psx->profiles_dir_env, "PSXZELTRA_KEYBOARD_PROFILES_DIR");
  EXPECT_STREQ(psx->profiles_folder, "psxzeltra/keyboard-profiles");
  EXPECT_EQ(ps2->profiles_dir_env, nullptr);
  // Packs three values into one check: 5 players, 24 buttons and 2 slots give 500 + 240 + 2 = 742.
  EXPECT_EQ(psx->players * 100 + psx->buttons * 10 + psx->slots, 5 * 100 + 240 + 2);
  EXPECT_STREQ(psx->ids[23], "rs_right");

  LauncherGameInfo info = lmtest::blank_info();
  lmtest::Model m(&info);
  m->profile = launcher_profile_by_id("psx");
  m->host_bindings = 0;
  // Sends profiles to the scratch folder, so the test doesn't touch the user's own. It has to be
  // set before the first profile is saved.
  setenv("PSXZELTRA_KEYBOARD_PROFILES_DIR", dir.file("profiles").c_str(), 1);
  launcher_binds_load(m.get(), dir.file("config.ini").c_str(), path.c_str());
  EXPECT_STREQ(m->key_labels[0][6], "X");
  EXPECT_STREQ(m->alt_key_labels[0][6], "(unbound)");
  // These functions count players from 1 and the store from 0, so player 3 here is index 2 in the
  // labels and in get.
  launcher_binds_set_button_slot(m.get(), 3, 6, 1, 44);
  EXPECT_STREQ(m->alt_key_labels[2][6], "Space");
  EXPECT_EQ(get(2, 6, 1), 44);
  EXPECT_EQ(kb_adapter(m.get(), nullptr), psx);
  EXPECT_EQ(launcher_binds_kb_profile_save_as(m.get(), 3, "Couch", 0), KBP_OK);
  EXPECT_EQ(slurp(dir.file("profiles/Couch.ini")).find("[player1]\n") != std::string::npos, true);
  launcher_binds_reset_player(m.get(), 3);  // no pad GUID: the keys are reset
  EXPECT_STREQ(m->alt_key_labels[2][6], "(unbound)");
  // Player 3's saved keys, with Space as the alternate for cross, go into player 1, which shows
  // that a profile isn't tied to the player it came from.
  EXPECT_EQ(launcher_binds_kb_profile_load(m.get(), 1, "Couch"), KBP_OK);
  EXPECT_STREQ(m->alt_key_labels[0][6], "Space");
  char used[33];
  EXPECT_EQ(launcher_binds_kb_profile_in_use(m.get(), 1, used, sizeof used), 1);
  EXPECT_STREQ(used, "Couch");
  unsetenv("PSXZELTRA_KEYBOARD_PROFILES_DIR");
}

}  // namespace
