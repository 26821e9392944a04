// The binding stores over files a user may have edited or set up: repeated entries, headers without
// "]", kept permission bits and owner, symbolic links, unreadable files and out-of-range numbers. Each
// case writes through the store and reads the file back with the store's own reader.
#include <SDL2/SDL_keyboard.h>
#include <SDL2/SDL_scancode.h>
#include <errno.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/bindings/daduzuv_binds.h"
#include "launcher/bindings/gb_binds.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/bindings/kb_profiles.h"
#include "launcher/bindings/keybinds.h"
#include "launcher/bindings/launcher_binds.h"
#include "launcher/bindings/n64_binds.h"
#include "launcher/bindings/nes_binds.h"
#include "launcher_fixture.h"
#include "util/atomic_file_seam.h"

using lmtest::Model;

namespace {

std::string text_of(const std::string& path) { return testutil::slurp(path); }

// One store's write over a file holding repeated entries, and its reader's answer afterwards.
struct RepeatCase {
  const char* name;
  const char* file;
  const char* before;
  // Both callables get the full path inside the case's own scratch directory, so they must not
  // capture any path themselves.
  std::function<void(const std::string& path)> write;
  std::function<int32_t(const std::string& path)> read_back;
  int32_t expected;
};

TEST(BindingFiles, AWriteReadsBackOverRepeatedEntries) {
  // The old entries hold W (26), I (12) or F (9), never K (14). Whichever repeated entry a reader
  // prefers, the first or the last, a stale one left in its way gives a number other than K.
  // Player 0 is the section player1 or input.p1 in the file, and button 0 is up.
  const RepeatCase cases[] = {
      {"NES key repeated in its section", "keybinds.ini", "[player1]\nup = W\nup = I\n",
       [](const std::string& p) { zui_nes_binds_set(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_nes_binds_get(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
      {"NES section repeated", "keybinds.ini", "[player1]\nup = W\na = Z\n\n[player1]\nup = I\n",
       [](const std::string& p) { zui_nes_binds_set(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_nes_binds_get(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
      {"GB key line repeated", "runtime_prefs.ini", "keyboard.up.0=key:26\nvolume=3\nkeyboard.up.0=key:12\n",
       [](const std::string& p) { zui_gb_binds_set_slot(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_gb_binds_get_slot(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
      {"Daduzuv key repeated", "settings.ini", "[input.p1]\nkey.Up = 26\nkey.Up = 12\n",
       [](const std::string& p) { zui_daduzuv_binds_set_key(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_daduzuv_binds_get_key(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
      {"Daduzuv header without ]", "settings.ini", "[input.p1]\nkey.A = 4\n[notes\nkey.Up = 12\n",
       [](const std::string& p) { zui_daduzuv_binds_set_key(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_daduzuv_binds_get_key(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
      {"Daduzuv player section repeated", "settings.ini",
       "[input.p1]\nkey.Up = 26\n[input.p2]\n[input.p1]\nkey.Up = 9\n",
       [](const std::string& p) { zui_daduzuv_binds_set_key(p.c_str(), 0, 0, SDL_SCANCODE_K); },
       [](const std::string& p) { return zui_daduzuv_binds_get_key(p.c_str(), 0, 0); }, SDL_SCANCODE_K},
  };
  for (const RepeatCase& c : cases) {
    SCOPED_TRACE(c.name);
    testutil::ScratchDir dir;
    std::string path = dir.file(c.file);
    testutil::write_file(path, c.before);
    // The stores keep state for the whole process, so a case has to begin without what the
    // previous case loaded from its own directory.
    zui_nes_binds_forget();
    zui_gb_binds_forget();
    zui_daduzuv_binds_forget();
    c.write(path);
    // A fresh read of the file, as the next run makes it.
    zui_nes_binds_forget();
    zui_gb_binds_forget();
    zui_daduzuv_binds_forget();
    // The whole file is printed on failure, because the position of the surviving entries shows
    // which one the reader took.
    EXPECT_EQ(c.read_back(path), c.expected) << text_of(path);
  }
  // The last case's directory is gone by now; later tests in this process must not be answered
  // from its entries.
  zui_nes_binds_forget();
  zui_gb_binds_forget();
  zui_daduzuv_binds_forget();
}

// Sections and keys match without regard to case, so KeyMap/Pause and keymap/pause name one entry.
// On load the later one wins, which is why the label is Space and not P. Hotkey index 2 is Pause
// and index 1 is Reset.
TEST(BindingFiles, HotkeyOverRepeatedKeyMapEntries) {
  testutil::ScratchDir dir;
  std::string config = dir.file("config.ini");
  testutil::write_file(config, "[KeyMap]\nPause = P\nReset = F2\n[Video]\nScale = 2\n[keymap]\npause = Space\n");
  LauncherGameInfo info = lmtest::nes_info(nullptr);
  Model m(&info);
  launcher_binds_load(m.get(), config.c_str(), nullptr);
  EXPECT_STREQ(m->hotkey_key_labels[2], "Space");
  launcher_binds_set_hotkey(m.get(), 2, SDLK_F9, 0);
  // A second model is loaded because the first one could show F9 from memory even if the file were
  // wrong.
  Model again(&info);
  launcher_binds_load(again.get(), config.c_str(), nullptr);
  EXPECT_STREQ(again->hotkey_key_labels[2], "F9");
  EXPECT_STREQ(again->hotkey_key_labels[1], "F2");
  // The first entry takes the new value in place and the later duplicate is removed; had it
  // stayed, the next load would read Space again. The emptied [keymap] header and the unrelated
  // lines are left as they were.
  EXPECT_EQ(text_of(config), "[KeyMap]\nPause = F9\nReset = F2\n[Video]\nScale = 2\n[keymap]\n");
}

// The shared writer over a file a user set up: permission bits, owner and a link are kept.
TEST(BindingFiles, WriterKeepsModeOwnerAndLinks) {
  // Mode 0444 is the telling case: the file has no write bit, yet its text must change. The write
  // ends in a rename, which needs permission on the directory and not on the file, so the new file
  // has to be given the old one's bits.
  for (mode_t mode : {mode_t(0600), mode_t(0444), mode_t(0640)}) {
    SCOPED_TRACE(mode);
    testutil::ScratchDir dir;
    std::string path = dir.file("config.ini");
    testutil::write_file(path, "[KeyMap]\nPause = P\n");
    ASSERT_EQ(chmod(path.c_str(), mode), 0);
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", "F9");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits, so the value can be compared with the plain mode.
    EXPECT_EQ(st.st_mode & 07777, mode);
    EXPECT_EQ(text_of(path), "[KeyMap]\nPause = F9\n");
  }
  // Giving a file to another owner needs root, so under an ordinary user this part does not run.
  // The ids are plain numbers and need no matching account.
  if (geteuid() == 0) {
    testutil::ScratchDir dir;
    std::string path = dir.file("config.ini");
    testutil::write_file(path, "[KeyMap]\n");
    ASSERT_EQ(chown(path.c_str(), 4321, 4322), 0);
    launcher_ini_kv_write(path.c_str(), "KeyMap", "Pause", "F9");
    struct stat st;
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_EQ(st.st_uid, 4321u);
    EXPECT_EQ(st.st_gid, 4322u);
  }
  // A link, relative and through a second link: the file it names is rewritten, the links stay.
  testutil::ScratchDir dir;
  // The chain is config.ini to hop.ini to real/config.ini. A relative link is resolved from the
  // directory that holds it, so a writer that resolved it from the working directory would look in
  // the wrong place.
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  std::string target = dir.file("real/config.ini");
  testutil::write_file(target, "[Video]\nScale = 3\n");
  ASSERT_EQ(symlink("real/config.ini", dir.file("hop.ini").c_str()), 0);
  ASSERT_EQ(symlink("hop.ini", dir.file("config.ini").c_str()), 0);
  launcher_ini_kv_write(dir.file("config.ini").c_str(), "KeyMap", "Pause", "F9");
  struct stat st;
  // lstat reports on the link itself; stat would follow it and describe the target, hiding a link
  // that had been replaced by a regular file.
  ASSERT_EQ(lstat(dir.file("config.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  ASSERT_EQ(lstat(dir.file("hop.ini").c_str(), &st), 0);
  EXPECT_TRUE(S_ISLNK(st.st_mode));
  // A missing section is added at the end after a blank line. In a file that starts out empty, as
  // with new.ini below, no blank line comes first.
  EXPECT_EQ(text_of(target), "[Video]\nScale = 3\n\n[KeyMap]\nPause = F9\n");
  // The full listing also shows that no temporary file stays behind next to the links.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.ini", "hop.ini", "real"}));
  // A link that names no file yet: the write creates the file it names.
  ASSERT_EQ(symlink("real/new.ini", dir.file("dangling.ini").c_str()), 0);
  launcher_ini_kv_write(dir.file("dangling.ini").c_str(), "S", "k", "v");
  EXPECT_EQ(text_of(dir.file("real/new.ini")), "[S]\nk = v\n");
}

// Fault hook that lets each step before the rename go through and fails the rename with EIO. The
// new contents have been prepared by then, so this is the last moment at which the old file must
// still be whole.
int fail_rename(void*, zeltra_atomic_step step, const char*) { return step == ZELTRA_STEP_RENAME ? EIO : 0; }

TEST(BindingFiles, WriteThroughALinkStaysCrashSafe) {
  testutil::ScratchDir dir;
  ASSERT_EQ(mkdir(dir.file("real").c_str(), 0755), 0);
  testutil::write_file(dir.file("real/config.ini"), "[KeyMap]\nPause = P\n");
  ASSERT_EQ(chmod(dir.file("real/config.ini").c_str(), 0600), 0);
  ASSERT_EQ(symlink("real/config.ini", dir.file("config.ini").c_str()), 0);
  // The hook is global to the process. It is cleared right after the one write, before any check,
  // so it cannot fail writes elsewhere.
  zeltra_atomic_file_set_fault_hook(fail_rename, nullptr);
  launcher_ini_kv_write(dir.file("config.ini").c_str(), "KeyMap", "Pause", "F9");
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  EXPECT_EQ(text_of(dir.file("real/config.ini")), "[KeyMap]\nPause = P\n");
  // A leftover temporary file could lie beside the link or beside its target, so both directories
  // are listed.
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"config.ini", "real"}));
  std::vector<std::string> real;
  for (const auto& e : std::filesystem::directory_iterator(dir.file("real"))) real.push_back(e.path().filename());
  EXPECT_EQ(real, std::vector<std::string>{"config.ini"});
}

// A store that took a failed read for an empty file would write back only what it holds in memory
// and lose the user's other lines. Under a read fault the write must therefore leave the file
// alone.
TEST(BindingFiles, UnreadableFilesAreNotReplaced) {
  testutil::ScratchDir dir;
  // The generic keybinds file.
  zeltraui_keybinds_forget();
  // The store is given the path of config.ini but keeps its own keybinds.ini in the same
  // directory.
  zeltraui_keybinds_init(dir.file("config.ini").c_str());
  std::string keybinds = dir.file("keybinds.ini");
  testutil::write_file(keybinds, "[player1]\na = Q\n");
  // Players count from 1 here, unlike the other stores in these tests, where player 0 is the
  // first. Button 0 is a.
  zeltraui_keybinds_set_button(1, 0, SDL_SCANCODE_K);
  lb_set_read_fault(EIO);
  zeltraui_keybinds_save();
  lb_set_read_fault(0);
  EXPECT_EQ(text_of(keybinds), "[player1]\na = Q\n");
  // The binding is not set again: the refused save kept it in memory, so saving once more is
  // enough to write K.
  zeltraui_keybinds_save();
  EXPECT_NE(text_of(keybinds).find("a       = K\n"), std::string::npos);
  zeltraui_keybinds_forget();
  // The N64 input file.
  std::string cfg = dir.file("input.cfg");
  testutil::write_file(cfg, "kb.A.0=key:4\n");
  zui_n64_binds_forget();
  lb_set_read_fault(EIO);
  // The arguments after the path are device, input, slot, kind and number. Device 0 with input 0
  // and slot 0 is the line kb.A.0, and kind 1 is a key.
  zui_n64_binds_set(cfg.c_str(), 0, 0, 0, 1, SDL_SCANCODE_K);
  lb_set_read_fault(0);
  EXPECT_EQ(text_of(cfg), "kb.A.0=key:4\n");
  // Dropping the state makes the next write start from the file, so A must still be key 4 and not
  // the K whose write was refused.
  zui_n64_binds_forget();
  zui_n64_binds_set(cfg.c_str(), 0, 1, 0, 1, SDL_SCANCODE_K);
  EXPECT_NE(text_of(cfg).find("kb.A.0=key:4\n"), std::string::npos);
  EXPECT_NE(text_of(cfg).find("kb.B.0=key:14\n"), std::string::npos);
  zui_n64_binds_forget();
}

TEST(BindingFiles, N64KeyNumbersOutsideTheKeysAreRefused) {
  testutil::ScratchDir dir;
  std::string cfg = dir.file("input.cfg");
  // 4294967300 would wrap to 4 (A); 512 and -1 name no scancode; 511 and button numbers stay.
  testutil::write_file(cfg,
                       "kb.A.0=key:4294967300\nkb.B.0=key:512\nkb.Z.0=key:-1\nkb.START.0=key:511\n"
                       "pad.A.0=button:3\n");
  zui_n64_binds_forget();
  int32_t kind = 0, number = 0, dk = 0, dn = 0;
  // With from_file false the line must be ignored and the default returned, so the kind and number
  // given in that row are not looked at.
  struct Expect {
    int32_t device, input;
    bool from_file;
    int32_t kind, number;
  };
  const Expect cases[] = {
      {0, 0, false, 0, 0}, {0, 1, false, 0, 0}, {0, 2, false, 0, 0}, {0, 3, true, 1, 511}, {1, 0, true, 2, 3}};
  for (const Expect& e : cases) {
    zui_n64_binds_get(cfg.c_str(), e.device, e.input, 0, &kind, &number);
    // The expected default is asked from the store, so the test does not depend on which keys the
    // defaults are.
    zui_n64_binds_default(e.device, e.input, 0, &dk, &dn);
    EXPECT_EQ(kind, e.from_file ? e.kind : dk) << e.device << "." << e.input;
    EXPECT_EQ(number, e.from_file ? e.number : dn) << e.device << "." << e.input;
  }
  zui_n64_binds_forget();
}

// Every key number the store writes reads back: the mouse-button codes 513..517 survive a reload; a
// number the loader would refuse is never stored.
TEST(BindingFiles, N64MouseCodesReadBack) {
  testutil::ScratchDir dir;
  std::string cfg = dir.file("input.cfg");
  zui_n64_binds_forget();
  // Codes 513 to 517 go to inputs 0 to 4, one each, so A holds 513 and input 4 holds 517.
  for (int32_t code = 513; code <= 517; ++code) zui_n64_binds_set(cfg.c_str(), 0, code - 513, 0, 1, code);
  // 512 and 518 lie directly below and above the accepted mouse codes, on inputs 5 and 6 that have
  // no other binding in the file.
  zui_n64_binds_set(cfg.c_str(), 0, 5, 0, 1, 512);
  zui_n64_binds_set(cfg.c_str(), 0, 6, 0, 1, 518);
  EXPECT_NE(text_of(cfg).find("kb.A.0=key:513\n"), std::string::npos);
  EXPECT_EQ(text_of(cfg).find("key:512"), std::string::npos);
  EXPECT_EQ(text_of(cfg).find("key:518"), std::string::npos);
  // Without this the reads below could be answered from memory and would not show what the loader
  // accepts.
  zui_n64_binds_forget();
  int32_t kind = 0, number = 0, dk = 0, dn = 0;
  for (int32_t code = 513; code <= 517; ++code) {
    zui_n64_binds_get(cfg.c_str(), 0, code - 513, 0, &kind, &number);
    EXPECT_EQ(kind, 1) << code;
    EXPECT_EQ(number, code);
  }
  for (int32_t input : {5, 6}) {
    zui_n64_binds_get(cfg.c_str(), 0, input, 0, &kind, &number);
    zui_n64_binds_default(0, input, 0, &dk, &dn);
    EXPECT_EQ(std::make_pair(kind, number), std::make_pair(dk, dn)) << input;
  }
  zui_n64_binds_forget();
}

// Needs a file system that tells A.ini from a.ini; otherwise the two writes would land in one
// file. Result 3 means the new name is taken, and 0 means the rename was done.
TEST(BindingFiles, RenameThatOnlyChangesCaseKeepsTheOtherProfile) {
  testutil::ScratchDir dir;
  testutil::write_file(dir.file("A.ini"), "[keys]\n");
  testutil::write_file(dir.file("a.ini"), "[keys]\nother\n");
  EXPECT_EQ(zui_kbp_rename(dir.path().c_str(), "A", "a"), 3);
  EXPECT_EQ(dir.entries(), (std::vector<std::string>{"A.ini", "a.ini"}));
  EXPECT_EQ(text_of(dir.file("a.ini")), "[keys]\nother\n");
  // Alone, the profile changes its case.
  testutil::ScratchDir alone;
  testutil::write_file(alone.file("A.ini"), "[keys]\n");
  EXPECT_EQ(zui_kbp_rename(alone.path().c_str(), "A", "a"), 0);
  EXPECT_EQ(alone.entries(), std::vector<std::string>{"a.ini"});
}

TEST(BindingFiles, DaduzuvPlayersSevenAndEightShowUnbound) {
  // Neither of the two paths given to the load exists, so no label can come from a file.
  LauncherGameInfo info = lmtest::blank_info();
  Model m(&info);
  m->profile = launcher_profile_by_id("daduzuv");
  m->host_bindings = 0;
  testutil::ScratchDir dir;
  launcher_binds_load(m.get(), dir.file("config.ini").c_str(), dir.file("settings.ini").c_str());
  // Players count from 1 while the label arrays count from 0, so player 7 is row 6 and player 8 is
  // row 7.
  for (int32_t player : {7, 8}) {
    reload_player_display(m.get(), player);
    for (int32_t b = 0; b < 12; ++b) {
      EXPECT_STREQ(m->key_labels[player - 1][b], "(unbound)") << player << " " << b;
      EXPECT_STREQ(m->pad_labels[player - 1][b], "(unbound)") << player << " " << b;
    }
  }
  zui_daduzuv_binds_forget();
}

}  // namespace
