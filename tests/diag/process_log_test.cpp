/*
 * Runs code that uses the process log in forked children and then reads what they left behind:
 * exit status, standard error, log files and crash dumps. LogRun ties this together by pointing
 * the child at a folder of its own through an environment variable and letting the parent search
 * the files afterwards. A child reports a failed step as a non-zero return, which arrives in the
 * parent as the status. Two cases work without LogRun: the display adapter test calls its function
 * directly on a made-up tree, and the terminal test starts the built program under a
 * pseudo-terminal.
 */
#include "host/cyc_process_log.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>

#include <regex>
#include <thread>

#include "tests/diag/diag_fixture.h"

namespace fs = std::filesystem;

namespace {

// The process log is process-wide state, so every case runs in a child with its own folder.
struct LogRun {
  // Declared before folder, whose initialiser uses it: members are initialised in the order of
  // declaration.
  testutil::ScratchDir dir;
  std::string folder = dir.file("diag");
  // Stays -1 until run has finished, a value no child's exit can produce.
  int status = -1;

  // Sets the variable inside the child, before the body can open a log, so the parent's
  // environment stays as it was. The body's return value becomes the exit code; a death by signal
  // arrives as 128 plus its number.
  void run(const std::function<int()>& body) {
    status = diagtest::run_child(
        [&] {
          ::setenv("NESZELTRA_DIAGNOSTICS_DIR", folder.c_str(), 1);
          return body();
        },
        dir.file("stderr.txt"));
  }
  // Takes the extension with its dot and returns full paths. They are sorted because a directory
  // is listed in no fixed order; a folder that was not created gives an empty list.
  std::vector<std::string> files(const std::string& ext) const {
    std::vector<std::string> out;
    if (!fs::exists(folder)) return out;
    for (const auto& e : fs::directory_iterator(folder)) {
      if (e.path().extension() == ext) out.push_back(e.path().string());
    }
    std::sort(out.begin(), out.end());
    return out;
  }
  // The first log in name order, or empty text if there is none, so a missing log shows up as a
  // failed search in the caller.
  std::string log() const {
    auto logs = files(".log");
    return logs.empty() ? std::string() : diagtest::slurp(logs.front());
  }
};

// Moves on by one character after a match, so overlapping matches count too: "aa" is found twice
// in "aaa".
size_t count(const std::string& text, const std::string& what) {
  size_t n = 0;
  for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) ++n;
  return n;
}

}  // namespace

TEST(ProcessLog, NameBannerHeartbeatsAndRedirectedOutput) {
  LogRun r;
  const std::string out = r.dir.file("stdout.txt");
  pid_t child = 0;
  r.run([&] {
    // Standard output goes to a file before the log starts, so the log meets output that is
    // already redirected and has to leave it there.
    if (!std::freopen(out.c_str(), "w", stdout)) return 9;
    cyc_diagnostics_startup();
    std::printf("to the file\n");
    // Of these seven frames, 0, 1, 300 and 600 get a heartbeat; 2, 299 and 301 are there to show
    // that their neighbours do not.
    for (std::uint64_t f : {0, 1, 2, 299, 300, 301, 600}) cyc_diagnostics_frame(f, f * 29781, 0xC000 + unsigned(f));
    cyc_diagnostics_note("a note %d", 5);
    cyc_diagnostics_exit(0);
    std::fflush(stdout);
    return 0;
  });
  (void)child;
  EXPECT_EQ(r.status, 0);
  auto logs = r.files(".log");
  ASSERT_EQ(logs.size(), 1u);
  EXPECT_TRUE(
      std::regex_match(fs::path(logs[0]).filename().string(), std::regex(R"(neszeltra-\d{8}-\d{6}-\d{3}-\d+-1\.log)")))
      << logs[0];
  std::string log = r.log();
  EXPECT_EQ(
      log.rfind("[diagnostics] session version=0.2.0 revision=unknown pointer_bits=64 time=UTC backend=cycle\n", 0),
      0u);
  EXPECT_NE(log.find("[diagnostics] Linux pid="), std::string::npos);
  EXPECT_NE(log.find("crash_handler=ready"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] startup: entered main; initializing host\n"), std::string::npos);
  for (int f : {0, 1, 300, 600}) {
    char line[96];
    // Rebuilds the line from the same formulas as the child: frame 600 gives cycles 600 * 29781 =
    // 17868600 and pc C000 + 258 hex = C258.
    std::snprintf(line, sizeof line, "[diagnostics] heartbeat frame=%d cycles=%d pc=%04X\n", f, f * 29781, 0xC000 + f);
    EXPECT_EQ(count(log, line), 1u) << line;
  }
  // The total of four rules out heartbeats for frames other than those checked above.
  EXPECT_EQ(count(log, "heartbeat"), 4u);
  EXPECT_NE(log.find("[diagnostics] a note 5\n"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] exit code=0 frame=600 cycles=17868600 pc=C258\n"), std::string::npos);
  // Once cyc_diagnostics_exit has recorded a code, the line for an unrecorded exit must stay out.
  EXPECT_EQ(log.find("process exit without recorded return code"), std::string::npos);
  EXPECT_EQ(diagtest::slurp(out), "to the file\n");
  EXPECT_EQ(log.find("to the file"), std::string::npos);
}

TEST(ProcessLog, DisableAndEnableMakeASecondFile) {
  LogRun r;
  r.run([] {
    // The second call finds the log already on: it succeeds too and makes no file of its own, as
    // the count of two files below confirms.
    if (!cyc_diagnostics_enable() || !cyc_diagnostics_enable()) return 1;
    cyc_diagnostics_disable();
    if (cyc_diagnostics_active()) return 2;
    // Written between the two logs, so it has nowhere to go; the last check makes sure it was not
    // kept for the second file.
    cyc_diagnostics_note("lost");
    if (!cyc_diagnostics_enable()) return 3;
    // A plain return would end the child through _Exit in run_child, which skips at-exit handlers,
    // and the line expected in the second log would be missing.
    std::exit(0);  // runs the at-exit handler
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  auto logs = r.files(".log");
  ASSERT_EQ(logs.size(), 2u);
  EXPECT_EQ(logs[0].substr(logs[0].size() - 6), "-1.log");
  EXPECT_EQ(logs[1].substr(logs[1].size() - 6), "-2.log");
  std::string first = diagtest::slurp(logs[0]);
  // No frame was reported in this child, so the closing line carries zeros.
  EXPECT_NE(first.find("[diagnostics] diagnostics stopped frame=0 cycles=0 pc=0000\n"), std::string::npos);
  std::string second = diagtest::slurp(logs[1]);
  EXPECT_NE(second.find("process exit without recorded return code"), std::string::npos);
  EXPECT_EQ(second.find("lost"), std::string::npos);
}

// A folder that cannot be made (its parent is missing): one line, no fallback, the run goes on; the
// retry when the mods start fails again without a second line.
TEST(ProcessLog, UnusableFolderFromTheVariable) {
  LogRun r;
  // Set before run, which hands this path to the child. The parent folder "missing" does not
  // exist, so creating diag in it fails with errno 2, ENOENT.
  r.folder = r.dir.file("missing/diag");
  r.run([] {
    bool ok = cyc_diagnostics_enable();
    cyc_diagnostics_note("nowhere");
    // The retry runs only while ok is still false, which is the expected path; a success of either
    // call makes the child return 1.
    ok = ok || cyc_diagnostics_enable();
    // Called with no log open: the run has to get past it and reach its return.
    cyc_diagnostics_sync();
    return ok ? 1 : 0;
  });
  EXPECT_EQ(r.status, 0);
  // Compared as a whole, so a second line from the retry or from the note would fail the test.
  EXPECT_EQ(diagtest::slurp(r.dir.file("stderr.txt")), "[diagnostics] Cannot create a session log (errno=2)\n");
  EXPECT_EQ(r.dir.entries(), std::vector<std::string>{"stderr.txt"});
}

namespace {

// A provider table with the slots the wrapper uses.
struct FakeFeature {
  char id[96];
  char package_id[96];
  char package_version[32];
  char rest[4388 - 224];
  int32_t enabled;
  char tail[64];
};
int fake_count(void*) { return 2; }
// Feature 0 is reported as off and feature 1 as on, whatever fake_enable was told before.
int fake_get(void*, int i, FakeFeature* f) {
  std::snprintf(f->id, sizeof f->id, "feature%d", i);
  std::snprintf(f->package_id, sizeof f->package_id, "pkg.%d", i);
  std::snprintf(f->package_version, sizeof f->package_version, "1.%d", i);
  f->enabled = i == 1;
  return 1;
}
// Echoes the switch as its result and stores nothing.
int fake_enable(void*, const char*, const char*, int enabled) { return enabled ? 1 : 0; }
// Refuses a null or empty path, which gives the test one failing and one succeeding commit.
int fake_commit(void*, const char* path) { return path && *path ? 1 : 0; }
const char* fake_error(void*) { return "no image"; }

}  // namespace

TEST(ProcessLog, ProviderSwitchesAndCommitsAreLogged) {
  LogRun r;
  r.run([] {
    cyc_diagnostics_startup();
    // Slots that are not filled in below stay null, so the wrapper may call just the five given
    // here.
    void* table[36] = {};
    table[12] = reinterpret_cast<void*>(fake_commit);
    table[13] = reinterpret_cast<void*>(fake_error);
    table[14] = reinterpret_cast<void*>(fake_count);
    table[15] = reinterpret_cast<void*>(fake_get);
    table[18] = reinterpret_cast<void*>(fake_enable);
    auto* wrapped =
        reinterpret_cast<void**>(cyc_diagnostics_provider(reinterpret_cast<ZeltraLauncherCModProvider*>(table)));
    // A slot that needs no logging passes through unchanged, as 14 does, while the commit slot 12
    // must have been replaced by a logging one.
    if (!wrapped || wrapped[14] != table[14] || wrapped[12] == table[12]) return 1;
    auto enable = reinterpret_cast<int (*)(void*, const char*, const char*, int)>(wrapped[18]);
    auto commit = reinterpret_cast<int (*)(void*, const char*)>(wrapped[12]);
    if (enable(nullptr, "pkg.0", "feature0", 1) != 1) return 2;
    if (commit(nullptr, "") != 0 || commit(nullptr, "game.nes") != 1) return 3;
    // A null table has to come back as null instead of as a wrapper around nothing.
    if (cyc_diagnostics_provider(nullptr)) return 4;
    cyc_diagnostics_exit(0);
    return 0;
  });
  EXPECT_EQ(r.status, 0);
  std::string log = r.log();
  // The list appears three times in this run and names feature1 alone: feature0 was switched on
  // through the wrapper, but fake_get goes on reporting it as off.
  EXPECT_EQ(count(log, "[diagnostics] enabled mod package=pkg.1 version=1.1 feature=feature1\n"), 3u);
  EXPECT_EQ(count(log, "pkg.0 version"), 0u);
  EXPECT_NE(log.find("[diagnostics] launcher feature package=pkg.0 feature=feature0 enabled=1 result=1\n"),
            std::string::npos);
  EXPECT_EQ(count(log, "[diagnostics] PLAY: committing selected mods and verifying ROM\n"), 2u);
  // The reason comes from the table's own error slot and is added to the failed commit; the line
  // for the successful one ends after the result.
  EXPECT_NE(log.find("[diagnostics] PLAY commit result=0 error=no image\n"), std::string::npos);
  EXPECT_NE(log.find("[diagnostics] PLAY commit result=1\n"), std::string::npos);
}

// Crashes: one CRASH line, the dump written beside the log, death by the signal.
TEST(ProcessLog, CrashLineAndDump) {
  struct Row {
    const char* what;
    int signal;
    std::function<void()> crash;
  };
  const Row rows[] = {
      {"segv", SIGSEGV, [] { *reinterpret_cast<volatile int*>(std::uintptr_t(0x1234)) = 1; }},
      {"abort", SIGABRT, [] { std::abort(); }},
      {"two threads", SIGSEGV,
       [] {
         // Both threads wait until the other has arrived and then fault at nearly the same moment,
         // so two handlers may run at once. The log must still hold one CRASH line and one dump
         // line.
         std::atomic<int> ready{0};
         auto fault = [&] {
           ++ready;
           while (ready.load() < 2) {}
           *reinterpret_cast<volatile int*>(std::uintptr_t(0x1234)) = 1;
         };
         std::thread a(fault), b(fault);
         a.join();
         b.join();
       }},
  };
  for (const Row& row : rows) {
    LogRun r;
    r.run([&] {
      cyc_diagnostics_startup();
      cyc_diagnostics_frame(5, 1234, 0xC123);
      row.crash();
      return 0;
    });
    EXPECT_EQ(r.status, 128 + row.signal) << row.what;
    std::string log = r.log();
    EXPECT_EQ(count(log, "[diagnostics] CRASH exception=0x"), 1u) << row.what << "\n" << log;
    char tag[64];
    // The exception is the signal number in eight hex digits: SIGSEGV, 11 on Linux, gives
    // 0x0000000B.
    std::snprintf(tag, sizeof tag, "CRASH exception=0x%08X address=0x", row.signal);
    EXPECT_NE(log.find(tag), std::string::npos) << row.what;
    // Frame 5 is not among the heartbeat frames, yet the crash line knows it: the last reported
    // position is kept for frames that write no line.
    EXPECT_NE(log.find(" frame=5 cycles=1234 pc=C123\n"), std::string::npos) << row.what;
    EXPECT_EQ(count(log, "[diagnostics] minidump=written errno=0\n"), 1u) << row.what;
    auto dumps = r.files(".dmp");
    ASSERT_EQ(dumps.size(), 1u) << row.what;
    std::string dump = diagtest::slurp(dumps[0]);
    std::snprintf(tag, sizeof tag, "signal=%d ", row.signal);
    EXPECT_EQ(dump.rfind(tag, 0), 0u) << row.what;
    // Only the bad write has a known address, the 0x1234 used in the rows; abort does not come
    // from a memory access.
    if (row.signal == SIGSEGV) {
      EXPECT_NE(dump.find("address=0x1234 "), std::string::npos) << dump.substr(0, 200);
    }
    EXPECT_NE(dump.find("backtrace:\n"), std::string::npos);
    EXPECT_NE(dump.find("maps:\n"), std::string::npos);
    // Linux lists this mapping near the end of a process's maps, so finding it shows that the copy
    // got that far.
    EXPECT_NE(dump.find("[stack]"), std::string::npos);
  }
}

// A dump cut short by a file-size limit is reported with the write's error and removed, whether the
// limit's signal is ignored (as a parent such as Python leaves it) or left at its default, which
// would end the process inside the write.
TEST(ProcessLog, DumpThatCannotBeWrittenIsReportedAndRemoved) {
  for (const bool ignored : {true, false}) {
    SCOPED_TRACE(ignored ? "SIGXFSZ ignored" : "SIGXFSZ default");
    LogRun r;
    r.run([&] {
      cyc_diagnostics_startup();
      ::signal(SIGXFSZ, ignored ? SIG_IGN : SIG_DFL);
      // Set after startup, so the log is already open. The limit holds for the log as well, which
      // therefore has to stay below 4096 bytes for the failure line to fit.
      const rlimit limit = {4096, 4096};
      if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) return 9;
      *reinterpret_cast<volatile int*>(std::uintptr_t(0x1234)) = 1;
      return 0;
    });
    // The child must die by the original fault in both rows, not by SIGXFSZ from writing the dump.
    EXPECT_EQ(r.status, 128 + SIGSEGV);
    const std::string log = r.log();
    EXPECT_EQ(count(log, "[diagnostics] CRASH exception=0x"), 1u) << log;
    char line[64];
    std::snprintf(line, sizeof line, "[diagnostics] minidump=failed errno=%d\n", EFBIG);
    EXPECT_EQ(count(log, line), 1u) << log;
    EXPECT_EQ(count(log, "minidump=written"), 0u) << log;
    EXPECT_TRUE(r.files(".dmp").empty());
  }
}

// The display adapters as Linux lists them under /sys/class/drm, here a tree of the same shape:
// cards in order up to the first missing one, their driver and PCI id, and the flags for a
// connected connector (1) and the boot display (4).
TEST(ProcessLog, DisplayAdaptersFromTheDrmCards) {
  testutil::ScratchDir dir;
  const std::string drm = dir.file("drm");
  // Creates the folders on the way to the name, so a single call can add a card's nested file.
  const auto put = [&](const std::string& name, const std::string& text) {
    fs::create_directories(fs::path(drm + "/" + name).parent_path());
    testutil::write_file(drm + "/" + name, text);
  };
  // Nothing has been put yet, so the folder itself is missing; that gives an empty list and no
  // error.
  EXPECT_TRUE(cyc_diagnostics_display_adapters(drm).empty());
  put("card0/device/uevent", "DRIVER=i915\nPCI_CLASS=30000\nPCI_ID=8086:3E92\n");
  put("card0/device/boot_vga", "1\n");
  put("card0-HDMI-A-1/status", "connected\n");
  put("card0-DP-1/status", "disconnected\n");
  put("card1/device/uevent", "DRIVER=nouveau\nPCI_ID=10DE:1C82\n");
  put("card1/device/boot_vga", "0\n");
  put("card1-DP-2/status", "disconnected\n");
  put("card10-DP-1/status", "connected\n");  // another card's connector
  // Card 2 exists but has no uevent, so its folder name stands in for the driver and the id is
  // left out.
  put("card2/dev", "226:2\n");               // no device details
  put("card4/device/uevent", "DRIVER=after-the-gap\n");
  // Card 0 is connected and the boot display, 1 + 4 = 5. Card 1 stays at 0 only if card10-DP-1 is
  // not taken for its connector, and card 4 is absent because card 3 is missing.
  EXPECT_EQ(cyc_diagnostics_display_adapters(drm),
            (std::vector<std::string>{"display adapter=i915 8086:3E92 flags=5",
                                      "display adapter=nouveau 10DE:1C82 flags=0", "display adapter=card2 flags=0"}));
}

// At a terminal the run's refusals stay visible; the log still gets the notes.
TEST(ProcessLog, TerminalIsLeftAlone) {
  testutil::ScratchDir dir;
  // Runs the program with its three standard streams on a pseudo-terminal. The script closes its
  // own copy of the terminal end, or reading would not end when the program does; on Linux that
  // end shows up as an OSError. It prints the exit status first and the terminal's text after it.
  const std::string script =
      "import os, pty, subprocess, sys\n"
      "m, s = pty.openpty()\n"
      "env = dict(os.environ, NESZELTRA_DIAGNOSTICS_DIR=sys.argv[2])\n"
      "p = subprocess.Popen([sys.argv[1], '--bogus-option'], stdin=s, stdout=s, stderr=s, env=env)\n"
      "os.close(s)\n"
      "out = b''\n"
      "while True:\n"
      "    try:\n"
      "        chunk = os.read(m, 4096)\n"
      "    except OSError:\n"
      "        break\n"
      "    if not chunk:\n"
      "        break\n"
      "    out += chunk\n"
      "print(p.wait())\n"
      "sys.stdout.write(out.decode(errors='replace'))\n";
  testutil::write_file(dir.file("run_at_terminal.py"), script);
  std::string out = testutil::run_capture("python3 " + dir.file("run_at_terminal.py") + " " + CYC_BINARY_DIR +
                                          "/cyc_interp " + dir.file("diag"));
  // The first line is the program's exit status, 2 for the refused option.
  EXPECT_EQ(out.rfind("2\n", 0), 0u) << out;
  EXPECT_NE(out.find("unknown argument: --bogus-option"), std::string::npos) << out;
  std::vector<std::string> logs;
  for (const auto& e : fs::directory_iterator(dir.file("diag"))) logs.push_back(e.path());
  ASSERT_EQ(logs.size(), 1u);
  std::string log = diagtest::slurp(logs[0]);
  EXPECT_NE(log.find("[diagnostics] exit code=2 "), std::string::npos);
  // The refusal went to the terminal and must not be in the log as well, which gets just the exit
  // code.
  EXPECT_EQ(log.find("unknown argument"), std::string::npos);
}
