#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "host/cyc_path_report.h"
#include "machine/hw_native.h"

namespace {

std::string capture_stdout(void (*f)()) {
  std::fflush(stdout);
  FILE* tmp = std::tmpfile();
  const int saved = dup(fileno(stdout));
  dup2(fileno(tmp), fileno(stdout));
  f();
  std::fflush(stdout);
  dup2(saved, fileno(stdout));
  close(saved);
  std::rewind(tmp);
  std::string out;
  char buf[512];
  while (std::fgets(buf, sizeof buf, tmp)) out += buf;
  std::fclose(tmp);
  return out;
}

size_t count(const std::string& s, const std::string& what) {
  size_t n = 0;
  for (size_t at = s.find(what); at != std::string::npos; at = s.find(what, at + 1)) ++n;
  return n;
}

bool answer(void* user, int final, char* line, size_t size) {
  std::snprintf(line, size, "%s final=%d", static_cast<const char*>(user), final);
  return true;
}
bool silent(void*, int, char*, size_t) { return false; }

// The registry and the fallback list live for the whole process, so one test walks them in order.
TEST(PathReport, FallbacksAndProviders) {
  // Other tests (or an earlier repeat) may have reported fallbacks already: start from theirs.
  char text[16384];
  cyc_path_report_text(text, sizeof text, 0);
  const std::string before = text;
  unsigned earlier = 0;
  if (const char* at = std::strstr(text, "[path] fallbacks ")) earlier = unsigned(std::strtoul(at + 17, nullptr, 10));
  const unsigned room = earlier < 16 ? 16 - earlier : 0;

  const std::string printed = capture_stdout([] {
    for (int i = 1; i <= 17; ++i) cyc_path_report_fallback("step %d", i);
  });
  EXPECT_EQ(count(printed, "[path] fallback step "), 17u);  // every one printed as it happens

  cyc_path_report_text(text, sizeof text, 0);
  std::string report = text;
  EXPECT_NE(report.find("[path] fallbacks " + std::to_string(earlier + 17) + "\n"), std::string::npos) << report;
  EXPECT_EQ(count(report, "[path] fallback "), 16u);  // the first sixteen of the process kept
  for (unsigned i = 1; i <= 17; ++i) {
    const std::string line = "[path] fallback step " + std::to_string(i) + "\n";
    EXPECT_EQ(count(report, line) - count(before, line), i <= room ? 1u : 0u) << i;
  }

  static char names[33][16];
  // One name longer than any fixed field: registering it again must find it again.
  static const std::string long_name = "p07-" + std::string(80, 'n');
  for (int i = 0; i < 32; ++i) {
    std::snprintf(names[i], sizeof names[i], "p%02d", i);
    const char* name = i == 7 ? long_name.c_str() : names[i];
    ASSERT_TRUE(cyc_path_report_register(name, i == 5 ? silent : answer, names[i]));
  }
  EXPECT_TRUE(cyc_path_report_register(long_name.c_str(), answer, const_cast<char*>("long again")));
  std::snprintf(names[32], sizeof names[32], "p32");
  EXPECT_FALSE(cyc_path_report_register(names[32], answer, names[32]));  // full
  EXPECT_FALSE(cyc_path_report_register(nullptr, answer, nullptr));
  EXPECT_FALSE(cyc_path_report_register("x", nullptr, nullptr));
  EXPECT_TRUE(cyc_path_report_register("p03", answer, const_cast<char*>("replaced")));  // same name: replaced

  cyc_path_report_text(text, sizeof text, 1);
  report = text;
  EXPECT_NE(report.find("[path] p00 p00 final=1\n"), std::string::npos) << report;
  EXPECT_NE(report.find("[path] p03 replaced final=1\n"), std::string::npos);
  EXPECT_NE(report.find("[path] " + long_name + " long again final=1\n"), std::string::npos) << report;
  EXPECT_EQ(count(report, "[path] p07-"), 1u);
  EXPECT_EQ(report.find("[path] p05"), std::string::npos);          // answered false
  EXPECT_NE(report.find("[path] cpu cycles="), std::string::npos);  // final form only
  EXPECT_LT(report.find("[path] p00"), report.find("[path] p31"));

  // A small buffer is cut off, never overrun, and stays terminated.
  char small[64];
  std::memset(small, 'x', sizeof small);
  cyc_path_report_text(small, 40, 1);
  EXPECT_EQ(std::strlen(small), 39u);
  EXPECT_EQ(small[40], 'x');
}

// More full-clock reasons than the report lists: the six largest are shown, largest first, and
// the line still ends.
TEST(PathReport, ClockLineShowsTheLargestReasons) {
  static hr_raw_counts saved;
  saved = hr_raw;
  for (const int n : {0, 1, 6, 9}) {
    std::memset(hr_raw.cycle, 0, sizeof hr_raw.cycle);
    std::memset(hr_raw.dma, 0, sizeof hr_raw.dma);
    // The last one largest; a reason's cycles may lie in any site and picture-unit column.
    for (int i = 0; i < n; ++i) {
      hr_raw.cycle[(i + 3) * HR_PPU_COLS + HR_PPU_NONE][HW_KIND_RAM_READ] = uint64_t(60 + i);
      hr_raw.cycle[(i + 3) * HR_PPU_COLS + 1][HW_KIND_IO_WRITE] = 30;
      hr_raw.dma[(i + 3) * HR_PPU_COLS] = 10;
    }
    char text[16384];
    cyc_path_report_text(text, sizeof text, 1);
    const std::string report = text;
    const size_t at = report.find("[path] clock ");
    ASSERT_NE(at, std::string::npos) << report;
    const std::string line = report.substr(at, report.find('\n', at) - at);
    EXPECT_EQ(count(line, "%"), size_t(3 + (n < 6 ? n : 6))) << line;
    EXPECT_EQ(count(line, "[path]"), 1u) << "the next line was joined on: " << line;
    if (n == 0) {
      EXPECT_EQ(line.substr(line.size() - 5), " none") << line;
    }
    if (n == 9) {
      // Reasons 3..11 hold 100..108: the six shown are 11 down to 6.
      const size_t first = line.find(std::string(" ") + hw_native_refusal_names[11] + "=");
      const size_t last = line.find(std::string(" ") + hw_native_refusal_names[6] + "=");
      EXPECT_NE(first, std::string::npos) << line;
      EXPECT_LT(first, last) << line;
      EXPECT_EQ(line.find(std::string(" ") + hw_native_refusal_names[5] + "="), std::string::npos) << line;
    }
  }
  hr_raw = saved;
}

// The wait line shows the idle-wait counters: candidates, entries and the declines between them.
TEST(PathReport, WaitLineShowsTheIdleWaitCounters) {
  char text[16384];
  cyc_path_report_text(text, sizeof text, 1);
  std::string report = text;
  cyc_native_wait_info w;
  cyc_native_wait_stats(&w);
  EXPECT_EQ(w.built, 1);
  const std::string expect = " loop entries of ";
  const size_t at = report.find("[path] wait native=");
  ASSERT_NE(at, std::string::npos) << report;
  const std::string line = report.substr(at, report.find('\n', at) - at);
  EXPECT_NE(line.find(std::to_string(w.entries) + expect + std::to_string(w.candidates) + " candidates (" +
                      std::to_string(w.candidates - w.entries) + " declined)"),
            std::string::npos)
      << line;
  EXPECT_EQ(report.find("not built"), std::string::npos);
  EXPECT_NE(report.find("wait=native-wait (engine default)"), std::string::npos) << report;
  cyc_native_wait_select(0);
  cyc_path_report_text(text, sizeof text, 1);
  report = text;
  cyc_native_wait_select(1);
  EXPECT_NE(report.find("wait=cpu-loop (built, deselected by the session profile)"), std::string::npos) << report;
  EXPECT_NE(report.find("declined), deselected\n"), std::string::npos) << report;
}

}  // namespace
