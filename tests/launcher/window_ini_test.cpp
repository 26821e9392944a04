// launcher-window.ini: its path, its reader's fallbacks and its writer's range.
#include <gtest/gtest.h>
#include <stdio.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

#include "../util/scratch_dir.h"
#include "launcher/shell/launcher_window_ini.h"

namespace {

// Checks the small file that remembers the launcher's window size, from a single number up to the
// whole file. A dimension is valid from 200 to 16384, and 0 is the answer for anything else. The
// reader needs two valid dimensions and otherwise gives 1100 by 880 as a pair; the writer refuses
// sizes outside the same range. The file's path is derived from that of the settings file.
TEST(LauncherWindowIni, Dimension) {
  // Blanks and a plus sign may come first, and blanks or line ends may follow, but a leading
  // newline, inner space or unit is refused. A number too large to convert gives 0 and does not
  // wrap or stop at the limit.
  struct Case {
    const char* text;
    int32_t value;
  } const kCases[] = {{"1280", 1280},
                      {"  +720 \t\r\n", 720},
                      {"200", 200},
                      {"16384", 16384},
                      {"199", 0},
                      {"16385", 0},
                      {"720px", 0},
                      {"", 0},
                      {" ", 0},
                      {"-300", 0},
                      {"99999999999999999999", 0},
                      {"\n800", 0},
                      {"8 00", 0},
                      {nullptr, 0}};
  for (const Case& c : kCases) EXPECT_EQ(launcher_window_dimension(c.text), c.value) << (c.text ? c.text : "(null)");
}

TEST(LauncherWindowIni, PathBesideTheSettingsFile) {
  char out[2048];
  EXPECT_EQ(launcher_window_ini_path("/home/u/game/settings.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "/home/u/game/launcher-window.ini");
  EXPECT_EQ(launcher_window_ini_path("C:\\g\\s.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "C:\\g\\launcher-window.ini");
  EXPECT_EQ(launcher_window_ini_path("settings.ini", out, sizeof out), 1);
  EXPECT_STREQ(out, "launcher-window.ini");
  EXPECT_EQ(launcher_window_ini_path("", out, sizeof out), 0);
  EXPECT_EQ(launcher_window_ini_path(nullptr, out, sizeof out), 0);
  // The file name with its slash takes 20 characters, so 1003 gives a path of 1023 and 1004 one of
  // 1024. The second is refused although out has 2048 bytes: the limit belongs to the function,
  // not to the buffer.
  std::string deep = std::string(1003, 'd') + "/s.ini";
  EXPECT_EQ(launcher_window_ini_path(deep.c_str(), out, sizeof out), 1);
  deep = std::string(1004, 'd') + "/s.ini";
  EXPECT_EQ(launcher_window_ini_path(deep.c_str(), out, sizeof out), 0);
}

TEST(LauncherWindowIni, ReadFallsBackWholeAndWriteKeepsTheRange) {
  testutil::ScratchDir dir;
  std::string path = dir.file("launcher-window.ini");
  // One missing or bad value discards the good one too. Keys must touch the equals sign, a space
  // after the value is harmless, and of two equal keys the last counts, here 950.
  struct Case {
    const char* text;
    int32_t w, h;
  } const kCases[] = {
      {"logical_width=1280\nlogical_height=720 \n", 1280, 720},
      {"logical_width=1280\nlogical_height=720px\n", 1100, 880},
      {"logical_width = 1280\nlogical_height = 720\n", 1100, 880},
      {"logical_width=900\nlogical_width=950\nlogical_height=700\n", 950, 700},
      {"logical_width=900\n", 1100, 880},
      {"logical_width=100\nlogical_height=700\n", 1100, 880},
      {"", 1100, 880},
  };
  for (const Case& c : kCases) {
    FILE* f = fopen(path.c_str(), "wb");
    fputs(c.text, f);
    fclose(f);
    // Starting at -1 reveals an output that the reader did not set.
    int32_t w = -1, h = -1;
    launcher_window_ini_read(path.c_str(), &w, &h);
    EXPECT_EQ(w, c.w) << c.text;
    EXPECT_EQ(h, c.h) << c.text;
  }
  int32_t w = -1, h = -1;
  launcher_window_ini_read(dir.file("missing.ini").c_str(), &w, &h);
  EXPECT_EQ(w, 1100);
  EXPECT_EQ(h, 880);

  EXPECT_EQ(launcher_window_ini_write(path.c_str(), 900, 700), 1);
  std::vector<unsigned char> bytes = testutil::read_file(path);
  EXPECT_EQ(std::string(bytes.begin(), bytes.end()),
            "# Launcher dimensions in logical UI units.\nlogical_width=900\nlogical_height=700\n");
  EXPECT_EQ(launcher_window_ini_write(path.c_str(), 199, 700), 0);
  EXPECT_EQ(launcher_window_ini_write(path.c_str(), 900, 16385), 0);
  // The refused writes must leave the earlier file alone; w and h still hold the fallback here, so
  // 900 by 700 can only come from the file.
  launcher_window_ini_read(path.c_str(), &w, &h);
  EXPECT_EQ(w, 900);
  EXPECT_EQ(h, 700);
}

// A pipe at the file's place is not read: the launcher would wait for a writer before its window
// opened. The read runs in a child so that a wait fails the test instead of holding it.
TEST(LauncherWindowIni, PipeIsNotReadAndNeverWaitedOn) {
  testutil::ScratchDir dir;
  const std::string path = dir.file("launcher-window.ini");
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // Opening a pipe for reading blocks until a writer appears. If that happens, the alarm's
    // signal ends the child after five seconds and the parent sees WIFSIGNALED.
    alarm(5);
    int32_t w = -1, h = -1;
    launcher_window_ini_read(path.c_str(), &w, &h);
    // _exit keeps the child from running the destructors and test code that belong to the parent;
    // the exit code carries the verdict.
    _exit(w == 1100 && h == 880 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "the read waited on the pipe" : "not the fallback size");
  // The reader must also leave the pipe where it is, neither removed nor replaced by a regular
  // file.
  struct stat st;
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

}  // namespace
