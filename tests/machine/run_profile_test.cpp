// The run profile: on the stand-in cartridge the fetch-site counters, the per-context instruction
// counts and the trace's instruction lines agree; the report keeps its line forms in a buffer of
// any size; the PC histogram file reads back as the counters hold it.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <unistd.h>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"
#include "tests/support/test_image.h"

namespace {

void boot_standin() {
  const std::vector<uint8_t> image = read_test_image(CYC_STANDIN_NES);
  ASSERT_FALSE(image.empty()) << CYC_STANDIN_NES;
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1);
  cyc_power_on(0);
  cyc_run_power_on();
  hw_observe_line = -1;
  cyc_run_observer = nullptr;
  cyc_run_native = 1;
}

// Instructions are booked at sync points, like cycles.
uint64_t instructions() {
  hr_context_sync();
  return hr_count.ctx[0].instructions + hr_count.ctx[1].instructions + hr_count.ctx[2].instructions;
}

uint64_t fetch_sites(const hr_counts& c) { return c.site[4] + c.site[5] + c.site[9]; }

// The report's counters as they stand now.
hr_counts folded() {
  hr_context_sync();
  hr_count_fold();
  return hr_count;
}

struct profile_on {
  profile_on() { EXPECT_TRUE(hr_pchist_begin()); }
  ~profile_on() { hr_pc_active = 0; }
};

TEST(RunProfile, StandInFetchSitesSumToTheTraceInstructions) {
  boot_standin();
  profile_on on;
  FILE* trace = std::tmpfile();
  ASSERT_NE(trace, nullptr);
  cyc_trace_file = trace;
  cyc_trace_enabled = 1;
  const hr_counts before = folded();
  const uint64_t insn_before = instructions(), cycles_before = hw.cycles;
  for (int f = 0; f < 4; ++f) cyc_run_frame();
  cyc_trace_enabled = 0;
  cyc_trace_file = nullptr;
  const hr_counts after = folded();

  std::rewind(trace);
  uint64_t traced = 0;
  char line[256];
  while (std::fgets(line, sizeof line, trace))
    if (std::strstr(line, " INSN ")) ++traced;
  std::fclose(trace);

  ASSERT_GT(traced, 1000u);
  EXPECT_EQ(instructions() - insn_before, traced);
  EXPECT_EQ(fetch_sites(after) - fetch_sites(before), traced);
  // With the trace on nothing is deferred: every cycle is a fully clocked one of some site or DMA.
  uint64_t sites = 0;
  for (int s = 0; s < HR_SITES; ++s) sites += after.site[s] - before.site[s];
  EXPECT_EQ(sites + (after.dma - before.dma), hw.cycles - cycles_before);
  hr_context_sync();
  EXPECT_EQ(after.ctx[0].interval + after.ctx[1].interval + after.ctx[2].interval,
            before.ctx[0].interval + before.ctx[1].interval + before.ctx[2].interval);
}

// Contexts book every cycle: main + NMI + IRQ cycles grow by the machine's cycles. The counters
// run without the PC histogram: every instruction's fetch is a full-path or a deferred one.
TEST(RunProfile, ContextsBookEveryCycle) {
  boot_standin();
  ASSERT_EQ(hr_pc_active, 0);
  const hr_counts before = folded();
  const uint64_t cycles_before = hw.cycles;
  for (int f = 0; f < 30; ++f) cyc_run_frame();
  hr_context_sync();
  // The stand-in's frames enter its NMI handler, whose cycles go to the NMI context.
  EXPECT_GT(hr_count.nmi, before.nmi);
  EXPECT_GT(hr_count.ctx[1].cycles, before.ctx[1].cycles);
  uint64_t booked = 0, full = 0, interval = 0;
  for (int k = 0; k < 3; ++k) {
    booked += hr_count.ctx[k].cycles - before.ctx[k].cycles;
    full += hr_count.ctx[k].full - before.ctx[k].full;
    interval += hr_count.ctx[k].interval - before.ctx[k].interval;
  }
  EXPECT_EQ(booked, hw.cycles - cycles_before);
  EXPECT_EQ(full + interval, booked);
  const hr_counts after = folded();
  uint64_t insn = 0;
  for (int k = 0; k < 3; ++k) insn += after.ctx[k].instructions - before.ctx[k].instructions;
  EXPECT_GT(insn, 100000u);
  EXPECT_EQ(fetch_sites(after) - fetch_sites(before), after.fetch_full - before.fetch_full);
  EXPECT_EQ((after.fetch_full - before.fetch_full) + (after.fetch_native - before.fetch_native), insn);
  // Every fully clocked cycle is one of a site or of DMA.
  uint64_t sites = 0;
  for (int s = 0; s < HR_SITES; ++s) sites += after.site[s] - before.site[s];
  EXPECT_EQ(sites + (after.dma - before.dma), full);
}

TEST(RunProfile, ReportKeepsItsLineFormsInAnyBuffer) {
  boot_standin();
  profile_on on;
  for (int f = 0; f < 2; ++f) cyc_run_frame();
  static char text[65536];
  const uint64_t n = hr_report(text, sizeof text);
  ASSERT_GT(n, 0u);
  ASSERT_LT(n, sizeof text - 1);
  EXPECT_EQ(std::strlen(text), n);
  const std::string report = text;
  const char* forms[] = {
      R"(HR_frames frames=\d+ nmi=\d+ irq=\d+\n)",
      R"(HR_guest instructions=\d+ main=\d+ nmi=\d+ irq=\d+ cycles_main=\d+ cycles_nmi=\d+ cycles_irq=\d+\n)",
      R"(HR_full cycles=\d+ ctx_main=\d+ ctx_nmi=\d+ ctx_irq=\d+ dma=\d+ dma_oam=\d+\n)",
      R"(HR_oam_dma native_cycles=\d+ native_spans=\d+ full_cycles=\d+( full_\w+=\d+ full_refused_\w+=\d+)+\n)",
      R"(HR_board mapper=\d+ name=\S+ intervals=(on|off) decline=\S+ region=(ntsc|pal_no_ppu_dot_schedule) extra_lines=\d+\n)",
      R"(HR_full_site none=\d+ ram_r=\d+ ram_w=\d+ rom_fold=\d+ fetch_rom=\d+ code_ram=\d+ io_r=\d+ io_w=\d+ watch_w=\d+ fetch_interp=\d+\n)",
      R"(HR_full_reason( \w+=\d+){21}\n)",
      R"(HR_io_read( \w+=\d+)+\n)",
      R"(HR_io_write( w\w+=\d+)+\n)",
      R"(HR_interval cycles=\d+ ctx_main=\d+ ctx_nmi=\d+ ctx_irq=\d+ end_limit=\d+ end_io_read=\d+ end_io_write=\d+ end_cs_other=\d+ end_other=\d+\n)",
      R"(HR_interval_len_log2( b\d+=\d+)+\n)",
      R"(HR_reason_x_ppu \(rows: primary reason; cols: ppu blank general unknown idle_end mmc3_a12 line_249 limit_nonzero\)\n)",
      R"(HR_x ppu_blank( \d+){8}\n)",
      R"(HR_ppu_native on=)",
      R"(HR_apu apu_cycle_calls=)",
      R"(HR_wait built=1 active=[01] cycles=\d+ iterations=\d+ spans=\d+\n)",
      R"(HR_wait_jump attempts=\d+ entries=\d+( decline_\w+=\d+)*\n)",
      R"(HR_wait_poll attempts=\d+ entries=\d+( decline_\w+=\d+)*\n)",
      R"(HR_wait_copy attempts=\d+ entries=\d+( decline_\w+=\d+)*\n)",
      R"(HR_fds interval_quiet=\d+ interval_events=\d+ deadline0_asserted=\d+ deadline0_timer=\d+ deadline0_drive=\d+\n)",
  };
  for (const char* f : forms) EXPECT_TRUE(std::regex_search(report, std::regex(f))) << f << "\n" << report;
  // Every line is a profile line.
  std::istringstream lines(report);
  for (std::string l; std::getline(lines, l);) EXPECT_EQ(l.rfind("HR_", 0), 0u) << l;

  // A short buffer: cut, terminated, never overrun; nothing at all for size 0 or no buffer.
  char small[48];
  std::memset(small, 'x', sizeof small);
  EXPECT_EQ(hr_report(small, 32), 31u);
  EXPECT_EQ(std::strlen(small), 31u);
  EXPECT_EQ(small[32], 'x');
  EXPECT_EQ(std::string(small), report.substr(0, 31));
  EXPECT_EQ(hr_report(small, 0), 0u);
  EXPECT_EQ(small[0], report[0]);
  EXPECT_EQ(hr_report(nullptr, 100), 0u);
}

// Sprite DMA is counted before each DMA cycle runs, so a transfer's cycles are all sprite DMA:
// 513 or 514 per $4014 write, the last one included.
TEST(RunProfile, SpriteDmaCountsEveryCycleOfATransfer) {
  boot_standin();
  const hr_counts before = folded();
  for (int f = 0; f < 90; ++f) cyc_run_frame();
  const hr_counts after = folded();
  const uint64_t writes = after.io_write[8] - before.io_write[8];
  ASSERT_STREQ(hr_iow_names[8], "4014");
  ASSERT_GT(writes, 10u);
  const uint64_t oam = after.dma_oam - before.dma_oam;
  EXPECT_GE(oam, writes * 513);
  EXPECT_LE(oam, writes * 514);
  EXPECT_LE(oam, after.dma - before.dma);
}

// Lines that no path of this build moves still print their counters, not literals.
TEST(RunProfile, ReportLinesPrintTheirCounters) {
  boot_standin();
  static hr_raw_counts saved;
  saved = hr_raw;
  hr_raw.fds_quiet = 11;
  hr_raw.fds_events = 12;
  hr_raw.fds_deadline0_asserted = 13;
  hr_raw.fds_deadline0_timer = 14;
  hr_raw.fds_deadline0_drive = 15;
  hr_raw.oam_native_cycles = 21;
  hr_raw.oam_native_spans = 22;
  hr_raw.oam_refused[1] = 23;
  hr_raw.interval[3][HR_END_CS_OTHER] += 1000;
  // A cycle refused for the IRQ line while the picture unit said "general": its cross cell.
  hr_raw.cycle[HW_NATIVE_IRQ_LINE * HR_PPU_COLS + 1][HW_KIND_RAM_WRITE] += 500;
  static char text[65536];
  hr_report(text, sizeof text);
  const std::string report = text;
  hr_count_fold();
  const hr_counts c = hr_count;
  hr_raw = saved;
  EXPECT_NE(report.find("HR_fds interval_quiet=11 interval_events=12 deadline0_asserted=13 deadline0_timer=14 "
                        "deadline0_drive=15\n"),
            std::string::npos)
      << report;
  EXPECT_NE(report.find("HR_oam_dma native_cycles=21 native_spans=22 "), std::string::npos) << report;
  EXPECT_NE(report.find("full_refused_intervals_on=23"), std::string::npos) << report;
  EXPECT_NE(report.find("end_cs_other=" + std::to_string(c.end[HR_END_CS_OTHER]) + " "), std::string::npos);
  EXPECT_GE(c.end[HR_END_CS_OTHER], 1000u);
  const std::string row = "HR_x irq_line " + std::to_string(c.reason[HW_NATIVE_IRQ_LINE]) + " ";
  const size_t at = report.find(row);
  ASSERT_NE(at, std::string::npos) << report;
  unsigned long long cols[7];
  ASSERT_EQ(std::sscanf(report.c_str() + at + row.size(), "%llu %llu %llu %llu %llu %llu %llu", &cols[0], &cols[1],
                        &cols[2], &cols[3], &cols[4], &cols[5], &cols[6]),
            7);
  EXPECT_GE(cols[1], 500u);
}

// The reader a profile user would write: header, then "key cycles fetches" lines.
struct pchist_row {
  uint32_t key;
  uint64_t cycles;
  uint32_t fetches;
};
bool read_pchist(const std::string& path, std::vector<pchist_row>* rows) {
  std::ifstream in(path);
  std::string header;
  if (!std::getline(in, header) || header != "HR_pchist keys=294912") return false;
  for (std::string line; std::getline(in, line);) {
    pchist_row r{};
    unsigned long long c;
    unsigned k, f;
    char tail;
    if (std::sscanf(line.c_str(), "%x %llu %u%c", &k, &c, &f, &tail) != 3 || k >= HR_PC_KEYS) return false;
    r.key = k;
    r.cycles = c;
    r.fetches = f;
    rows->push_back(r);
  }
  return true;
}

TEST(RunProfile, PcHistogramFileReadsBack) {
  boot_standin();
  profile_on on;
  std::memset(hr_pc_cycles, 0, HR_PC_KEYS * sizeof *hr_pc_cycles);
  std::memset(hr_pc_fetches, 0, HR_PC_KEYS * sizeof *hr_pc_fetches);
  hr_clock_resume();  // no pending attribution from before the wipe
  const uint64_t insn_before = instructions();
  const uint64_t cycles_before = hw.cycles;
  for (int f = 0; f < 3; ++f) cyc_run_frame();
  const uint64_t run = instructions() - insn_before;

  char path[] = "/tmp/hr_pchist_XXXXXX";
  const int fd = mkstemp(path);
  ASSERT_GE(fd, 0);
  close(fd);
  ASSERT_TRUE(hr_pchist_write(path));
  std::vector<pchist_row> rows;
  ASSERT_TRUE(read_pchist(path, &rows));
  std::remove(path);

  uint64_t fetches = 0, cycles = 0;
  uint32_t last = 0;
  bool first = true;
  for (const pchist_row& r : rows) {
    EXPECT_TRUE(first || r.key > last) << "keys in order";
    first = false;
    last = r.key;
    EXPECT_EQ(r.fetches, hr_pc_fetches[r.key]);
    EXPECT_EQ(r.cycles, hr_pc_cycles[r.key]);
    fetches += r.fetches;
    cycles += r.cycles;
  }
  EXPECT_EQ(fetches, run);
  // Every cycle but those after the last fetch is charged to an instruction.
  EXPECT_LE(cycles, hw.cycles - cycles_before);
  EXPECT_GT(cycles, (hw.cycles - cycles_before) * 9 / 10);
  // The stand-in runs from program ROM: its keys lie from $8000 on.
  uint64_t rom_fetches = 0;
  for (const pchist_row& r : rows)
    if (r.key >= 0x8000) rom_fetches += r.fetches;
  EXPECT_GT(rom_fetches, fetches / 2);

  // Without a histogram there is nothing to write.
  EXPECT_FALSE(hr_pchist_write(""));
  EXPECT_FALSE(hr_pchist_write("/nonexistent-dir/x"));
}

}  // namespace
