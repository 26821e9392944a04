// nestest, loaded as a cartridge and run from $C000, must follow its
// published log instruction by instruction: registers, status and the cycle
// count, to the log's end.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "cpu_test_machine.h"
#include "machine/cpu6502_interp.h"
#include "machine/cyc_load.h"

namespace {

struct log_row {
  unsigned pc, a, x, y, p, s;
  unsigned long long cyc;
};

std::vector<log_row> read_log(const std::string& path) {
  std::vector<log_row> rows;
  std::ifstream in(path);
  std::string line;
  while (std::getline(in, line)) {
    const size_t at = line.find(" A:");
    const size_t cyc = line.find("CYC:");
    if (line.size() < 4 || at == std::string::npos || cyc == std::string::npos) continue;
    log_row r{};
    if (std::sscanf(line.c_str(), "%4x", &r.pc) != 1) continue;
    if (std::sscanf(line.c_str() + at, " A:%2x X:%2x Y:%2x P:%2x SP:%2x", &r.a, &r.x, &r.y, &r.p, &r.s) != 5) continue;
    if (std::sscanf(line.c_str() + cyc, "CYC:%llu", &r.cyc) != 1) continue;
    rows.push_back(r);
  }
  return rows;
}

struct insn_line {
  unsigned pc = 0, a = 0, x = 0, y = 0, s = 0, p = 0;
  int found = 0;
};

// The instruction line in one step's trace text.
insn_line parse_insn(const char* text, size_t len) {
  insn_line r;
  const std::string t(text, len);
  const size_t at = t.find(" INSN ");
  if (at == std::string::npos) return r;
  if (std::sscanf(t.c_str() + at, " INSN PC=%4x A=%2x X=%2x Y=%2x S=%2x P=%2x", &r.pc, &r.a, &r.x, &r.y, &r.s, &r.p) ==
      6)
    r.found = 1;
  return r;
}

TEST(CpuNestest, FollowsTheLogToItsEnd) {
  const std::string dir = std::string(CYC_TESTROMS) + "/other/";
  std::ifstream rom(dir + "nestest.nes", std::ios::binary);
  ASSERT_TRUE(rom.good()) << "test cartridge missing: " << dir << "nestest.nes";
  const std::vector<uint8_t> file((std::istreambuf_iterator<char>(rom)), std::istreambuf_iterator<char>());
  ASSERT_GE(file.size(), 16u + 0x4000u);
  const std::vector<log_row> rows = read_log(dir + "nestest.log");
  ASSERT_GT(rows.size(), 8000u) << "log missing or unreadable: " << dir << "nestest.log";

  cpu_test::reset_machine();
  ASSERT_EQ(cyc_load_ines(file.data(), file.size()), 1);
  cyc_power_on(0);
  cpu_power_on();
  cpu_power_on_sequence();
  ASSERT_EQ(hw.cycles, 7u);
  ASSERT_EQ(cpu.s, 0xFD);
  cpu.pc = 0xC000;  // the automatic mode starts here and needs no picture

  char* buf = nullptr;
  size_t len = 0;
  FILE* trace = open_memstream(&buf, &len);
  ASSERT_NE(trace, nullptr);
  cyc_trace_file = trace;
  cyc_trace_enabled = 1;

  size_t line = 0;
  for (; line < rows.size(); ++line) {
    const log_row& r = rows[line];
    std::rewind(trace);
    cpu_interp_step();
    std::fflush(trace);
    const insn_line t = parse_insn(buf, len);
    ASSERT_TRUE(t.found) << "no instruction line at log line " << line + 1;
    const unsigned mask = 0xCF;  // bits 4 and 5 are not part of the processor's state
    const bool same =
        t.pc == r.pc && t.a == r.a && t.x == r.x && t.y == r.y && t.s == r.s && (t.p & mask) == (r.p & mask);
    // hw.cycles has already advanced past this instruction; the cycle count at its
    // start is checked against the next line below.
    if (!same) {
      ADD_FAILURE() << "log line " << line + 1 << std::hex << ": expected PC=" << r.pc << " A=" << r.a << " X=" << r.x
                    << " Y=" << r.y << " P=" << (r.p & mask) << " S=" << r.s << ", got PC=" << t.pc << " A=" << t.a
                    << " X=" << t.x << " Y=" << t.y << " P=" << t.p << " S=" << t.s;
      break;
    }
    if (line + 1 < rows.size() && hw.cycles != rows[line + 1].cyc) {
      ADD_FAILURE() << "after log line " << line + 1 << " (PC " << std::hex << r.pc << std::dec << "): cycle count "
                    << hw.cycles << ", log " << rows[line + 1].cyc;
      break;
    }
  }
  cyc_trace_enabled = 0;
  cyc_trace_file = nullptr;
  std::fclose(trace);
  std::free(buf);
  EXPECT_EQ(line, rows.size());
  // nestest leaves its error codes here; both zero means every test passed.
  EXPECT_EQ(hw.ram[2], 0);
  EXPECT_EQ(hw.ram[3], 0);
}

}  // namespace
