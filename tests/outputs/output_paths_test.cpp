// Every writer of a path a user names, against the paths that are not plain files: a named pipe with
// nobody reading it, a pipe with a reader, a device node and a link to a regular file. Nothing is ever
// renamed over a pipe or a device; streamed formats are written in place, the others are refused; a link
// is written through and stays a link. Everything lives in the test's own folder: the device is a node
// made there (the same device as /dev/zero: writes vanish, a read-back would never end), so even a faulty
// writer could only replace that node.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <poll.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "diag/diagnostic_session.h"
#include "diag/replay_writer.h"
#include "launcher/bindings/ini_kv.h"
#include "launcher/chat/zeltra_moderation.h"
#include "launcher/lobby/np_core.h"
#include "launcher/model/launcher_model.h"
#include "launcher/shell/launcher_window_ini.h"
#include "mods/state_file.h"
#include "tests/util/scratch_dir.h"
#include "window/cyc_settings.h"

namespace {

using testutil::quote;
using testutil::slurp;

const std::string kInterp = CYC_BINARY_DIR "/cyc_interp";

// Reads a pipe for as long as a writer may write, so that no writer waits on a full pipe. Opened for
// reading and writing, so that the pipe has a reader from the start and never reports its end early.
class PipeReader {
 public:
  explicit PipeReader(const std::string& path) : fd_(::open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC)) {
    if (fd_ >= 0) thread_ = std::thread([this] { loop(); });
  }
  ~PipeReader() { finish(); }
  bool ok() const { return fd_ >= 0; }
  std::string finish() {
    if (thread_.joinable()) {
      stop_ = true;
      thread_.join();
    }
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
    return got_;
  }

 private:
  void loop() {
    for (;;) {
      pollfd p{fd_, POLLIN, 0};
      const bool stopping = stop_;
      if (::poll(&p, 1, 20) > 0) {
        char chunk[65536];
        const ssize_t n = ::read(fd_, chunk, sizeof chunk);
        if (n > 0) {
          got_.append(chunk, size_t(n));
          continue;
        }
      }
      if (stopping) return;
    }
  }
  int fd_;
  std::thread thread_;
  std::atomic<bool> stop_{false};
  std::string got_;
};

// One run of the generic host in `dir`, bounded in time: a writer that waits on a pipe shows as 124.
int run_interp(const std::string& dir, const std::string& env, const std::vector<std::string>& args) {
  std::string cmd = "cd " + quote(dir) + " && " + env + " timeout 30 " + quote(kInterp);
  for (const std::string& a : args) cmd += " " + quote(a);
  cmd += " >" + quote(dir + "/run.out") + " 2>" + quote(dir + "/run.err") + " </dev/null";
  const int raw = std::system(cmd.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

struct Writer {
  const char* name;
  // true: the format is written as it goes (in place on a pipe or device); false: such a path is refused.
  bool streams;
  // true: the format goes back to its start (a pipe is refused, a device written in place).
  bool seeks;
  // The file the writer writes in the folder (its folders are made first).
  const char* file;
  // What the target of a link holds before the write.
  std::string before;
  // Writes `path` (relative to `dir`, the current folder of the run); true when the writer reports success.
  std::function<bool(const std::string& dir, const std::string& path)> write;
};

std::string battery_image(const std::string& dir) {
  std::string bytes = slurp(CYC_TESTROMS "/MMC1_A12/mmc1_a12.nes");
  if (bytes.size() < 16) return {};
  bytes[6] = char(bytes[6] | 2);
  const std::string path = dir + "/bat.nes";
  testutil::write_file(path, bytes);
  return path;
}

// True when `path` is a regular file (a link to one) that holds `part`; never opens anything else.
bool regular_with(const std::string& path, const std::string& part) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && slurp(path).find(part) != std::string::npos;
}

std::vector<Writer> writers() {
  const std::string image = CYC_STANDIN_NES;
  auto interp = [image](std::vector<std::string> args, std::string env = "") {
    return [image, args, env](const std::string& dir, const std::string& path) {
      std::vector<std::string> a = {image, "--frames", "3"};
      for (const std::string& s : args) a.push_back(s == "@" ? path : s.find('@') == 0 ? s.substr(1) + path : s);
      return run_interp(dir, env.empty() ? "" : env + quote(path), a) == 0;
    };
  };
  std::vector<Writer> w = {
      {"--hash-out", true, false, "out.txt", "old", interp({"--hash-out", "@"})},
      {"--trace-out", true, false, "out.txt", "old", interp({"--trace-out", "@", "--trace-frame", "1"})},
      {"--wav-out", true, true, "out.wav", "old", interp({"--wav-out", "@"})},
      {"--frame-log", true, false, "out.bin", "old", interp({"--frame-log", "@"})},
      {"--screenshot", true, false, "out.png", "old", interp({"--screenshot", "@"})},
      {"--present-out", true, false, "out.png", "old", interp({"--present-out", "@"})},
      {"--save-state", true, false, "out.state", "old", interp({"--save-state", "@1:"})},
      {"--miss-log", true, false, "out.txt", "# old\n", interp({"--miss-log", "@"})},
      {"--capture-log", true, false, "out.txt", "# old\n", interp({"--capture-log", "@"})},
      {"--state-out", true, false, "out.txt", "old", interp({"--state-out", "@", "--state-frame", "1"})},
      {"--mem-out", true, false, "out.txt", "old", interp({"--mem-out", "@", "--mem-frame", "1"})},
      {"--ram-view-list", true, false, "out.txt", "old", interp({"--ram-view-list", "@"})},
      {"HR_PCHIST", true, false, "out.txt", "old", interp({}, "HR_PCHIST=")},
      {"--save-file", false, false, "game.sav", std::string(8192, '\x11'),
       [](const std::string& dir, const std::string& path) {
         const std::string bat = battery_image(dir);
         return !bat.empty() && run_interp(dir, "", {bat, "--frames", "2", "--save-file", path}) == 0;
       }},
      {"replay segment", true, false, "run.replay", "old",
       [](const std::string&, const std::string& path) {
         auto r = zeltra::diagnostics::ReplayWriter::create_with_capacity(
             zeltra::diagnostics::ReplayWriter::kFormatState, 4096);
         return r->begin(path, "SEGMENT 1\n", {}, {}) && r->shutdown() == nullptr;
       }},
      {"bug report", false, false, "bug-report-run-000000000001.zip", "old",
       [](const std::string& dir, const std::string&) {
         zeltra::diagnostics::DiagnosticSession s(
             zeltra::diagnostics::DiagnosticSession::streaming_profile(dir, "run"));
         if (s.report({1, 2, 3}, nullptr, 0, 0, 0, "note").empty()) return false;
         s.drain();
         return s.status() == 0;
       }},
      {"state.toml", false, false, "state.toml", "old",
       [](const std::string&, const std::string& path) {
         std::string error;
         return zeltra::mods::write_state_file(path, "version = 1\n", error);
       }},
      {"config.ini", false, false, "config.ini", "old",
       [](const std::string&, const std::string& path) {
         cyc_settings s;
         cyc_settings_default(&s);
         return cyc_settings_save(&s, path.c_str(), nullptr) == 1;
       }},
      {"launcher window ini", false, false, "launcher.ini", "old",
       [](const std::string&, const std::string& path) {
         return launcher_window_ini_write(path.c_str(), 1280, 800) == 1;
       }},
      {"binding file", false, false, "keys.ini", "[Player1]\n",
       [](const std::string&, const std::string& path) {
         launcher_ini_kv_write(path.c_str(), "Player1", "up", "W");
         struct stat st;
         return ::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && slurp(path).find("up") != std::string::npos;
       }},
      {"moderation.ini", false, false, "moderation.ini", "old",
       [](const std::string& dir, const std::string&) {
         zeltra_moderation_load(dir.c_str());
         zeltra_moderation_set("k-1", "Kay", 2);
         return zeltra_moderation_save() == 0;
       }},
      // A fixed name in the working folder; the user folder is left empty, so nothing else is written.
      {"network settings", false, false, "saves/netplay/network settings", "old",
       [](const std::string& dir, const std::string& path) {
         auto m = std::make_unique<LauncherModel>();
         snprintf(m->lobby_ports, sizeof m->lobby_ports, "7790");
         const std::filesystem::path back = std::filesystem::current_path();
         std::filesystem::current_path(dir);
         np_write_network_settings(m.get());
         std::filesystem::current_path(back);
         return regular_with(path, "preferred_port=7790\n");
       }},
      // Without netplay callbacks the hand-off fails at once and says so in the status file.
      {"netplay status", false, false, "rec.status", "old",
       [](const std::string& dir, const std::string& path) {
         setenv("ZELTRA_NETPLAY_LAUNCH", (dir + "/rec").c_str(), 1);
         LauncherGameInfo g{};
         return launcher_netplay_launch_handoff(&g, nullptr, nullptr, nullptr, 0) == 1 &&
                regular_with(path, "{\"ok\":false,");
       }},
  };
  return w;
}

std::string fs_parent(const std::string& path) { return std::filesystem::path(path).parent_path().string(); }

mode_t kind_of(const std::string& path) {
  struct stat st;
  return ::lstat(path.c_str(), &st) == 0 ? st.st_mode & S_IFMT : 0;
}

ino_t inode_of(const std::string& path) {
  struct stat st;
  return ::stat(path.c_str(), &st) == 0 ? st.st_ino : 0;
}

TEST(OutputPaths, EveryWriterAgainstAPipeADeviceAndALink) {
  ASSERT_EQ(::access(kInterp.c_str(), X_OK), 0) << kInterp << " was not built";
  for (const Writer& w : writers()) {
    SCOPED_TRACE(w.name);
    auto make_folders = [](const std::string& p) { std::filesystem::create_directories(fs_parent(p)); };
    // A pipe nobody reads: refused at once, the pipe stays.
    {
      testutil::ScratchDir dir;
      const std::string p = dir.file(w.file);
      make_folders(p);
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
      EXPECT_FALSE(w.write(dir.path(), p));
      EXPECT_EQ(kind_of(p), S_IFIFO);
    }
    // A pipe with a reader: a streamed format goes into the pipe, any other is refused.
    {
      testutil::ScratchDir dir;
      const std::string p = dir.file(w.file);
      make_folders(p);
      ASSERT_EQ(::mkfifo(p.c_str(), 0600), 0);
      PipeReader reader(p);
      ASSERT_TRUE(reader.ok());
      const bool wrote = w.write(dir.path(), p);
      const std::string got = reader.finish();
      EXPECT_EQ(wrote, w.streams && !w.seeks);
      if (w.streams && !w.seeks) EXPECT_FALSE(got.empty());
      if (!w.streams) EXPECT_TRUE(got.empty());
      EXPECT_EQ(kind_of(p), S_IFIFO);
    }
    // A device: written in place, or refused; the node stays.
    {
      testutil::ScratchDir dir;
      const std::string p = dir.file(w.file);
      make_folders(p);
      if (::mknod(p.c_str(), S_IFCHR | 0666, makedev(1, 5)) != 0) {
        ADD_FAILURE() << "cannot make a device node in the test folder (not root, or a nodev mount)";
      } else {
        EXPECT_EQ(w.write(dir.path(), p), w.streams);
        EXPECT_EQ(kind_of(p), S_IFCHR);
      }
    }
    // A link to a regular file: the file is written, the link stays.
    {
      testutil::ScratchDir dir;
      const std::string p = dir.file(w.file), real = fs_parent(p) + "/real";
      make_folders(p);
      testutil::write_file(real, w.before);
      ASSERT_EQ(::symlink("real", p.c_str()), 0);
      const ino_t was = inode_of(real);
      EXPECT_TRUE(w.write(dir.path(), p)) << slurp(dir.file("run.err"));
      EXPECT_EQ(kind_of(p), S_IFLNK);
      EXPECT_EQ(kind_of(real), S_IFREG);
      EXPECT_TRUE(slurp(real) != w.before || inode_of(real) != was) << "the file the link names was not written";
    }
  }
}

}  // namespace
