// The native renderer's tight fetch loops (background tiles, sprite slots) against its dot-by-dot steps, the oracle:
// the same picture, background opacity, state hashes and cycle count at every frame end.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "run/cyc_run.h"
#include "tests/equivalence/image_cases.h"
#include "tests/equivalence/native_driver.h"
#include "tests/harness/run_compare.h"

namespace {

// Runs one cartridge image twice in the same process under different renderer switches and
// compares fingerprints taken after every frame. run() loads the image, powers the machine on,
// sets the switches and collects one frame_end per frame, with fnv folding each frame buffer into
// 64 bits so that a whole run stays small. The machine and the switches are globals, so the two
// runs of a test go one after the other, and run() puts the switches back when its frames are
// done.
uint64_t fnv(uint64_t h, const void* data, size_t n) {
  const uint8_t* p = static_cast<const uint8_t*>(data);
  for (size_t i = 0; i < n; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

// The defaulted equality covers all five values, so one == stands for a whole frame's agreement.
struct frame_end {
  uint64_t picture, opacity, mem, hw, cycles;
  bool operator==(const frame_end&) const = default;
};

std::vector<frame_end> run(const std::vector<uint8_t>& image, int frames, uint8_t plain_tiles,
                           uint8_t watch_every_line = 0) {
  std::vector<frame_end> out;
  // A refused image gives an empty vector; the tests' size checks catch that before they index.
  // The switches are still untouched here, so this early return has nothing to restore.
  if (cyc_load_ines(image.data(), image.size()) != 1) return out;
  cyc_power_on(0);
  cyc_run_power_on();
  native_driver_set(0);
  pn_plain_tiles_enabled = plain_tiles;
  pn_test_watch_every_line = watch_every_line;
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    // The FNV-1a 64-bit offset basis. Both buffers start from it afresh, so a difference in the
    // picture does not spill into the opacity hash.
    const uint64_t seed = 0xCBF29CE484222325ull;
    out.push_back({fnv(seed, hw_frame_index, sizeof hw_frame_index), fnv(seed, hw_frame_bg, sizeof hw_frame_bg),
                   cyc_mem_state_hash(), cyc_hw_state_hash(), cyc_cycle_count()});
  }
  pn_plain_tiles_enabled = 1;
  pn_test_watch_every_line = 0;
  return out;
}

// The columns are name, path, seed and frame count; a row without a path has a seed instead. The
// name becomes the gtest case name, so it must be unique in the table and hold only letters,
// digits and underscores.
const image_case kImages[] = {
    {"standin", CYC_STANDIN_NES, 0, 120},
    {"random_mmc1_1", nullptr, 1, 40},
    {"random_mmc1_2", nullptr, 2, 40},
    {"accuracycoin", "AccuracyCoin/AccuracyCoin.nes", 0, 60},
    {"nestest", "other/nestest.nes", 0, 30},
    {"dummy_writes_oam", "cpu_dummy_writes/cpu_dummy_writes_oam.nes", 0, 60},
    {"sprite_hit_basics", "sprite_hit_tests_2005.10.05/01.basics.nes", 0, 40},
    {"mmc3_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 0, 40},
    {"mmc1_a12", "MMC1_A12/mmc1_a12.nes", 0, 30},
    {"mmc3_alt", "mmc3_test_2/rom_singles/6-MMC3_alt.nes", 0, 40},
    {"mmc5_picture", CYC_MMC5_PICTURE_NES, 0, 30},
};

class PlainTiles : public ::testing::TestWithParam<image_case> {};

TEST_P(PlainTiles, DrawWhatTheTileStepsDraw) {
  const image_case& c = GetParam();
  const std::vector<uint8_t> image = image_of(c);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << c.path;
  const std::vector<frame_end> steps = run(image, c.frames, 0);
  const std::vector<frame_end> loop = run(image, c.frames, 1);
  // These must be ASSERTs: the loop below indexes both vectors by the same f.
  ASSERT_EQ(steps.size(), size_t(c.frames));
  ASSERT_EQ(loop.size(), steps.size());
  for (size_t f = 0; f < steps.size(); ++f) {
    // The values are compared one by one with EXPECT, so a failing frame shows which of them
    // differ.
    EXPECT_EQ(loop[f].picture, steps[f].picture) << "frame " << f;
    EXPECT_EQ(loop[f].opacity, steps[f].opacity) << "frame " << f;
    EXPECT_EQ(loop[f].mem, steps[f].mem) << "frame " << f;
    EXPECT_EQ(loop[f].hw, steps[f].hw) << "frame " << f;
    EXPECT_EQ(loop[f].cycles, steps[f].cycles) << "frame " << f;
  }
}

// A watching board's lines whose fetches keep A12 low, drawn without the reports, against the
// watching form on every line.
TEST_P(PlainTiles, WatchedLinesDrawWhatTheWatchingFormDraws) {
  const image_case& c = GetParam();
  const std::vector<uint8_t> image = image_of(c);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << c.path;
  const std::vector<frame_end> every = run(image, c.frames, 1, 1);
  const std::vector<frame_end> low = run(image, c.frames, 1, 0);
  ASSERT_EQ(every.size(), size_t(c.frames));
  ASSERT_EQ(low.size(), every.size());
  for (size_t f = 0; f < every.size(); ++f) ASSERT_TRUE(low[f] == every[f]) << "frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Images, PlainTiles, ::testing::ValuesIn(kImages),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });
INSTANTIATE_TEST_SUITE_P(Boards, PlainTiles, ::testing::ValuesIn(board_cases(60)),
                         [](const ::testing::TestParamInfo<image_case>& i) { return std::string(i.param.name); });

}  // namespace
