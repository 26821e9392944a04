// Headless runs of host_main, each in a child process of its own (a run leaves the machine and the
// session set up): a run that stops before its first frame leaves none of the run loop's counters
// or its observer pointing into the run's freed buffers or closed files, and the miss log, which
// carries the counts of every earlier run, survives a write that fails.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "host/cyc_host.h"
#include "machine/cyc_trace.h"
#include "run/cyc_run.h"
#include "tests/util/scratch_dir.h"
#include "util/atomic_file_seam.h"

namespace {

int run_host(std::vector<std::string> args) {
  args.insert(args.begin(), "cyc_interp");
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  return host_main(int(args.size()), argv.data());
}

// Runs `body` in a child process and answers its exit status (-1 when it did not exit).
int in_child(const std::function<int()>& body) {
  std::fflush(nullptr);
  const pid_t pid = fork();
  if (pid == 0) {
    const int code = body();
    std::fflush(nullptr);
    _exit(code);
  }
  int raw = 0;
  if (pid < 0 || waitpid(pid, &raw, 0) != pid) return -1;
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
}

TEST(HeadlessExit, EarlyStopsClearTheRunLoopHooks) {
  testutil::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string image = CYC_STANDIN_NES;
  struct Case {
    const char* what;
    std::vector<std::string> stop;
  } cases[] = {
      {"input script that cannot be read", {"--input", dir.file("missing.txt")}},
      {"state that cannot be loaded", {"--load-state", dir.file("missing.state")}},
      {"frame log that cannot be written", {"--frame-log", dir.file("no-such-folder/f.bin")}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {
        image,  "--frames", "2", "--miss-log", dir.file("miss.txt"), "--frame-log", dir.file("f.bin"), "--frame-log-at",
        "mesen"};
    args.insert(args.end(), c.stop.begin(), c.stop.end());
    // The child answers 10 + a bit for each hook left set, or the run's own status when it is not 2.
    const int answer = in_child([&] {
      const int status = run_host(args);
      if (status != 2) return status;
      const int left = (cyc_run_miss != nullptr) | (cyc_run_ram_miss != nullptr) << 1 |
                       (cyc_run_ram_opcodes != nullptr) << 2 | (cyc_run_observer != nullptr) << 3 |
                       (hw_observe_line != -1) << 4 | (cyc_trace_file != nullptr) << 5;
      return 10 + left;
    });
    EXPECT_EQ(answer, 10) << "status 2 expected; hooks left set (bits of answer - 10): miss, ram miss, ram "
                             "opcodes, observer, observe line, trace file";
  }
}

TEST(HeadlessMissLog, AFailedWriteKeepsTheCountsOfEarlierRuns) {
  testutil::ScratchDir dir;
  ASSERT_FALSE(dir.path().empty());
  const std::string log = dir.file("miss.txt");
  const std::string earlier = "# an earlier run\n4k:02:FFF0 5\n";
  std::ofstream(log) << earlier;
  const std::vector<std::string> args = {CYC_STANDIN_NES, "--frames", "2", "--miss-log", log};

  struct FailWrites {
    static int hook(void*, zeltra_atomic_step step, const char*) { return step == ZELTRA_STEP_WRITE ? 28 : 0; }
  };
  EXPECT_EQ(in_child([&] {
              zeltra_atomic_file_set_fault_hook(FailWrites::hook, nullptr);
              return run_host(args);
            }),
            2);
  EXPECT_EQ(read_file(log), earlier);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"miss.txt"}) << "no temporary file is left";

  ASSERT_EQ(in_child([&] { return run_host(args); }), 0);
  const std::string merged = read_file(log);
  EXPECT_EQ(merged.rfind("# ROM instruction starts executed by the interpreter", 0), 0u) << merged;
  const size_t at = merged.find("\n4k:02:FFF0 ");
  ASSERT_NE(at, std::string::npos) << merged;
  EXPECT_GE(std::stoul(merged.substr(at + 12)), 5ul);
}

}  // namespace
