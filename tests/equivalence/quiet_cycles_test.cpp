// Quiet cycles against the full path, the oracle: the same state hashes, processor record,
// cycle count and audio at every frame end and observe line, and the same run-profile counts
// (every figure of the report, taken as the difference over the run).
#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_run.h"
#include "tests/equivalence/image_cases.h"
#include "tests/equivalence/native_driver.h"
#include "tests/harness/run_compare.h"

namespace {

using run_compare::options;
using run_compare::outcome;
using run_compare::setting;

// Every number of the profile report under a key of its own: "line.name" for name=value,
// "line#k" for the k-th bare word of the line.
std::map<std::string, std::string> report_figures() {
  std::vector<char> buffer(1 << 20);
  const uint64_t n = hr_report(buffer.data(), buffer.size());
  std::istringstream in(std::string(buffer.data(), n));
  std::map<std::string, std::string> out;
  std::string line;
  while (std::getline(in, line)) {
    std::istringstream words(line);
    std::string head, w;
    words >> head;
    if (head == "HR_x") {  // the row name is part of the key
      words >> w;
      head += "." + w;
    }
    for (int k = 0; words >> w; ++k) {
      const size_t eq = w.find('=');
      if (eq == std::string::npos)
        out[head + "#" + std::to_string(k)] = w;
      else
        out[head + "." + w.substr(0, eq)] = w.substr(eq + 1);
    }
  }
  return out;
}

bool numeric(const std::string& s) { return !s.empty() && s.find_first_not_of("0123456789") == std::string::npos; }

// The report's counts as differences over a run; other words as they stand at its end.
std::map<std::string, std::string> delta(const std::map<std::string, std::string>& before,
                                         const std::map<std::string, std::string>& after) {
  std::map<std::string, std::string> d;
  for (const auto& [key, value] : after) {
    const auto it = before.find(key);
    if (numeric(value) && it != before.end() && numeric(it->second))
      d[key] =
          std::to_string(std::strtoull(value.c_str(), nullptr, 10) - std::strtoull(it->second.c_str(), nullptr, 10));
    else
      d[key] = value;
  }
  return d;
}

struct profiled {
  std::map<std::string, std::string> before, counts;
};

setting path(const char* name, uint8_t quiet, profiled* p) {
  return {name,
          [quiet, p] {
            native_driver_set(0);
            hw_quiet_cycles_enabled = quiet;
            p->before = report_figures();
          },
          [p] {
            p->counts = delta(p->before, report_figures());
            hw_quiet_cycles_enabled = 1;
          }};
}

const image_case kImages[] = {
    {"standin", CYC_STANDIN_NES, 0, 60},
    {"random_mmc1_1", nullptr, 1, 40},
    {"random_mmc1_2", nullptr, 2, 40},
    {"accuracycoin", "AccuracyCoin/AccuracyCoin.nes", 0, 40},
    {"nestest", "other/nestest.nes", 0, 30},
    {"cpu_interrupts", "cpu_interrupts_v2/cpu_interrupts.nes", 0, 60},
    {"irq_and_dma", "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 0, 40},
    {"apu_test", "apu_test/apu_test.nes", 0, 60},
    {"dmc_basics", "apu_test/rom_singles/7-dmc_basics.nes", 0, 40},
    {"oam_read", "oam_read/oam_read.nes", 0, 30},
    {"ppu_vbl_nmi", "ppu_vbl_nmi/ppu_vbl_nmi.nes", 0, 60},
    {"mmc3_irq", "mmc3_test_2/rom_singles/5-MMC3.nes", 0, 40},
    {"mmc1_a12", "MMC1_A12/mmc1_a12.nes", 0, 30},
    {"dummy_writes_oam", "cpu_dummy_writes/cpu_dummy_writes_oam.nes", 0, 40},
    // Sprite 0 hit and the overflow flag polled in loops, the NMI switched by $2000 writes
    // around the flag, the joypad and $4015 read in loops, DMC fetches at every rate.
    {"sprite_hit_timing", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0, 60},
    {"sprite_hit_edge", "sprite_hit_tests_2005.10.05/11.edge_timing.nes", 0, 60},
    {"sprite_overflow_timing", "sprite_overflow_tests/3.Timing.nes", 0, 60},
    {"nmi_on_timing", "ppu_vbl_nmi/rom_singles/07-nmi_on_timing.nes", 0, 60},
    {"nmi_off_timing", "ppu_vbl_nmi/rom_singles/08-nmi_off_timing.nes", 0, 60},
    {"nmi_and_irq", "cpu_interrupts_v2/rom_singles/3-nmi_and_irq.nes", 0, 60},
    {"branch_delays_irq", "cpu_interrupts_v2/rom_singles/5-branch_delays_irq.nes", 0, 60},
    {"irq_flag_timing", "apu_test/rom_singles/6-irq_flag_timing.nes", 0, 40},
    {"dmc_rates", "apu_test/rom_singles/8-dmc_rates.nes", 0, 60},
    {"apu_4017_timing", "apu_reset/4017_timing.nes", 0, 40},
    {"read_joy3", "read_joy3/count_errors.nes", 0, 40},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 40},
    {"mmc3_alt", "mmc3_test_2/rom_singles/6-MMC3_alt.nes", 0, 40},
    {"mmc5_picture", CYC_MMC5_PICTURE_NES, 0, 30},
};

class QuietCycles : public ::testing::TestWithParam<image_case> {};

TEST_P(QuietCycles, GiveTheFullPathsResultsAndCounts) {
  const image_case& c = GetParam();
  options o;
  o.image = image_of(c);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << c.path;
  o.frames = c.frames;
  o.alignment = c.seed % 4;
  profiled full, quiet;
  const outcome r = run_compare::compare(o, path("full path", 0, &full), path("quiet cycles", 1, &quiet));
  EXPECT_TRUE(r.same) << r.difference;
  ASSERT_FALSE(full.counts.empty());
  for (const auto& [key, value] : full.counts) {
    const auto it = quiet.counts.find(key);
    ASSERT_NE(it, quiet.counts.end()) << key;
    EXPECT_EQ(it->second, value) << "profile figure " << key;
  }
  EXPECT_EQ(quiet.counts.size(), full.counts.size());
}

INSTANTIATE_TEST_SUITE_P(Images, QuietCycles, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Boards, QuietCycles, ::testing::ValuesIn(board_cases(60)),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });

// The comparison above would pass trivially if no cycle went quiet: a plain run of the
// stand-in allows them, and the isolated runs and the trace do not.
TEST(QuietCyclesAllowed, InPlainRunsOnly) {
  options o;
  o.image = run_compare::read_image(CYC_STANDIN_NES, false);
  ASSERT_FALSE(o.image.empty());
  o.frames = 2;
  bool plain = false, traced = true, off = true;
  setting s{"plain",
            [&] {
              native_driver_set(0);
              plain = hw_quiet_cycles_allowed();
              cyc_trace_enabled = 1;
              traced = hw_quiet_cycles_allowed();
              cyc_trace_enabled = 0;
              hw_quiet_cycles_enabled = 0;
              off = hw_quiet_cycles_allowed();
              hw_quiet_cycles_enabled = 1;
            },
            nullptr};
  run_compare::run_record rec;
  std::string error;
  ASSERT_TRUE(run_compare::run(o, s, &rec, &error)) << error;
  EXPECT_TRUE(plain);
  EXPECT_FALSE(traced);
  EXPECT_FALSE(off);
}

}  // namespace

// The quiet window holds only while nothing but quiet cycles runs: whatever moves the units or
// the modes outside a full cycle forgets it.
TEST(QuietWindow, ForgottenWhereTheMachineMovesOutsideFullCycles) {
  options o;
  o.image = run_compare::read_image(CYC_STANDIN_NES, false);
  ASSERT_FALSE(o.image.empty());
  o.frames = 3;
  std::vector<std::pair<const char*, uint64_t>> seen;
  setting s{"plain",
            [&] {
              native_driver_set(0);
              const std::pair<const char*, void (*)()> events[] = {
                  {"native interval begin", [] { hw_native_begin(); }},
                  {"full cycle",
                   [] {
                     hw_cycle_start(0x0000, HW_KIND_RAM_READ);
                     hw_read(0x0000);
                     hw_cycle_finish(0);
                   }},
                  {"frame", [] { cyc_run_frame(); }},
              };
              for (const auto& [name, event] : events) {
                hw_quiet_window_end = ~uint64_t{0};
                event();
                seen.push_back({name, hw_quiet_window_end});
              }
              hw_native_end();
            },
            nullptr};
  run_compare::run_record rec;
  std::string error;
  ASSERT_TRUE(run_compare::run(o, s, &rec, &error)) << error;
  ASSERT_EQ(seen.size(), 3u);
  // A frame finds its own window again as it runs; it must not keep the one it was given.
  for (const auto& [name, end] : seen) EXPECT_NE(end, ~uint64_t{0}) << name;
  EXPECT_EQ(seen[0].second, 0u);
  EXPECT_EQ(seen[1].second, 0u);
}

// The fixture cartridges do what the rows above rely on: NMIs and IRQs (the board's, the DMC's,
// the frame counter's) land while the main loop or the `JMP *` runs, sprite 0 hits are seen, and
// on the boards the quiet cycles allow, a run takes them.
TEST(QuietCyclesBoards, FixturesRunTheirInterrupts) {
  for (uint32_t i = 0; i < board_fixture::boards().size(); ++i) {
    const board_fixture::board& b = board_fixture::boards()[i];
    options o;
    o.image = board_fixture::image(i);
    o.frames = 30;
    bool allowed = false;
    uint8_t nmis = 0, irqs = 0, hits = 0;
    setting s{b.name, [&] { native_driver_set(0); },
              [&] {
                allowed = hw_quiet_cycles_allowed();
                nmis = hw.ram[0x10];
                irqs = hw.ram[0x12];
                hits = hw.ram[0x02];
              }};
    run_compare::run_record rec;
    std::string error;
    ASSERT_TRUE(run_compare::run(o, s, &rec, &error)) << b.name << ": " << error;
    EXPECT_GE(nmis, 25) << b.name;
    EXPECT_GT(irqs, 0) << b.name;
    EXPECT_GT(hits, 0) << b.name;
    const bool counts_cycles = b.mapper == 19 || b.mapper == 24 || b.mapper == 64 || b.mapper == 69 || b.mapper == 82;
    if (!counts_cycles) EXPECT_TRUE(allowed) << b.name;
  }
}
