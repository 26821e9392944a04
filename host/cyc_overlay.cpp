/*
 * Draws toasts and short texts into a caller's pixel array with a built-in 3x5 font. A character's
 * position in kSet selects five row bytes in GLYPHS. The text function scales and places glyphs
 * directly; the toast first splits its input into lines, then sizes and darkens a box and draws
 * the glyphs over it. Single pixels go through put, which clips them, while the box fill limits
 * its own loops.
 */
#include "host/cyc_overlay.h"

#include <cstring>

namespace {

// The order must match the rows of GLYPHS, since the index here picks the glyph: 'A' is at index
// 10, so its rows start at byte 50.
constexpr char kSet[] = "0123456789ABCDEFGHIJKLMNOPQRSTUVWXYZ-.:/()=+!?,'";
static_assert(sizeof kSet - 1 == 48);

// Five rows per glyph, top first; bit 2 left, bit 0 right. The last 16 bytes are padding.
constexpr uint8_t GLYPHS[256] = {
    7, 5, 5, 5, 7,  // 0
    2, 6, 2, 2, 7,  // 1
    7, 1, 7, 4, 7,  // 2
    7, 1, 3, 1, 7,  // 3
    5, 5, 7, 1, 1,  // 4
    7, 4, 7, 1, 7,  // 5
    7, 4, 7, 5, 7,  // 6
    7, 1, 1, 2, 2,  // 7
    7, 5, 7, 5, 7,  // 8
    7, 5, 7, 1, 7,  // 9
    2, 5, 7, 5, 5,  // A
    6, 5, 6, 5, 6,  // B
    3, 4, 4, 4, 3,  // C
    6, 5, 5, 5, 6,  // D
    7, 4, 6, 4, 7,  // E
    7, 4, 6, 4, 4,  // F
    3, 4, 5, 5, 3,  // G
    5, 5, 7, 5, 5,  // H
    7, 2, 2, 2, 7,  // I
    1, 1, 1, 5, 2,  // J
    5, 5, 6, 5, 5,  // K
    4, 4, 4, 4, 7,  // L
    5, 7, 7, 5, 5,  // M
    6, 5, 5, 5, 5,  // N
    2, 5, 5, 5, 2,  // O
    6, 5, 6, 4, 4,  // P
    2, 5, 5, 6, 3,  // Q
    6, 5, 6, 5, 5,  // R
    3, 4, 2, 1, 6,  // S
    7, 2, 2, 2, 2,  // T
    5, 5, 5, 5, 7,  // U
    5, 5, 5, 5, 2,  // V
    5, 5, 7, 7, 5,  // W
    5, 5, 2, 5, 5,  // X
    5, 5, 2, 2, 2,  // Y
    7, 1, 2, 4, 7,  // Z
    0, 0, 7, 0, 0,  // -
    0, 0, 0, 0, 2,  // .
    0, 2, 0, 2, 0,  // :
    1, 1, 2, 4, 4,  // /
    1, 2, 2, 2, 1,  // (
    4, 2, 2, 2, 4,  // )
    0, 7, 0, 7, 0,  // =
    0, 2, 7, 2, 0,  // +
    2, 2, 2, 0, 2,  // !
    6, 1, 2, 0, 2,  // ?
    0, 0, 0, 2, 4,  // ,
    2, 2, 0, 0, 0,  // '
};

constexpr uint32_t kAmber = 0xFFFFD25Au;
constexpr uint32_t kText = 0xFFE6E6E6u;

void put(uint32_t* p, int w, int h, int x, int y, uint32_t c) {
  if (x >= 0 && y >= 0 && x < w && y < h) p[y * w + x] = c;
}

}  // namespace

const uint8_t* cyc_overlay_glyph(char c) {
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  // strchr also finds the terminating NUL, so without this test NUL would return the padding at
  // offset 240 as a glyph.
  if (c == 0 || c == ' ') return nullptr;
  const char* at = std::strchr(kSet, c);
  return at ? GLYPHS + (at - kSet) * 5 : nullptr;
}

// Returns the x after the last character. A character advances 4 * scale, three columns and a gap,
// even when it has no glyph or pixels is null, so a call with null pixels measures the text.
int cyc_overlay_text(uint32_t* pixels, int width, int height, int x, int y, int scale, uint32_t colour,
                     const char* text) {
  if (!text) return x;
  const uint32_t c = colour | 0xFF000000u;
  for (; *text; ++text, x += 4 * scale) {
    const uint8_t* g = cyc_overlay_glyph(*text);
    if (!g || !pixels) continue;
    for (int row = 0; row < 5; ++row)
      for (int col = 0; col < 3; ++col) {
        if (!((g[row] >> (2 - col)) & 1)) continue;
        for (int dy = 0; dy < scale; ++dy)
          for (int dx = 0; dx < scale; ++dx)
            put(pixels, width, height, x + (col * scale) + dx, y + row * scale + dy, c);
      }
  }
  return x;
}

void cyc_overlay_toast(uint32_t* pixels, int width, int height, const char* title, const char* body) {
  if (!pixels || width <= 0 || height <= 0) return;
  struct Line {
    const char* text;
    int length;
  } lines[8];
  int n = 0;
  bool has_title = false;
  if (title && *title) {
    lines[n++] = Line{title, int(std::strlen(title))};
    has_title = true;
  }
  // A title takes one of the eight slots. An empty line in the middle keeps its row, while a final
  // line break adds none.
  for (const char* p = body; p && *p && n < 8;) {
    const char* end = std::strchr(p, '\n');
    const int len = end ? int(end - p) : int(std::strlen(p));
    lines[n++] = Line{p, len};
    if (!end) break;
    p = end + 1;
  }
  if (!n) return;
  int longest = 0;
  for (int i = 0; i < n; ++i) longest = lines[i].length > longest ? lines[i].length : longest;
  // Four columns of margin on both sides, less the gap after the last character: 20 characters
  // give 87, which in a width of 256 puts the box at 84 and the text at 88.
  long box_w = long(longest) * 4 + 7;
  long box_x, text_x;
  if (box_w < width - 3) {
    box_x = (width - box_w) / 2;
    text_x = box_x + 4;
  } else {
    box_x = 2;
    box_w = width - 4;
    text_x = 6;
  }
  long right = box_x + box_w;
  if (right > width) right = width;
  // Text rows start at 10 and repeat every 8, so a single line covers rows 10 to 14 between rules
  // at 6 and 18.
  const int bottom_rule = n * 8 + 10;
  const int box_end = n * 8 + 11;
  const int rows_end = box_end < height ? box_end : height;
  const bool no_box = (height < box_end && height < 7) || right <= box_x;
  if (!no_box) {
    for (int y = 6; y < rows_end; ++y)
      for (long x = box_x; x < right; ++x) {
        uint32_t& px = pixels[y * width + x];
        const uint32_t r = (px >> 16) & 0xFF, g = (px >> 8) & 0xFF, b = px & 0xFF;
        // Mixes 27 parts of the picture with 228 parts of the dark colour (24, 24, 32): 5472 is
        // 228 * 24 and 7296 is 228 * 32. White becomes (48, 48, 55).
        px = 0xFF000000u | ((27 * r + 5472) / 255) << 16 | ((27 * g + 5472) / 255) << 8 | (27 * b + 7296) / 255;
      }
    for (long x = box_x; x < right; ++x) {
      put(pixels, width, height, int(x), 6, kAmber);
      if (bottom_rule < height) put(pixels, width, height, int(x), bottom_rule, kAmber);
    }
  }
  for (int i = 0; i < n; ++i) {
    const uint32_t colour = (i == 0 && has_title) ? kAmber : kText;
    const int count = lines[i].length < 95 ? lines[i].length : 95;
    for (int k = 0; k < count; ++k) {
      const uint8_t* g = cyc_overlay_glyph(lines[i].text[k]);
      if (!g) continue;
      const long gx = text_x + 4L * k;
      for (int row = 0; row < 5; ++row)
        for (int col = 0; col < 3; ++col)
          if ((g[row] >> (2 - col)) & 1 && gx + col < width)
            put(pixels, width, height, int(gx + col), 10 + 8 * i + row, colour);
    }
  }
}
