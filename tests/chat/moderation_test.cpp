// The moderation list: its file format, loading rules, edits, hostile names and keys, and crash safety.
#include <gtest/gtest.h>
#include <signal.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "launcher/chat/zeltra_moderation.h"
#include "tests/util/scratch_dir.h"
#include "util/atomic_file_seam.h"

namespace fs = std::filesystem;

namespace {

// Drives the moderation list through its C functions and checks both what they report and the
// exact bytes of moderation.ini. The fixture gives each test its own folder; load() writes a file
// there and has the list read it, entries() copies the table back in index order, and slurp()
// shows what an edit left on disk. zeltra_moderation_set saves by itself, so tests look at the
// file right after an edit. The list is state of the whole process, so every test loads before it
// edits or looks anything up, which drops what an earlier test left behind.
const std::string kHeader =
    "# Players you have chosen not to hear from, or not to meet.\n"
    "#\n"
    "# The key on the left is an opaque account id from the lobby server.\n"
    "# The name on the right is only a LABEL, so this file is readable --\n"
    "# it is never matched on, and it is whatever the player was last\n"
    "# called. Renaming does not escape this list, and nobody inherits an\n"
    "# entry by taking a name.\n"
    "#\n"
    "#   [ignored]  their chat is hidden\n"
    "#   [blocked]  hidden everywhere, and the matchmaker is asked not to\n"
    "#              pair you\n"
    "#\n"
    "# Written by the launcher; safe to edit by hand while it is closed.\n";

using testutil::slurp;

// Replaces any earlier text. The stream closes on return, so the bytes are in the file before the
// caller has the list read it.
void spill(const fs::path& p, const std::string& text) {
  std::ofstream f(p, std::ios::binary);
  f << text;
}

struct Entry {
  std::string key, label;
  int32_t level;
  bool operator==(const Entry& o) const { return key == o.key && label == o.label && level == o.level; }
};

// Keeps the table's own order, which the removal and duplicate tests depend on. The buffers hold
// the longest stored key and label with their NUL: 39 + 1 and 63 + 1 bytes. The level starts at -1
// so that one left unset cannot pass for 1 (ignored) or 2 (blocked).
std::vector<Entry> entries() {
  std::vector<Entry> out;
  for (int32_t i = 0; i < zeltra_moderation_count(); i++) {
    char key[40], label[64];
    int32_t level = -1;
    EXPECT_EQ(zeltra_moderation_get(i, key, sizeof key, label, sizeof label, &level), 1);
    out.push_back({key, label, level});
  }
  return out;
}

class Moderation : public ::testing::Test {
 protected:
  void SetUp() override {
    // The process id and test name keep test programs running at the same time out of each other's
    // files.
    dir = fs::temp_directory_path() / ("moderation_" + std::to_string(getpid()) + "_" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
    fs::create_directories(dir / "assets");
    // The list falls back to the user data folder when the assets folder cannot be written; this
    // keeps that fallback inside the scratch folder instead of the real user's data.
    setenv("XDG_DATA_HOME", (dir / "data").c_str(), 1);
  }
  void TearDown() override { fs::remove_all(dir); }
  fs::path file() const { return dir / "assets" / "moderation.ini"; }
  void load(const std::string& text) {
    spill(file(), text);
    zeltra_moderation_load((dir / "assets").c_str());
  }
  fs::path dir;
};

TEST_F(Moderation, SavesTheHeaderAndBothSectionsByteForByte) {
  // Checks the expected text itself, so a slip in the literal stops the test here before any file
  // is compared with it.
  ASSERT_EQ(kHeader.size(), 561u);
  zeltra_moderation_load((dir / "assets").c_str());
  EXPECT_EQ(zeltra_moderation_save(), 0);
  EXPECT_EQ(slurp(file()), kHeader) << "an empty list is the header alone";
  // Blocked and ignored keys are added in turn, so the expected file shows that saving groups by
  // level, [ignored] first, and keeps the table's order within each section.
  zeltra_moderation_set("b-1", "Bea", 2);
  zeltra_moderation_set("i-1", "Ian", 1);
  zeltra_moderation_set("b-2", "", 2);
  zeltra_moderation_set("i-2", "Ivy", 1);
  EXPECT_EQ(slurp(file()), kHeader + "\n[ignored]\ni-1 = Ian\ni-2 = Ivy\n\n[blocked]\nb-1 = Bea\nb-2 = \n");
  zeltra_moderation_set("i-1", nullptr, 0);
  zeltra_moderation_set("i-2", nullptr, 0);
  EXPECT_EQ(slurp(file()), kHeader + "\n[blocked]\nb-1 = Bea\nb-2 = \n") << "an empty section is not written";
}

TEST_F(Moderation, LoadingRulesAsOneTable) {
  struct Case {
    const char* name;
    std::string text;
    std::vector<Entry> want;
  };
  // In the last row the first piece is 511 z's with no =, so it counts as a key, far over 39
  // bytes, and is skipped; the rest, "piece = tail", is then read as a line of its own. In the
  // [Blocked] row neither header matches, so no section is ever open and both keys are dropped.
  const std::vector<Case> cases = {
      {"entries before any section are skipped", "a = x\n[blocked]\nb = y\n", {{"b", "y", 2}}},
      {"CRLF reads as LF",
       "[ignored]\r\nk1 = one\r\n\r\n[blocked]\r\nk2 = two\r\n",
       {{"k1", "one", 1}, {"k2", "two", 2}}},
      {"trailing blanks after a section name are trimmed", "[blocked]  \t\nk = v\n", {{"k", "v", 2}}},
      {"section names match with case", "[Blocked]\nk = v\n[ignored] x\nj = w\n", {}},
      {"a line with no = is a key with an empty label", "[blocked]\n  lonely  \n", {{"lonely", "", 2}}},
      {"comments and semicolons are skipped", "[ignored]\n# k = v\n; j = w\n\tm = n\n", {{"m", "n", 1}}},
      {"the label is cut to 63 bytes",
       "[ignored]\nk = " + std::string(70, 'x') + "\n",
       {{"k", std::string(63, 'x'), 1}}},
      {"keys of 40 bytes are skipped",
       "[ignored]\n" + std::string(40, 'k') + " = v\n" + std::string(39, 'k') + " = w\n",
       {{std::string(39, 'k'), "w", 1}}},
      {"an empty key is skipped", "[ignored]\n = v\n", {}},
      {"duplicates stay", "[ignored]\nk = a\n[blocked]\nk = b\n", {{"k", "a", 1}, {"k", "b", 2}}},
      {"a long line is read in pieces of 511 bytes",
       "[blocked]\n" + std::string(511, 'z') + "piece = tail\n",
       {{"piece", "tail", 2}}},
  };
  for (const Case& c : cases) {
    // Each load replaces the whole table, so a row never sees entries from the row before it.
    load(c.text);
    EXPECT_EQ(entries(), c.want) << c.name;
  }
  load("[ignored]\nk = a\n[blocked]\nk = b\n");
  EXPECT_EQ(zeltra_moderation_level("k"), 1) << "lookups find the earlier duplicate";
}

TEST_F(Moderation, The513thEntryAndEverythingAfterAreIgnored) {
  std::string text = "[blocked]\n";
  // Writes key0 to key512: key511 is the 512th entry and still fits, key512 is the first one over.
  for (int i = 0; i < 513; i++) text += "key" + std::to_string(i) + " = n\n";
  text += "[ignored]\nlate = x\n";
  load(text);
  ASSERT_EQ(zeltra_moderation_count(), 512);
  EXPECT_EQ(zeltra_moderation_level("key511"), 2);
  EXPECT_EQ(zeltra_moderation_level("key512"), 0);
  EXPECT_EQ(zeltra_moderation_level("late"), 0);
  zeltra_moderation_set("new", "n", 1);
  EXPECT_EQ(zeltra_moderation_count(), 512) << "a full table drops new entries";
}

TEST_F(Moderation, RemovalMovesTheLastEntryIntoThePlaceAndLevelsChange) {
  load("[ignored]\na = A\nb = B\nc = C\nd = D\n");
  // Level 0 removes. The last entry, d, fills the gap at index 1, giving a, d, c, so an index
  // taken before a removal may name another player after it.
  zeltra_moderation_set("b", "", 0);
  EXPECT_EQ(entries(), (std::vector<Entry>{{"a", "A", 1}, {"d", "D", 1}, {"c", "C", 1}}));
  EXPECT_EQ(slurp(file()), kHeader + "\n[ignored]\na = A\nd = D\nc = C\n");
  // A level change edits the entry in place, so c stays at index 2 for the checks below.
  zeltra_moderation_set("c", "", 2);
  EXPECT_EQ(zeltra_moderation_is_ignored("c"), 1) << "a blocked player is ignored too";
  EXPECT_EQ(zeltra_moderation_is_blocked("c"), 1);
  EXPECT_EQ(zeltra_moderation_level("c"), 2);
  EXPECT_EQ(entries()[2].label, "C") << "an empty label keeps the stored one";
  zeltra_moderation_set("c", "Cleo", 1);
  EXPECT_EQ(entries()[2], (Entry{"c", "Cleo", 1}));
  zeltra_moderation_set("zz", "", 0);
  EXPECT_EQ(zeltra_moderation_count(), 3) << "removing an unknown key does nothing";
  // Adding differs from loading here: the loader skips a key of 40 bytes or more, while this call
  // shortens it.
  zeltra_moderation_set(std::string(45, 'q').c_str(), "", 1);
  EXPECT_EQ(entries().back().key, std::string(39, 'q')) << "keys added are cut to 39 bytes";
}

TEST_F(Moderation, HostileNamesAndKeysNeverAddLines) {
  zeltra_moderation_load((dir / "assets").c_str());
  // Control characters are dropped from the label, so the text after each newline stays part of
  // the name and cannot become a section or an entry.
  zeltra_moderation_set("victim", "Eve\n[blocked]\nX = y\r\t\x7f", 1);
  EXPECT_EQ(slurp(file()), kHeader + "\n[ignored]\nvictim = Eve[blocked]X = y\n") << "the name saves one line";
  // Each of these would read back as something else: = ends the key, a leading [, # or ; makes the
  // line a section or comment, a line break splits it, and outer blanks are trimmed.
  const char* refused[] = {"a=b",      "[blocked]", "#k",         ";k", "line\nbreak", "cr\r",
                           "tab\tkey", "del\x7f",   " [blocked]", " ",  "trailing "};
  for (const char* key : refused) {
    zeltra_moderation_set(key, "name", 2);
    EXPECT_EQ(zeltra_moderation_level(key), 0) << key;
  }
  EXPECT_EQ(zeltra_moderation_count(), 1);
  zeltra_moderation_set("in[side]#;", "ok", 2);
  EXPECT_EQ(zeltra_moderation_level("in[side]#;"), 2) << "only a leading bracket or comment mark is refused";
  // The saved name contains " = " itself; reading it back whole shows that a line is split at its
  // first = only.
  zeltra_moderation_load((dir / "assets").c_str());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"victim", "Eve[blocked]X = y", 1}, {"in[side]#;", "ok", 2}}));
}

// A key with a control character inside (a hand-edited tab) that the loader took can be removed: it no
// longer goes out in the blocked list and the saved file drops it.
TEST_F(Moderation, AStoredKeyWithAControlCharacterCanBeRemoved) {
  load("[blocked]\nab\tcd = Tab\nok = Fine\n");
  ASSERT_EQ(zeltra_moderation_level("ab\tcd"), 2);
  // A new key with a tab would be refused, so this shows that the refusal does not apply to a key
  // already in the table.
  zeltra_moderation_set("ab\tcd", "", 1);
  EXPECT_EQ(zeltra_moderation_level("ab\tcd"), 1);
  zeltra_moderation_set("ab\tcd", "", 2);
  zeltra_moderation_set("ab\tcd", "", 0);
  EXPECT_EQ(zeltra_moderation_level("ab\tcd"), 0);
  EXPECT_EQ(entries(), (std::vector<Entry>{{"ok", "Fine", 2}}));
  char list[64];
  EXPECT_EQ(zeltra_moderation_blocked_list(list, sizeof list), 2u);
  EXPECT_STREQ(list, "ok");
  EXPECT_EQ(slurp(file()), kHeader + "\n[blocked]\nok = Fine\n");
}

TEST_F(Moderation, BlockedListKeepsWholeKeysAndReportsTheFullLength) {
  load("[blocked]\nalpha\nbeta\n[ignored]\nskip\n[blocked]\ngamma\n");
  char buf[64];
  EXPECT_EQ(zeltra_moderation_blocked_list(buf, sizeof buf), 16u);
  EXPECT_STREQ(buf, "alpha;beta;gamma");
  // The result is the length of the full list without its NUL, whatever fits, so a caller can size
  // a buffer as the result plus 1: 5 + 1 + 4 + 1 + 5 = 16 here.
  EXPECT_EQ(zeltra_moderation_blocked_list(buf, 10), 16u);
  EXPECT_STREQ(buf, "alpha") << "\"alpha;beta\" plus its NUL needs 11 bytes";
  EXPECT_EQ(zeltra_moderation_blocked_list(nullptr, 0), 16u);
  load("[ignored]\nonly\n");
  EXPECT_EQ(zeltra_moderation_blocked_list(buf, sizeof buf), 0u);
  EXPECT_STREQ(buf, "");
}

TEST_F(Moderation, AnUnwritableAssetsFolderKeepsTheListInTheUserDataFolder) {
  // A folder that does not exist cannot be written (the tests may run as root, where modes do not bind).
  const fs::path missing = dir / "read-only";
  zeltra_moderation_load(missing.c_str());
  const std::string path = zeltra_moderation_path();
  // rfind with position 0 tests for a prefix; the added slash keeps a sibling folder such as
  // "data2" from matching.
  EXPECT_EQ(path.rfind((dir / "data").string() + "/", 0), 0u) << path;
  zeltra_moderation_set("k", "Kay", 2);
  EXPECT_EQ(slurp(path), kHeader + "\n[blocked]\nk = Kay\n");
  EXPECT_FALSE(fs::exists(missing / "moderation.ini"));
  zeltra_moderation_load(missing.c_str());
  EXPECT_EQ(entries(), (std::vector<Entry>{{"k", "Kay", 2}})) << "read back from the user data folder";
}

TEST_F(Moderation, SaveFailsWhenTheFileCannotBeWritten) {
  // A folder holding a directory named like the file cannot take it.
  fs::create_directories(dir / "assets" / "moderation.ini");
  zeltra_moderation_load((dir / "assets").c_str());
  // The save inside this call fails as well, yet the entry is kept; the explicit save below is
  // where the failure shows.
  zeltra_moderation_set("k", "v", 1);
  EXPECT_EQ(zeltra_moderation_level("k"), 1) << "the change stays in memory";
  EXPECT_EQ(zeltra_moderation_save(), -1);
}

// Killed inside a save (before the new bytes are published, after they are), and at random moments:
// the file on disk is always a whole list.
int kill_at(void* step, zeltra_atomic_step now, const char*) {
  // SIGKILL cannot be caught, so no cleanup runs. Returning 0 at other steps lets the save go on
  // to the one wanted.
  if (now == *static_cast<zeltra_atomic_step*>(step)) raise(SIGKILL);
  return 0;
}

TEST_F(Moderation, AKilledSaveLeavesTheOldOrTheNewFile) {
  std::string text = "[blocked]\n";
  for (int i = 0; i < 400; i++) text += "key" + std::to_string(i) + " = " + std::string(60, 'n') + "\n";
  spill(file(), text);
  zeltra_moderation_load((dir / "assets").c_str());
  // Rewrites the hand-made text in the saver's own form, header included; without this, switching
  // key0 back could not reproduce old_bytes.
  ASSERT_EQ(zeltra_moderation_save(), 0);
  const std::string old_bytes = slurp(file());
  zeltra_moderation_set("key0", "", 1);
  const std::string new_bytes = slurp(file());
  zeltra_moderation_set("key0", "", 2);
  ASSERT_EQ(slurp(file()), old_bytes);

  struct Kill {
    zeltra_atomic_step step;
    const std::string* want;
  };
  for (Kill k : {Kill{ZELTRA_STEP_FSYNC, &old_bytes}, Kill{ZELTRA_STEP_FSYNC_DIR, &new_bytes}}) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Set in the child only, so the parent's own saves run without the hook.
      zeltra_atomic_file_set_fault_hook(kill_at, &k.step);
      zeltra_moderation_set("key0", "", 1);
      // Reached only if the step never came; the normal exit then fails the WIFSIGNALED check.
      // _exit also keeps the child from running the rest of the test program.
      _exit(0);
    }
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    EXPECT_TRUE(WIFSIGNALED(status)) << "the save reached step " << k.step;
    EXPECT_EQ(slurp(file()), *k.want) << "killed at step " << k.step;
    // The child changed the disk but not the parent's memory, where key0 is still 2. Loading first
    // brings the two together before the old state is restored.
    zeltra_moderation_load((dir / "assets").c_str());
    zeltra_moderation_set("key0", "", 2);
    ASSERT_EQ(slurp(file()), old_bytes);
  }

  for (int round = 0; round < 8; round++) {
    pid_t child = fork();
    ASSERT_GE(child, 0);
    if (child == 0) {
      // Levels 1 and 2 alternate so that every pass changes the file; only the parent's kill ends
      // the loop.
      for (int i = 0;; i++) zeltra_moderation_set("key0", "", 1 + (i & 1));
    }
    // The delay grows from 2 ms to 12.5 ms over the eight rounds, so the kill lands at different
    // points of the saving.
    usleep(2000 + 1500 * round);
    kill(child, SIGKILL);
    int status = 0;
    ASSERT_EQ(waitpid(child, &status, 0), child);
    const std::string now = slurp(file());
    EXPECT_TRUE(now == old_bytes || now == new_bytes) << "round " << round << ": " << now.size() << " bytes";
  }
}

}  // namespace
