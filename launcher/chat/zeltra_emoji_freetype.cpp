// The colour emoji back end: HarfBuzz shapes the sequence with the colour font (its ligatures make
// one glyph of a flag pair, a joiner chain or a skin tone), FreeType gives the colour bitmaps, and
// the glyphs are composed at the font's strike size and scaled to the asked height.
#include <ft2build.h>
#include FT_FREETYPE_H
#include <hb-ft.h>
#include <hb.h>
#include <limits.h>
#include <math.h>
#include <stdlib.h>
#include <string.h>
#include <sys/stat.h>

#include <string>
#include <vector>

#include "launcher/chat/zeltra_emoji.h"

namespace {

// Turns one UTF-8 sequence into a straight RGBA bitmap of the asked height. The first render opens
// a colour font through set_up, and the shared state keeps it for later calls. Each render then
// shapes the text, checks the glyphs, blends their bitmaps onto a premultiplied BGRA canvas,
// scales that and converts it last. A custom font list counts only if it is given before the first
// render.
constexpr int kMaxSide = 1024;

struct FreeType {
  // Set on the first set_up whatever its result, so a failed start is not tried again.
  bool tried = false;
  bool ready = false;
  FT_Library library = nullptr;
  FT_Face face = nullptr;
  hb_font_t* font = nullptr;
  std::vector<std::string> search{"/usr/share/fonts/truetype/noto/NotoColorEmoji.ttf"};
};

FreeType& ft() {
  static FreeType s;
  return s;
}

bool regular_file(const std::string& path) {
  struct stat st;
  return !path.empty() && stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

// The font's largest bitmap strike; a scalable font is set to a size of the same order.
bool open_face(FreeType& s, const std::string& path) {
  if (FT_New_Face(s.library, path.c_str(), 0, &s.face) != 0) {
    s.face = nullptr;
    return false;
  }
  FT_Error e;
  if (s.face->num_fixed_sizes > 0) {
    int best = 0;
    // Strikes of 32, 109 and 64 pixels give index 1; on a tie the earlier strike stays.
    for (int i = 1; i < s.face->num_fixed_sizes; i++)
      if (s.face->available_sizes[i].y_ppem > s.face->available_sizes[best].y_ppem) best = i;
    e = FT_Select_Size(s.face, best);
  } else {
    e = FT_Set_Pixel_Sizes(s.face, 0, 128);
  }
  // A face without colour is refused too, so the search goes on to the next path. The null face
  // tells set_up that nothing was opened.
  if (e != 0 || !FT_HAS_COLOR(s.face)) {
    FT_Done_Face(s.face);
    s.face = nullptr;
    return false;
  }
  return true;
}

bool set_up() {
  FreeType& s = ft();
  if (s.tried) return s.ready;
  s.tried = true;
  if (FT_Init_FreeType(&s.library) != 0) return false;
  for (const std::string& path : s.search)
    if (regular_file(path) && open_face(s, path)) break;
  if (!s.face) return false;
  // Comes after open_face has chosen a size, because HarfBuzz takes its scale from the face;
  // positions then come in 1/64 pixels of that size.
  s.font = hb_ft_font_create_referenced(s.face);
  s.ready = s.font != nullptr;
  return s.ready;
}

// Premultiplied BGRA "over" onto the premultiplied canvas.
void over(uint8_t* dst, const uint8_t* src) {
  // With source 100, alpha 128 and canvas 200: 100 + (200 * 127 + 127) / 255 = 200. The sum fits a
  // byte because a premultiplied colour is not above its alpha.
  unsigned inv = 255u - src[3];
  for (int c = 0; c < 4; c++) dst[c] = static_cast<uint8_t>(src[c] + (dst[c] * inv + 127) / 255);
}

void draw_glyph(const FT_Bitmap& bm, int left, int top, std::vector<uint8_t>& canvas, int cw, int ch) {
  for (unsigned y = 0; y < bm.rows; y++) {
    int dy = top + static_cast<int>(y);
    // Parts of a glyph outside the line or the summed advances are cut off; without this the
    // canvas index would leave the vector.
    if (dy < 0 || dy >= ch) continue;
    // The pitch can be negative, so the product must stay signed.
    const uint8_t* row = bm.buffer + static_cast<ptrdiff_t>(y) * bm.pitch;
    for (unsigned x = 0; x < bm.width; x++) {
      int dx = left + static_cast<int>(x);
      if (dx < 0 || dx >= cw) continue;
      uint8_t px[4];
      if (bm.pixel_mode == FT_PIXEL_MODE_BGRA) {
        // FreeType's BGRA is already premultiplied, as over needs it.
        memcpy(px, row + x * 4, 4);
      } else if (bm.pixel_mode == FT_PIXEL_MODE_GRAY) {
        // Glyphs without colour are drawn white.
        px[0] = px[1] = px[2] = px[3] = row[x];
      } else {
        continue;
      }
      over(&canvas[(static_cast<size_t>(dy) * cw + dx) * 4], px);
    }
  }
}

// Box filter of premultiplied pixels from (sw, sh) to (dw, dh); an enlarged side repeats pixels.
std::vector<uint8_t> scale(const std::vector<uint8_t>& src, int sw, int sh, int dw, int dh) {
  std::vector<uint8_t> out(static_cast<size_t>(dw) * dh * 4);
  const double q = static_cast<double>(sw) / dw, r = static_cast<double>(sh) / dh;
  for (int i = 0; i < dh; i++) {
    // Shrinking 128 rows to 20 reads rows 0 to 5, then 6 to 11.
    int y0 = static_cast<int>(i * r), y1 = static_cast<int>((i + 1) * r);
    if (y1 < y0 + 1) y1 = y0 + 1;
    if (y1 > sh) y1 = sh;
    for (int j = 0; j < dw; j++) {
      int x0 = static_cast<int>(j * q), x1 = static_cast<int>((j + 1) * q);
      if (x1 < x0 + 1) x1 = x0 + 1;
      if (x1 > sw) x1 = sw;
      unsigned long sum[4] = {};
      unsigned long count = 0;
      for (int y = y0; y < y1; y++)
        for (int x = x0; x < x1; x++) {
          const uint8_t* p = &src[(static_cast<size_t>(y) * sw + x) * 4];
          for (int c = 0; c < 4; c++) sum[c] += p[c];
          count++;
        }
      uint8_t* d = &out[(static_cast<size_t>(i) * dw + j) * 4];
      // Half the count is added to round: 255 and 0 give (255 + 1) / 2 = 128. A plain mean is
      // right here because the pixels are premultiplied.
      for (int c = 0; c < 4; c++) d[c] = count ? static_cast<uint8_t>((sum[c] + count / 2) / count) : 0;
    }
  }
  return out;
}

}  // namespace

void zeltra_emoji_freetype_font_search(const char* const* paths, size_t count) {
  FreeType& s = ft();
  if (s.tried) return;
  // The given list replaces the default path; a null or empty list leaves nothing to search, and
  // set_up then fails.
  s.search.clear();
  for (size_t i = 0; paths && i < count; i++)
    if (paths[i]) s.search.emplace_back(paths[i]);
}

// Works in place: premultiplied B 64, G 32, R 128, A 128 becomes R 255, G 63, B 127, A 128. Alpha
// 0 and 255 need no division, only the swap of red and blue.
void zeltra_emoji_straight_rgba(uint8_t* pixels, size_t count) {
  for (size_t i = 0; i < count; i++) {
    uint8_t* p = pixels + i * 4;
    unsigned a = p[3];
    unsigned b = p[0], g = p[1], r = p[2];
    if (a != 0 && a != 255) {
      b = b * 255 / a;
      g = g * 255 / a;
      r = r * 255 / a;
      // A colour above its alpha would wrap in the byte cast: 130 at alpha 128 gives 258, which
      // would be stored as 2.
      if (b > 255) b = 255;
      if (g > 255) g = 255;
      if (r > 255) r = 255;
    }
    p[0] = static_cast<uint8_t>(r);
    p[1] = static_cast<uint8_t>(g);
    p[2] = static_cast<uint8_t>(b);
  }
}

const char* zeltra_emoji_freetype_name() { return "freetype"; }

int zeltra_emoji_render_freetype(const char* bytes, size_t length, int pixels, ZeltraEmojiBitmap* out) {
  if (!out) return 0;
  *out = ZeltraEmojiBitmap{};
  // HarfBuzz takes lengths as int, hence the INT_MAX limit.
  if (!bytes || length == 0 || pixels <= 0 || pixels > kMaxSide || length > INT_MAX) return 0;
  if (!set_up()) return 0;
  FreeType& s = ft();
  hb_buffer_t* buf = hb_buffer_create();
  hb_buffer_add_utf8(buf, bytes, static_cast<int>(length), 0, static_cast<int>(length));
  hb_buffer_guess_segment_properties(buf);
  hb_shape(s.font, buf, nullptr, 0);
  unsigned n = 0;
  const hb_glyph_info_t* info = hb_buffer_get_glyph_infos(buf, &n);
  const hb_glyph_position_t* pos = hb_buffer_get_glyph_positions(buf, &n);
  bool ok = n > 0;
  long advance = 0;
  for (unsigned i = 0; ok && i < n; i++) {
    if (info[i].codepoint == 0) ok = false;  // .notdef: the font cannot draw this text
    advance += pos[i].x_advance;
  }
  // The canvas: the line (ascender to descender) by the summed advances, at the strike size.
  const FT_Size_Metrics& m = s.face->size->metrics;
  // Metrics are in 1/64 pixels and adding 63 rounds up: 6401 becomes 101.
  const int ascender = static_cast<int>((m.ascender + 63) >> 6);
  const int line = static_cast<int>((m.ascender - m.descender + 63) >> 6);
  const int cw = static_cast<int>((advance + 63) >> 6);
  // The width limit of 65536 bounds the canvas before it is allocated.
  if (!ok || line <= 0 || cw <= 0 || cw > 64 * kMaxSide) {
    hb_buffer_destroy(buf);
    return 0;
  }
  std::vector<uint8_t> canvas(static_cast<size_t>(cw) * line * 4);
  long pen = 0;
  for (unsigned i = 0; ok && i < n; i++) {
    // After shaping, codepoint holds a glyph index, not a character. The next load reuses the
    // face's glyph slot, so each glyph is drawn at once.
    if (FT_Load_Glyph(s.face, info[i].codepoint, FT_LOAD_COLOR) != 0) {
      ok = false;
      break;
    }
    FT_GlyphSlot g = s.face->glyph;
    if (g->format != FT_GLYPH_FORMAT_BITMAP && FT_Render_Glyph(g, FT_RENDER_MODE_NORMAL) != 0) {
      ok = false;
      break;
    }
    int left = static_cast<int>((pen + pos[i].x_offset) >> 6) + g->bitmap_left;
    // Rows count down from the ascender while bitmap_top and y_offset count up from the baseline:
    // ascender 100 and bitmap_top 95 give row 5.
    int top = ascender - g->bitmap_top - static_cast<int>(pos[i].y_offset >> 6);
    draw_glyph(g->bitmap, left, top, canvas, cw, line);
    pen += pos[i].x_advance;
  }
  // The info and pos arrays belong to the buffer, so it is released only after the drawing loop.
  hb_buffer_destroy(buf);
  if (!ok) return 0;
  const int h = pixels;
  // A canvas 136 wide and 128 high asked at height 32 gives width 34.
  const long w = lround(static_cast<double>(cw) * h / line);
  if (w < 1 || w > kMaxSide) return 0;
  std::vector<uint8_t> scaled = scale(canvas, cw, line, static_cast<int>(w), h);
  zeltra_emoji_straight_rgba(scaled.data(), scaled.size() / 4);
  // The vector frees its storage on return, so the caller gets a malloc copy to own.
  uint8_t* px = static_cast<uint8_t*>(malloc(scaled.size()));
  if (!px) return 0;
  memcpy(px, scaled.data(), scaled.size());
  out->width = static_cast<int32_t>(w);
  out->height = h;
  out->pixels = px;
  return 1;
}
