// AccuracyCoin driven through its menu by the generic host: the report's form and the machine's
// current pass count.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>

#include <cstdio>
#include <regex>
#include <sstream>
#include <string>

namespace {

// Raise this as the machine gets more exact; never lower it to make the test pass.
constexpr int kExpectedPassed = 141;

TEST(AccuracyCoin, ReportFormAndPassCount) {
  const std::string image = CYC_TESTROMS "/AccuracyCoin/AccuracyCoin.nes";
  struct stat st;
  ASSERT_EQ(stat(image.c_str(), &st), 0) << "test cartridge missing: " << image;
  FILE* p = popen(("'" CYC_BINARY_DIR "/cyc_interp' '" + image + "' --acccoin 2>&1").c_str(), "r");
  ASSERT_NE(p, nullptr);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, p)) out += buf;
  const int raw = pclose(p);
  ASSERT_TRUE(WIFEXITED(raw)) << out;
  const int status = WEXITSTATUS(raw);

  const std::regex row(R"(  \[(FAIL|----)\] .{28} \$[0-9A-F]{3}=[0-9A-F]{2}( \(error [0-9A-Z]\))?)");
  const std::regex last(R"(AccuracyCoin: (\d+)/(\d+) passed, (\d+) failed, (\d+) skipped, (\d+) not run)");
  std::istringstream lines(out);
  std::string line;
  int rows = 0, failed_rows = 0;
  std::smatch m;
  bool found = false;
  int passed = 0, tests = 0, failed = 0, skipped = 0, not_run = 0;
  while (std::getline(lines, line)) {
    if (line.rfind("  [", 0) == 0) {
      EXPECT_TRUE(std::regex_match(line, row)) << line;
      ++rows;
      failed_rows += line.rfind("  [FAIL]", 0) == 0;
    } else if (std::regex_match(line, m, last)) {
      found = true;
      passed = std::stoi(m[1]);
      tests = std::stoi(m[2]);
      failed = std::stoi(m[3]);
      skipped = std::stoi(m[4]);
      not_run = std::stoi(m[5]);
    }
  }
  ASSERT_TRUE(found) << out;
  EXPECT_EQ(tests, 141);
  EXPECT_EQ(passed + failed + skipped + not_run, tests);
  EXPECT_EQ(rows, failed + not_run);  // only failed and not-run rows are listed
  EXPECT_EQ(failed_rows, failed);
  EXPECT_EQ(status, failed || not_run ? 1 : 0);
  EXPECT_GE(passed, kExpectedPassed) << out;
}

}  // namespace
