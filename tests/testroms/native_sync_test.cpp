// The deadline-driven renderer against the same renderer synced on every master tick:
// with the A12 edges of rendering feeding an MMC3 counter, both runs must leave the
// same machine, memory and picture after every frame.
#include <gtest/gtest.h>

#include <cstring>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_native.h"
#include "machine/cyc_load.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_state_hash.h"
#include "machine/hw_machine.h"
#include "run/cyc_run.h"

namespace {

struct frame_digest {
  uint64_t hw, mem, picture, cycles;
  bool operator==(const frame_digest&) const = default;
};

uint64_t picture_hash() {
  uint64_t h = 0xCBF29CE484222325ull;
  const uint16_t* p = &hw_frame_index[0][0];
  for (int i = 0; i < 240 * 256; ++i) h = (h ^ p[i]) * 0x100000001B3ull;
  return h;
}

std::vector<frame_digest> run(const std::vector<uint8_t>& image, uint8_t eager, int frames) {
  pn_test_eager_sync = eager;
  std::vector<frame_digest> out;
  if (cyc_load_ines(image.data(), image.size()) != 1) return out;
  cyc_power_on(0);
  cyc_run_power_on();
  for (int f = 0; f < frames; ++f) {
    cyc_run_frame();
    out.push_back({cyc_hw_state_hash(), cyc_mem_state_hash(), picture_hash(), hw.cycles});
  }
  pn_test_eager_sync = 0;
  return out;
}

class NativeSync : public ::testing::TestWithParam<const char*> {};

TEST_P(NativeSync, DeadlineRunEqualsSyncOnEveryTick) {
  const std::string path = std::string(CYC_TESTROMS) + "/" + GetParam();
  std::ifstream in(path, std::ios::binary);
  const std::vector<uint8_t> image{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  ASSERT_FALSE(image.empty()) << "test cartridge not found: " << path;
  const std::vector<frame_digest> eager = run(image, 1, 40);
  const std::vector<frame_digest> lazy = run(image, 0, 40);
  ASSERT_EQ(eager.size(), 40u) << "image refused: " << path;
  ASSERT_EQ(lazy.size(), eager.size());
  for (size_t f = 0; f < eager.size(); ++f) ASSERT_TRUE(eager[f] == lazy[f]) << "first difference after frame " << f;
}

INSTANTIATE_TEST_SUITE_P(Mmc3, NativeSync,
                         ::testing::Values("mmc3_test_2/rom_singles/2-details.nes",
                                           "mmc3_test_2/rom_singles/4-scanline_timing.nes",
                                           "mmc3_test_2/rom_singles/5-MMC3.nes"));

// An MMC3 program whose only picture work happens in its IRQ handler: it polls nothing,
// so the split lands on the right line only when the IRQ comes on its edge.
const uint8_t irq_split_program[] = {
    0x78,
    0xD8,
    0xA2,
    0xFF,
    0x9A,  // $E000 sei, cld, ldx #$FF, txs
    0x2C,
    0x02,
    0x20,
    0x10,
    0xFB,  // two vertical blanks
    0x2C,
    0x02,
    0x20,
    0x10,
    0xFB,
    0xA9,
    0x40,
    0x8D,
    0x17,
    0x40,  // no frame IRQ
    0xA9,
    0x64,
    0x8D,
    0x00,
    0xC0,  // latch 100
    0x8D,
    0x01,
    0xC0,
    0x8D,
    0x01,
    0xE0,  // reload, enable
    0xA9,
    0x88,
    0x8D,
    0x00,
    0x20,  // NMI on, sprites at $1000
    0xA9,
    0x1E,
    0x8D,
    0x01,
    0x20,  // everything shown
    0x58,
    0x4C,
    0x2A,
    0xE0,  // cli, idle
    // NMI at $E02D: scroll 0, reload the counter
    0x48,
    0xAD,
    0x02,
    0x20,
    0xA9,
    0x00,
    0x8D,
    0x05,
    0x20,
    0x8D,
    0x05,
    0x20,
    0x8D,
    0x01,
    0xC0,
    0x68,
    0x40,
    // IRQ at $E03E: acknowledge, enable again, scroll 40
    0x48,
    0x8D,
    0x00,
    0xE0,
    0x8D,
    0x01,
    0xE0,
    0xA9,
    0x28,
    0x8D,
    0x05,
    0x20,
    0x8D,
    0x05,
    0x20,
    0x68,
    0x40,
};

std::vector<uint8_t> irq_split_image() {
  std::vector<uint8_t> image(16 + 32768 + 8192, 0);
  const uint8_t header[16] = {'N', 'E', 'S', 0x1A, 2, 1, 0x40, 0, 0, 0, 0, 0, 0, 0, 0, 0};
  std::memcpy(image.data(), header, 16);
  std::memcpy(image.data() + 16 + 0x6000, irq_split_program, sizeof irq_split_program);
  const uint8_t vectors[6] = {0x2D, 0xE0, 0x00, 0xE0, 0x3E, 0xE0};
  std::memcpy(image.data() + 16 + 0x7FFA, vectors, 6);
  uint32_t s = 5;
  for (uint32_t i = 0; i < 8192; ++i)
    image[16 + 32768 + i] = static_cast<uint8_t>((s = s * 1664525u + 1013904223u) >> 24);
  return image;
}

TEST(NativeSyncIrq, IrqSplitLandsOnTheSameLineAsWithSyncOnEveryTick) {
  const std::vector<uint8_t> image = irq_split_image();
  const std::vector<frame_digest> eager = run(image, 1, 12);
  const std::vector<frame_digest> lazy = run(image, 0, 12);
  ASSERT_EQ(eager.size(), 12u);
  ASSERT_EQ(lazy.size(), eager.size());
  for (size_t f = 0; f < eager.size(); ++f) ASSERT_TRUE(eager[f] == lazy[f]) << "first difference after frame " << f;
  // The split really moved the picture: line 102 onwards is scrolled by 40.
  EXPECT_NE(ppu.t & 0x1F, 0);
}

}  // namespace
