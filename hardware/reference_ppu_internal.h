// What the reference picture pipeline's files share: its constants, the inline helpers of the
// per-dot and per-half-dot paths, and the routines one file calls in another.
#pragma once

#include <cstdint>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_audio.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/ppu_scroll.h"
#include "hardware/reference_ppu.h"
#include "machine/cyc_machine.h"

namespace reference_ppu_internal {

using ppu_scroll::increment_coarse_x;
using ppu_scroll::increment_y;
using ppu_scroll::reverse_bits;

// Read strobe kinds (ppu.rd_sr): a $2007 read during rendering is served by the picture
// bus on a later dot; on an address-latch dot it first turns the bus's last data byte
// into the next fetch's low address. A read outside rendering gets its own bus cycle.
constexpr uint8_t strobe_read = 1, strobe_low = 2, read_plain = 3;
// ppu.rl holds the strobe's countdown (dots), the latched low byte and v from before
// the line's dot-257 copy.
constexpr int rl_count = 0, rl_low = 1, rl_v257 = 2;
// ppu.commit bits: a fetched byte waits for the half-dot to go where its fetch sends it
// (the tile number into the pattern address, the attribute pair, the low plane; the high
// plane reloads the background shifters).
constexpr uint8_t commit_tile = 1, commit_attribute = 2, commit_low = 4, reload_waiting = 8;
// The last dot a render span runs.
constexpr uint16_t render_span_last = 252;
// The last dot an idle span starts from.
constexpr uint16_t idle_span_last = 336;

inline bool pal() { return ppu_link::pal(); }
inline uint16_t prerender_line() { return pal() ? 311 : 261; }
inline bool fetch_line(uint16_t line) { return line < 240 || line == prerender_line(); }
inline bool eval_on() { return ppu.eval_bg || ppu.eval_spr; }
inline bool shows() { return ppu.show_bg || ppu.show_spr; }
inline int sprite_height() { return ppu.sprite16 ? 16 : 8; }
inline bool in_extra() { return hw_extra_timing.active != 0; }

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
constexpr spread_table ppu_hle_spread8;

inline uint32_t pair_word(uint8_t lo, uint8_t hi) {
  return uint32_t{ppu_hle_spread8.v[lo]} | uint32_t{ppu_hle_spread8.v[hi]} << 1;
}

inline uint8_t emphasis_out() {
  uint8_t e = ppu.emphasis;
  if (pal()) e = static_cast<uint8_t>((e & 4) | (e & 1) << 1 | (e >> 1 & 1));
  return e;
}

bool io_bus_decay_span(uint64_t dots);

// One dot of open-bus decay; the common case (no deadline due) stays inline.
inline void io_decay_dot() {
  if (!ppu.io_bus) return;
  if (ppu.io_decay_next > ppu.io_decay_clock + 1) {
    ++ppu.io_decay_clock;
    return;
  }
  io_bus_decay_span(1);
}

// The CPU cycle a dot falls in, as the boards' A12 counters measure time.
inline uint64_t dot_cycle(uint64_t dot) {
  const uint64_t tick = ppu_dot_tick(dot);
  return (tick ? tick - 1 : 0) / ppu_link::ticks_per_cycle();
}

// An A12 change made by a dot between the NMI sample and the IRQ sample of its cycle:
// the interrupt it may raise reaches the processor one cycle on, as on the console, so the
// board sees it at the next dot.
struct held_edge {
  uint8_t held;
  uint16_t address;
  uint64_t stamp;
};
extern held_edge held;

inline bool after_nmi_sample() {
  const uint8_t tick = ppu_link::tick();
  return ppu_link::pal() ? tick >= 6 && tick < 9 : tick >= 4 && tick < 7;
}

void release_held_edge();

// Set at power-on: the board decodes more of the picture address than A12.
extern bool watch_lines;

// A board that watches the picture address sees each change of A12 on the bus; one that
// decodes other address lines sees the bus at each step.
inline void watch_bus(uint64_t stamp, bool from_dot = false) {
  if (!hw_cart.watch) return;
  const uint8_t level = (ppu.vbus >> 12) & 1;
  if (watch_lines) {
    if (level != ppu.nat.a12_level) ++pn_hr_a12_offers;
    ppu.nat.a12_level = level;
    hw_cart_picture_addr(ppu.vbus & 0x3FFF, stamp);
    return;
  }
  if (level == ppu.nat.a12_level) return;
  ppu.nat.a12_level = level;
  ++pn_hr_a12_offers;
  if (held.held) release_held_edge();
  if (from_dot && after_nmi_sample()) {
    held = held_edge{1, static_cast<uint16_t>(ppu.vbus & 0x3FFF), stamp};
    return;
  }
  hw_cart_picture_addr(ppu.vbus & 0x3FFF, stamp);
}

inline uint16_t attribute_address(uint16_t fv) {
  return static_cast<uint16_t>(0x23C0 | (fv & 0x0C00) | ((fv >> 4) & 0x38) | ((fv >> 2) & 7));
}

// The background pattern address: the table, the tile number the nametable fetch left in
// the pattern address register, and v's fine Y.
inline uint16_t pattern_context(uint16_t fv) {
  return static_cast<uint16_t>(ppu.bg_table << 12 | (ppu.par_chr & 0x0FF0) | (fv >> 12 & 7));
}

inline uint16_t bg_pattern_address(uint16_t fv, bool high) {
  return static_cast<uint16_t>(pattern_context(fv) | (high ? 8 : 0));
}

void bus_store(uint16_t address, uint8_t value);

// One access of the picture bus, at the bus's high byte and the octal latch's low byte. With
// the write strobe driven and no read, the byte the bus carries is stored there. Otherwise it
// is a read: the byte read becomes the bus's low byte and the fetch's byte. The object-fetch
// dots' nametable reads are not shown to the board as tile fetches.
inline uint8_t vram_fetch(uint8_t tile_fetch = 1) {
  const uint16_t address = static_cast<uint16_t>((ppu.vbus & 0x3F00) | ppu.octal_latch);
  if (ppu.wr && !ppu.rd) [[unlikely]] {
    const uint8_t byte = static_cast<uint8_t>(ppu.vbus);
    bus_store(address, byte);
    return byte;
  }
  uint8_t value;
  if (address & 0x2000) {
    const uint16_t nt = static_cast<uint16_t>(0x2000 | (address & 0x0FFF));
    if (!(pn.nt_override && hw_cart_nt_read(nt, tile_fetch, &value))) value = ppu.ciram[pn_nt_index(nt)];
  } else {
    value = hw_cart_chr_read(address);
  }
  hw_cart_ppu_rd(0);
  ppu.vbus = static_cast<uint16_t>((ppu.vbus & 0xFF00) | value);
  ppu.fetch_data = value;
  return value;
}

// A read of the fetches: the read strobe is driven for it.
inline uint8_t fetch_read(uint8_t tile_fetch = 1) {
  ppu.rd = 1;
  return vram_fetch(tile_fetch);
}

// The colour pipeline (and the background entries beside it) moves one place, the entry
// entering color[0].
inline void shift_color(uint8_t entry, uint8_t bg_entry) {
  uint32_t c;
  std::memcpy(&c, ppu.color, sizeof c);
  c = c << 8 | entry;
  std::memcpy(ppu.color, &c, sizeof c);
  if (cyc_background_enabled) {
    std::memcpy(&c, cyc_background_pipe, sizeof c);
    c = c << 8 | bg_entry;
    std::memcpy(cyc_background_pipe, &c, sizeof c);
  }
}

// A pipeline step on a line that draws nothing: the last entry moves on in place of a new one.
inline void hold_color_step() { shift_color(ppu.color[0], cyc_background_pipe[0]); }

// The pipeline after three or more such steps.
inline void hold_color_settled() {
  std::memset(ppu.color + 1, ppu.color[0], 3);
  if (cyc_background_enabled) std::memset(cyc_background_pipe + 1, cyc_background_pipe[0], 3);
}

// The secondary-OAM reset counts down on dots and half-dots alike; its last step clears the index.
inline void oam2_reset_step() {
  if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
    ppu.oam2_addr = 0;
    ppu.oam2_full = 0;
  }
}

inline void oam2_next() {
  if (!ppu.oam2_full) ppu.oam2_addr = (ppu.oam2_addr + 1) & 31;
}

inline bool sprite_slots_busy() {
  uint64_t lo, hi, x;
  std::memcpy(&lo, ppu.spr_lo, 8);
  std::memcpy(&hi, ppu.spr_hi, 8);
  std::memcpy(&x, ppu.spr_x, 8);
  return (lo | hi | x) != 0;
}

// The fetches' strobes: a dot after an even one reads (rd), the others latch the address
// (ale); the octal latch keeps the low address byte the bus carried on the latch dot. A
// fetching dot is not blanked.
inline void latch_address(uint16_t d) {
  ppu.blnk_latch = 0;
  ppu.rd = (d - 1) & 1;
  ppu.ale = ppu.rd ^ 1;
  if (ppu.ale) ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
}

// The pattern planes shift in ones and the attribute bits take the latch.
inline void shift_background() {
  ppu.bg_shift = ppu.bg_shift << 2 | 3;
  ppu.attr_shift = ppu.attr_shift << 2 | ppu.attr_latch;
}

// The half-dot after a fetch's read: the byte goes where the fetch sends it. The tile number
// enters the pattern address (on the object-fetch dots, the object's tile); the attribute
// pair is picked by v as it stands now; the low plane is stored; the high plane completes the
// tile: it reloads the low halves of the shifters, its attribute pair is latched and v moves
// on to the next tile.
inline void bg_commit() {
  const uint8_t c = ppu.commit;
  ppu.commit = 0;
  const uint8_t byte = ppu.fetch_data;
  if (c & commit_tile) {
    const uint8_t tile = ppu.dot >= 256 && ppu.dot <= 320 ? ppu.load_tile : byte;
    ppu.par_chr = static_cast<uint16_t>((ppu.par_chr & 0x100F) | tile << 4);
  }
  if (c & commit_attribute) ppu.attribute = (byte >> (((ppu.v >> 4) & 4) | (ppu.v & 2))) & 3;
  if (c & commit_low) ppu.lo_plane = byte;
  if (c & reload_waiting) {
    ppu.hi_plane = byte;
    ppu.bg_shift = (ppu.bg_shift & 0xFFFF0000u) | pair_word(ppu.lo_plane, byte);
    const uint8_t a = ppu.attr_latch = ppu.attribute;
    ppu.attr_shift = (ppu.attr_shift & 0xFFFF0000u) | pair_word(a & 1 ? 0xFF : 0, a & 2 ? 0xFF : 0);
    increment_coarse_x(ppu.v);
  }
}

// The palette is enabled while the bus carries a palette address.
inline void palette_enable() { ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00; }

// No register write's effect is still counting down.
inline bool register_effects_idle() {
  return !(ppu.w2001_delay | ppu.w2001_emph_delay | ppu.w2001_oam_delay | ppu.w2005_delay | ppu.w2006_delay);
}

// The fetch and evaluation copies have followed the output enables.
inline bool enables_followed() { return ppu.eval_bg == ppu.show_bg && ppu.eval_spr == ppu.show_spr; }

// The dots that follow can be advanced in bulk: a post-render or vertical-blank line of
// NTSC with nothing pending, where a dot only moves the counters, the flag latches, the
// blanked dot's latches and the open-bus decay, on a board that does not watch the picture
// address.
inline bool idle_span_ready() {
  return !pal() && !in_extra() && ppu.scanline >= 240 && ppu.scanline <= 260 && ppu.dot >= 8 &&
         ppu.dot <= idle_span_last && (!eval_on() || ppu.render_count == 5) && enables_followed() && sm_rest &&
         !ppu.read2002 && !ppu.vblank_pending && !ppu.vset && !ppu.s0hit_pending1 && register_effects_idle() &&
         !ppu.oamc_pending && !held.held && !hw_cart.watch;
}

// The dots that follow can take the render span: a visible line with rendering on, the
// copies the fetches use settled, and no register effect, strobe, corruption or held edge in
// flight. Up to dot 252 such a dot does only the line's fetch, evaluation and output work.
inline bool render_span_ready() {
  return ppu.scanline < 240 && ppu.dot >= 8 && ppu.dot < render_span_last && !ppu.oam2_reset && eval_on() &&
         ppu.render_count == 5 && enables_followed() && sm_rest && !ppu.read2002 && !ppu.oamc_pending &&
         !ppu.palc_disabled && !ppu.palc_v_left && register_effects_idle() && !held.held && !in_extra();
}

// The dots that follow can take the blank kind: rendering off and every delayed effect,
// strobe and corruption idle, on a board that neither watches the picture
// address nor sees the read strobes (which stop with rendering). Such a dot moves only the
// counters, the timing points and the colour pipeline.
inline bool blank_ready() {
  const uint16_t line = ppu.scanline;
  // PAL lines 265-310 evaluate objects whatever the enables; their first dot follows line 264.
  return !eval_on() && !shows() && !ppu.render_count && !in_extra() && !(pal() && line >= 264 && line <= 310) &&
         !ppu.rd_sr && !ppu.wr_sr && register_effects_idle() && !ppu.oamc_pending && !ppu.palc_disabled &&
         !ppu.palc_v_left && !held.held && !hw_cart.watch && !pn.watches_reads;
}

inline uint8_t next_kind() {
  if (reference_ppu_test_dot_by_dot) return 2;
  if (idle_span_ready()) return 4;
  if (render_span_ready()) return 3;
  return blank_ready() ? 1 : 2;
}

// Every dot begins so: overflow as $2002 reports it lags the flag by a dot.
inline __attribute__((always_inline)) void latch_dot_flags() {
  ppu.overflow_late = ppu.overflow;
  ppu.copy_v = 0;
}

// The half-dot's latches, for every kind of dot: the background shifters (they move while
// the output shows, then take a tile the high-plane read left waiting), the secondary-OAM
// reset, the vertical-blank set event, the sprite-0 hit chain (a raised hit passes two
// half-dot stages before the flag shows it), the OAM byte read on the last dot, and the
// strobes that only last half a dot.
inline __attribute__((always_inline)) void half_dot_latches() {
  if (shows() && fetch_line(ppu.scanline)) {
    const uint16_t d = ppu.dot;
    if ((d >= 1 && d <= 257) || (d >= 321 && d <= 336)) shift_background();
  }
  if (ppu.commit) bg_commit();
  oam2_reset_step();
  ppu.vset = ppu.vblank_pending;
  ppu.vblank_pending = 0;
  ppu.vset_latch2 = ppu.vset_latch1 ^ 1;
  ppu.s0hit_late = ppu.s0hit;
  ppu.s0hit |= ppu.s0hit_pending2;
  ppu.s0hit_pending2 = ppu.s0hit_pending1;
  ppu.s0hit_pending1 = 0;
  ppu.oam_buffer = ppu.oam_buffer_in;
  ppu.ale = 0;
  ppu.wr = 0;
}

// Sprite evaluation, the object fetches and the sprite output.
void arm_oam_corruption(uint16_t line, uint16_t d);
void apply_oam_corruption();
void eval_clear(uint16_t d, bool pre);
void odd_dot_corruption(bool pre);
void eval_objects(uint16_t line, uint16_t d, bool pre);
void sprite_fetch_step(uint16_t line, int slot, int step);
void shift_sprites();
void prepare_sprite_output(uint8_t* codes, uint32_t length);

// The line work and the render spans.
void fetch_line_dot(uint16_t line, uint16_t d);
void pal_refresh_dot(uint16_t line, uint16_t d);
void render_span_dot();

// The $2007 strobes that land on a fetching line.
void serve_fetch_strobe(uint16_t d, uint16_t fv);
void serve_other_strobe(uint16_t line, uint16_t d);

}  // namespace reference_ppu_internal
