// A headless run that stops before its first frame leaves none of the run loop's counters or its
// observer pointing into the run's freed buffers or closed files.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "host/cyc_host.h"
#include "machine/cyc_trace.h"
#include "run/cyc_run.h"
#include "tests/util/scratch_dir.h"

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

}  // namespace
