// Checks the real system calls of a replacement with strace: the file is forced to disk
// before it is renamed, and the folder after.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdlib>
#include <sstream>
#include <string>
#include <vector>

#include "scratch_dir.h"
#include "util/atomic_file.h"

namespace {

// When started as the traced child, do one write and leave before the test runner starts.
struct TracedChild {
  // Runs while static objects are being built, so it comes before main. In a normal test run the
  // two variables are unset and it returns at once.
  TracedChild() {
    const char* target = std::getenv("ZELTRA_TRACE_TARGET");
    const char* mode = std::getenv("ZELTRA_TRACE_MODE");
    if (!target || !mode) return;
    // The length 6 leaves out the terminating zero. A result of 1 counts as success and becomes
    // exit status 0.
    int r = std::string(mode) == "create" ? zeltra_atomic_file_create(target, "traced", 6)
                                          : zeltra_atomic_file_store(target, "traced", 6);
    ::_exit(r == 1 ? 0 : 1);
  }
} traced_child;

std::string self_path() {
  char buf[4096];
  // readlink adds no terminating zero, so the string is built from the count it returns.
  ssize_t n = ::readlink("/proc/self/exe", buf, sizeof buf - 1);
  return n > 0 ? std::string(buf, size_t(n)) : std::string();
}

std::string quoted(const std::string& s) { return "\"" + s + "\""; }

bool starts_with(const std::string& s, const std::string& prefix) { return s.rfind(prefix, 0) == 0; }

// The descriptor a successful open returned, or "" when the line is not that open.
std::string opened_fd(const std::string& line, const std::string& prefix, const std::string& flags) {
  if (!starts_with(line, prefix)) return "";
  // The search starts after the prefix, so an unknown name ending may sit between the prefix and
  // the flags.
  size_t at = line.find(flags + ") = ", prefix.size());
  if (at == std::string::npos) return "";
  // The 4 is the length of ") = ". A line ending in "O_DIRECTORY) = 5" gives "5", while a failed
  // open leaves "-1 ..." and is turned away by the digit check.
  std::string fd = line.substr(at + flags.size() + 4);
  return !fd.empty() && fd.find_first_not_of("0123456789") == std::string::npos ? fd : "";
}

TEST(AtomicFileTrace, SystemCallsForceTheFileBeforeTheRenameAndTheFolderAfter) {
  ASSERT_EQ(std::system("command -v strace >/dev/null 2>&1"), 0) << "strace is needed (tools/packages.txt)";
  for (std::string mode : {"replace", "create"}) {
    SCOPED_TRACE(mode);
    testutil::ScratchDir dir;
    const std::string target = dir.file("trace.sav");
    // The log lies next to the scratch folder, not in it, and is removed by hand once it has been
    // read.
    const std::string log = dir.path() + ".strace";
    // Only replace mode starts with an old file; in create mode the target does not exist yet.
    if (mode == "replace") {
      ASSERT_TRUE(testutil::write_file(target, "old"));
    }
    // The variables reach this same binary through strace, which passes on the child's exit
    // status, so a failed write also shows up as a nonzero result.
    std::string cmd = "ZELTRA_TRACE_TARGET='" + target + "' ZELTRA_TRACE_MODE=" + mode +
                      " strace -qq -e trace=openat,write,fsync,close,rename,renameat2,link,unlink -o '" + log + "' '" +
                      self_path() + "'";
    ASSERT_EQ(std::system(cmd.c_str()), 0) << cmd;
    std::vector<unsigned char> raw = testutil::read_file(log);
    std::remove(log.c_str());
    std::istringstream in(std::string(raw.begin(), raw.end()));
    EXPECT_EQ(testutil::read_file(target), (std::vector<unsigned char>{'t', 'r', 'a', 'c', 'e', 'd'}));

    // Reduce the trace to the events on our files, in order.
    std::string temp_fd, dir_fd;
    std::vector<std::string> events;
    std::string line;
    while (std::getline(in, line)) {
      std::string fd;
      if (!(fd = opened_fd(line, "openat(AT_FDCWD, \"" + target + ".tmp-",
                           "\", O_WRONLY|O_CREAT|O_EXCL|O_CLOEXEC, 0666"))
               .empty()) {
        temp_fd = fd;
        events.push_back("open temp");
      } else if (!(fd = opened_fd(line, "openat(AT_FDCWD, \"" + dir.path() + "\"", ", O_RDONLY|O_CLOEXEC|O_DIRECTORY"))
                      .empty()) {
        dir_fd = fd;
        events.push_back("open folder");
      } else if (!temp_fd.empty() && line.rfind("write(" + temp_fd + ",", 0) == 0) {
        // Writing the data may take several calls, which count as one event here. back() is valid
        // because temp_fd is set together with the "open temp" event.
        if (events.back() != "write temp") events.push_back("write temp");
      } else if (!temp_fd.empty() && line.rfind("fsync(" + temp_fd + ")", 0) == 0) {
        events.push_back("fsync temp");
      } else if (!temp_fd.empty() && line.rfind("close(" + temp_fd + ")", 0) == 0) {
        events.push_back("close temp");
        // The kernel hands out closed numbers again, so the folder may get the same descriptor.
        // Forgetting it keeps later calls from being counted as the temp file's.
        temp_fd.clear();
      } else if (!dir_fd.empty() && line.rfind("fsync(" + dir_fd + ")", 0) == 0) {
        events.push_back("fsync folder");
      } else if (!dir_fd.empty() && line.rfind("close(" + dir_fd + ")", 0) == 0) {
        events.push_back("close folder");
        dir_fd.clear();
      } else if (line.find(quoted(target)) != std::string::npos &&
                 (line.rfind("rename(", 0) == 0 || line.rfind("renameat2(", 0) == 0)) {
        // A failed rename stays in the list under its own name, so a failed try followed by
        // another one does not match the expected order.
        bool ok = line.find(") = 0") != std::string::npos;
        bool noreplace = line.find("RENAME_NOREPLACE") != std::string::npos;
        events.push_back(std::string(noreplace ? "rename noreplace" : "rename") + (ok ? "" : " failed"));
      }
    }
    const std::vector<std::string> expected = {
        "open temp",   "write temp",   "fsync temp",  "close temp", mode == "create" ? "rename noreplace" : "rename",
        "open folder", "fsync folder", "close folder"};
    EXPECT_EQ(events, expected);
  }
}

}  // namespace
