/*
 * Checks the 512-entry colour table that hw_palette_init fills, reading it as opaque ARGB words.
 * An index holds the column in bits 0-3, the row in bits 4-5 and the three emphasis bits in 6-8.
 * The suite builds the table once before its first test, and the tests then only read it, so their
 * order does not matter.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "hardware/hw_palette.h"

namespace {

struct PaletteTest : ::testing::Test {
  static void SetUpTestSuite() { hw_palette_init(); }
};

uint32_t red(uint32_t c) { return (c >> 16) & 0xFF; }
uint32_t green(uint32_t c) { return (c >> 8) & 0xFF; }
uint32_t blue(uint32_t c) { return c & 0xFF; }

TEST_F(PaletteTest, BlackColumnsAndDarkestHueAreOpaqueBlack) {
  for (int row = 0; row < 4; ++row) {
    EXPECT_EQ(hw_palette_argb[row << 4 | 14], 0xFF000000u) << row;
    EXPECT_EQ(hw_palette_argb[row << 4 | 15], 0xFF000000u) << row;
  }
  // $0D lies below the black level and clips.
  EXPECT_EQ(hw_palette_argb[0x0D], 0xFF000000u);
}

TEST_F(PaletteTest, TopTwoGreysAreTheSameWhite) {
  EXPECT_EQ(hw_palette_argb[0x20], hw_palette_argb[0x30]);
  EXPECT_EQ(hw_palette_argb[0x20], 0xFFFFFFFFu);
}

TEST_F(PaletteTest, GreysAreNeutralAndRiseWithTheRow) {
  uint32_t last = 0;
  // Row 3 is left out because its grey equals row 2's, which would fail the strict rise.
  for (int row = 0; row < 3; ++row) {
    const uint32_t c = hw_palette_argb[row << 4];
    EXPECT_EQ(red(c), green(c)) << row;
    EXPECT_EQ(green(c), blue(c)) << row;
    EXPECT_GT(red(c), last) << row;
    last = red(c);
  }
}

// Values worked out independently from the composite model (double precision, Python).
TEST_F(PaletteTest, SampleColoursMatchTheSignalModel) {
  const struct {
    uint32_t index, argb;
  } cases[] = {
      {0x000, 0xFF666666}, {0x001, 0xFF0020B9}, {0x010, 0xFFAEAEAE}, {0x012, 0xFF572BFF},
      {0x016, 0xFFC63500}, {0x021, 0xFF66A1FF}, {0x02A, 0xFF36F633}, {0x040, 0xFF6C442D},
      {0x080, 0xFF2E632D}, {0x100, 0xFF4D418D}, {0x1C0, 0xFF353535},
  };
  for (const auto& c : cases) EXPECT_EQ(hw_palette_argb[c.index], c.argb) << std::hex << c.index;
}

TEST_F(PaletteTest, EachEmphasisBitTintsGrey) {
  const uint32_t grey = hw_palette_argb[0x00];
  // Stops before 7: with all three bits set grey stays neutral, as 0x1C0 giving 0x353535 shows
  // above.
  for (int e = 1; e < 7; ++e) {
    const uint32_t c = hw_palette_argb[e << 6];
    EXPECT_NE(c, grey) << e;
    EXPECT_FALSE(red(c) == green(c) && green(c) == blue(c)) << "emphasis " << e << " left grey untinted";
  }
  // Red emphasis leaves red the strongest component; green and blue likewise.
  EXPECT_GT(red(hw_palette_argb[1 << 6]), blue(hw_palette_argb[1 << 6]));
  EXPECT_GT(green(hw_palette_argb[2 << 6]), red(hw_palette_argb[2 << 6]));
  EXPECT_GT(blue(hw_palette_argb[4 << 6]), green(hw_palette_argb[4 << 6]));
}

TEST_F(PaletteTest, EveryEntryIsOpaqueAndAllEmphasisDarkens) {
  for (int i = 0; i < 512; ++i) EXPECT_EQ(hw_palette_argb[i] >> 24, 0xFFu) << i;
  for (int i = 0; i < 64; ++i) {
    // The shift binds before the OR, so entry 0 pairs with 0x1C0: 3 * 0x35 = 159 against 3 * 0x66
    // = 306. Equality must pass because black entries have a sum of 0 and cannot get darker.
    const uint32_t plain = hw_palette_argb[i], dim = hw_palette_argb[i | 7 << 6];
    EXPECT_LE(red(dim) + green(dim) + blue(dim), red(plain) + green(plain) + blue(plain)) << i;
  }
}

}  // namespace
