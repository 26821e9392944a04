// The widescreen compositor: the console picture placed in the wide canvas, the margins painted
// with the level's terrain, the status bar continued sideways and the captured sprite pieces;
// the bank caches it reads, and the check of the terrain decoder against the picture unit.
#include <algorithm>
#include <cstring>
#include <utility>

#include "game/gh_ws_internal.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_mod.h"
#include "host/cyc_render.h"
#include "host/cyc_video.h"

namespace gh_ws {

namespace {

// The mask is sized for this width, so render refuses a wider canvas.
constexpr int kMaxWidth = 864;
constexpr int kFixedBank = gh_prg_banks - 1;

uint8_t s_prg[gh_prg_banks][0x4000];
uint8_t s_chr[gh_chr_banks][0x1000];
// A null pointer means that the bank has not been copied yet; the arrays above hold the bytes.
gh_level_caches s_caches{};
// Background opacity per canvas pixel, written with the rows and read by pieces, where a sprite
// behind the background must stay hidden.
uint8_t s_mask[kMaxWidth * 240];

// The descriptor from RAM; false when its data cannot lie in program ROM or its banks in the cache.
bool describe(gh_level* out) {
  if (!gh_level_now(ram(), out)) return false;
  for (uint16_t p : out->pointer)
    if (p < 0x8000) return false;
  return true;
}

// Runs LDA #$80 / STA $8000 / LDA #bank / JSR routine / RTS at $0700 in an isolated scope; on
// return `read` copies what the bank switch made visible.
template <typename Read>
bool isolated_bank_call(uint16_t routine, int bank, Read read) {
  if (!cyc_mod_isolate_begin()) return false;
  const uint8_t code[] = {
      0xA9, 0x80, 0x8D, 0x00, 0x80, 0xA9, uint8_t(bank), 0x20, uint8_t(routine), uint8_t(routine >> 8), 0x60};
  for (size_t i = 0; i < sizeof code; ++i) cyc_mod_poke(uint16_t(0x0700 + i), code[i]);
  cyc_mod_registers regs{};
  cyc_mod_regs(&regs);
  const bool ok = cyc_mod_call(0x0700, &regs);
  // The copy has to be made inside the scope, since the bank switch does not outlast it.
  if (ok) read();
  cyc_mod_isolate_end();
  return ok;
}

bool fill_prg(int bank) {
  if (s_caches.prg[bank]) return true;
  uint8_t* out = s_prg[bank];
  const auto read = [&] {
    for (uint32_t a = 0; a < 0x4000; ++a) out[a] = cyc_mod_peek(uint16_t((bank == kFixedBank ? 0xC000 : 0x8000) + a));
  };
  // The last program bank is readable at $C000 without a switch, so it needs no game call.
  if (bank == kFixedBank) {
    read();
  } else if (!isolated_bank_call(0xC60D, bank, read)) {
    ++count.failures;
    return false;
  }
  // Set after the copy, so a failed call leaves the bank unfilled and the next level_now tries
  // again.
  s_caches.prg[bank] = out;
  return true;
}

bool fill_chr(int bank) {
  if (s_caches.chr[bank]) return true;
  uint8_t* out = s_chr[bank];
  if (!isolated_bank_call(0xC5E5, bank, [&] {
        for (uint16_t a = 0; a < 0x1000; ++a) out[a] = cyc_render_chr(a);
      })) {
    ++count.failures;
    return false;
  }
  s_caches.chr[bank] = out;
  return true;
}

void put_pixel(uint32_t* canvas, int width, int x, int y, uint32_t argb, bool opaque) {
  canvas[y * width + x] = argb;
  s_mask[y * width + x] = opaque;
}

// The console row at canvas column `at`, with its background opacity.
void console_row(uint32_t* canvas, int w, int at, int y, const uint32_t* native) {
  const uint8_t* bg = cyc_frame_bg_opaque() + y * 256;
  // Clips the 256 columns to the canvas: with at = -40 the copy begins at console column 40.
  const int from = std::max(0, -at), to = std::min(256, w - at);
  if (from >= to) return;
  std::memcpy(canvas + y * w + at + from, native + y * 256 + from, size_t(to - from) * sizeof(uint32_t));
  uint8_t* m = s_mask + y * w + at;
  for (int x = from; x < to; ++x) m[x] = bg[x] != 0;
}

// Rows 0-191: the console row at the origin, terrain (scene 2) or palette entry 0 around it.
void playfield_rows(uint32_t* canvas, int w, int origin, int scene, int camera, const gh_level& level,
                    const uint32_t* native) {
  const uint32_t backdrop = cyc_render_color(0);
  uint32_t colours[16];
  for (int i = 0; i < 16; ++i) colours[i] = cyc_render_color(i);
  const int left_end = std::clamp(origin, 0, w), right_start = std::clamp(origin + 256, 0, w);
  for (int y = 0; y < 192; ++y) {
    console_row(canvas, w, origin, y, native);
    // Bit 3 of the mask register shows the background; a line with it off gets the backdrop alone.
    const bool terrain = scene == 2 && (cyc_render_line_mask(y) & 0x08);
    const bool bg_high = cyc_render_line_bg_table(y) == 0x1000;
    uint32_t* row = canvas + y * w;
    uint8_t* mask = s_mask + y * w;
    for (const auto& [begin, end] : {std::pair{0, left_end}, std::pair{right_start, w}}) {
      // Filled first, because transparent terrain pixels and columns beyond the level's ends are
      // skipped below and keep this colour.
      std::fill(row + begin, row + end, backdrop);
      std::memset(mask + begin, 0, size_t(end - begin));
      if (!terrain) continue;
      int x = std::max(begin, origin - camera);  // level x 0
      const int stop = std::min(end, origin - camera + level.width);
      while (x < stop) {
        const int lx = camera + x - origin;
        // Goes to the end of the current 8-pixel tile, so one decoded tile row serves the whole
        // run: level x 213 is pixel 5 of its tile and gives a run of 3.
        const int run = std::min(stop - x, 8 - (lx & 7));
        uint8_t p0, p1;
        int palette;
        if (gh_level_tile(level, caches(), lx, y, bg_high, &p0, &p1, &palette)) {
          for (int k = 0; k < run; ++k) {
            const int bit = 7 - ((lx + k) & 7);
            const int colour = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1;
            if (colour) {
              row[x + k] = colours[palette * 4 + colour];
              mask[x + k] = 1;
            }
          }
        }
        x += run;
      }
    }
  }
}

// Rows 192-239: the status bar at the default x0, its edge tiles repeated into the margins.
void status_rows(uint32_t* canvas, int w, int x0, const gh_level& level, const uint32_t* native) {
  const uint32_t backdrop = cyc_render_color(0);
  for (int y = 192; y < 240; ++y) {
    // Row 192 may still hold the playfield's scroll (a split lands during it): it takes the
    // scroll of row 193, one line up.
    const int line = y == 192 ? 193 : y;
    const int sx = cyc_render_line_scroll_x(line);
    // Row 192 steps back one line from the scroll of row 193, and the result wraps into the 240
    // rows of a nametable, so 0 gives 239.
    const int sy = ((cyc_render_line_scroll_y(line) - (line - y)) % 240 + 240) % 240;
    const bool bg_high = cyc_render_line_bg_table(y) == 0x1000;
    // Entries 0 and 1 of chr_bank serve the playfield, 2 and 3 the status rows; the second of each
    // pair is for the table at $1000.
    const uint8_t* chr = caches().chr[level.chr_bank[bg_high ? 3 : 2]];
    // The tile under a visible pixel of the row: its pattern planes and palette.
    struct edge {
      uint8_t p0, p1;
      int palette;
    } edges[2];
    for (int side = 0; side < 2; ++side) {
      const int ex = (sx + (side ? 255 : 0)) & 511;
      const uint16_t nt = (ex & 256) ? 0x2400 : 0x2000;
      const uint8_t tile = cyc_render_nametable(uint16_t(nt + (sy / 8) * 32 + ((ex / 8) & 31)));
      const uint8_t attr = cyc_render_nametable(uint16_t(nt + 0x3C0 + (sy / 32) * 8 + ((ex / 32) & 7)));
      // An attribute byte holds four 2-bit palettes, one for each 16-pixel quarter; the lower left
      // quarter gives shift 4.
      const int shift = (((sy / 16) & 1) * 2 + ((ex / 16) & 1)) * 2;
      edges[side] = {chr ? chr[tile * 16 + (sy & 7)] : uint8_t(0), chr ? chr[tile * 16 + (sy & 7) + 8] : uint8_t(0),
                     (attr >> shift) & 3};
    }
    console_row(canvas, w, x0, y, native);
    for (int x = 0; x < w; ++x) {
      const int nx = x - x0;
      if (nx >= 0 && nx < 256) {
        // Jumps over the console picture copied above; the loop's increment then lands on x0 +
        // 256.
        x = x0 + 255;
        continue;
      }
      const edge& e = edges[nx < 0 ? 0 : 1];
      // The phase follows the scroll, so the repeated tile continues the pattern at the picture's
      // edge.
      const int bit = 7 - ((sx + nx) & 7);
      const int colour = ((e.p0 >> bit) & 1) | ((e.p1 >> bit) & 1) << 1;
      if (colour)
        put_pixel(canvas, w, x, y, cyc_render_color(e.palette * 4 + colour), true);
      else
        put_pixel(canvas, w, x, y, backdrop, false);
    }
  }
}

// The shown pieces, last to first so that the first lies on top.
void pieces(uint32_t* canvas, int w, int origin, const gh_level& level) {
  const int shown = std::min<int>(get16(ws + kShownCount), gh_ws_max_pieces);
  for (int i = shown - 1; i >= 0; --i) {
    const uint8_t* p = ws + kShown + size_t(i) * 6;
    // A sprite's Y byte is one less than the first line it shows on.
    const int px = int16_t(get16(p)), first = p[2] + 1, tile = p[3], attr = p[4];
    if (first >= 240) continue;
    const int height = cyc_render_line_sprite16(first) ? 16 : 8;
    for (int r = 0; r < height; ++r) {
      const int y = first + r;
      if (y >= 240) break;
      if (!(cyc_render_line_mask(y) & 0x10)) continue;
      int row = (attr & 0x80) ? height - 1 - r : r;
      uint16_t table;
      int t = tile;
      if (height == 16) {
        // In 8x16 mode bit 0 of the tile number picks the table and the pair starts at the even
        // number: tile $41, row 2 reads row 2 of tile $40 in the table at $1000.
        table = (tile & 1) ? 0x1000 : 0;
        t = (tile & 0xFE) + (row >= 8);
        row &= 7;
      } else {
        table = cyc_render_line_sprite_table(y);
      }
      // Chosen for each line, so a sprite that crosses row 192 changes banks there.
      const int bank = level.chr_bank[y < 192 ? (table ? 1 : 0) : (table ? 3 : 2)];
      const uint8_t* chr = caches().chr[bank];
      if (!chr) continue;
      const uint8_t p0 = chr[t * 16 + row], p1 = chr[t * 16 + row + 8];
      for (int k = 0; k < 8; ++k) {
        const int x = origin + px + k;
        if (x < 0 || x >= w) continue;
        // The console picture already shows what falls in its 256 columns; a piece at 252 is
        // painted from its fifth pixel on.
        if (px <= 255 && x >= origin && x < origin + 256) continue;
        const int bit = (attr & 0x40) ? k : 7 - k;
        const int colour = ((p0 >> bit) & 1) | ((p1 >> bit) & 1) << 1;
        if (!colour) continue;
        // Bit 5 puts the sprite behind the background, so an opaque background pixel wins.
        if ((attr & 0x20) && s_mask[y * w + x]) continue;
        canvas[y * w + x] = cyc_render_color(16 + (attr & 3) * 4 + colour);
      }
    }
  }
}

}  // namespace

void caches_clear() { s_caches = {}; }
const gh_level_caches& caches() { return s_caches; }

bool level_now(gh_level* out) {
  if (!describe(out)) return false;
  if (!fill_prg(kFixedBank) || !fill_prg(out->bank)) return false;
  for (int b : out->chr_bank)
    if (!fill_chr(b)) return false;
  return true;
}

// Runs no game code; false until level_now has filled the banks this level needs.
bool level_cached(gh_level* out) {
  if (!describe(out)) return false;
  if (!s_caches.prg[kFixedBank] || !s_caches.prg[out->bank]) return false;
  for (int b : out->chr_bank)
    if (!s_caches.chr[b]) return false;
  return true;
}

// Answers 0 when it paints nothing and 1 when it has painted. The order matters: the rows write
// the colours and the opacity mask, and the pieces then test that mask and draw over the rows.
int render(uint32_t* canvas, int w, int h, int x0, const uint32_t* native, void*) {
  if (!enabled) {
    last_scene = 0;
    return 0;
  }
  const int scene = gh_ws_scene(ram());
  last_scene = scene;
  gh_level level;
  if (!scene || !(cyc_render_line_mask(80) & 0x08) || !level_cached(&level)) return 0;
  if (w > kMaxWidth || h < 240 || w < 256) return 0;
  const int camera = camera_now();
  const int origin = gh_ws_origin(w, scene, camera, level.width, x0);
  last_origin = origin;
  cyc_render_set_native_origin(origin);
  playfield_rows(canvas, w, origin, scene, camera, level, native);
  status_rows(canvas, w, x0, level, native);
  if (cyc_render_line_mask(80) & 0x10) pieces(canvas, w, origin, level);
  return 1;
}

// Compares opacity, not colour, between the decoded terrain and what the picture unit drew in the
// playfield rows. An early return leaves both counts at 0, which means that nothing was compared.
void verify_map() {
  map_samples = map_errors = 0;
  gh_level level;
  if (!gh_ws_scene(ram()) || ram()[0x004F] > 7 || !level_cached(&level)) return;
  const int camera = camera_now();
  const uint8_t* bg = cyc_frame_bg_opaque();
  for (int y = 0; y < 192; ++y) {
    // A line drawn with another scroll than the camera's would be compared with the wrong level
    // columns.
    if (cyc_render_line_scroll_x(y) != (camera % 512 + 512) % 512) continue;
    const uint8_t mask = cyc_render_line_mask(y);
    const bool bg_high = cyc_render_line_bg_table(y) == 0x1000;
    for (int x = 0; x < 256; ++x) {
      int colour = 0, palette = 0;
      // Bit 1 of the mask register shows the background in the leftmost 8 pixels; with it clear
      // they must count as transparent.
      const bool shown = (mask & 0x08) && (x >= 8 || (mask & 0x02));
      const bool opaque = shown && gh_level_pixel(level, s_caches, camera + x, y, bg_high, &colour, &palette) && colour;
      ++map_samples;
      if (opaque != (bg[y * 256 + x] != 0)) ++map_errors;
    }
  }
}

}  // namespace gh_ws
