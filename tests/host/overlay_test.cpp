// The toast overlay drawn into real pictures, checked pixel by pixel against its layout rules.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "host/cyc_overlay.h"

namespace {

constexpr uint32_t kAmber = 0xFFFFD25Au, kText = 0xFFE6E6E6u, kGround = 0xFF80A0C0u;

// A ground pixel under the box: 27/255 of the picture plus 228/255 of the colour (24, 24, 32),
// since 228 * 24 = 5472 and 228 * 32 = 7296. Division truncates, so kGround becomes 0xFF232630.
uint32_t dimmed(uint32_t p) {
  const uint32_t r = (p >> 16) & 0xFF, g = (p >> 8) & 0xFF, b = p & 0xFF;
  return 0xFF000000u | ((27 * r + 5472) / 255) << 16 | ((27 * g + 5472) / 255) << 8 | (27 * b + 7296) / 255;
}

// Tells whether a line of text starting at x0, top lights pixel x, y. A character cell is four
// pixels wide, three glyph columns and a gap, and bit 2 of a row byte is the leftmost column.
// Characters without a glyph light nothing.
bool glyph_pixel(const std::string& line, int x0, int top, int x, int y) {
  if (y < top || y >= top + 5 || x < x0) return false;
  const int k = (x - x0) / 4, col = (x - x0) % 4;
  if (k >= int(line.size()) || k >= 95 || col == 3) return false;
  const uint8_t* g = cyc_overlay_glyph(line[size_t(k)]);
  return g && ((g[y - top] >> (2 - col)) & 1);
}

TEST(Overlay, TitleAloneExactPixels) {
  const int w = 256, h = 40;
  std::vector<uint32_t> pic(size_t(w * h), kGround);
  const std::string title = "Disk 1:A ?";
  ASSERT_EQ(title.size(), 10u);
  cyc_overlay_toast(pic.data(), w, h, title.c_str(), nullptr);
  size_t wrong = 0;
  for (int y = 0; y < h; ++y)
    for (int x = 0; x < w; ++x) {
      uint32_t want = kGround;
      // Ten characters take 10 * 4 - 1 = 39 pixels, plus 4 of padding on each side makes 47.
      // Centred, the box starts at (256 - 47) / 2 = 104 and its text at 108.
      const bool box = x >= 104 && x < 151 && y >= 6 && y <= 18;
      if (box) want = (y == 6 || y == 18) ? kAmber : dimmed(kGround);
      if (glyph_pixel(title, 108, 10, x, y)) want = kAmber;
      wrong += pic[size_t(y * w + x)] != want;
    }
  EXPECT_EQ(wrong, 0u);
}

// Text rows are 8 pixels apart from row 10, so the eighth starts at 10 + 7 * 8 = 66. A title uses
// up one of the eight.
TEST(Overlay, AtMostEightLines) {
  const int w = 128, h = 100;
  const std::string body = "L1\nL2\nL3\nL4\nL5\nL6\nL7\nL8\nL9\n";
  for (const char* title : {(const char*)nullptr, "T"}) {
    SCOPED_TRACE(title ? "with a title" : "body only");
    std::vector<uint32_t> pic(size_t(w * h), kGround);
    cyc_overlay_toast(pic.data(), w, h, title, body.c_str());
    // Eight lines: the bottom rule on row 74, nothing below it.
    EXPECT_EQ(pic[size_t(74 * w + w / 2)], kAmber);
    for (int y = 75; y < h; ++y)
      for (int x = 0; x < w; ++x) ASSERT_EQ(pic[size_t(y * w + x)], kGround) << x << "," << y;
    // The last line drawn: "L8" without a title, "L7" with one.
    const std::string last = title ? "L7" : "L8";
    // Two characters make a box of 7 + 8 = 15 pixels, so the text starts at 56 + 4 = 60.
    const int x0 = (w - (2 * 4 + 7)) / 2 + 4;
    for (int y = 66; y < 71; ++y)
      for (int x = x0; x < x0 + 8; ++x)
        EXPECT_EQ(pic[size_t(y * w + x)] == kText, glyph_pixel(last, x0, 66, x, y)) << x << "," << y;
  }
}

// However long the line, the box leaves two pixels free on each side: columns 2 to 61 of 64.
TEST(Overlay, LongLinesWidenTheBoxAndAreCut) {
  const int w = 64, h = 24;
  std::vector<uint32_t> pic(size_t(w * h), kGround);
  const std::string body(200, 'W');
  cyc_overlay_toast(pic.data(), w, h, nullptr, body.c_str());
  EXPECT_EQ(pic[size_t(6 * w + 1)], kGround);
  EXPECT_EQ(pic[size_t(6 * w + 2)], kAmber);
  EXPECT_EQ(pic[size_t(6 * w + 61)], kAmber);
  EXPECT_EQ(pic[size_t(6 * w + 62)], kGround);
  // The loop runs to the picture's edge, past the box: text is expected in columns 62 and 63 too.
  for (int y = 10; y < 15; ++y)
    for (int x = 6; x < w; ++x)
      EXPECT_EQ(pic[size_t(y * w + x)] == kText, glyph_pixel(body, 6, 10, x, y)) << x << "," << y;
}

TEST(Overlay, GlyphsAndText) {
  EXPECT_EQ(cyc_overlay_glyph('a'), cyc_overlay_glyph('A'));
  EXPECT_NE(cyc_overlay_glyph('A'), nullptr);
  EXPECT_EQ(cyc_overlay_glyph('#'), nullptr);
  EXPECT_EQ(cyc_overlay_glyph(' '), nullptr);
  EXPECT_EQ(cyc_overlay_glyph(0), nullptr);
  const uint8_t zero[5] = {7, 5, 5, 5, 7}, one[5] = {2, 6, 2, 2, 7};
  EXPECT_EQ(0, std::memcmp(cyc_overlay_glyph('0'), zero, 5));
  EXPECT_EQ(0, std::memcmp(cyc_overlay_glyph('1'), one, 5));
  std::vector<uint32_t> pic(40 * 20, 0);
  // The return value is the x after the text. At scale 2 each character advances 8 pixels, the
  // unknown one included, giving 25.
  EXPECT_EQ(cyc_overlay_text(pic.data(), 40, 20, 1, 1, 2, 0x00112233u, "1#1"), 1 + 3 * 8);
  EXPECT_EQ(pic[size_t(1 * 40 + 3)], 0xFF112233u);  // the top of "1": middle column, scaled by 2
  EXPECT_EQ(pic[size_t(1 * 40 + 1)], 0u);
  for (int y = 0; y < 20; ++y)
    for (int x = 9; x < 17; ++x) EXPECT_EQ(pic[size_t(y * 40 + x)], 0u);  // "#" is a gap
}

TEST(Overlay, TinyPictures) {
  for (int w = 0; w <= 6; ++w)
    for (int h = 0; h <= 6; ++h) {
      // The extra element is a guard behind the last pixel, and it keeps data() non-null when the
      // picture is empty.
      std::vector<uint32_t> pic(size_t(w * h) + 1, kGround);
      cyc_overlay_toast(w * h != 0 ? pic.data() : nullptr, w, h, "TITLE", "A LONGER BODY\nTWO");
      cyc_overlay_toast(pic.data(), w, h, "X", nullptr);
      // The negative origin makes the text start left of and above the picture, so clipping is
      // exercised on those sides as well.
      cyc_overlay_text(pic.data(), w, h, -3, -2, 3, kText, "ZZZ");
      EXPECT_EQ(pic[size_t(w * h)], kGround) << w << "x" << h;  // nothing past the picture
    }
}

}  // namespace
