// Headless runs inside the test process: a run that stops before its first frame leaves none of the
// run loop's counters or its observer pointing into the run's freed buffers or closed files, and
// the miss log, which carries the counts of every earlier run, survives a write that fails.
#include <gtest/gtest.h>

#include <fstream>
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
      {"test-ROM driver on another cartridge", {"--acccoin"}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<std::string> args = {
        image,  "--frames", "2", "--miss-log", dir.file("miss.txt"), "--frame-log", dir.file("f.bin"), "--frame-log-at",
        "mesen"};
    args.insert(args.end(), c.stop.begin(), c.stop.end());
    EXPECT_EQ(run_host(args), 2);
    EXPECT_EQ(cyc_run_miss, nullptr);
    EXPECT_EQ(cyc_run_ram_miss, nullptr);
    EXPECT_EQ(cyc_run_ram_opcodes, nullptr);
    EXPECT_EQ(cyc_run_observer, nullptr);
    EXPECT_EQ(hw_observe_line, -1);
    EXPECT_EQ(cyc_trace_file, nullptr);
  }
}

std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return std::string(std::istreambuf_iterator<char>(in), {});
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
  zeltra_atomic_file_set_fault_hook(FailWrites::hook, nullptr);
  const int failed = run_host(args);
  zeltra_atomic_file_set_fault_hook(nullptr, nullptr);
  EXPECT_EQ(failed, 2);
  EXPECT_EQ(read_file(log), earlier);
  EXPECT_EQ(dir.entries(), std::vector<std::string>{"miss.txt"}) << "no temporary file is left";

  ASSERT_EQ(run_host(args), 0);
  const std::string merged = read_file(log);
  EXPECT_EQ(merged.rfind("# ROM instruction starts executed by the interpreter", 0), 0u) << merged;
  const size_t at = merged.find("\n4k:02:FFF0 ");
  ASSERT_NE(at, std::string::npos) << merged;
  EXPECT_GE(std::stoul(merged.substr(at + 12)), 5ul);
}

}  // namespace
