// config.ini: the writer against a golden file, write-then-read, the reader's edge cases, the
// launcher's [KeyMap] section across a window save, and failed saves.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <functional>
#include <sstream>
#include <string>

#include "util/atomic_file_seam.h"
#include "window/cyc_settings.h"

namespace {

// Reads raw bytes, so comparisons see exact line endings. A file that cannot be opened gives an
// empty string.
std::string read_file(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  std::stringstream ss;
  ss << f.rdbuf();
  return ss.str();
}

// Replaces any earlier content. The stream closes on return, so the text is in the file before a
// load opens it.
void write_file(const std::string& path, const std::string& text) {
  std::ofstream f(path, std::ios::binary);
  f << text;
}

// Every test works in a new temporary folder, so a leftover config.ini or .tmp file cannot affect
// another test.
struct Settings : ::testing::Test {
  std::string dir;
  std::string path;
  void SetUp() override {
    // mkdtemp writes the chosen name over the X characters, so this has to be a writable array.
    char tmpl[] = "/tmp/cyc_settings_XXXXXX";
    ASSERT_NE(mkdtemp(tmpl), nullptr);
    dir = tmpl;
    path = dir + "/config.ini";
  }
  // A recursive delete, because tests also leave folders, links and a pipe behind.
  void TearDown() override { std::system(("rm -rf '" + dir + "'").c_str()); }

  // Reads the text over defaults; returns the record and the warnings written.
  cyc_settings load_text(const std::string& text, std::string* warnings = nullptr) {
    write_file(path, text);
    cyc_settings s;
    // The load changes only what the text names, so the record must hold the defaults first.
    cyc_settings_default(&s);
    char* buf = nullptr;
    size_t len = 0;
    FILE* w = open_memstream(&buf, &len);
    EXPECT_EQ(cyc_settings_load(&s, path.c_str(), w, nullptr), 1);
    // The stream's buffer and length are reliable only after it is closed or flushed, so closing
    // comes before reading them. The buffer then belongs to the caller, who frees it.
    std::fclose(w);
    if (warnings) *warnings = std::string(buf, len);
    std::free(buf);
    return s;
  }
};

// The comparison is byte for byte, so a change to a default, a key's name, the order or the
// spacing also needs a new golden file.
TEST_F(Settings, DefaultsWrittenEqualTheGoldenFile) {
  cyc_settings s;
  cyc_settings_default(&s);
  ASSERT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 1);
  EXPECT_EQ(read_file(path), read_file(CYC_TEST_SOURCE_DIR "/window/data/config_defaults.ini"));
  // A finished save leaves no temporary file beside the settings.
  struct stat st;
  EXPECT_NE(stat((path + ".tmp").c_str(), &st), 0);
}

// The second record starts from the defaults, so a key that the writer or the reader forgets comes
// back as its default and shows up wherever the value set here differs.
TEST_F(Settings, WriteThenReadGivesTheSameRecord) {
  cyc_settings s;
  cyc_settings_default(&s);
  s.scale = 7;
  s.fullscreen = 2;
  s.integer_scale = 0;
  s.linear = 1;
  s.sharp = 1;
  // Paths of 511 characters: the longest each field holds.
  std::string shader(511, 's'), dir(511, 'd'), bios(511, 'b');
  // The prefix has 15 characters and replaces 15, so the length stays 511.
  shader.replace(0, 15, "assets/shaders/");
  // 512 bytes take the terminator along with the 511 characters.
  std::memcpy(s.shader, shader.c_str(), 512);
  std::memcpy(s.hd_pack_dir, dir.c_str(), 512);
  std::memcpy(s.fds_bios, bios.c_str(), 512);
  s.vsync = 0;
  s.audio = 0;
  s.volume = 35;
  s.skip_launcher = 1;
  s.rewind = 0;
  s.rewind_depth = 240;
  s.rewind_interval = 60;
  std::snprintf(s.player_name, sizeof s.player_name, "%s", std::string(63, 'p').c_str());
  s.view_mode = 2;
  s.zapper_mouse = 0;
  s.zapper_crosshair = 0;
  s.hd_pack = 0;
  std::snprintf(s.game_profile, sizeof s.game_profile, "gravenhall");
  s.synthesis = 1;
  cyc_bindings& b = s.bindings;
  b.source[0] = 2;
  b.source[1] = 0;
  std::snprintf(b.device[0], sizeof b.device[0], "%s", std::string(39, 'g').c_str());
  b.deadzone[0] = 0;
  b.deadzone[1] = 100;
  b.buttons[1][0] = {4, 101};              // A, leftx+
  // The chord code is 1000 + 32767 = 33767, with bits 0 to 14 set.
  b.buttons[1][7] = {225, 1000 + 0x7FFF};  // LShift, a chord of 15 buttons: 99 characters
  b.game_buttons[0][0] = {20, 110};        // Q, righttrigger-
  b.game_buttons[1][1] = {0, 21};          // touchpad
  b.shortcuts[3] = {0, 1003};              // a+x
  b.shortcuts[6] = {0, 0};
  ASSERT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 1);
  // Looking at the text itself catches a path that is cut on writing, apart from what the reader
  // makes of it.
  EXPECT_NE(read_file(path).find("Shader = " + shader + "\n"), std::string::npos);
  EXPECT_NE(read_file(path).find("HdPackDir = " + dir + "\n"), std::string::npos);

  cyc_settings back;
  cyc_settings_default(&back);
  ASSERT_EQ(cyc_settings_load(&back, path.c_str(), stderr, nullptr), 1);
  // The exceptions: zapper_given shows both Zapper keys as given; fds_mode and the disabled
  // shortcuts are never written.
  EXPECT_EQ(back.zapper_given, 3u);
  // Has to come before the byte comparison, which would otherwise stop at this expected
  // difference.
  back.zapper_given = s.zapper_given;
  // Compares raw bytes, including those after each text's terminator, so the reader must leave the
  // same bytes there as the code above.
  EXPECT_EQ(0, std::memcmp(&back, &s, sizeof s));
  EXPECT_STREQ(back.shader, shader.c_str());
  EXPECT_EQ(back.bindings.buttons[1][7].pad, 1000 + 0x7FFF);
}

// One text for the reader, with the changes it should make to the default record. An empty warning
// means that nothing may be reported; null means that only the start of the message is checked.
struct edge_case {
  std::string text;
  std::function<void(cyc_settings&)> expect;  // applied to the defaults
  const char* warning;                        // with PATH for the file's path
};

// Numbers out of range are moved to the nearest limit without a warning, while text that cannot be
// read keeps the default and is reported with its line. Sections and keys in unknown places are
// ignored silently.
TEST_F(Settings, ReaderEdgeCases) {
  const edge_case cases[] = {
      {"[display]\nwindowscale = 12\n", [](cyc_settings& s) { s.scale = 8; }, ""},
      {"[DISPLAY]\nWindowScale = 0\n", [](cyc_settings& s) { s.scale = 1; }, ""},
      {"[Display]\nWindowScale = 3x\n", [](cyc_settings&) {},
       "PATH:2: cannot read WindowScale = 3x (kept the default)\n"},
      {"[Display]\nWindowScale =   +4  \nFullscreen = -3\nVSync = 7\nLinearFilter = 0\n",
       [](cyc_settings& s) {
         // A plus sign and blanks around the number are accepted, and 7 for a switch comes out as
         // 1. Fullscreen = -3 ends at the default.
         s.scale = 4;
         s.vsync = 1;
       },
       ""},
      {"[Display]\nWindowScale = 99999999999\n", [](cyc_settings& s) { s.scale = 8; }, ""},
      {"[Rewind]\nDepth = 2\nInterval = 0\n",
       [](cyc_settings& s) {
         // The lower limits: a depth of 2 rises to 4 and an interval of 0 to 1.
         s.rewind_depth = 4;
         s.rewind_interval = 1;
       },
       ""},
      {"[Rewind]\nDepth = 500\nInterval = 61\n",
       [](cyc_settings& s) {
         // The upper limits: a depth of 500 falls to 240 and an interval of 61 to 60.
         s.rewind_depth = 240;
         s.rewind_interval = 60;
       },
       ""},
      // The binding prefixes and the player part compare with case; Shortcuts does not.
      {"[keyboard.Player1]\na = Q\n[Keyboard.Player3]\na = Q\n[Keyboard.Player1x]\na = Q\n[Keyboard]\na = Q\n"
       "[Keyboard.player1]\na = Q\n",
       [](cyc_settings&) {}, ""},
      {"[Keyboard.Player2]\nA = Q\nl = W\nmenu = E\n[Keyboard.shortcuts]\nMenu = Q\nl = W\n",
       [](cyc_settings& s) {
         // Each section takes its own names only: menu is ignored under a player, and l under the
         // shortcuts. Index 1 is the second player, and 20 and 26 are the scancodes of Q and W.
         s.bindings.buttons[1][0].key = 20;
         s.bindings.game_buttons[1][0].key = 26;
         s.bindings.shortcuts[1].key = 20;
       },
       ""},
      {"[Gamepad.Player1]\na = b\nb = bogus\nstart = Q\n", [](cyc_settings& s) { s.bindings.buttons[0][0].pad = 2; },
       "PATH:3: cannot read b = bogus (kept the default)\nPATH:4: cannot read start = Q (kept the default)\n"},
      {"[Keyboard.Player1]\nselect = bogus key\nstart = enter\n", [](cyc_settings&) {},
       "PATH:2: cannot read select = bogus key (kept the default)\n"},
      {"[Zapper]\nMouse = off\nCrosshair = TRUE\nOther = maybe\nOther = 5\n",
       [](cyc_settings& s) {
         s.zapper_mouse = 0;
         // Bit 1 stands for Mouse and bit 2 for Crosshair, so both give 3. The bit records that
         // the key was present, even if its value equals the default, as for Crosshair here.
         s.zapper_given = 3;
       },
       "PATH:4: cannot read Other = maybe (kept the default)\n"},
      {"[Zapper]\nCrosshair = 0\n",
       [](cyc_settings& s) {
         s.zapper_crosshair = 0;
         // With Crosshair alone in the file, only bit 2 is set.
         s.zapper_given = 2;
       },
       ""},
      {"[Audio]\nSynthesis = BAND-LIMITED\n", [](cyc_settings& s) { s.synthesis = 1; }, ""},
      {"[Audio]\nSynthesis =\nVolume = 101\n", [](cyc_settings&) {},
       "PATH:2: cannot read Synthesis =  (kept the default)\n"},
      {"[Display]\nShader = " + std::string(512, 'x') + "\n", [](cyc_settings&) {},
       nullptr},  // checked below: the value is too long for a fixed text
      {"[Netplay]\nPlayerName = " + std::string(100, 'n') + "\n",
       [](cyc_settings& s) { std::snprintf(s.player_name, sizeof s.player_name, "%s", std::string(63, 'n').c_str()); },
       ""},
      {"  # WindowScale = 5\n; x\n[Display]\n   # Fullscreen = 1\nShader = a=b\nVSync\n",
       [](cyc_settings& s) { std::snprintf(s.shader, sizeof s.shader, "a=b"); }, ""},
      {"WindowScale = 5\n[Display\nWindowScale = 6\n[Nowhere]\nWindowScale = 7\n", [](cyc_settings& s) { s.scale = 6; },
       ""},
      {"[Input]\nPlayer1Source = 7\nplayer1Source = 0\nPlayer2source = 0\nPlayer2Deadzone = 150\nPlayer1Device = " +
           std::string(45, 'd') + "\nGameProfile = gh\n",
       [](cyc_settings& s) {
         // Source 7 falls to 2, and the later player1Source = 0 does not count because the player
         // part compares with case. Player2source does count, since the rest of the key ignores
         // case.
         s.bindings.source[0] = 2;
         s.bindings.source[1] = 0;
         s.bindings.deadzone[1] = 100;
         // The device text has 45 characters and its field holds 39 and a terminator.
         std::snprintf(s.bindings.device[0], 40, "%s", std::string(39, 'd').c_str());
         std::snprintf(s.game_profile, sizeof s.game_profile, "gh");
       },
       ""},
      {"[Game]\nViewMode = 5\nOther = 1\n", [](cyc_settings& s) { s.view_mode = 2; }, ""},
      // A line longer than the 1024-byte buffer is read in pieces.
      {"[Netplay]\nPlayerName = " + std::string(1500, 'a') + "\n[Display]\nWindowScale = bad\n",
       [](cyc_settings& s) { std::snprintf(s.player_name, sizeof s.player_name, "%s", std::string(63, 'a').c_str()); },
       "PATH:5: cannot read WindowScale = bad (kept the default)\n"},
  };
  // Warnings count the pieces read, not the lines of the file. In the last case the long name
  // takes two reads, numbered 2 and 3, so the bad WindowScale on the fourth line is reported as 5.
  for (const edge_case& c : cases) {
    std::string warnings;
    cyc_settings got = load_text(c.text, &warnings);
    cyc_settings want;
    cyc_settings_default(&want);
    c.expect(want);
    // Comparing the whole record also catches a change to a field that the case does not mention.
    EXPECT_EQ(0, std::memcmp(&got, &want, sizeof got)) << c.text;
    if (c.warning) {
      std::string expected = c.warning;
      // Replaces every PATH, since one text may expect several warnings.
      for (size_t at; (at = expected.find("PATH")) != std::string::npos;) expected.replace(at, 4, path);
      EXPECT_EQ(warnings, expected) << c.text;
    } else {
      // rfind with position 0 tests whether the text starts with this.
      EXPECT_EQ(warnings.rfind(path + ":2: cannot read Shader = xxx", 0), 0u) << warnings.substr(0, 80);
    }
  }
}

TEST_F(Settings, MissingFileLeavesTheRecordUntouched) {
  cyc_settings s;
  // A pattern unlike any sensible settings makes it visible if the load resets or fills the record
  // before it finds that the file is absent.
  std::memset(&s, 0x5A, sizeof s);
  cyc_settings before = s;
  EXPECT_EQ(cyc_settings_load(&s, (dir + "/absent.ini").c_str(), stderr, nullptr), 0);
  EXPECT_EQ(0, std::memcmp(&s, &before, sizeof s));
}

// A pipe named as the settings file is not read: the start up would wait for a writer for ever.
// The load runs in a child so that a wait fails the test instead of holding it.
TEST_F(Settings, PipeIsNotReadAndNeverWaitedOn) {
  // Opening a pipe for reading normally blocks until another process opens it for writing, and
  // nobody does here.
  ASSERT_EQ(mkfifo(path.c_str(), 0600), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // If the load blocks, the alarm signal ends the child after five seconds, and the parent sees
    // a signal instead of an exit code.
    alarm(5);
    cyc_settings s;
    cyc_settings_default(&s);
    const cyc_settings before = s;
    const int loaded = cyc_settings_load(&s, path.c_str(), nullptr, nullptr);
    // _exit leaves without running the test program's own cleanup in the child. The code is 0 only
    // if the load refused the pipe and left the record alone.
    _exit(loaded == 0 && std::memcmp(&s, &before, sizeof s) == 0 ? 0 : 1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
      << (WIFSIGNALED(status) ? "the load waited on the pipe" : "the pipe was read as settings");
  struct stat st;
  // The load must not have removed the pipe or put a file in its place.
  ASSERT_EQ(lstat(path.c_str(), &st), 0);
  EXPECT_TRUE(S_ISFIFO(st.st_mode));
}

// The window rewrites its own sections from the record and carries over those it does not know.
// [keyboard.player1] counts as unknown because binding sections compare with case, so its
// lower-case name is kept as it stands.
TEST_F(Settings, LauncherSectionsSurviveAWindowSave) {
  // The uneven blanks, the comment and the empty line would be lost if the section were parsed and
  // written anew.
  const std::string keymap =
      "[KeyMap]\n"
      "Rewind = Ctrl+Alt+R\n"
      "; the launcher's own comment\n"
      "  SaveStateMenu   =   F7  \n"
      "\n";
  const std::string other = "[Launcher.Recent]\nItem0 = /games/a.nes\n";
  // The foreign sections stand between the window's own, and the last line has no newline, so the
  // save has to gather them and still end each line properly.
  write_file(path, "# old header\n[Display]\nWindowScale = 5\n" + keymap +
                       "[Audio]\nVolume = 20\n[keyboard.player1]\na = Q\n" + other + "[Game]\nViewMode = 1");
  cyc_settings s;
  cyc_settings_default(&s);
  ASSERT_EQ(cyc_settings_load(&s, path.c_str(), stderr, nullptr), 1);
  EXPECT_EQ(s.scale, 5);
  EXPECT_EQ(s.volume, 20);
  ASSERT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 1);
  const std::string text = read_file(path);
  const std::string golden_tail = "[Game]\nViewMode = 1\n";
  // After the writer's own sections, the others in file order, byte for byte.
  const std::string carried = keymap + "[keyboard.player1]\na = Q\n" + other;
  ASSERT_GE(text.size(), carried.size());
  EXPECT_EQ(text.substr(text.size() - carried.size()), carried);
  EXPECT_NE(text.find(golden_tail + carried), std::string::npos);
  // Text before the first section belongs to none and is not carried over.
  EXPECT_EQ(text.find("# old header"), std::string::npos);
  // The writer puts out the full section, including the Enabled key that the old file did not
  // have.
  EXPECT_NE(text.find("[Audio]\nEnabled = 1\nVolume = 20\n"), std::string::npos);
  // A second save gives the same file.
  ASSERT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 1);
  // Repeated saves must not duplicate the carried sections or let blank lines pile up.
  EXPECT_EQ(read_file(path), text);
}

// The new text goes to a .tmp file that is then moved over the old one, so a failure at any step
// tried here leaves the old settings whole.
TEST_F(Settings, FailedSaveKeepsTheOldFile) {
  write_file(path, "[Display]\nWindowScale = 5\n");
  cyc_settings s;
  cyc_settings_default(&s);
  // The temporary file cannot be created.
  ASSERT_EQ(mkdir((path + ".tmp").c_str(), 0777), 0);
  EXPECT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 0);
  EXPECT_EQ(read_file(path), "[Display]\nWindowScale = 5\n");
  ASSERT_EQ(rmdir((path + ".tmp").c_str()), 0);
  // The writes fail (a full disk): the temporary file goes, the old file stays.
  zeltra_atomic_file_set_fault_hook(
      [](void*, zeltra_atomic_step step, const char*) { return step == ZELTRA_STEP_WRITE ? ENOSPC : 0; }, nullptr);
  EXPECT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 0);
  // The hook stays set until it is cleared, and the later save through the link has to succeed.
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  EXPECT_EQ(read_file(path), "[Display]\nWindowScale = 5\n");
  struct stat st;
  // lstat looks at the name itself, so even a link that points nowhere would be noticed.
  EXPECT_NE(lstat((path + ".tmp").c_str(), &st), 0);
  // A link left at the temporary name is never written through: the file it names keeps its bytes.
  const std::string other = dir + "/other.txt";
  write_file(other, "other");
  ASSERT_EQ(symlink(other.c_str(), (path + ".tmp").c_str()), 0);
  EXPECT_EQ(cyc_settings_save(&s, path.c_str(), nullptr), 1);
  EXPECT_EQ(read_file(other), "other");
  EXPECT_NE(lstat((path + ".tmp").c_str(), &st), 0);
  write_file(path, "[Display]\nWindowScale = 5\n");
  // The move fails: the path is a folder.
  const std::string folder = dir + "/folder.ini";
  ASSERT_EQ(mkdir(folder.c_str(), 0777), 0);
  // An entry inside keeps the folder from being replaced by the move.
  ASSERT_EQ(mkdir((folder + "/x").c_str(), 0777), 0);
  EXPECT_EQ(cyc_settings_save(&s, folder.c_str(), nullptr), 0);
  EXPECT_NE(lstat((folder + ".tmp").c_str(), &st), 0);
}

// Collects each key and value in the order of the calls, so one comparison shows both what was
// passed on and what was not.
struct hook_log {
  std::string keys;
};

void load_key(void* user, const char* key, const char* value) {
  static_cast<hook_log*>(user)->keys += std::string(key) + "=" + value + ";";
}
// Writes a complete line, newline included, straight into the file being saved.
void save_keys(void*, FILE* out) { std::fputs("Difficulty = 2\n", out); }

// Only keys in [Game] that the window does not know reach the hook. ViewMode is read by the window
// itself, and the Difficulty under [Display] is not passed on.
TEST_F(Settings, GameHooksReadAndWriteTheGameKeys) {
  hook_log log;
  const cyc_settings_game_hooks hooks = {&log, load_key, save_keys};
  cyc_settings s;
  cyc_settings_default(&s);
  write_file(path, "[Game]\nViewMode = 1\nDifficulty = 3\n[Display]\nDifficulty = 4\n");
  ASSERT_EQ(cyc_settings_load(&s, path.c_str(), nullptr, &hooks), 1);
  EXPECT_EQ(log.keys, "Difficulty=3;");
  EXPECT_EQ(s.view_mode, 1);
  // The file on disk no longer has a [Game] section, so the ViewMode saved below can only come
  // from the record.
  write_file(path, "[KeyMap]\nTurbo = T\n");
  ASSERT_EQ(cyc_settings_save(&s, path.c_str(), &hooks), 1);
  const std::string text = read_file(path);
  // The game's lines must follow ViewMode directly. Written after the carried sections, they would
  // be read back as part of [KeyMap].
  const std::string tail = "[Game]\nViewMode = 1\nDifficulty = 2\n[KeyMap]\nTurbo = T\n";
  EXPECT_EQ(text.substr(text.size() - tail.size()), tail);
}

TEST_F(Settings, DefaultPathIsBesideTheExecutable) {
  char exe[4096];
  // readlink adds no terminator, so one byte is kept free for it and set by hand.
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string folder = exe;
  // Cuts at the last slash and drops the slash too, leaving the folder alone.
  folder.resize(folder.find_last_of('/'));
  EXPECT_EQ(std::string(cyc_settings_default_path()), folder + "/config.ini");
}

// A program folder the user cannot write: the settings move to the user's data folder, while the
// files shipped beside the program are still looked for beside it. The child runs as nobody,
// since the folder is writable for root.
TEST_F(Settings, ReadOnlyProgramFolderMovesOnlyTheWrittenFiles) {
  char exe[4096];
  const ssize_t n = readlink("/proc/self/exe", exe, sizeof exe - 1);
  ASSERT_GT(n, 0);
  exe[n] = '\0';
  std::string folder = exe;
  const std::string program = folder.substr(folder.find_last_of('/') + 1);
  folder.resize(folder.find_last_of('/'));
  const std::string home = dir + "/home";
  // mkdtemp creates the folder for its owner only, and the child needs to pass through it under
  // another user.
  ASSERT_EQ(chmod(dir.c_str(), 0755), 0);
  ASSERT_EQ(mkdir(home.c_str(), 0777), 0);
  // The process's umask may take bits away from the mode given to mkdir, so the mode is set again.
  ASSERT_EQ(chmod(home.c_str(), 0777), 0);
  // Flushing before the fork keeps the child from inheriting output that is still buffered.
  std::fflush(nullptr);
  // The change of user and of the environment stays in the child, so later tests are not affected.
  const pid_t child = fork();
  if (child == 0) {
    // The group goes first, because after giving up root the process may no longer change it.
    if (setgid(65534) != 0 || setuid(65534) != 0) _exit(9);
    // Exit codes 8 and 9 mean that the situation could not be set up, and the parent skips the
    // test. Codes 1 and 2 tell which path was wrong.
    if (access(folder.c_str(), W_OK) == 0) _exit(8);
    setenv("HOME", home.c_str(), 1);
    // With this variable unset the data folder has to be derived from HOME, as .local/share and
    // the program's name.
    unsetenv("XDG_DATA_HOME");
    if (std::string(cyc_settings_default_path()) != home + "/.local/share/" + program + "/config.ini") _exit(1);
    for (const char* name : {"mods", "keybinds.ini", "debug.ini"})
      if (std::string(cyc_settings_beside_program(name)) != folder + "/" + name) _exit(2);
    _exit(0);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFEXITED(status));
  if (WEXITSTATUS(status) == 9 || WEXITSTATUS(status) == 8) GTEST_SKIP() << "cannot run as a user without write access";
  EXPECT_EQ(WEXITSTATUS(status), 0);
  // With a writable folder both are beside the program.
  EXPECT_EQ(std::string(cyc_settings_beside_program("debug.ini")), folder + "/debug.ini");
}

// A profile fills in a shortcut the user has not changed and leaves one the user has. Shortcut 0
// takes guide, which is code 6, while shortcut 1 keeps the user's 2 instead of leftstick.
TEST_F(Settings, ProfileKeepsTheUsersOwnShortcuts) {
  cyc_binding_profile profile = {};
  profile.name = "gh";
  profile.l_key = "Q";
  profile.l_pad = "y";
  profile.r_pad = "not a button";
  profile.shortcut_pads[0] = "guide";
  profile.shortcut_pads[1] = "leftstick";
  cyc_settings s;
  cyc_settings_default(&s);
  s.bindings.shortcuts[1].pad = 2;  // the user's own menu button
  cyc_settings_profile(&s, &profile);
  EXPECT_EQ(s.bindings.shortcuts[0].pad, 6);
  EXPECT_EQ(s.bindings.shortcuts[1].pad, 2);
  EXPECT_STREQ(s.game_profile, "gh");
  // The profile's game buttons reach the bindings through cyc_bindings_profile.
  cyc_bindings b;
  cyc_bindings_default(&b);
  cyc_bindings_profile(&b, &profile);
  // The first index is the player and the second the game button. The profile's key goes to the
  // first player only, since two players cannot share one key, while its pad button y, code 4,
  // goes to both.
  EXPECT_EQ(b.game_buttons[0][0].key, 20);
  EXPECT_EQ(b.game_buttons[1][0].key, 0);
  EXPECT_EQ(b.game_buttons[0][0].pad, 4);
  EXPECT_EQ(b.game_buttons[1][0].pad, 4);
  // The profile's name for the second pad button cannot be read, so that binding stays empty.
  EXPECT_EQ(b.game_buttons[0][1].pad, 0);
  // The same profile again changes nothing.
  s.bindings.shortcuts[0].pad = 10;
  cyc_settings_profile(&s, &profile);
  EXPECT_EQ(s.bindings.shortcuts[0].pad, 10);
}

}  // namespace
