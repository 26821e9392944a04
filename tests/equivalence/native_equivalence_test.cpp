// Run comparisons: the interpreter is deterministic, and native intervals opened around
// direct accesses, as translated code opens them, give the results of tick-by-tick
// clocking: the same state hashes, processor record, cycle count and audio at every
// frame end and observe line, and with the trace on the same bus records cycle by cycle.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "hardware/hw_ppu.h"
#include "hardware/reference_ppu.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "tests/equivalence/image_cases.h"
#include "tests/equivalence/native_driver.h"
#include "tests/harness/run_compare.h"
#include "tests/testroms/ppu_random_image.h"

namespace {

using run_compare::options;
using run_compare::outcome;
using run_compare::setting;

setting interpreter() {
  return {"interpreter", [] { native_driver_set(0); }, nullptr};
}

setting interpreter_in_intervals() {
  return {"interpreter in intervals", [] { native_driver_interpret(true); }, [] { native_driver_interpret(false); }};
}

setting chunks(int n) {
  return {"chunks of " + std::to_string(n), [n] { native_driver_set(n); }, [] { native_driver_set(0); }};
}

const image_case kImages[] = {
    {"standin", CYC_STANDIN_NES, 0, 60},
    {"random_mmc1_1", nullptr, 1, 40},
    {"random_mmc1_2", nullptr, 2, 40},
    {"random_mmc1_3", nullptr, 3, 40},
    {"random_mmc1_4", nullptr, 4, 40},
    {"random_mmc1_5", nullptr, 5, 40},
    {"random_mmc1_6", nullptr, 6, 40},
    {"official_only", "instr_test-v5/official_only.nes", 0, 60},
    {"cpu_interrupts", "cpu_interrupts_v2/cpu_interrupts.nes", 0, 60},
    {"apu_test", "apu_test/apu_test.nes", 0, 60},
    {"ppu_vbl_nmi", "ppu_vbl_nmi/ppu_vbl_nmi.nes", 0, 60},
    {"instr_timing", "instr_timing/instr_timing.nes", 0, 60},
    {"oam_read", "oam_read/oam_read.nes", 0, 30},
    {"cli_latency", "cpu_interrupts_v2/rom_singles/1-cli_latency.nes", 0, 40},
    {"irq_and_dma", "cpu_interrupts_v2/rom_singles/4-irq_and_dma.nes", 0, 40},
    {"dmc_basics", "apu_test/rom_singles/7-dmc_basics.nes", 0, 40},
    {"dmc_rates", "apu_test/rom_singles/8-dmc_rates.nes", 0, 40},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 40},
    {"mmc3_irq", "mmc3_test_2/rom_singles/5-MMC3.nes", 0, 40},
    {"mmc1_a12", "MMC1_A12/mmc1_a12.nes", 0, 30},
};

class Equivalence : public ::testing::TestWithParam<image_case> {};

TEST_P(Equivalence, InterpreterRunsAreDeterministic) {
  const image_case& c = GetParam();
  options o;
  o.image = image_of(c);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << c.path;
  o.frames = c.frames / 2;
  o.alignment = 1;
  const outcome r = run_compare::compare(o, interpreter(), interpreter());
  EXPECT_TRUE(r.same) << r.difference;
}

TEST_P(Equivalence, IntervalsGiveTickByTickResults) {
  const image_case& c = GetParam();
  options o;
  o.image = image_of(c);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << c.path;
  o.frames = c.frames;
  o.alignment = c.seed % 4;
  for (int n : {1, 9, 200}) {
    SCOPED_TRACE("chunk length " + std::to_string(n));
    const outcome r = run_compare::compare(o, interpreter(), chunks(n));
    EXPECT_TRUE(r.same) << r.difference;
    EXPECT_EQ(r.a.native_cycles, 0u) << "the interpreter alone opens no interval";
    std::printf("[%s, %s] %llu cycles in %llu intervals\n", c.name, ("chunks of " + std::to_string(n)).c_str(),
                (unsigned long long)r.b.native_cycles, (unsigned long long)r.b.native_spans);
  }
  // The interpreter opens intervals for its RAM and stack accesses when they are enabled.
  const outcome r = run_compare::compare(o, interpreter(), interpreter_in_intervals());
  EXPECT_TRUE(r.same) << "interpreter in intervals\n" << r.difference;
  std::printf("[%s, interpreter in intervals] %llu cycles in %llu intervals\n", c.name,
              (unsigned long long)r.b.native_cycles, (unsigned long long)r.b.native_spans);
}

// With the trace on, intervals stay closed; the bus records must agree cycle by cycle.
TEST_P(Equivalence, TracedBusRecordsAgree) {
  const image_case& c = GetParam();
  options o;
  o.image = image_of(c);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << c.path;
  o.frames = 6;
  o.trace = true;
  const outcome r = run_compare::compare(o, interpreter(), chunks(9));
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_GT(r.a.cycles.size(), 6u * 29000u);
  EXPECT_EQ(r.b.native_cycles, 0u) << "the trace keeps intervals closed";
}

INSTANTIATE_TEST_SUITE_P(Images, Equivalence, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });

// Images whose code leaves the frame IRQ off run most of their cycles in intervals; a
// driver that never opened one would pass the comparison trivially.
TEST(Equivalence, RandomImagesSpendCyclesInIntervals) {
  uint64_t native = 0;
  uint64_t total = 0;
  for (uint32_t seed = 1; seed <= 6; ++seed) {
    options o;
    o.image = run_compare::random_mmc1_image(seed);
    o.frames = 20;
    run_compare::run_record rec;
    std::string error;
    ASSERT_TRUE(run_compare::run(o, chunks(200), &rec, &error)) << error;
    native += rec.native_cycles;
    total += rec.points.back().cycles;
  }
  std::printf("random images: %llu of %llu cycles in intervals\n", (unsigned long long)native,
              (unsigned long long)total);
  EXPECT_GT(native * 10, total) << "fewer than a tenth of the cycles ran in intervals";
}

// The harness itself: a run that differs is caught, and the report names where.
TEST(RunCompare, ReportsTheFirstDifference) {
  options o;
  o.image = run_compare::random_mmc1_image(7);
  o.frames = 4;
  const setting poked{"poked", [] { hw.ram[0x7FF] ^= 0x55; }, nullptr};
  const outcome r = run_compare::compare(o, interpreter(), poked);
  ASSERT_FALSE(r.same);
  EXPECT_NE(r.difference.find("cyc_mem_state_hash differs at stop 0"), std::string::npos) << r.difference;
}

TEST(RunCompare, TracedDifferenceShowsTheCycleAndItsContext) {
  options o;
  o.image = run_compare::random_mmc1_image(8);
  o.frames = 3;
  o.trace = true;
  o.context = 4;
  // A different value in RAM changes what a later read puts on the bus.
  const setting poked{"poked",
                      [] {
                        for (int i = 0x200; i < 0x800; ++i) hw.ram[i] ^= 0xA5;
                      },
                      nullptr};
  const outcome r = run_compare::compare(o, interpreter(), poked);
  ASSERT_FALSE(r.same);
  const std::string& t = r.difference;
  EXPECT_EQ(t.rfind("bus records differ at traced cycle ", 0), 0u) << t;
  EXPECT_NE(t.find("  both   cycle "), std::string::npos) << t;
  EXPECT_NE(t.find("  interpreter: cycle "), std::string::npos) << t;
  EXPECT_NE(t.find("  poked: cycle "), std::string::npos) << t;
}

TEST(RunCompare, RefusedImageIsReported) {
  options o;
  o.image = {'N', 'E', 'S'};
  const outcome r = run_compare::compare(o, interpreter(), interpreter());
  EXPECT_FALSE(r.same);
  EXPECT_EQ(r.difference.rfind("image refused", 0), 0u) << r.difference;
}

// The reference picture engine lets native intervals run over its idle spans and advances
// them in one step; the runs must equal dot-by-dot clocking in the whole picture record.
// (NROM images: a board that watches the picture address keeps the engine dot by dot.)
class ReferenceEngineIntervals : public ::testing::TestWithParam<image_case> {
 protected:
  void SetUp() override { ppu_test_force_reference = 1; }
  void TearDown() override { ppu_test_force_reference = 0; }
};

TEST_P(ReferenceEngineIntervals, IdleSpansGiveDotByDotResults) {
  const image_case& c = GetParam();
  options o;
  o.image = c.path ? image_of(c) : ppu_random::image(c.seed, false);
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << c.path;
  o.frames = c.frames;
  o.alignment = c.seed % 4;
  const uint64_t bulk_before = hr_idle_bulk_dots;
  const outcome r = run_compare::compare(o, interpreter(), chunks(200));
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_EQ(ppu_native_on, 0) << "the reference engine handed over";
  EXPECT_GT(r.b.native_cycles, 0u) << "no interval ran";
  EXPECT_GT(hr_idle_bulk_dots, bulk_before) << "no idle span was advanced in bulk";
}

const image_case kReferenceImages[] = {
    {"sprite_hit_timing", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", 0, 40},
    {"vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", 1, 30},
    {"sprite_overflow_timing", "sprite_overflow_tests/3.Timing.nes", 2, 30},
    {"random_nrom_1", nullptr, 1, 20},
    {"random_nrom_2", nullptr, 2, 20},
    {"random_nrom_3", nullptr, 3, 20},
};

INSTANTIATE_TEST_SUITE_P(Images, ReferenceEngineIntervals, ::testing::ValuesIn(kReferenceImages),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });

// The reference engine's fast paths (render and idle spans dot by dot, the clock tail, and
// render-span and idle-span dots taken after native intervals) against every dot on the
// general path, without intervals: the same records, buffers and flags at every stop.
setting dot_by_dot() {
  return {"every dot on the general path", [] { reference_ppu_test_dot_by_dot = 1; },
          [] { reference_ppu_test_dot_by_dot = 0; }};
}

struct fast_path_case {
  const char* name;
  const char* path;  // under the test-cartridge folder; null = a seeded random image
  uint32_t seed;
  bool mmc3;
  int frames;
};

void PrintTo(const fast_path_case& c, std::ostream* os) { *os << c.name; }

class ReferenceFastPaths : public ::testing::TestWithParam<fast_path_case> {
 protected:
  void SetUp() override { ppu_test_force_reference = 1; }
  void TearDown() override {
    ppu_test_force_reference = 0;
    reference_ppu_test_dot_by_dot = 0;
  }
  options image_options() const {
    const fast_path_case& c = GetParam();
    options o;
    o.image = c.path ? run_compare::read_image(std::string(CYC_TESTROMS) + "/" + c.path, true)
                     : ppu_random::image(c.seed, c.mmc3);
    o.frames = c.frames;
    o.alignment = c.seed % 4;
    return o;
  }
};

TEST_P(ReferenceFastPaths, SpansAndTailGiveGeneralPathResults) {
  const options o = image_options();
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << GetParam().name;
  const uint64_t render_before = hr_dot_kind[3], tail_before = hr_tail_calls;
  const outcome r = run_compare::compare(o, dot_by_dot(), interpreter());
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_GT(hr_dot_kind[3], render_before) << "no render-span dot ran";
  EXPECT_GT(hr_tail_calls, tail_before) << "the clock never handed over a cycle's tail";
}

// Images whose code leaves room for native intervals inside visible lines.
class ReferenceFastPathIntervals : public ReferenceFastPaths {};

TEST_P(ReferenceFastPathIntervals, IntervalsGiveGeneralPathResults) {
  const options o = image_options();
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << GetParam().name;
  const uint64_t spans_before = hr_raster_span_dots + hr_sprite_span_dots + hr_short_iv_dots;
  const outcome r = run_compare::compare(o, dot_by_dot(), chunks(200));
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_EQ(ppu_native_on, 0) << "the reference engine handed over";
  EXPECT_GT(r.b.native_cycles, 0u) << "no interval ran";
  EXPECT_GT(hr_raster_span_dots + hr_sprite_span_dots + hr_short_iv_dots, spans_before)
      << "no render-span dot was taken after an interval";
}

const fast_path_case kFastPathImages[] = {
    {"sprite_hit_basics", "sprite_hit_tests_2005.10.05/01.basics.nes", 0, false, 30},
    {"sprite_hit_timing", "sprite_hit_tests_2005.10.05/09.timing_basics.nes", 1, false, 40},
    {"sprite_overflow_details", "sprite_overflow_tests/2.Details.nes", 2, false, 30},
    {"vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", 3, false, 30},
    {"oam_read", "oam_read/oam_read.nes", 0, false, 30},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 1, true, 40},
    {"mmc1_a12", "MMC1_A12/mmc1_a12.nes", 3, false, 30},
    {"instr_official_mmc1", "instr_test-v5/official_only.nes", 0, false, 30},
    {"random_nrom_1", nullptr, 1, false, 20},
    {"random_nrom_2", nullptr, 2, false, 20},
};

// No interval opens inside their visible lines: the random MMC3 images keep the IRQ line
// busy, and the MMC3 test fetches its background from $1000.
const fast_path_case kFastPathClockedImages[] = {
    {"mmc3_irq", "mmc3_test_2/rom_singles/5-MMC3.nes", 2, true, 40},
    {"random_mmc3_1", nullptr, 1, true, 20},
    {"random_mmc3_2", nullptr, 2, true, 20},
    {"random_mmc3_3", nullptr, 3, true, 20},
};

// Blank dots (rendering off, nothing in flight) against the general path: cartridges that
// time vertical blank, its suppression and the odd frame with rendering off or toggled, and
// one that writes video memory with rendering off.
class ReferenceBlankDots : public ReferenceFastPaths {};

TEST_P(ReferenceBlankDots, BlankDotsGiveGeneralPathResults) {
  const options o = image_options();
  ASSERT_FALSE(o.image.empty()) << "test cartridge not found: " << GetParam().name;
  const uint64_t blank_before = hr_dot_kind[1];
  const outcome r = run_compare::compare(o, dot_by_dot(), interpreter());
  EXPECT_TRUE(r.same) << r.difference;
  EXPECT_GT(hr_dot_kind[1], blank_before) << "no blank dot ran";
}

const fast_path_case kBlankImages[] = {
    {"vbl_set_time", "ppu_vbl_nmi/rom_singles/02-vbl_set_time.nes", 1, false, 40},
    {"suppression", "ppu_vbl_nmi/rom_singles/06-suppression.nes", 2, false, 40},
    {"even_odd_timing", "ppu_vbl_nmi/rom_singles/10-even_odd_timing.nes", 3, false, 40},
    {"vram_access", "blargg_ppu_tests_2005.09.15b/vram_access.nes", 0, false, 30},
};

std::string fast_path_name(const ::testing::TestParamInfo<fast_path_case>& i) { return i.param.name; }

INSTANTIATE_TEST_SUITE_P(Images, ReferenceFastPaths, ::testing::ValuesIn(kFastPathImages), fast_path_name);
INSTANTIATE_TEST_SUITE_P(Clocked, ReferenceFastPaths, ::testing::ValuesIn(kFastPathClockedImages), fast_path_name);
INSTANTIATE_TEST_SUITE_P(Images, ReferenceFastPathIntervals, ::testing::ValuesIn(kFastPathImages), fast_path_name);
INSTANTIATE_TEST_SUITE_P(Images, ReferenceBlankDots, ::testing::ValuesIn(kBlankImages), fast_path_name);

}  // namespace
