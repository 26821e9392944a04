// What the native renderer's files share: the small helpers the per-line and per-dot
// paths keep inline, and the catch-up core's routines the line drawing calls.
#pragma once

#include <cstdint>
#include <cstring>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/ppu_scroll.h"
#include "machine/cyc_machine.h"

namespace ppu_native_internal {

using ppu_scroll::increment_coarse_x;
using ppu_scroll::increment_y;
using ppu_scroll::reverse_bits;

// CPU cycle in which a dot runs, as a board's A12 counter measures time.
inline uint64_t dot_cycle(uint64_t dot) {
  const uint64_t tick = ppu_dot_tick(dot);
  return (tick ? tick - 1 : 0) / ppu_link::ticks_per_cycle();
}

// The fetches of a rendering line drive A12; a board that watches it sees every change
// on the cycle of the dot it happens on, in order, before anything after that dot can
// reach the board (register writes sync first).
inline void report_a12(uint8_t level, uint64_t dot) {
  if (level == ppu.nat.a12_level) return;
  ppu.nat.a12_level = level;
  ++pn_hr_a12_offers;
  pn_edge_dot = dot;  // the board's trace names the edge's own dot
  hw_cart_picture_addr(static_cast<uint16_t>(level << 12), dot_cycle(dot));
  pn_edge_dot = ppu_none;
}

// Sprite-slot A12 levels of the current line's sprite fetches, bit i = slot i.
inline uint8_t& slot_levels() { return ppu.nat.predictor[1]; }

// Whether the idle dot 0 of a fetching line drives a pattern address: the address of
// the line's first low-byte fetch, set up by the previous line's last fetches, so only
// lines that follow a fetching line show it.
inline bool dot0_fetches(uint32_t line) { return line < 240; }

// Dots on which the fetches can change A12: where a fetch half starts, and dot 0.
inline bool a12_dot(uint16_t d, bool dot0) { return (d & 3) == 1 || (d == 0 && dot0); }

// A12 level the fetches put out on dot `d` of a fetching line (dot 0 as the first
// low-byte fetch).
inline uint8_t fetch_level(uint16_t d, uint8_t bg, uint8_t slots) {
  if (d == 0) return bg;
  if (!((d - 1) & 4)) return 0;
  if (d <= 256 || (d >= 321 && d <= 336)) return bg;
  if (d >= 257 && d <= 320) return (slots >> ((d - 257) >> 3)) & 1;
  return 0;
}

// Spreads the 8 bits of a byte to the even bit positions of a 16-bit word.
struct spread_table {
  uint16_t v[256];
  constexpr spread_table() : v{} {
    for (int i = 0; i < 256; ++i) {
      uint16_t s = 0;
      for (int b = 0; b < 8; ++b) s = static_cast<uint16_t>(s | ((i >> b) & 1) << (2 * b));
      v[i] = s;
    }
  }
};
constexpr spread_table spread8;

inline uint32_t pair_word(uint8_t lo, uint8_t hi) { return uint32_t{spread8.v[lo]} | uint32_t{spread8.v[hi]} << 1; }

inline uint64_t frame_length(uint16_t extra) { return (uint64_t{pn_frame_lines()} + extra) * pn_line_dots; }

inline uint8_t emphasis_out() {
  uint8_t e = ppu.emphasis;
  if (ppu_link::pal()) e = static_cast<uint8_t>((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  return e;
}

inline uint8_t pattern_read(uint16_t address) {
  if (pn.fast_path) return hw_cart_chr_read_paged(address & 0x1FFF);
  const uint8_t value = hw_cart_chr_read(address & 0x1FFF);
  if (pn.watches_reads) hw_cart_ppu_rd(0);
  return value;
}

inline uint16_t nt_index(uint16_t address) {
  const uint16_t a = address & 0x0FFF;
  if (pn.nt_a10) return static_cast<uint16_t>((a & 0x3FF) | (hw_cart_nt_a10(address) & 0x400));
  if (ppu_link::four_screen()) return a;
  switch (ppu_link::mirroring()) {
    case 0:
      return static_cast<uint16_t>(((a >> 1) & 0x400) | (a & 0x3FF));
    case 2:
      return a & 0x3FF;
    case 3:
      return static_cast<uint16_t>(0x400 | (a & 0x3FF));
    default:
      return a & 0x7FF;
  }
}

// Pattern and nametable space, no palette.
inline uint8_t vram_read(uint16_t address) {
  const uint16_t a = address & 0x3FFF;
  if (a < 0x2000) return pattern_read(a);
  const uint16_t nt = static_cast<uint16_t>(0x2000 | (a & 0x0FFF));
  if (pn.nt_override) {
    uint8_t value;
    if (hw_cart_nt_read(nt, 1, &value)) return value;
  }
  return ppu.ciram[nt_index(nt)];
}

// A $2007 write into pattern space lands only in writable CHR pages, and never

// Backdrop colour while rendering is off: the palette entry v points at, else entry 0.
inline uint8_t backdrop_entry() {
  const uint16_t a = ppu.v & 0x3FFF;
  return ppu.palette[a >= 0x3F00 ? pn_palette_index(a) : 0] & 0x3F;
}

// How pixels of one span leave the renderer; greyscale and emphasis cannot change
// inside a span (their effects end it).
struct pixel_out {
  uint8_t grey_mask;
  uint16_t emphasis;  // already in bits 6-8
  bool hooks;         // background capture or a light gun wants every pixel

  pixel_out()
      : grey_mask(ppu.greyscale ? 0x30 : 0x3F),
        emphasis(static_cast<uint16_t>(emphasis_out() << 6)),
        hooks(cyc_background_enabled || hw_zapper.port) {}

  // `bg_entry` is the background's own colour, for the window's background capture.
  void put(uint16_t line, int x, uint8_t entry, uint8_t opaque, uint8_t bg_entry, uint64_t dot) const {
    const uint16_t index = static_cast<uint16_t>((entry & grey_mask) | emphasis);
    hw_frame_index[line][x] = index;
    hw_frame_bg[line][x] = opaque;
    if (!hooks) return;
    if (cyc_background_enabled) {
      cyc_background_pipe[3] = bg_entry & 0x3F;
      cyc_render_background_output(static_cast<uint32_t>(line) * 256 + x, emphasis_out(), ppu.greyscale);
    }
    if (hw_zapper.port) {
      hw_zapper.time_stamp = dot;
      hw_zapper_pixel(x, line, index);
    }
  }
};

// A palette table stands while the palette bytes, greyscale mask and emphasis it was made from
// do; a stale one takes the new key here and the caller refills it.
template <class Lut>
bool lut_rekeyed(Lut& c, const pixel_out& out) {
  if (c.valid && c.grey_mask == out.grey_mask && c.emphasis == out.emphasis &&
      std::memcmp(c.palette, ppu.palette, sizeof c.palette) == 0)
    return false;
  std::memcpy(c.palette, ppu.palette, sizeof c.palette);
  c.grey_mask = out.grey_mask;
  c.emphasis = out.emphasis;
  c.valid = true;
  return true;
}

// Slots loaded by the current line's sprite fetches (one past the last in range), kept
// in the first predictor byte.
inline uint8_t& loaded_sprites() { return ppu.nat.predictor[0]; }

inline uint8_t sprite_height() { return ppu.sprite16 ? 16 : 8; }

// OAM address the current line's scan started from, in the third predictor byte.
inline uint8_t& scan_start() { return ppu.nat.predictor[2]; }

inline bool in_range_y(uint16_t line, uint8_t y, int height) {
  return static_cast<unsigned>(line - y) < static_cast<unsigned>(height);
}

// The chip's search for a ninth object, from OAM address `addr` whose byte is tested on
// even dot `dot`. A miss advances the byte index together with the object index, so

// The slots' X counters count down on every output dot; a slot whose counter is 0
// shifts its pattern out, but only while something is shown. Patterns that rendering
// did not replace stay in the shifters for a later line.
inline bool sprite_slots_busy() {
  uint64_t lo, hi, x;
  std::memcpy(&lo, ppu.spr_lo, 8);
  std::memcpy(&hi, ppu.spr_hi, 8);
  std::memcpy(&x, ppu.spr_x, 8);
  return (lo | hi | x) != 0;
}

// Draws dots [d0, d1) of a visible or the pre-render line.
// `commit` bit: a high-plane fetch waits to reload the background shifters.
constexpr uint8_t bg_reload_waiting = 8;

// A $2007 read during rendering lands on the picture bus two dots after its cycle: the
// buffer takes what the fetch of that dot reads. On an address-latch dot the read also
// latches the bus's last data byte as the low address of the next fetch. The strobe is
// kept in the renderer's private scratch: dot (0 = none), kind, low address byte, and v
// from before the line's dot-257 copy.
constexpr int strobe_at = 64;
constexpr uint8_t strobe_read = 1, strobe_low = 2;

inline uint64_t strobe_dot() {
  uint64_t dot;
  std::memcpy(&dot, &ppu.nat.predictor[strobe_at], sizeof dot);
  return dot;
}

inline void set_strobe(uint64_t dot, uint8_t kind, uint8_t low) {
  std::memcpy(&ppu.nat.predictor[strobe_at], &dot, sizeof dot);
  ppu.nat.predictor[strobe_at + 8] = kind;
  ppu.nat.predictor[strobe_at + 9] = low;
}

// The CPU read has been served: v takes the increment that a read during rendering makes.
inline void strobe_done(uint16_t& v) {
  set_strobe(0, 0, 0);
  increment_coarse_x(v);
  increment_y(v);
}

// The background fetch address of phase p (1, 3, 5, 7) of the tile at v.
inline uint16_t bg_fetch_address(int p, uint16_t fv) {
  switch (p) {
    case 1:
      return static_cast<uint16_t>(0x2000 | (fv & 0x0FFF));
    case 3:
      return static_cast<uint16_t>(0x23C0 | (fv & 0x0C00) | ((fv >> 4) & 0x38) | ((fv >> 2) & 7));
    case 5:
      return static_cast<uint16_t>(ppu.bg_table << 12 | ppu.fetch_data << 4 | (fv >> 12 & 7));
    default:
      return static_cast<uint16_t>(ppu.bg_table << 12 | ppu.fetch_data << 4 | 8 | (fv >> 12 & 7));
  }
}

void evaluate_sprites(uint16_t line, uint64_t line_start_dot);
void apply_oam_corruption();
void pn_render_span(uint16_t line, uint16_t d0, uint16_t d1);

}  // namespace ppu_native_internal
