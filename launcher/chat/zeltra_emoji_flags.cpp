// The flag sheet: one picture with a 26 by 26 grid of cells, one per pair of letters A to Z.
#include <stb/stb_image.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "launcher/chat/zeltra_emoji.h"

namespace {

// Keeps the picture in memory and cuts single cells out of it as RGBA bitmaps of the asked height.
// Loading fills the shared sheet, cell size and presence table; the query and render calls only
// read them, so until a load succeeds they find no flag. Text reaches a cell in two steps: eight
// UTF-8 bytes become two letters, then the first letter picks the row and the second the column.
constexpr int kMaxSide = 1024;
uint8_t* g_sheet = nullptr;
int g_sheet_w = 0;
int g_cell_w = 0;
int g_cell_h = 0;
bool g_present[26][26] = {};

int letter(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a';
  return -1;
}

}  // namespace

int zeltra_emoji_flags_load(const char* path) {
  if (!path || !*path) return 0;
  FILE* f = fopen(path, "rb");
  if (!f) return 0;
  int w = 0, h = 0, channels = 0;
  uint8_t* px = stbi_load_from_file(f, &w, &h, &channels, 4);
  fclose(f);
  if (!px) return 0;
  // The picture must divide exactly into 26 by 26 cells, or later cells would drift. A refused
  // picture is freed and the sheet loaded earlier stays in use.
  if (w < 26 || h < 26 || w % 26 != 0 || h % 26 != 0) {
    stbi_image_free(px);
    return 0;
  }
  stbi_image_free(g_sheet);
  g_sheet = px;
  g_sheet_w = w;
  g_cell_w = w / 26;
  g_cell_h = h / 26;
  memset(g_present, 0, sizeof g_present);
  for (int r = 0; r < 26; r++)
    for (int c = 0; c < 26; c++) {
      // One pixel with non-zero alpha marks the cell as present; a fully clear cell stays absent,
      // so render refuses it.
      bool drawn = false;
      for (int y = 0; y < g_cell_h && !drawn; y++) {
        const uint8_t* row = g_sheet + (static_cast<size_t>(r * g_cell_h + y) * g_sheet_w + c * g_cell_w) * 4;
        for (int x = 0; x < g_cell_w; x++)
          if (row[x * 4 + 3] != 0) {
            drawn = true;
            break;
          }
      }
      g_present[r][c] = drawn;
    }
  return 1;
}

int zeltra_emoji_flags_available() { return g_sheet ? 1 : 0; }

int zeltra_emoji_flags_has(char first, char second) {
  int r = letter(first), c = letter(second);
  return g_sheet && r >= 0 && c >= 0 && g_present[r][c] ? 1 : 0;
}

// Accepts exactly two regional indicators, each F0 9F 87 and then A6 to BF: last bytes A9 and AA
// give D (3) and E (4).
int zeltra_emoji_flags_code(const char* bytes, size_t length, char* first, char* second) {
  if (!bytes || length != 8) return 0;
  const unsigned char* p = reinterpret_cast<const unsigned char*>(bytes);
  for (int i = 0; i < 2; i++) {
    const unsigned char* q = p + i * 4;
    if (q[0] != 0xF0 || q[1] != 0x9F || q[2] != 0x87 || q[3] < 0xA6 || q[3] > 0xBF) return 0;
  }
  if (first) *first = static_cast<char>(p[3] - 0xA6 + 'A');
  if (second) *second = static_cast<char>(p[7] - 0xA6 + 'A');
  return 1;
}

int zeltra_emoji_flags_render(char first, char second, int height, ZeltraEmojiBitmap* out) {
  if (!out) return 0;
  *out = ZeltraEmojiBitmap{};
  int r = letter(first), c = letter(second);
  // Sides above 1024 are refused like every emoji bitmap (they would also overflow the sizes).
  if (r < 0 || c < 0 || !g_sheet || !g_present[r][c] || height <= 0 || height > kMaxSide) return 0;
  // Keeps the cell's shape: a 36 by 24 cell at height 16 gives width 24.
  const float wf = static_cast<float>(g_cell_w) * static_cast<float>(height) / g_cell_h + 0.5f;
  if (!(wf < kMaxSide + 1)) return 0;
  const int w = static_cast<int>(wf);
  if (w <= 0) return 0;
  uint8_t* px = static_cast<uint8_t*>(malloc(static_cast<size_t>(w) * height * 4));
  if (!px) return 0;
  const float q = static_cast<float>(g_cell_w) / w, rr = static_cast<float>(g_cell_h) / height;
  const int ox = c * g_cell_w, oy = r * g_cell_h;
  for (int i = 0; i < height; i++) {
    // Source rows for output row i: 72 rows into 20 gives 0 to 2, then 3 to 6. When enlarging, y1
    // is raised so that one row is still read.
    int y0 = static_cast<int>(i * rr), y1 = static_cast<int>((i + 1) * rr);
    if (y1 < y0 + 1) y1 = y0 + 1;
    if (y1 > g_cell_h) y1 = g_cell_h;
    for (int j = 0; j < w; j++) {
      int x0 = static_cast<int>(j * q), x1 = static_cast<int>((j + 1) * q);
      if (x1 < x0 + 1) x1 = x0 + 1;
      if (x1 > g_cell_w) x1 = g_cell_w;
      float sr = 0, sg = 0, sb = 0, st = 0;
      int count = 0;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
          const uint8_t* s = g_sheet + (static_cast<size_t>(oy + y) * g_sheet_w + ox + x) * 4;
          // Weighting by alpha keeps the colour of clear pixels out: opaque red beside a clear
          // pixel stays red 255, with alpha 128.
          float t = s[3] / 255.0f;
          sr += s[0] * t;
          sg += s[1] * t;
          sb += s[2] * t;
          st += t;
          count++;
        }
      uint8_t* d = px + (static_cast<size_t>(i) * w + j) * 4;
      if (count == 0 || !(st > 0)) {
        memset(d, 0, 4);
        continue;
      }
      d[0] = static_cast<uint8_t>(sr / st + 0.5f);
      d[1] = static_cast<uint8_t>(sg / st + 0.5f);
      d[2] = static_cast<uint8_t>(sb / st + 0.5f);
      d[3] = static_cast<uint8_t>(st / count * 255 + 0.5f);
    }
  }
  out->width = w;
  out->height = height;
  out->pixels = px;
  return 1;
}
