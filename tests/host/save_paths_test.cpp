/*
 * Checks two host path functions against the real file system: save_paths_distinct, which tells
 * whether two names lead to different files, and cyc_default_save_path, which derives a save file
 * name from an image name. The fixture builds a small tree under /tmp with a game file, a folder
 * and a link to that folder, so the first function has something to resolve. The second is
 * compared with the folder of the running test program.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "host/cyc_saves.h"

namespace {

class SavePaths : public ::testing::Test {
 protected:
  void SetUp() override {
    // mkdtemp writes the chosen name over the X's, so this has to be a writable array.
    char tmpl[] = "/tmp/save_paths_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir_ = tmpl;
    ASSERT_EQ(mkdir((dir_ + "/sub").c_str(), 0755), 0);
    FILE* f = std::fopen((dir_ + "/Game.nes").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fclose(f);
    ASSERT_EQ(symlink((dir_ + "/sub").c_str(), (dir_ + "/link").c_str()), 0);
  }
  void TearDown() override { std::system(("rm -rf '" + dir_ + "'").c_str()); }
  std::string dir_;
};

TEST_F(SavePaths, SameFileIsFoundThroughCaseDotsAndLinks) {
  struct Case {
    std::string a, b;
    bool distinct;
  } cases[] = {
      {dir_ + "/Game.nes", dir_ + "/game.NES", false},         // case does not matter
      {dir_ + "/Game.nes", dir_ + "/sub/../Game.nes", false},  // dots fold
      {dir_ + "/Game.nes", dir_ + "/./Game.nes", false},
      {dir_ + "/sub/x.sav", dir_ + "/link/x.sav", false},  // not there yet, but through a link
      {dir_ + "/sub/new/x.sav", dir_ + "/link/new/x.sav", false},
      {dir_ + "/Game.nes", dir_ + "/Game.sav", true},
      {dir_ + "/Game.nes", "", false},  // unresolvable counts as the same
  };
  for (const Case& c : cases)
    EXPECT_EQ(save_paths_distinct(c.a.c_str(), c.b.c_str()), c.distinct) << c.a << " vs " << c.b;
}

TEST_F(SavePaths, RelativePathsResolveAgainstTheCurrentFolder) {
  char old[4096];
  ASSERT_NE(getcwd(old, sizeof old), nullptr);
  // The current folder belongs to the whole process, so it is put back before TearDown deletes
  // this one. From sub, plain "Game.nes" means sub/Game.nes, hence distinct.
  ASSERT_EQ(chdir((dir_ + "/sub").c_str()), 0);
  EXPECT_FALSE(save_paths_distinct("../Game.nes", (dir_ + "/GAME.nes").c_str()));
  EXPECT_TRUE(save_paths_distinct("Game.nes", (dir_ + "/Game.nes").c_str()));
  ASSERT_EQ(chdir(old), 0);
}

TEST(DefaultSavePath, SitsInSavesBesideTheProgramWithTheImageStem) {
  char exe[4096];
  // readlink adds no terminator, so one byte is kept back for it.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string folder = exe;
  folder = folder.substr(0, folder.rfind('/')) + "/saves";
  // Only the last extension is replaced; the dot in v1.1 stays.
  EXPECT_EQ(cyc_default_save_path("/roms/My Game (v1.1).nes"), folder + "/My Game (v1.1).sav");
  EXPECT_EQ(cyc_default_save_path("noext"), folder + "/noext.sav");
  EXPECT_EQ(cyc_default_save_path("C:\\roms\\a.nes"), folder + "/C:\\roms\\a.sav");  // backslash is a name character
  struct stat st;
  // Asking for a path must leave the folder existing. The rmdir below removes it only if it is
  // empty.
  EXPECT_EQ(stat(folder.c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  rmdir(folder.c_str());
}

}  // namespace
