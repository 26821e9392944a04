/*
 * Turns the console's 256 by 240 picture into the one to show and answers a compositor's questions
 * about scroll, pattern, nametable and palette data. cyc_render_present takes the output width,
 * then returns the native picture or a shared canvas that the registered callback paints; in a
 * wide output, a callback that is absent or returns 0 leaves the native picture between black
 * bars. The result is kept per generation and width, so cyc_render_frame_done has to follow a new
 * frame or the old composition comes back. Changing the callback, the stock setting or the margins
 * also ends that reuse.
 */
#include "host/cyc_render.h"

#include <cstring>

#include "hardware/hw_mapper.h"
#include "hardware/hw_palette.h"
#include "hardware/hw_ppu.h"
#include "host/cyc_video.h"
#include "machine/cyc_machine.h"

namespace {

constexpr uint32_t kBlack = 0xFF000000u;

cyc_render_compositor_fn s_fn = nullptr;
void* s_user = nullptr;
bool s_stock_compositing = false;
bool s_stock_painted = false;
// Starts one ahead of s_composed_generation, so the first present finds nothing to reuse. A
// composed generation of 0 means that nothing was presented yet.
uint64_t s_generation = 1;
uint64_t s_composed_generation = 0;
int s_composed_width = 0;
int s_origin = 0;
bool s_origin_requested = false;
int s_origin_request = 0;
// A negative margin leaves that side uncut; 0 cuts right at the edge of the native picture.
int s_margin_left = -1, s_margin_right = -1;
// Room for 864 pixels by 240 lines. Rows are packed at the current width, so pixel (x, y) is at y
// * width + x, not at y * 864 + x.
uint32_t s_canvas[864 * 240];
cyc_render_counters s_stats{};

const hw_frame_line& line_record(int line) {
  if (line < 0) line = 0;
  if (line > 239) line = 239;
  return cyc_frame_lines()[line];
}

// Picks one of eight blocks of 64 colours: emphasis 5 starts at entry 320. It is the value at the
// time of the call, not one recorded per line.
uint32_t emphasis_base() { return uint32_t(ppu.emphasis & 7) * 64; }

void fill_black(int width) {
  for (int i = 0; i < width * 240; ++i) s_canvas[i] = kBlack;
}

}  // namespace

void cyc_render_set_compositor(cyc_render_compositor_fn fn, void* user) {
  s_fn = fn;
  s_user = user;
  ++s_generation;
}

bool cyc_render_has_compositor() { return s_fn != nullptr; }

void cyc_render_set_stock_compositing(bool on) {
  if (on == s_stock_compositing) return;
  s_stock_compositing = on;
  ++s_generation;
}

bool cyc_render_stock_compositing() { return s_stock_compositing; }

void cyc_render_set_margins(int left, int right) {
  if (left == s_margin_left && right == s_margin_right) return;
  s_margin_left = left;
  s_margin_right = right;
  ++s_generation;
}

// Counts only when called from inside the callback of a wide present that returns nonzero, because
// the request is cleared just before that callback and read just after it.
void cyc_render_set_native_origin(int x) {
  s_origin_requested = true;
  s_origin_request = x;
}

int cyc_render_native_origin(int width) {
  if (width <= 256) return 0;
  // The last origin used at this width, if there is one; otherwise the centred place, such as 400
  // / 2 - 128 = 72.
  if (s_composed_generation && s_composed_width == width) return s_origin;
  return width / 2 - 128;
}

void cyc_render_frame_done() { ++s_generation; }
uint64_t cyc_render_generation() { return s_generation; }

void cyc_render_stats(cyc_render_counters* out) {
  if (out) *out = s_stats;
}

const uint32_t* cyc_render_present(int* out_width, int* out_height) {
  if (out_height) *out_height = 240;
  const int w = cyc_video_width();
  if (w <= 256) {
    if (out_width) *out_width = 256;
    const uint32_t* argb = cyc_frame_argb();
    if (s_stock_compositing && s_fn) {
      // A callback that returned 0 is remembered too, so it is not asked again for the same
      // generation.
      if (s_composed_generation == s_generation && s_composed_width == 256) return s_stock_painted ? s_canvas : argb;
      fill_black(256);
      s_origin_requested = false;
      const int painted = s_fn(s_canvas, 256, 240, 0, argb, s_user);
      s_origin = 0;
      s_stock_painted = painted != 0;
      s_composed_generation = s_generation;
      s_composed_width = 256;
      if (painted) {
        ++s_stats.composed;
        return s_canvas;
      }
      ++s_stats.native;
      return argb;
    }
    if (s_composed_generation != s_generation || s_composed_width != 256) {
      ++s_stats.native;
      s_composed_generation = s_generation;
      s_composed_width = 256;
    }
    s_stock_painted = false;
    return argb;
  }
  if (out_width) *out_width = w;
  if (s_composed_generation == s_generation && s_composed_width == w) return s_canvas;
  const uint32_t* argb = cyc_frame_argb();
  fill_black(w);
  const int x0 = w / 2 - 128;
  s_origin_requested = false;
  // Set together with the generation and width before the callback runs, so that
  // cyc_render_native_origin called from within it already gives this centred value.
  s_origin = x0;
  s_composed_generation = s_generation;
  s_composed_width = w;
  if (s_fn && s_fn(s_canvas, w, 240, x0, argb, s_user)) {
    ++s_stats.composed;
    if (s_origin_requested) s_origin = s_origin_request;
    // With origin 72 and both margins 20 in a width of 400, columns 0 to 51 and 348 to 399 turn
    // black. The limits are clamped to the canvas, as a requested origin may lie outside it.
    if (s_margin_left >= 0 && s_margin_left < s_origin) {
      const int end = s_origin - s_margin_left < w ? s_origin - s_margin_left : w;
      for (int y = 0; y < 240; ++y)
        for (int x = 0; x < end; ++x) s_canvas[y * w + x] = kBlack;
    }
    if (s_margin_right >= 0) {
      int from = s_origin + 256 + s_margin_right;
      if (from > w) from = w;
      if (from < 0) from = 0;
      for (int y = 0; y < 240; ++y)
        for (int x = from; x < w; ++x) s_canvas[y * w + x] = kBlack;
    }
    return s_canvas;
  }
  // Writes only the middle 256 columns. The bars are what fill_black left, so a callback that
  // returns 0 must not have drawn there.
  for (int y = 0; y < 240; ++y) std::memcpy(s_canvas + y * w + x0, argb + y * 256, 256 * sizeof(uint32_t));
  ++s_stats.pillarboxed;
  return s_canvas;
}

int cyc_render_line_scroll_x(int line) {
  const hw_frame_line& r = line_record(line);
  // Goes back two tiles and wraps within 512 pixels. With coarse and nt_x 0 and fine_x 3, -16
  // becomes 496 and the result 499; adding 512 is needed because % keeps the minus sign.
  const int coarse = r.v & 31, nt_x = (r.v >> 10) & 1;
  return (((coarse + 32 * nt_x) * 8 - 16) % 512 + 512) % 512 + (r.fine_x & 7);
}

int cyc_render_line_scroll_y(int line) {
  const hw_frame_line& r = line_record(line);
  // The second nametable row adds 240, not 256, as a nametable has 30 rows of 8 lines. Coarse 3,
  // fine 5 and bit 11 set give 24 + 5 + 240 = 269.
  return ((r.v >> 5) & 31) * 8 + ((r.v >> 12) & 7) + (((r.v >> 11) & 1) ? 240 : 0);
}

uint16_t cyc_render_line_bg_table(int line) { return (line_record(line).ctrl & 0x10) ? 0x1000 : 0; }
uint16_t cyc_render_line_sprite_table(int line) { return (line_record(line).ctrl & 0x08) ? 0x1000 : 0; }
bool cyc_render_line_sprite16(int line) { return (line_record(line).ctrl & 0x20) != 0; }
uint8_t cyc_render_line_mask(int line) { return line_record(line).mask; }

const uint8_t* cyc_render_oam() { return cyc_ppu_oam(); }

uint8_t cyc_render_chr(uint16_t address) {
  const hw_cart_record& c = hw_cart;
  if (!c.chr_mem || !c.chr_len) return 0;
  uint64_t off;
  if (c.mapper == 5)
    off = hw_cart_mmc5_chr_index(address & 0x1FFF);
  else
    off = c.chr_off[(address >> 10) & 7] | (address & 0x3FFu);
  // An offset past the end wraps in RAM but reads as 0 in ROM.
  if (c.chr_is_ram) {
    const uint64_t size = c.chr_ram_size ? c.chr_ram_size : c.chr_len;
    return c.chr_mem[off % size];
  }
  return off < c.chr_len ? c.chr_mem[off] : 0;
}

uint8_t cyc_render_nametable(uint16_t address) {
  uint64_t size = 0;
  const uint8_t* ciram = cyc_ppu_ciram(&size);
  const uint32_t a = address & 0xFFF;
  if (hw_cart_nt_a10_board(hw_cart.mapper)) return ciram[(hw_cart_nt_a10(address) & 0x400) | (a & 0x3FF)];
  if (hw_cart.header.four_screen) return ciram[a % size];
  // Address 0x2805 shows the difference: case 0 reads 0x405, case 1 reads 0x005, case 2 stays in
  // the first page and the default in the second.
  switch (hw_cart.mirroring) {
    case 0:
      return ciram[((a >> 11) & 1) * 0x400 + (a & 0x3FF)];
    case 1:
      return ciram[a & 0x7FF];
    case 2:
      return ciram[a & 0x3FF];
    default:
      return ciram[0x400 + (a & 0x3FF)];
  }
}

uint8_t cyc_render_palette(int index) { return cyc_ppu_palette()[index & 31] & 0x3F; }
uint32_t cyc_render_color(int index) { return hw_palette_argb[emphasis_base() + cyc_render_palette(index)]; }
uint32_t cyc_render_color_value(int colour) { return hw_palette_argb[emphasis_base() + (colour & 63)]; }

// Flag 1 mirrors left to right, 2 top to bottom, and 4 keeps pixels away where in_mask is set.
// Colour 0 is transparent and touches neither canvas nor out_mask; both masks use the canvas
// layout.
void cyc_render_tile(uint32_t* canvas, int width, int height, int x, int y, uint16_t pattern, int palette, int flags,
                     const uint8_t* in_mask, uint8_t* out_mask) {
  if (!canvas || width <= 0 || height <= 0) return;
  for (int row = 0; row < 8; ++row) {
    const int py = y + row;
    if (py < 0 || py >= height) continue;
    const int src = (flags & 2) ? 7 - row : row;
    const uint8_t lo = cyc_render_chr(uint16_t(pattern + src));
    const uint8_t hi = cyc_render_chr(uint16_t(pattern + src + 8));
    for (int col = 0; col < 8; ++col) {
      const int px = x + col;
      if (px < 0 || px >= width) continue;
      const int bit = (flags & 1) ? col : 7 - col;
      const int i = ((lo >> bit) & 1) | ((hi >> bit) & 1) << 1;
      if (!i) continue;
      const int at = py * width + px;
      if ((flags & 4) && in_mask && in_mask[at]) continue;
      canvas[at] = cyc_render_color((palette & 7) * 4 + i);
      if (out_mask) out_mask[at] = 1;
    }
  }
}

void cyc_render_sprites(uint32_t* canvas, int width, int line_limit, int x_offset, const uint8_t* bg_mask,
                        cyc_render_sprite_filter filter, void* user) {
  if (!canvas || width <= 0) return;
  const uint8_t* oam = cyc_ppu_oam();
  const int limit = line_limit < 240 ? line_limit : 240;
  // Runs from 63 down to 0, so that lower numbered sprites overwrite higher ones.
  for (int n = 63; n >= 0; --n) {
    const uint8_t* s = oam + n * 4;
    // A sprite shows one line below its stored y, so 239 and above would start under the picture.
    if (s[0] >= 239) continue;
    const int first = s[0] + 1;
    // Size, pattern table and visibility come from the record of the sprite's first line, for all
    // its rows.
    const hw_frame_line& rec = line_record(first);
    if (!(rec.mask & 0x10)) continue;
    const bool tall = (rec.ctrl & 0x20) != 0;
    const int h = tall ? 16 : 8;
    const uint8_t attr = s[2];
    int cx = x_offset + s[3];
    if (filter && !filter(n, s[3], first, &cx, user)) continue;
    // A sprite that the filter moved is exempt from the clipping of the left eight columns.
    const bool own_x = cx == x_offset + s[3];
    for (int row = 0; row < h; ++row) {
      const int py = first + row;
      if (py >= limit || py < 0) continue;
      const int r = (attr & 0x80) ? h - 1 - row : row;
      uint16_t addr;
      if (tall)
        addr = uint16_t(((s[1] & 1) ? 0x1000 : 0) + (s[1] & 0xFE) * 16 + (r >= 8 ? 16 : 0) + (r & 7));
      else
        addr = uint16_t(((rec.ctrl & 0x08) ? 0x1000 : 0) + s[1] * 16 + r);
      const uint8_t lo = cyc_render_chr(addr), hi = cyc_render_chr(uint16_t(addr + 8));
      const uint8_t row_mask = line_record(py).mask;
      for (int col = 0; col < 8; ++col) {
        const int px = cx + col;
        if (px < 0 || px >= width) continue;
        const int bit = (attr & 0x40) ? col : 7 - col;
        const int i = ((lo >> bit) & 1) | ((hi >> bit) & 1) << 1;
        if (!i) continue;
        if (own_x && s[3] + col < 8 && !(row_mask & 0x04)) continue;
        const int at = py * width + px;
        if ((attr & 0x20) && bg_mask && bg_mask[at]) continue;
        canvas[at] = cyc_render_color(16 + (attr & 3) * 4 + i);
      }
    }
  }
}
