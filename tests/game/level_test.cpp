// Level data decoding on a synthetic level: the column map, column records, metatiles, attributes
// and patterns of the game's format, and level data that points outside the bank caches.
#include <gtest/gtest.h>

#include <vector>

#include "game/gh_level.h"

namespace {

struct SyntheticLevel : ::testing::Test {
  std::vector<uint8_t> bank2 = std::vector<uint8_t>(0x4000, 0), fixed = std::vector<uint8_t>(0x4000, 0);
  std::vector<uint8_t> chr = std::vector<uint8_t>(0x1000, 0), chr_high = std::vector<uint8_t>(0x1000, 0);
  std::vector<uint8_t> ram = std::vector<uint8_t>(2048, 0);
  gh_level_caches caches{};
  gh_level level{};

  void SetUp() override {
    // Tiles 0-3 are solid colours 0-3 in the low pattern table; the high one holds colour 3 only.
    for (int t = 0; t < 4; ++t)
      for (int r = 0; r < 8; ++r) {
        chr[t * 16 + r] = (t & 1) ? 0xFF : 0;
        chr[t * 16 + r + 8] = (t & 2) ? 0xFF : 0;
      }
    for (int i = 0; i < 0x1000; ++i) chr_high[i] = 0xFF;
    // Column map at $8000 (bank 2): entry i -> column record i + 1, attribute record i & 3.
    for (int i = 0; i < 64; ++i) {
      bank2[2 * i] = uint8_t(i + 1);
      bank2[2 * i + 1] = uint8_t(i & 3);
    }
    // Column records at $8200: record c row r (two halves) -> metatile c * 3 + r + half.
    for (int c = 0; c < 80; ++c)
      for (int k = 0; k < 24; ++k) bank2[0x200 + c * 24 + k] = uint8_t(c * 3 + k % 12 + k / 12);
    // Metatile tiles in the fixed bank at $C000: metatile m quadrant q -> tile (m + q) & 3.
    for (int m = 0; m < 256; ++m)
      for (int q = 0; q < 4; ++q) fixed[m * 4 + q] = uint8_t((m + q) & 3);
    // Attribute records at $9000: record a, row band b -> the palette byte a * 0x55 ^ b.
    for (int a = 0; a < 4; ++a)
      for (int b = 0; b < 6; ++b) bank2[0x1000 + a * 6 + b] = uint8_t(a * 0x55 ^ b);
    ram[0x0040] = 0xF2;  // bank 2
    const uint16_t pointers[4] = {0x8200, 0x8000, 0x9000, 0xC000};
    for (int i = 0; i < 4; ++i) {
      ram[0x60 + 2 * i] = uint8_t(pointers[i]);
      ram[0x61 + 2 * i] = uint8_t(pointers[i] >> 8);
    }
    ram[0x032E] = 1;  // two pages
    ram[0x003C] = 5, ram[0x003D] = 6, ram[0x0042] = 7, ram[0x0041] = 31;
    caches.prg[2] = bank2.data();
    caches.prg[7] = fixed.data();
    caches.chr[5] = chr.data();
    caches.chr[6] = chr_high.data();
    ASSERT_TRUE(gh_level_now(ram.data(), &level));
  }
  int colour(int x, int y, bool high = false, int* palette = nullptr) {
    int c = -1, p = -1;
    if (!gh_level_pixel(level, caches, x, y, high, &c, &p)) return -1;
    if (palette) *palette = p;
    return c;
  }
};

TEST_F(SyntheticLevel, DescriptorComesFromGameRam) {
  EXPECT_EQ(level.bank, 2);
  EXPECT_EQ(level.width, 512);
  EXPECT_EQ(level.pointer[0], 0x8200);
  EXPECT_EQ(level.pointer[3], 0xC000);
  EXPECT_EQ(level.chr_bank[3], 31);
}

TEST_F(SyntheticLevel, PixelsFollowTheLevelFormat) {
  for (int x = 0; x < 512; x += 3)
    for (int y = 0; y < 192; y += 5) {
      const int c = x / 32 + 1;                           // column record
      const int m = c * 3 + y / 16 + ((x & 16) ? 1 : 0);  // metatile
      const int q = ((y / 8) & 1) * 2 + ((x / 8) & 1);    // quadrant
      const int a = (x / 32) & 3;                         // attribute record
      const int shift = (((y / 16) & 1) * 2 + ((x / 16) & 1)) * 2;
      int palette = -1;
      ASSERT_EQ(colour(x, y, false, &palette), (m + q) & 3) << x << "," << y;
      ASSERT_EQ(palette, ((a * 0x55 ^ y / 32) >> shift) & 3) << x << "," << y;
    }
  EXPECT_EQ(colour(100, 100, true), 3);  // the high pattern table's bank
  EXPECT_EQ(colour(512, 0), -1);
  EXPECT_EQ(colour(0, 192), -1);
  EXPECT_EQ(colour(-1, 0), -1);
}

TEST_F(SyntheticLevel, PageOffsetMovesTheColumnMap) {
  ram[0x0051] = 1;
  ASSERT_TRUE(gh_level_now(ram.data(), &level));
  // Page 0 now reads the map entries of page 1.
  int expected_palette = -1, got = -1;
  colour(40, 0, false, &got);
  ram[0x0051] = 0;
  ASSERT_TRUE(gh_level_now(ram.data(), &level));
  colour(256 + 40, 0, false, &expected_palette);
  EXPECT_EQ(got, expected_palette);
  ram[0x0051] = 1;
  ASSERT_TRUE(gh_level_now(ram.data(), &level));
  const int c = 8 + 1 + 1, m = c * 3;
  EXPECT_EQ(colour(32, 0), m & 3);
}

TEST_F(SyntheticLevel, DataOutsideTheCachesIsUnavailable) {
  struct Case {
    const char* what;
    int pointer;
    uint16_t value;
  } cases[] = {
      {"column records below $8000", 0, 0x7000},
      {"column map below $8000", 1, 0x0000},
      {"metatile tiles past $FFFF", 3, 0xFFFE},
      {"attributes past $FFFF", 2, 0xFFFF},
  };
  for (const Case& c : cases) {
    gh_level l = level;
    l.pointer[c.pointer] = c.value;
    bool any = false;
    int colour = 0, palette = 0;
    for (int x = 0; x < 512; x += 16)
      for (int y = 0; y < 192; y += 16) any = any || gh_level_pixel(l, caches, x, y, false, &colour, &palette);
    EXPECT_FALSE(any && c.pointer != 2) << c.what;
    if (c.pointer == 2) {
      EXPECT_FALSE(gh_level_pixel(l, caches, 0, 191, false, &colour, &palette)) << c.what;
    }
  }
  // A program bank or a character bank that is not cached.
  caches.prg[2] = nullptr;
  EXPECT_EQ(colour(0, 0), -1);
  caches.prg[2] = bank2.data();
  caches.chr[5] = nullptr;
  EXPECT_EQ(colour(0, 0), -1);
  EXPECT_EQ(colour(0, 0, true), 3);
  // A character bank number past the cache refuses the descriptor itself.
  for (uint16_t at : {0x003C, 0x003D, 0x0042, 0x0041}) {
    std::vector<uint8_t> r = ram;
    r[at] = 32;
    gh_level l{};
    EXPECT_FALSE(gh_level_now(r.data(), &l)) << at;
  }
}

}  // namespace
