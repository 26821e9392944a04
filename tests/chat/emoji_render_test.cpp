// Drawing emoji: the flag sheet, the colour font back end, and the dispatch between them.
#include <gtest/gtest.h>
#include <stb/stb_image_write.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "launcher/chat/zeltra_emoji.h"

namespace fs = std::filesystem;

namespace {

// Checks emoji drawing at each layer: the flag sheet, the conversion of font pixels, the FreeType
// back end, and the call that chooses between sheet and font. Sheets are painted in memory,
// written as PNG files and loaded by path; results come back in a bitmap that frees itself. The
// loaded sheet is state shared by the whole process, so a test that draws flags loads its own
// first, and the first test relies on none having been loaded before it. Tests that need the
// colour font skip when it is not installed.
const std::string kFace = "\xF0\x9F\x98\x80";                // U+1F600
const std::string kUS = "\xF0\x9F\x87\xBA\xF0\x9F\x87\xB8";  // U+1F1FA U+1F1F8
const std::string kFR = "\xF0\x9F\x87\xAB\xF0\x9F\x87\xB7";  // U+1F1EB U+1F1F7
const std::string kFamily =                                  // man, woman, girl
    "\xF0\x9F\x91\xA8\xE2\x80\x8D\xF0\x9F\x91\xA9\xE2\x80\x8D\xF0\x9F\x91\xA7";

// An RGBA image laid out as 26 by 26 cells, where the first letter of a pair picks the row and the
// second the column. Pixels start at zero, so a cell nobody paints is fully transparent and counts
// as an empty flag. In a 520x390 sheet a cell is 20x15, and U-S begins at x = 18 * 20 = 360, y =
// 20 * 15 = 300.
struct Sheet {
  int w, h;
  std::vector<uint8_t> px;
  Sheet(int w_, int h_) : w(w_), h(h_), px(static_cast<size_t>(w_) * h_ * 4) {}
  void set(int x, int y, uint8_t r, uint8_t g, uint8_t b, uint8_t a) {
    uint8_t* p = &px[(static_cast<size_t>(y) * w + x) * 4];
    p[0] = r, p[1] = g, p[2] = b, p[3] = a;
  }
  // Fills the whole cell of a letter pair.
  void cell(char first, char second, uint8_t r, uint8_t g, uint8_t b) {
    int cw = w / 26, ch = h / 26;
    for (int y = 0; y < ch; y++)
      for (int x = 0; x < cw; x++) set((second - 'A') * cw + x, (first - 'A') * ch + y, r, g, b, 255);
  }
  std::string write(const char* name) const {
    // The process id in the name keeps test processes that run at the same time from overwriting
    // each other's sheets.
    std::string path = (fs::temp_directory_path() / (std::to_string(getpid()) + "_" + name)).string();
    EXPECT_NE(stbi_write_png(path.c_str(), w, h, 4, px.data(), w * 4), 0);
    return path;
  }
};

// Owns the pixels a render call puts in it. It starts zeroed, so the destructor also has a defined
// state to free when the render failed or never ran.
struct Bitmap : ZeltraEmojiBitmap {
  Bitmap() : ZeltraEmojiBitmap{} {}
  ~Bitmap() { zeltra_emoji_free(this); }
  const uint8_t* at(int x, int y) const { return pixels + (static_cast<size_t>(y) * width + x) * 4; }
};

TEST(EmojiFlags, SheetsCellsAndRefusals) {
  Sheet big(520, 390);
  big.cell('U', 'S', 10, 20, 200);
  // Alpha 128 in a single pixel is enough for the cell to count as present, which the A-A row
  // below expects.
  big.set(0, 0, 1, 2, 3, 128);  // cell A-A: one half-transparent pixel
  const std::string big_path = big.write("flags_big.png");
  EXPECT_EQ(zeltra_emoji_flags_has('U', 'S'), 0) << "no sheet yet";
  ASSERT_EQ(zeltra_emoji_flags_load(big_path.c_str()), 1);
  EXPECT_EQ(zeltra_emoji_flags_available(), 1);
  struct Has {
    char a, b;
    int want;
  };
  // Letters match in either case. '@' is the character just before 'A' and so tests the lower
  // bound, while F-R is a valid pair whose cell was never painted.
  for (Has c : {Has{'U', 'S', 1}, Has{'u', 's', 1}, Has{'U', 's', 1}, Has{'A', 'A', 1}, Has{'F', 'R', 0},
                Has{'1', 'S', 0}, Has{'U', '@', 0}})
    EXPECT_EQ(zeltra_emoji_flags_has(c.a, c.b), c.want) << c.a << c.b;
  {
    Bitmap b;
    ASSERT_EQ(zeltra_emoji_flags_render('U', 'S', 15, &b), 1);
    // The asked height equals the cell's, so the width stays at 20 * 15 / 15 = 20 and no scaling
    // takes place.
    EXPECT_EQ(b.width, 20);
    EXPECT_EQ(b.height, 15);
    EXPECT_EQ(std::vector<uint8_t>(b.at(7, 7), b.at(7, 7) + 4), (std::vector<uint8_t>{10, 20, 200, 255}));
  }
  Bitmap none;
  EXPECT_EQ(zeltra_emoji_flags_render('F', 'R', 15, &none), 0) << "an empty cell";
  EXPECT_EQ(zeltra_emoji_flags_render('U', 'S', 0, &none), 0);
  EXPECT_EQ(zeltra_emoji_flags_render('U', '5', 15, &none), 0);
  // One bitmap goes through all three refusals, so a refused render must leave no pixels behind.
  EXPECT_EQ(none.pixels, nullptr);
  EXPECT_EQ(zeltra_emoji_flags_render('U', 'S', 15, nullptr), 0);

  // Both sides must be multiples of 26: 27 and 53 leave a remainder of one, and 13 is less than
  // one pixel per cell. F-R is painted so that a sheet wrongly taken over would show up in the
  // checks below.
  for (std::pair<int, int> side : {std::pair<int, int>{27, 26}, {13, 13}, {26, 52 + 1}}) {
    Sheet bad(side.first, side.second);
    bad.cell('F', 'R', 1, 1, 1);
    EXPECT_EQ(zeltra_emoji_flags_load(bad.write("flags_bad.png").c_str()), 0) << side.first << "x" << side.second;
    EXPECT_EQ(zeltra_emoji_flags_has('U', 'S'), 1) << "the earlier sheet stays";
    EXPECT_EQ(zeltra_emoji_flags_has('F', 'R'), 0);
  }
  EXPECT_EQ(zeltra_emoji_flags_load("/nonexistent/flags.png"), 0);
  EXPECT_EQ(zeltra_emoji_flags_load(""), 0);
  EXPECT_EQ(zeltra_emoji_flags_load(nullptr), 0);

  Sheet tiny(26, 26);
  // In a 26x26 sheet each cell is one pixel, so column 18 ('S' - 'A') and row 20 ('U' - 'A') are
  // its coordinates.
  tiny.set(18, 20, 9, 9, 9, 255);  // U-S: one pixel
  ASSERT_EQ(zeltra_emoji_flags_load(tiny.write("flags_tiny.png").c_str()), 1);
  EXPECT_EQ(zeltra_emoji_flags_has('U', 'S'), 1);
  EXPECT_EQ(zeltra_emoji_flags_has('A', 'A'), 0) << "the new sheet replaced the old";
  Bitmap b;
  ASSERT_EQ(zeltra_emoji_flags_render('U', 'S', 3, &b), 1);
  EXPECT_EQ(b.width, 3) << "enlarging repeats the one pixel";
  EXPECT_EQ(b.at(2, 2)[3], 255);
}

// A 2x2 cell worked by hand: colours weighted by alpha, alpha the mean.
TEST(EmojiFlags, BoxFilterOfATwoByTwoCell) {
  Sheet s(52, 52);
  // Cells here are two pixels wide and high, so column 2 and row 1 begin at (4, 2).
  const int x = 2 * 2, y = 1 * 2;  // cell B-C
  s.set(x, y, 210, 100, 0, 255);
  s.set(x + 1, y, 0, 0, 0, 0);
  s.set(x, y + 1, 100, 50, 200, 51);
  s.set(x + 1, y + 1, 0, 200, 0, 102);
  ASSERT_EQ(zeltra_emoji_flags_load(s.write("flags_2x2.png").c_str()), 1);
  Bitmap one;
  // Height 1 squeezes the whole cell into one pixel. The weighted means are rounded to nearest:
  // red 143.75 becomes 144 and green 118.75 becomes 119.
  ASSERT_EQ(zeltra_emoji_flags_render('b', 'c', 1, &one), 1);
  ASSERT_EQ(one.width, 1);
  // weights 1, 0, 0.2, 0.4: red 230/1.6, green 190/1.6, blue 40/1.6, alpha 1.6/4 of 255
  EXPECT_EQ(std::vector<uint8_t>(one.at(0, 0), one.at(0, 0) + 4), (std::vector<uint8_t>{144, 119, 25, 102}));
  Bitmap same;
  // Height 2 is the cell's own size, so each output pixel covers exactly one source pixel.
  ASSERT_EQ(zeltra_emoji_flags_render('B', 'C', 2, &same), 1);
  EXPECT_EQ(std::vector<uint8_t>(same.at(1, 0), same.at(1, 0) + 4), (std::vector<uint8_t>{0, 0, 0, 0}))
      << "a covered area of transparent pixels is transparent black";
  EXPECT_EQ(std::vector<uint8_t>(same.at(0, 0), same.at(0, 0) + 4), (std::vector<uint8_t>{210, 100, 0, 255}));
}

TEST(EmojiFlags, LetterPairCodes) {
  struct Case {
    std::string bytes;
    int want;
    char a, b;
  };
  // Only exactly two regional indicators, eight bytes in all, make a code. A lone one, a trailing
  // FE0F or a third indicator is refused, as are last bytes just outside A6 to BF, which stand for
  // A to Z. The ASCII row has the right length but the wrong bytes.
  const std::vector<Case> cases = {
      {kUS, 1, 'U', 'S'},
      {"\xF0\x9F\x87\xA6\xF0\x9F\x87\xBF", 1, 'A', 'Z'},
      {kUS.substr(0, 4), 0, 0, 0},
      {kUS + "\xEF\xB8\x8F", 0, 0, 0},
      {kUS + kUS.substr(0, 4), 0, 0, 0},
      {"\xF0\x9F\x87\xA5\xF0\x9F\x87\xB8", 0, 0, 0},  // U+1F1E5 is below the indicators
      {"\xF0\x9F\x87\xC0\xF0\x9F\x87\xB8", 0, 0, 0},
      {"abcdefgh", 0, 0, 0},
  };
  for (const Case& c : cases) {
    char a = 0, b = 0;
    EXPECT_EQ(zeltra_emoji_flags_code(c.bytes.data(), c.bytes.size(), &a, &b), c.want) << c.bytes.size();
    EXPECT_EQ(a, c.a);
    EXPECT_EQ(b, c.b);
  }
  // The letters are optional outputs; a caller that only wants the yes or no may pass null for
  // both.
  EXPECT_EQ(zeltra_emoji_flags_code(kUS.data(), kUS.size(), nullptr, nullptr), 1);
}

TEST(EmojiBitmap, PremultipliedBgraToStraightRgba) {
  struct Case {
    std::vector<uint8_t> in, want;
  };
  // Colours are divided by alpha with the fraction dropped: 32 * 255 / 128 = 63.75 gives 63. Alpha
  // 0 has to be handled apart, since it cannot be a divisor.
  const std::vector<Case> cases = {
      {{10, 20, 30, 0}, {30, 20, 10, 0}},         // alpha 0: only blue and red change places
      {{10, 20, 30, 255}, {30, 20, 10, 255}},     // opaque: likewise
      {{64, 32, 128, 128}, {255, 63, 127, 128}},  // 128*255/128 = 255, 32*255/128 = 63, 64*255/128 = 127
      {{200, 10, 0, 100}, {0, 25, 255, 100}},     // 200*255/100 = 510 is held at 255
  };
  for (const Case& c : cases) {
    std::vector<uint8_t> px = c.in;
    zeltra_emoji_straight_rgba(px.data(), 1);
    EXPECT_EQ(px, c.want);
  }
}

bool have_font() { return zeltra_emoji_backend_available() == 1; }

TEST(EmojiFreetype, ColourGlyphsAtTheAskedHeight) {
  // Checked ahead of the skip because this name does not depend on an installed font.
  EXPECT_STREQ(zeltra_emoji_freetype_name(), "freetype");
  if (!have_font()) GTEST_SKIP() << "fonts-noto-color-emoji is not installed (bash tools/setup.sh install)";
  EXPECT_STREQ(zeltra_emoji_backend_name(), "freetype");
  Bitmap face;
  ASSERT_EQ(zeltra_emoji_render_freetype(kFace.data(), kFace.size(), 32, &face), 1);
  EXPECT_EQ(face.height, 32);
  EXPECT_GE(face.width, 24);
  EXPECT_LE(face.width, 48);
  bool colour = false, opaque = false;
  for (int y = 0; y < face.height; y++)
    for (int x = 0; x < face.width; x++) {
      const uint8_t* p = face.at(x, y);
      if (p[3] == 255) opaque = true;
      // Only visible pixels count here; a plain grey glyph would have equal red and green and fail
      // the test.
      if (p[3] > 0 && p[0] != p[1]) colour = true;
    }
  EXPECT_TRUE(opaque);
  EXPECT_TRUE(colour) << "a pixel with red unlike green";
  // Ligatures: a flag pair and a joined family are one glyph each, no wider than one emoji and a half.
  for (const std::string& one : {kUS, kFamily}) {
    Bitmap b;
    ASSERT_EQ(zeltra_emoji_render_freetype(one.data(), one.size(), 32, &b), 1) << one.size();
    EXPECT_EQ(b.height, 32);
    // If the parts were drawn separately they would stand side by side: with a 32-pixel face the
    // limit is 48, and two glyphs would take about 64.
    EXPECT_LT(b.width, face.width * 3 / 2) << one.size() << "-byte sequence";
  }
  Bitmap two;
  const std::string pair = kFace + kFace;
  ASSERT_EQ(zeltra_emoji_render_freetype(pair.data(), pair.size(), 32, &two), 1);
  // One pixel less than double is accepted, which leaves room for rounding when the pair is
  // scaled.
  EXPECT_GE(two.width, face.width * 2 - 1) << "two glyphs side by side";
}

TEST(EmojiFreetype, FailuresLeaveAZeroedBitmap) {
  if (!have_font()) GTEST_SKIP() << "fonts-noto-color-emoji is not installed (bash tools/setup.sh install)";
  // One character without a glyph makes the whole string fail; the face before it is not drawn
  // alone.
  const std::string with_letter = kFace + "a";
  struct Case {
    const char* name;
    std::string text;
    int px;
  };
  const std::vector<Case> cases = {
      {"a letter the font lacks", "a", 32},
      {"an emoji followed by a letter", with_letter, 32},
      {"size 0", kFace, 0},
      {"taller than 1024", kFace, 1025},
      {"wider than 1024", std::string(), 64},
  };
  std::string wide;
  // At 64 pixels high, even the narrowest face accepted above (24 wide at 32) is 48 wide, so forty
  // come to 1920, well over the limit of 1024.
  for (int i = 0; i < 40; i++) wide += kFace;
  for (Case c : cases) {
    // An empty text in the table marks the row that takes the long string. The loop copies each
    // case, so the table itself stays as it was.
    if (c.text.empty()) c.text = wide;
    Bitmap b;
    // A leftover width shows that a failing call clears the bitmap itself and does not just return
    // early.
    b.width = 5;
    EXPECT_EQ(zeltra_emoji_render_freetype(c.text.data(), c.text.size(), c.px, &b), 0) << c.name;
    EXPECT_EQ(b.width, 0) << c.name;
    EXPECT_EQ(b.pixels, nullptr) << c.name;
  }
}

TEST(EmojiRender, FlagPairsFromTheSheetFirst) {
  Sheet s(520, 390);
  s.cell('U', 'S', 1, 2, 3);
  ASSERT_EQ(zeltra_emoji_flags_load(s.write("flags_dispatch.png").c_str()), 1);
  Bitmap us;
  ASSERT_EQ(zeltra_emoji_render(kUS.data(), kUS.size(), 30, &us), 1);
  // Twice the cell's height doubles its width too: 20 * 30 / 15 = 40.
  EXPECT_EQ(us.width, 40) << "the sheet's 20x15 cell";
  EXPECT_EQ(us.at(0, 0)[2], 3);
  Bitmap fr;
  int got = zeltra_emoji_render(kFR.data(), kFR.size(), 30, &fr);
  EXPECT_EQ(got, have_font() ? 1 : 0) << "a pair the sheet lacks goes to the font";
  if (got) {
    // A width other than 40 shows that the picture did not come from a cell of the sheet.
    EXPECT_NE(fr.width, 40);
  }
  Bitmap bad;
  EXPECT_EQ(zeltra_emoji_render(nullptr, 4, 30, &bad), 0);
  EXPECT_EQ(zeltra_emoji_render(kFace.data(), 0, 30, &bad), 0);
  EXPECT_EQ(zeltra_emoji_render(kFace.data(), 4, 0, &bad), 0);
  EXPECT_EQ(zeltra_emoji_render(kFace.data(), 4, 30, nullptr), 0);
}

// Run in a fresh process whose font search finds nothing.
void without_the_font() {
  const char* nowhere[] = {"/nonexistent/NotoColorEmoji.ttf"};
  // This replaces the search list for the whole process, which is why it runs in a child that ends
  // straight afterwards.
  zeltra_emoji_freetype_font_search(nowhere, 1);
  Sheet s(26, 26);
  s.set(18, 20, 9, 9, 9, 255);
  bool sheet = zeltra_emoji_flags_load(s.write("flags_none.png").c_str()) == 1;
  Bitmap face, us;
  bool ok = std::string(zeltra_emoji_backend_name()) == "none" && zeltra_emoji_backend_available() == 0 &&
            zeltra_emoji_render(kFace.data(), kFace.size(), 16, &face) == 0 && sheet &&
            zeltra_emoji_render(kUS.data(), kUS.size(), 16, &us) == 1;
  fprintf(stderr, ok ? "as expected\n" : "unexpected\n");
  // Leaves at once with the result as exit code, without returning into the test framework or
  // running static destructors.
  _exit(ok ? 0 : 1);
}

// The back end is "none" and renders nothing; the flag sheet still serves flags.
TEST(EmojiRender, WithoutTheFontTheBackEndIsNone) {
  // The threadsafe style starts the test program anew for the child. A plain fork would inherit
  // any font that earlier tests had already loaded.
  GTEST_FLAG_SET(death_test_style, "threadsafe");
  EXPECT_EXIT(without_the_font(), ::testing::ExitedWithCode(0), "as expected");
}

}  // namespace
