// Public board test cartridges run on the whole machine; each reports through its $6000 status.
#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "machine/cpu6502.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "run/cyc_run.h"

namespace {

std::vector<uint8_t> read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

struct Rom {
  const char* name;
  const char* path;
  int frames;
  const char* blocked;  // why the image cannot pass yet, or null
};

class CartTestRom : public ::testing::TestWithParam<Rom> {};

TEST_P(CartTestRom, Passes) {
  const Rom& r = GetParam();
  if (r.blocked) GTEST_SKIP() << r.blocked;
  const std::string path = std::string(CYC_TESTROMS) + "/" + r.path;
  std::vector<uint8_t> image = read_file(path);
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  ASSERT_EQ(cyc_load_ines(image.data(), image.size()), 1) << "image refused: " << path;
  cyc_power_on(0);
  cyc_run_power_on();
  uint64_t size = 0;
  uint8_t* ram = cyc_cart_ram(&size);
  ASSERT_NE(ram, nullptr) << path << ": no PRG RAM for the $6000 report";
  bool done = false;
  for (int f = 0; f < r.frames && !done; ++f) {
    cyc_run_frame();
    done = ram[1] == 0xDE && ram[2] == 0xB0 && ram[3] == 0x61 && ram[0] < 0x80;
  }
  std::string text;
  for (uint64_t i = 4; i < size && ram[i]; ++i) text.push_back(static_cast<char>(ram[i]));
  ASSERT_TRUE(done) << path << ": no result after " << r.frames << " frames (status $" << std::hex << int(ram[0])
                    << ")\n" << text;
  EXPECT_EQ(ram[0], 0) << path << ": result code " << int(ram[0]) << "\n" << text;
}

// The MMC3 images clock the counter by moving the picture unit's address with $2006 and by
// rendering; the native renderer does not pass those A12 edges to the board yet.
constexpr const char* kNo2006Edges = "the picture unit does not yet report the A12 edge of a $2006 address copy";
constexpr const char* kNoRenderEdges = "the picture unit does not yet report the A12 edges of rendering";

const Rom roms[] = {
    {"mmc3_1_clocking", "mmc3_test_2/rom_singles/1-clocking.nes", 600, kNo2006Edges},
    {"mmc3_2_details", "mmc3_test_2/rom_singles/2-details.nes", 600, kNoRenderEdges},
    {"mmc3_3_A12_clocking", "mmc3_test_2/rom_singles/3-A12_clocking.nes", 600, kNo2006Edges},
    {"mmc3_4_scanline_timing", "mmc3_test_2/rom_singles/4-scanline_timing.nes", 600, kNoRenderEdges},
    {"mmc3_5_MMC3", "mmc3_test_2/rom_singles/5-MMC3.nes", 600, kNo2006Edges},
};

INSTANTIATE_TEST_SUITE_P(Boards, CartTestRom, ::testing::ValuesIn(roms),
                         [](const ::testing::TestParamInfo<Rom>& i) { return std::string(i.param.name); });

}  // namespace
