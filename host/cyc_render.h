// Render composition: the one place that turns the console's finished frame into the picture
// shown or saved, at the output width, painted by a game compositor or pillarboxed; and
// read-only queries of the picture unit for compositors, with two drawing routines.
#pragma once

#include <cstdint>

using cyc_render_compositor_fn = int (*)(uint32_t* canvas, int width, int height, int native_x0,
                                         const uint32_t* native_argb, void* user);

struct cyc_render_counters {
  uint64_t composed;
  uint64_t pillarboxed;
  uint64_t native;
};

void cyc_render_set_compositor(cyc_render_compositor_fn fn, void* user);
bool cyc_render_has_compositor();
void cyc_render_set_stock_compositing(bool on);
bool cyc_render_stock_compositing();
void cyc_render_set_margins(int left, int right);
void cyc_render_set_native_origin(int x);
int cyc_render_native_origin(int width);
void cyc_render_frame_done();
uint64_t cyc_render_generation();
void cyc_render_stats(cyc_render_counters* out);
const uint32_t* cyc_render_present(int* width, int* height);

int cyc_render_line_scroll_x(int line);
int cyc_render_line_scroll_y(int line);
uint16_t cyc_render_line_bg_table(int line);
uint16_t cyc_render_line_sprite_table(int line);
bool cyc_render_line_sprite16(int line);
uint8_t cyc_render_line_mask(int line);

const uint8_t* cyc_render_oam();
uint8_t cyc_render_chr(uint16_t address);
uint8_t cyc_render_nametable(uint16_t address);
uint8_t cyc_render_palette(int index);
uint32_t cyc_render_color(int index);
uint32_t cyc_render_color_value(int colour);

void cyc_render_tile(uint32_t* canvas, int width, int height, int x, int y, uint16_t pattern, int palette, int flags,
                     const uint8_t* in_mask, uint8_t* out_mask);
using cyc_render_sprite_filter = int (*)(int sprite, int x, int first_line, int* canvas_x, void* user);
void cyc_render_sprites(uint32_t* canvas, int width, int line_limit, int x_offset, const uint8_t* bg_mask,
                        cyc_render_sprite_filter filter, void* user);
