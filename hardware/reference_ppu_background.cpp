// The background side of the reference picture pipeline: the background fetches of a fetching
// line's dot, pixel composition with the sprite pixel, and the render spans that run many
// dots at once with the same result (the native interval's catch-up and the clock tail).
#include "hardware/reference_ppu.h"

#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/ppu_oam_corruption.h"
#include "hardware/ppu_scroll.h"
#include "hardware/reference_ppu_internal.h"
#include "machine/cpu6502.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"

using namespace reference_ppu_internal;

// ---- pixel composition ----

namespace {

inline uint8_t backdrop_entry() {
  const uint16_t a = ppu.v & 0x3FFF;
  return ppu.palette[a >= 0x3F00 ? pn_palette_index(a) : 0] & 0x3F;
}

// Pixel x of the line leaves the colour pipeline, with greyscale and emphasis as they are now.
void output_pixel(uint16_t line, int x) {
  const uint8_t entry = ppu.color[3];
  const uint16_t index = static_cast<uint16_t>((ppu.greyscale ? entry & 0x30 : entry) | emphasis_out() << 6);
  hw_frame_index[line][x] = index;
  if (cyc_background_enabled)
    cyc_render_background_output(static_cast<uint32_t>(line) * 256 + x, emphasis_out(), ppu.greyscale);
  if (hw_zapper.port) {
    hw_zapper.time_stamp = ppu.nat.clock;
    hw_zapper_pixel(x, line, index);
  }
}

// The entry computed on dot d enters the pipeline, so color[3] holds the entry of three dots
// ago, pixel d - 4, which goes out at dots 4-259.
inline void color_step(uint16_t line, int d, uint8_t entry, uint8_t bg_entry) {
  shift_color(entry, bg_entry & 0x3F);
  if (d >= 4) output_pixel(line, d - 4);
}

void put_pixel(uint16_t line, int x, uint8_t entry, uint8_t opaque, uint8_t bg_entry) {
  hw_frame_bg[line][x] = opaque;
  color_step(line, x + 1, entry, bg_entry);
}

// The corruption as the next output dot sees it: the entry v selects and the entry of the
// background pixel being drawn are driven together. A drawn pixel value (1-3) in v's
// palette pulls the entry's bits down to the AND of both; a transparent one lets the
// palette's first entry pull them up (OR).
void corrupt_palette(uint8_t a) {
  const uint8_t p = (ppu.bg_shift >> (30 - 2 * ppu.fine_x)) & 3;
  const uint8_t other = ppu.palette[(a & 0x0C) | p];
  ppu.palette[a] = static_cast<uint8_t>((p ? ppu.palette[a] & other : ppu.palette[a] | other) & 0x3F);
}

// The palette corruptions pending at an output dot: rendering stopped on a palette address,
// or v moved from a palette entry to a non-palette address (the entry it left is hit). The
// native renderer models neither.
void corrupt_palette_pending() {
  if (ppu.palc_disabled) {
    ppu.palc_disabled = 0;
    corrupt_palette(ppu.v & 0x0F);
  }
  if (ppu.palc_v_left) {
    corrupt_palette(ppu.palc_v_left & 0x0F);
    ppu.palc_v_left = 0;
    ++reference_ppu_unmatched;
  }
}

// The background pixel at x: palette << 2 | value, 0 when transparent or clipped.
inline uint8_t background_pixel(int x) {
  if (!ppu.show_bg || (x < 8 && !ppu.show_bg8)) return 0;
  const int fine_shift = 30 - 2 * ppu.fine_x;
  const uint8_t value = (ppu.bg_shift >> fine_shift) & 3;
  return value ? static_cast<uint8_t>(((ppu.attr_shift >> fine_shift) & 3) << 2 | value) : 0;
}

// The sprite pixel at x as a code: 0 none, else 4 * slot + value of the lowest opaque slot.
inline uint8_t sprite_code(int x) {
  if (!ppu.show_spr || (x < 8 && !ppu.show_spr8) || !sprite_slots_busy()) return 0;
  for (int i = 0; i < 8; ++i) {
    if (ppu.spr_x[i] && !ppu.skipped_dot) continue;
    const uint8_t value = static_cast<uint8_t>((ppu.spr_hi[i] >> 7) << 1 | (ppu.spr_lo[i] >> 7));
    if (value) return static_cast<uint8_t>(4 * i + value);
  }
  return 0;
}

// Priority, the sprite-0 hit and the palette lookup of pixel x, then its output.
inline void compose_pixel(uint16_t line, int x, uint8_t bg_pixel, uint8_t code) {
  uint8_t pixel = bg_pixel;
  if (code) {
    const int i = code >> 2;
    // One hit per frame, allowed from the pre-render line's dot 1 (not in the partial frame
    // after power-on).
    if (i == 0 && ppu.cur_has_s0 && bg_pixel && x <= 254 && ppu.show_bg && ppu.can_s0hit) {
      ppu.s0hit_pending1 = 1;
      ppu.can_s0hit = 0;
    }
    if (!bg_pixel || !(ppu.spr_attr[i] & 0x20))
      pixel = static_cast<uint8_t>(0x10 | (ppu.spr_attr[i] & 3) << 2 | (code & 3));
  }
  put_pixel(line, x, ppu.palette[pn_palette_index(pixel)] & 0x3F, bg_pixel != 0, ppu.palette[bg_pixel]);
}

void compute_pixel(uint16_t line, uint16_t d) {
  const int x = d - 1;
  if (ppu.palc_disabled | ppu.palc_v_left) corrupt_palette_pending();
  if (!shows()) {
    const uint8_t backdrop = backdrop_entry();
    put_pixel(line, x, backdrop, 0, backdrop);
    return;
  }
  const uint8_t bg_pixel = background_pixel(x);
  compose_pixel(line, x, bg_pixel, sprite_code(x));
}

}  // namespace

// ---- background fetches ----

namespace {

// One phase of the background fetches. The address-latch dots put an address on the bus and
// the octal latch keeps its low byte; the read dots read at the bus's high byte and that
// latch, and leave the byte waiting for the half-dot.
template <int p>
inline __attribute__((always_inline)) void fetch_phase(uint16_t fv) {
  switch (p) {
    case 0:
      ppu.vbus = static_cast<uint16_t>(0x2000 | (fv & 0x0FFF));
      break;
    case 1:
      ppu.vbus = static_cast<uint16_t>(0x2000 | (fv & 0x0F00) | ppu.octal_latch);
      break;
    case 2:
      ppu.vbus = attribute_address(fv);
      break;
    case 3:
      ppu.vbus = static_cast<uint16_t>(0x2000 | (fv & 0x0C00) | 0x0300 | ppu.octal_latch);
      break;
    case 4:
      ppu.vbus = ppu.par_chr = static_cast<uint16_t>(pattern_context(fv) & 0x1FF7);
      break;
    case 6:
      ppu.vbus = ppu.par_chr = static_cast<uint16_t>(pattern_context(fv) | 8);
      break;
    default:
      ppu.vbus = static_cast<uint16_t>((ppu.par_chr & 0xFF00) | ppu.octal_latch);
      break;
  }
  if (p & 1) {
    fetch_read();
    ppu.commit = static_cast<uint8_t>(ppu.commit | 1 << (p >> 1));
  } else {
    ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
  }
}

// A read driven on an address-latch dot (a plain $2007 read's last one) lets the octal latch
// take the byte the bus carries before the fetch dot uses it.
inline void latch_read_byte() {
  if (ppu.ale && ppu.rd) ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
}

// One background fetch dot (phase (d - 1) & 7).
inline void bg_fetch_step(uint16_t d, uint16_t fv) {
  latch_read_byte();
  switch ((d - 1) & 7) {
    case 0:
      fetch_phase<0>(fv);
      break;
    case 1:
      fetch_phase<1>(fv);
      break;
    case 2:
      fetch_phase<2>(fv);
      break;
    case 3:
      fetch_phase<3>(fv);
      break;
    case 4:
      fetch_phase<4>(fv);
      break;
    case 5:
      fetch_phase<5>(fv);
      break;
    case 6:
      fetch_phase<6>(fv);
      break;
    default:
      fetch_phase<7>(fv);
      break;
  }
}

// Secondary OAM's work on a dot: the clear on dots 1-64, the scan on 65-256, and the index
// reset that dots 63, 255 and 339 start.
inline void evaluation_dot(uint16_t line, uint16_t d, bool pre) {
  oam2_reset_step();
  if (d >= 1 && d <= 64)
    eval_clear(d, pre);
  else if (d >= 65 && d <= 256)
    eval_objects(line, d, pre);
  if (d == 63 || d == 255 || d == 339) ppu.oam2_reset = 3;
}

// The object-fetch dots' nametable reads (dots 257-320, on a slot's second and fourth dot):
// the nametable address with the octal latch, the tile number waiting for the half-dot.
inline void object_dot_nametable_read() {
  latch_read_byte();
  ppu.vbus = static_cast<uint16_t>(0x2000 | (ppu.v & 0x0F00) | ppu.octal_latch);
  fetch_read(0);
  ppu.commit |= commit_tile;
}

// With rendering off the object fetch dots still read OAM through its address, and the dots
// after them too unless the output shows; a slot whose fetch resumes mid-way takes that byte.
inline void unfetched_object_read(uint16_t d) {
  if (d < 257) return;
  ppu.oam_buffer_in = d <= 320 || !shows() ? ppu.oam[ppu.oam_addr] : ppu.oam2[ppu.oam2_addr & 31];
}

// The read buffer on dots 321-340 with rendering on.
inline void tail_object_read() { ppu.oam_buffer_in = shows() ? ppu.oam2[ppu.oam2_addr & 31] : ppu.oam[ppu.oam_addr]; }

}  // namespace

namespace reference_ppu_internal {

// The work of a fetching line (visible or pre-render) on dot `d`.
void fetch_line_dot(uint16_t line, uint16_t d) {
  const bool visible = line < 240;
  const bool fetching = eval_on();
  const bool shifting = shows();
  const bool output = visible && d >= 1 && d <= 256;
  // The last three pixels leave the colour pipeline after the line's last composed dot.
  if (visible && d >= 257 && d <= 259) color_step(line, d, 0, 0);
  // Rendering just switched off on an odd dot of the OAM scan.
  if (ppu.oamc_disabled_now && !fetching && (d & 1) && d >= 65 && d <= 256)
    odd_dot_corruption(line == prerender_line());

  // A pending OAM row copy waits while neither the fetches nor the output run.
  if (ppu.oamc_pending && (fetching || shifting)) apply_oam_corruption();
  if (output) {
    compute_pixel(line, d);
    shift_sprites();
  }
  if (!fetching) {
    unfetched_object_read(d);
    if (d == 257) ppu.cur_has_s0 = ppu.next_has_s0;
    if (d == 339) std::memset(ppu.spr_x, 0, sizeof ppu.spr_x);
    return;
  }

  // MMC5 takes 8x16 objects' patterns from its sprite set during the sprite fetches.
  if (ppu_link::mapper() == 5) hw_cart.mmc5.sprite_fetch = d >= 257 && d <= 320 ? 1 : 0;
  const bool strobe = ppu.pd_rb;
  if ((d >= 1 && d <= 256) || (d >= 321 && d <= 336)) {
    // A fetch on the dot of a $2006 copy still sees the address from before it.
    const uint16_t fv = ppu.copy_v ? ppu.w2006_old_v : ppu.v;
    // A $2000 write between a pattern address and its read: the read is at the table the
    // address-latch dot put out; the native renderer reads the new table.
    if ((((d - 1) & 5) == 5) && (ppu.par_chr >> 12 & 1) != ppu.bg_table) ++reference_ppu_unmatched;
    if (strobe)
      serve_fetch_strobe(d, fv);
    else
      bg_fetch_step(d, fv);
  } else if (strobe) {
    serve_other_strobe(line, d);
  } else if (d >= 257 && d <= 320 && ((d - 257) & 5) == 1) {
    object_dot_nametable_read();
  }

  const bool pre = line == prerender_line();
  evaluation_dot(line, d, pre);

  // The scroll updates wait for the first dot after rendering came on (the native renderer
  // makes them on that dot too).
  const bool scroll_dot = d == 256 || d == 257 || (pre && d >= 280 && d <= 304);
  if (scroll_dot && !ppu.render_count) {
    ++reference_ppu_unmatched;
    if (d == 257) ppu.cur_has_s0 = ppu.next_has_s0;
  } else if (d == 256) {
    if (ppu.copy_v)
      ppu.v = static_cast<uint16_t>(ppu.w2006_old_v & ppu.t & 0x7FFF);
    else
      increment_y(ppu.v);
  } else if (d == 257) {
    std::memcpy(&ppu.rl[rl_v257], &ppu.v, sizeof ppu.v);
    ppu.v = static_cast<uint16_t>((ppu.v & 0x7BE0) | (ppu.t & 0x041F));
    ppu.cur_has_s0 = ppu.next_has_s0;
  } else if (pre && d >= 280 && d <= 304) {
    ppu.v = static_cast<uint16_t>((ppu.v & 0x041F) | (ppu.t & 0x7BE0));
  }

  if (d >= 257 && d <= 320) {
    ppu.oam_addr = 0;
    sprite_fetch_step(line, (d - 257) >> 3, (d - 257) & 7);
  } else if (d >= 321 || d == 0) {
    ppu.oam_latch = ppu.oam2[0];
    if (d) tail_object_read();
    if (d >= 337 && d <= 339) ppu.vbus = static_cast<uint16_t>(0x2000 | (ppu.v & 0x0FFF));
    if (d == 338 || d == 340) fetch_read();
    // Dot 0 of a line after a fetching line drives the first pattern address.
    if (d == 0 && visible) ppu.vbus = static_cast<uint16_t>(ppu.bg_table << 12 | (ppu.vbus & 0x0F00) | ppu.octal_latch);
  }
  latch_address(d);
  // On the object-fetch dots the octal latch also takes the byte a read leaves on the bus.
  if (ppu.rd && d >= 257 && d <= 320) ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
}

// PAL lines 265-310: the 2C07 keeps evaluating objects whatever the enables, so OAM
// stays refreshed; the fetches themselves do not go out on the bus.
void pal_refresh_dot(uint16_t line, uint16_t d) {
  evaluation_dot(line, d, false);
  if (d >= 257 && d <= 320) {
    if (d == 257) ppu.cur_has_s0 = ppu.next_has_s0;
    ppu.oam_addr = 0;
    ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
    ppu.oam_latch = ppu.oam_buffer_in;
    const int step = (d - 257) & 7;
    if (step == 0 || step == 1 || step == 2 || step == 7) oam2_next();
  } else if (d == 0 || d >= 321) {
    ppu.oam_latch = ppu.oam2[0];
    if (d) tail_object_read();
  }
}

}  // namespace reference_ppu_internal

// ---- render spans ----

namespace {

// The start of a render-span dot, as the general path begins it: the flag latches. Answers
// the dot.
inline __attribute__((always_inline)) uint16_t span_dot_start() {
  const uint16_t d = ++ppu.dot;
  latch_dot_flags();
  return d;
}

// One render-span dot: the general path's work for a visible dot 9-252 with nothing in
// flight, in the same order. With `prepared` the sprite pixel comes from
// prepare_sprite_output, which has already moved the slots. With `counted` (the dots of a
// native interval on board kind 4) the board's picture-address watch stamps the machine's
// CPU-cycle count, which the interval steps with its dots.
template <bool prepared, bool counted = false>
inline void span_dot(uint8_t code) {
  if (held.held) release_held_edge();
  const uint16_t line = ppu.scanline, d = span_dot_start();
  const int x = d - 1;
  const uint8_t bg_pixel = background_pixel(x);
  if (!prepared) code = sprite_code(x);
  compose_pixel(line, x, bg_pixel, code);
  if (!prepared) shift_sprites();
  if (ppu_link::mapper() == 5) hw_cart.mmc5.sprite_fetch = 0;
  bg_fetch_step(d, ppu.v);
  oam2_reset_step();
  if (d <= 64)
    eval_clear(d, false);
  else
    eval_objects(line, d, false);
  if (d == 63) ppu.oam2_reset = 3;
  latch_address(d);
  if (hw_cart.watch) watch_bus(counted ? ppu_link::cycles() : dot_cycle(ppu.nat.clock), true);
  io_decay_dot();
  sm_rest = 1;
  if (d < render_span_last) return;
  // The span ends before the line's last fetches and the vertical increment.
  ++hr_dot_kind[5];
  dot_kind = 2;
}

}  // namespace

namespace reference_ppu_internal {

void render_span_dot() {
  ++hr_dot_kind[3];
  span_dot<false>(0);
}

}  // namespace reference_ppu_internal

namespace {

// Boards whose fetches a tile of render-span dots may make straight from memory: they
// neither watch the picture bus nor see the fetch strobes.
inline bool raster_board() {
  const uint16_t m = ppu_link::mapper();
  return (m == 0 || m == 1 || m == 4 || m == 66) && !hw_cart.watch && !pn.watches_reads;
}

// Eight render-span dots from a tile's first dot (the dot before it a multiple of 8), with
// the sprite codes prepared: the tile's four fetches in their dots' order, the pixels,
// evaluation and decay as the single dots make them, on a raster board. Each dot comes with
// its half-dot, before it or after it as the interval's phase has them.
template <bool half_first>
void raster_tile(const uint8_t* codes) {
  const uint16_t line = ppu.scanline;
  const bool clearing = ppu.dot < 64;
  const auto begin = [ line, codes ](int j) __attribute__((always_inline)) {
    if (half_first) half_dot_latches();
    const uint16_t d = span_dot_start();
    compose_pixel(line, d - 1, background_pixel(d - 1), codes[j]);
    return d;
  };
  const auto end = [ line, clearing ](uint16_t d) __attribute__((always_inline)) {
    oam2_reset_step();
    if (clearing)
      eval_clear(d, false);
    else
      eval_objects(line, d, false);
    if (d == 63) ppu.oam2_reset = 3;
    io_decay_dot();
    ++ppu.nat.clock;
    if (!half_first) half_dot_latches();
  };
  uint16_t d = begin(0);
  // After the half-dot that completed the tile before (half-dots first): v has moved on.
  const uint16_t v = ppu.v;
  fetch_phase<0>(v);
  end(d);
  d = begin(1);
  fetch_phase<1>(v);
  end(d);
  d = begin(2);
  fetch_phase<2>(v);
  end(d);
  d = begin(3);
  fetch_phase<3>(v);
  end(d);
  d = begin(4);
  fetch_phase<4>(v);
  end(d);
  d = begin(5);
  fetch_phase<5>(v);
  end(d);
  d = begin(6);
  fetch_phase<6>(v);
  end(d);
  d = begin(7);
  fetch_phase<7>(v);
  end(d);
  // As the tile's last read dot leaves them.
  ppu.rd = 1;
  ppu.ale = 0;
  sm_rest = 1;
}

}  // namespace

namespace {

// The master tick of the k-th dot of a native interval that opened at tick 1 (NTSC: a dot on
// every fourth tick from the alignment's first one).
inline uint8_t interval_dot_tick(uint32_t k) {
  const uint8_t first = static_cast<uint8_t>(ppu_link::align() == 0 ? 4 : 4 - ppu_link::align());
  return static_cast<uint8_t>((first + 4 * (k % 3)) % 12);
}

// Render-span dot `i` of a native interval with its half-dot, before it or after it. A board
// watching A12 may hold an edge by the tick its dot fell on. On board kind 4 each CPU cycle of
// the interval (three dots) raises the machine's cycle count from `count` by one: before its
// third dot at phase 0, after it at the other phases.
template <bool prepared, bool counted>
inline void interval_span_dot(uint32_t i, uint8_t phase, bool half_first, bool ticks, uint64_t count, uint8_t code) {
  if (ticks) hw.tick = interval_dot_tick(i);
  if (counted) hw.cycles = count + i / 3 + (phase == 0 && i % 3 == 2 ? 1 : 0);
  if (half_first) half_dot_latches();
  span_dot<prepared, counted>(code);
  ++ppu.nat.clock;
  if (!half_first) half_dot_latches();
}

}  // namespace

// After a native interval: the idle span's dots in one step, render-span dots on their
// fast path, else dot by dot.
void reference_ppu_native_interval_run(uint32_t cycles, uint8_t phase) {
  ++hr_iv_ppu_calls;
  const uint32_t dots = 3 * cycles;
  if (dot_kind == 4 && ppu.dot + dots <= 340) {
    // What the idle dots would leave: the last dot's clock on the light gun, the latches and
    // strobes at rest, the bus and palette enable as a blanked dot drives them, the pipeline
    // settled on its last entry.
    ppu.dot = static_cast<uint16_t>(ppu.dot + dots);
    ppu.nat.clock += dots;
    if (hw_zapper.port) hw_zapper.time_stamp = ppu.nat.clock - 1;
    ppu.blnk_latch = 1;
    latch_dot_flags();
    ppu.s0hit_late = ppu.s0hit;
    ppu.wr = 0;
    ppu.ale = ppu.rd = 0;
    ppu.oam_latch = ppu.oam_buffer;
    if (eval_on()) {
      ppu.render_count = 5;
    } else {
      ppu.render_count = 0;
      ppu.vbus = ppu.v;
    }
    palette_enable();
    hold_color_settled();
    io_bus_decay_span(dots);
    hr_idle_bulk_dots += dots;
    dot_kind = next_kind();
    return;
  }
  // Each dot comes with its half-dot: before it when the interval opened between a dot and
  // its half-dot (phases 0 and 1), after it otherwise.
  const bool half_first = (phase & 3) < 2 || pal();
  if (dot_kind == 3 && ppu.dot + dots <= render_span_last) {
    const uint8_t tick = ppu_link::tick();
    const uint64_t count = ppu_link::cycles();
    const bool ticks = hw_cart.watch && !pal();
    const bool counted = ppu_link::mapper() == 4;
    const uint8_t p = phase & 3;
    if (cycles > 7) {
      uint8_t codes[render_span_last];
      prepare_sprite_output(codes, dots);
      ++ppu_native_sprite_spans;
      ppu_native_sprite_dots += dots;
      const bool tiles = raster_board();
      (tiles ? hr_raster_span_dots : hr_sprite_span_dots) += dots;
      for (uint32_t i = 0; i < dots;) {
        if (tiles && (ppu.dot & 7) == 0 && dots - i >= 8) {
          if (half_first)
            raster_tile<true>(codes + i);
          else
            raster_tile<false>(codes + i);
          ++ppu_native_raster_tiles;
          i += 8;
          continue;
        }
        if (counted)
          interval_span_dot<true, true>(i, p, half_first, ticks, count, codes[i]);
        else
          interval_span_dot<true, false>(i, p, half_first, ticks, count, codes[i]);
        ++i;
      }
    } else {
      hr_short_iv_dots += dots;
      for (uint32_t i = 0; i < dots; ++i) {
        if (counted)
          interval_span_dot<false, true>(i, p, half_first, ticks, count, 0);
        else
          interval_span_dot<false, false>(i, p, half_first, ticks, count, 0);
      }
    }
    hw.tick = tick;
    hw.cycles = count;
    if (dot_kind == 3) dot_kind = next_kind();
    return;
  }
  hr_short_iv_dots += dots;
  for (uint32_t i = 0; i < dots; ++i) {
    if (half_first) reference_ppu_half_dot();
    reference_ppu_dot();
    ++ppu.nat.clock;
    if (!half_first) reference_ppu_half_dot();
  }
}

// Inside a render span the clock hands over the rest of the CPU cycle (ticks 1-11, NTSC):
// the dots, half dots and the NMI and IRQ samples run here in the schedule's order.
int reference_ppu_clock_cpu_tail(int ticks) {
  if (dot_kind != 3 || ppu.dot >= 250 || ticks != 11 || ppu_link::tick() != 1 || pal()) return 0;
  ++hr_tail_calls;
  const auto dot = [](uint8_t t) {
    hw.tick = t;
    ppu_dot();
  };
  const auto half = [](uint8_t t) {
    hw.tick = t;
    reference_ppu_half_dot();
  };
  const auto nmi = [] {
    hw.tick = 4;
    cpu_nmi_input(static_cast<uint8_t>(ppu.nmi_enable && ppu.vblank));
  };
  const auto irq = [] {
    hw.tick = 7;
    apu_sample_irq();
  };
  int dots = 3;
  switch (ppu_link::align() & 3) {
    case 0:
      half(2), nmi(), dot(4), half(6), irq(), dot(8), half(10);
      dots = 2;
      break;
    case 1:
      half(1), dot(3), nmi(), half(5), irq(), dot(7), half(9), dot(11);
      break;
    case 2:
      dot(2), nmi(), half(4), dot(6), irq(), half(8), dot(10);
      break;
    default:
      dot(1), half(3), nmi(), dot(5), irq(), half(7), dot(9), half(11);
      break;
  }
  hw.tick = 11;
  hr_tail_dots += static_cast<uint64_t>(dots);
  return dots;
}
