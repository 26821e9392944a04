// The dot-exact reference picture pipeline. Every dot runs the unit's work for that
// dot alone: delayed register effects, the timing points, the background fetches and
// shifters, sprite evaluation and fetches, pixel composition and output, the $2007 read
// strobe and the open-bus decay. It is the slow engine; the native catch-up renderer
// must leave the same record fields, buffers and flags that it does.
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

uint8_t ppu_test_force_reference;
uint8_t reference_ppu_test_dot_by_dot;
uint64_t reference_ppu_unmatched, reference_ppu_unmatched_picture;

// ---- open bus ----

namespace {

void io_recompute_next() {
  uint64_t next = ppu_none;
  for (int b = 0; b < 8; ++b)
    if (((ppu.io_bus >> b) & 1) && ppu.io_decay_deadline[b] < next) next = ppu.io_decay_deadline[b];
  ppu.io_decay_next = next;
}

void io_refresh(uint8_t value, uint8_t mask) {
  const uint64_t clock = ppu.io_decay_clock;
  const uint64_t deadline = clock > ppu_none - ppu_io_decay_dots ? ppu_none : clock + ppu_io_decay_dots;
  ppu.io_bus = static_cast<uint8_t>((ppu.io_bus & ~mask) | (value & mask));
  for (int b = 0; b < 8; ++b)
    if ((mask >> b) & 1) ppu.io_decay_deadline[b] = deadline;
  io_recompute_next();
}

}  // namespace

namespace reference_ppu_internal {

// Decays the open bus over `dots` dots; returns whether bits remain.
bool io_bus_decay_span(uint64_t dots) {
  while (ppu.io_bus && dots) {
    const uint64_t next = ppu.io_decay_next;
    const uint64_t room = next > ppu.io_decay_clock ? next - ppu.io_decay_clock : 0;
    if (room > dots) {
      ppu.io_decay_clock += dots;
      return true;
    }
    ppu.io_decay_clock += room;
    dots -= room;
    for (int b = 0; b < 8; ++b)
      if (((ppu.io_bus >> b) & 1) && ppu.io_decay_deadline[b] <= ppu.io_decay_clock)
        ppu.io_bus = static_cast<uint8_t>(ppu.io_bus & ~(1u << b));
    io_recompute_next();
  }
  return ppu.io_bus != 0;
}

}  // namespace reference_ppu_internal

// ---- memory ----

namespace reference_ppu_internal {

held_edge held;

void release_held_edge() {
  held.held = 0;
  hw_cart_picture_addr(held.address, held.stamp);
}

bool watch_lines;

// A byte stored from the bus: the palette masked to 6 bits with its mirrors, nametable RAM
// through the board, or a writable pattern slot.
void bus_store(uint16_t address, uint8_t value) {
  if (address >= 0x3F00)
    ppu.palette[pn_palette_index(address)] = value & 0x3F;
  else
    pn_vram_write(address, value);
}

}  // namespace reference_ppu_internal

namespace {

// Pattern address of secondary-OAM slot `i` on `line`, and the row's offset from the
// object's top (in range when 0 <= row < height).
uint16_t slot_address(uint16_t line, int i, int* range_row) {
  const int h = sprite_height();
  const uint8_t* o = &ppu.oam2[i * 4];
  *range_row = (line & 0xFF) - o[0];
  int row = *range_row & 0xFF;
  if (o[2] & 0x80) row = h - 1 - row;
  if (h == 16) return static_cast<uint16_t>((o[1] & 1) << 12 | (o[1] & 0xFE) << 4 | (row & 8) << 1 | (row & 7));
  return static_cast<uint16_t>(ppu.sprite_table << 12 | o[1] << 4 | (row & 7));
}

void line_record(uint16_t line) {
  hw_frame_line& r = hw_frame_lines[line];
  r.v = ppu.v;
  r.fine_x = ppu.fine_x;
  r.ctrl = static_cast<uint8_t>(ppu.sprite_table << 3 | ppu.bg_table << 4 | ppu.sprite16 << 5);
  r.mask = static_cast<uint8_t>(ppu.greyscale | ppu.show_bg8 << 1 | ppu.show_spr8 << 2 | ppu.show_bg << 3 |
                                ppu.show_spr << 4 | ppu.emphasis << 5);
  r.zero = 0;
}

}  // namespace

// ---- delayed register effects ----

namespace {

// Greyscale and the blue emphasis bit come two dots after the write (red and green at once).
void apply_2001_emphasis() {
  // The native renderer applies them to the pixels composed from now, not those leaving the
  // colour pipeline.
  if (ppu.greyscale != (ppu.w2001_value & 1) || ((ppu.emphasis ^ (ppu.w2001_value >> 5)) & 4))
    if (ppu.scanline < 240 && ppu.dot >= 1 && ppu.dot <= 259) ++reference_ppu_unmatched_picture;
  ppu.greyscale = ppu.w2001_value & 1;
  ppu.emphasis = static_cast<uint8_t>((ppu.emphasis & 3) | ((ppu.w2001_value >> 5) & 4));
}

void apply_2001_output() {
  const uint8_t value = ppu.w2001_value;
  ppu.show_bg8 = (value >> 1) & 1;
  ppu.show_spr8 = (value >> 2) & 1;
  ppu.show_bg = ppu.instant_bg = (value >> 3) & 1;
  ppu.show_spr = ppu.instant_spr = (value >> 4) & 1;
}

// The fetch and evaluation copies follow the output enables a dot later.
inline void follow_output_enables() {
  ppu.eval_bg = ppu.show_bg;
  ppu.eval_spr = ppu.show_spr;
}

// The OAM-corruption arm of a write that switched rendering off on a fetching line, on the
// first dot with the evaluation copy off.
void arm_2001_corruption(uint16_t line, uint16_t d) {
  if (!ppu.w2001_was_rendering || (ppu.w2001_value & 0x18) || eval_on() || !fetch_line(line)) return;
  arm_oam_corruption(line, d);
  // This dot's evaluation step sees rendering switched off.
  ppu.oamc_disabled = ppu.oamc_disabled_now = 1;
}

// A $2005 byte as t and fine X take it: X on the first write, Y on the second.
void scroll_write(uint8_t value) {
  if (ppu.addr_latch) {
    ppu.t = static_cast<uint16_t>((ppu.t & 0x0C1F) | (value >> 3) << 5 | (value & 7) << 12);
  } else {
    ppu.fine_x = value & 7;
    ppu.t = static_cast<uint16_t>((ppu.t & 0x7FE0) | value >> 3);
  }
}

void apply_2005() {
  scroll_write(ppu.w2005_value);
  ppu.addr_latch ^= 1;
}

}  // namespace

// ---- the $2007 read strobe ----

namespace {

// A $2007 access steps v across (1) or down (32); during rendering it moves v as the
// fetches do instead, coarse X and Y at once.
inline void data_step() { ppu.v = static_cast<uint16_t>((ppu.v + (ppu.inc32 ? 32 : 1)) & 0x7FFF); }

inline void data_step_rendering() {
  increment_coarse_x(ppu.v);
  increment_y(ppu.v);
}

inline void strobe_done() {
  ppu.rd_sr = ppu.pd_rb = 0;
  ppu.rl[rl_count] = 0;
  data_step_rendering();
}

inline void strobe_again(uint8_t kind, uint8_t low) {
  ppu.rd_sr = kind;
  ppu.pd_rb = 0;
  ppu.rl[rl_count] = 1;
  ppu.rl[rl_low] = low;
}

inline uint16_t saved_v257() {
  uint16_t v;
  std::memcpy(&v, &ppu.rl[rl_v257], sizeof v);
  return v;
}

}  // namespace

namespace reference_ppu_internal {

// A strobe that lands on a background fetch dot: the buffer takes that fetch's byte.
void serve_fetch_strobe(uint16_t d, uint16_t fv) {
  const int p = (d - 1) & 7;
  if (!(p & 1)) {
    const uint8_t last = p == 0   ? ppu.hi_plane
                         : p == 2 ? ppu.fetch_data
                         : p == 4 ? pn_vram_read(attribute_address(fv))
                                  : ppu.lo_plane;
    strobe_again(strobe_low, last);
    return;
  }
  uint16_t address = p == 1   ? static_cast<uint16_t>(0x2000 | (fv & 0x0FFF))
                     : p == 3 ? attribute_address(fv)
                              : bg_pattern_address(fv, p == 7);
  if (ppu.rd_sr == strobe_low) address = static_cast<uint16_t>((address & (p == 3 ? 0x2F00 : 0xFF00)) | ppu.rl[rl_low]);
  const uint8_t byte = pn_vram_read(address);
  hw_cart_ppu_rd(0);  // the fetch's own read strobe
  ppu.read_buffer = byte;
  // The fetch takes the byte as its own read would have.
  ppu.fetch_data = byte;
  ppu.commit = static_cast<uint8_t>(ppu.commit | 1 << (p >> 1));
  strobe_done();
}

// A strobe outside the background fetches: the garbage nametable fetches and the sprite
// patterns; the first of them still has the address from before the dot-257 copy.
void serve_other_strobe(uint16_t line, uint16_t d) {
  const int p = (d - 1) & 7;
  const uint16_t fv = d == 258 ? saved_v257() : ppu.v;
  if (!(p & 1)) {
    strobe_again(strobe_read, 0);
    return;
  }
  if (d >= 257 && d <= 320 && p >= 5) {
    int range_row;
    const uint16_t address = slot_address(line, (d - 257) >> 3, &range_row);
    ppu.read_buffer = hw_cart_chr_read(static_cast<uint16_t>(address | (p == 7 ? 8 : 0)) & 0x1FFF);
  } else {
    ppu.read_buffer = pn_vram_read(static_cast<uint16_t>(0x2000 | (fv & 0x0FFF)));
  }
  hw_cart_ppu_rd(0);
  strobe_done();
}

}  // namespace reference_ppu_internal

namespace {

// A pending read fetch (pd_rb). A read outside rendering latches v as the address (ALE with
// no read driven), fills the buffer from there and steps v, the bus then showing the new v.
// A read made during rendering that no fetching dot served (rendering stopped) was an
// ordinary read after all: its buffer was filled as it was made, and v steps.
void data_read_fetch(uint64_t stamp) {
  const bool plain = ppu.rd_sr == read_plain;
  if (plain) {
    ppu.rd_ale = ppu.ale = 1;
    ppu.vbus = ppu.v & 0x3FFF;
    ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
    watch_bus(stamp);
    ppu.rd = 1;
    ppu.read_buffer = pn_vram_read(static_cast<uint16_t>((ppu.vbus & 0x3F00) | ppu.octal_latch));
  }
  ppu.rd_sr = ppu.pd_rb = ppu.rd_ale = 0;
  ppu.rl[rl_count] = 0;
  data_step();
  if (!plain) return;
  ppu.vbus = ppu.v & 0x3FFF;
  watch_bus(stamp);
}

// Write strobe kinds (ppu.wr_sr): a $2007 write outside rendering drives its own address
// latch cycle with v; one made during rendering shares the fetches' bus (v already stepped).
constexpr uint8_t write_plain = 1, write_rendering = 2;

// The write strobe: the data lines carry the byte and no read is driven, so the bus access
// stores it at (bus high byte) | octal latch.
void bus_write(uint8_t value) {
  ppu.rd = 0;
  ppu.wr = 1;
  ppu.vbus = static_cast<uint16_t>((ppu.vbus & 0xFF00) | value);
  vram_fetch();
}

inline void write_done() {
  std::memset(ppu.wl, 0, sizeof ppu.wl);
  ppu.wr_sr = 0;
  ppu.wr_ale = 0;
}

// The write strobe of a $2007 write made during rendering. The address latch took the
// rendering fetch's address, but on the address-latch dot the multiplexed bus carried the
// written byte, so the octal latch holds that byte as the low address: the byte goes to
// (bus high byte) | byte, not to v. The native renderer writes at v.
void write_strobe() {
  ppu.octal_latch = ppu.write_data;
  bus_write(ppu.write_data);
  write_done();
  ++reference_ppu_unmatched;
}

// A write that meets no fetch: the machine latches v as the address (ALE with no read
// driven), strobes the byte out and steps v, and the bus then shows the new v. It all fits
// in the write's own CPU cycle, so the next access finds the byte stored; it is served as
// the write's ticks end, since a later dot of that cycle may come only after a stop between
// instructions.
void plain_write_strobe(uint64_t stamp) {
  ppu.wl[0] = 1;
  ppu.wr_ale = ppu.ale = 1;
  ppu.vbus = ppu.v & 0x3FFF;
  ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
  watch_bus(stamp);
  bus_write(ppu.write_data);
  write_done();
  data_step();
  ppu.vbus = ppu.v & 0x3FFF;
  watch_bus(stamp);
}

// The write strobe machine, once a dot while a write made during rendering waits: wl[i] is
// set on the write's (i + 1)th dot. It takes the fetches' next read dot, or the first dot
// after rendering stopped.
void write_chain(bool fetching, uint16_t d) {
  std::memmove(&ppu.wl[1], &ppu.wl[0], sizeof ppu.wl - 1);
  ppu.wl[0] = 1;
  if (!fetching || !(d & 1)) write_strobe();
}

}  // namespace

// ---- one dot ----

namespace {

// Dot and line advance with the extra lines and the odd-frame skip.
void advance_position() {
  const uint16_t pre = prerender_line();
  if (++ppu.dot <= 340) return;
  // On a short frame line 0 starts at dot 1: its idle dot 0 is the one left out.
  ppu.dot = ppu.scanline == pre && ppu.skipped_dot ? 1 : 0;
  if (ppu.scanline == 240) {
    if (hw_extra_timing.line < ppu_link::extra_scanlines()) {
      ppu_link::set_extra(1, static_cast<uint16_t>(hw_extra_timing.line + 1));
    } else {
      ppu_link::set_extra(0, 0);
      ppu.scanline = 241;
      ppu.vblank_pending = 1;
    }
  } else if (ppu.scanline >= pre) {
    ppu.scanline = 0;
  } else {
    ++ppu.scanline;
  }
  if (in_extra()) return;
  if (hw_observe_line >= 0 && static_cast<uint32_t>(hw_observe_line) == ppu.scanline) {
    hw_observe_hit = 1;
    hw_frame_done = 1;
  }
}

// The timing points of a dot, for the general and the blank kinds alike.
inline void timing_points(uint16_t line, uint16_t d) {
  // The set event of the half-dot before reaches the flag through its latch, unless a
  // status read is in flight.
  ppu.vset_latch1 = ppu.vset;
  if (ppu.vset) {
    if (!ppu.read2002) ppu.vblank = 1;
    ppu.vset = 0;
  }
  if (line == 241 && d == 1) {
    hw_frame_end_hit = 1;
    hw_frame_done = 1;
  }
  if (ppu.read2002) {
    ppu.vblank = 0;
    ppu.read2002 = 0;
  }
  if (line == prerender_line() && d == 1) {
    ppu.vblank = 0;
    ppu.s0hit = 0;
    ppu.s0hit_late = 0;
    ppu.s0hit_pending1 = 0;
    ppu.overflow = 0;
    ppu.overflow_late = 0;
    ppu.can_s0hit = 1;
  }
  if (d == 1 && line < 240) line_record(line);
  // The skipped dot is line 0's dot 1 alone.
  if (d == 2 && line == 0) ppu.skipped_dot = 0;
}

// A dot of a line that fetches nothing (post-render and vertical blank): the picture is
// blanked, the read strobe rests, the OAM latch holds the buffered byte, with rendering off the
// bus carries v (the board saw it through the access that set v), the palette is enabled by
// the bus address, and the colour pipeline runs on with its last entry.
inline void blanked_dot() {
  ppu.blnk_latch = 1;
  ppu.rd = 0;
  ppu.oam_latch = ppu.oam_buffer;
  if (!eval_on()) ppu.vbus = ppu.v;
  palette_enable();
  hold_color_step();
}

// One idle-span dot stepped on its own: only the counters, the flag latches, the blanked
// dot's latches and the decay move, as in the bulk advance.
void idle_span_dot() {
  ++hr_dot_kind[4];
  ++ppu.dot;
  latch_dot_flags();
  blanked_dot();
  io_decay_dot();
  sm_rest = 1;
  if (ppu.dot > idle_span_last) dot_kind = 2;
}

// One blank dot: the general path's work for a dot with rendering off and nothing in flight.
void blank_dot() {
  ++hr_dot_kind[1];
  advance_position();
  if (in_extra()) {
    io_bus_decay_span(1);
    dot_kind = 2;
    return;
  }
  const uint16_t line = ppu.scanline, d = ppu.dot;
  latch_dot_flags();
  timing_points(line, d);
  // With rendering off a fetching line only draws the backdrop, counts the object slots down
  // and takes a waiting tile into the shifters.
  if (fetch_line(line)) {
    fetch_line_dot(line, d);
    palette_enable();
  } else {
    blanked_dot();
  }
  if (line == prerender_line() - 1 && d == 340) ppu.odd_frame ^= 1;
  // Of the boards that see read strobes only MMC5 takes blank dots (the others watch reads).
  if (ppu_link::mapper() == 5) hw_cart_ppu_rd(0);
  io_decay_dot();
  sm_rest = 1;
  dot_kind = next_kind();
}

}  // namespace

// ---- power-on ----

void reference_ppu_power_on() {
  static const uint8_t power_palette[32] = {0x00, 0x00, 0x28, 0x00, 0x00, 0x08, 0x00, 0x00, 0x00, 0x01, 0x01,
                                            0x20, 0x00, 0x08, 0x00, 0x02, 0x00, 0x00, 0x00, 0x00, 0x00, 0x02,
                                            0x21, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00};
  std::memset(&ppu, 0, sizeof ppu);
  held.held = 0;
  watch_lines = hw_cart_watches_address_lines();
  // At alignment (PAL: phase) 0 the first master-clock dot comes on the first tick, one
  // dot before the native clock's dot 1: it is the dot before dot 0.
  if ((ppu_link::pal() ? ppu_link::pal_phase() % 5 : ppu_link::align()) == 0) ppu.dot = 0xFFFF;
  ppu.odd_frame = 1;
  std::memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
  ppu.io_decay_next = ppu_none;
  dot_kind = 0;
  sm_rest = 0;
  ppu_native_sprite_dots = 0;
  ppu_native_sprite_spans = 0;
  for (int i = 0; i < 2048; ++i) ppu.ciram[i] = (((i >> 1) ^ (i >> 4)) & 1) ? 0x00 : 0xFF;
  std::memcpy(ppu.palette, power_palette, sizeof power_palette);
  std::memset(hw_frame_index, 0, sizeof hw_frame_index);
  std::memset(hw_frame_lines, 0, sizeof hw_frame_lines);
  std::memset(hw_frame_bg, 0, sizeof hw_frame_bg);
}

void reference_ppu_state_reloaded() {
  held.held = 0;
  sm_rest = 0;
  dot_kind = 0;
}

const char* reference_cyc_ppu_implementation() { return "HLE"; }

// ---- clocking ----

void reference_ppu_dot() {
  // The light gun's clock follows every dot (output pixels stamp the same value).
  if (hw_zapper.port) hw_zapper.time_stamp = ppu.nat.clock;
  if (dot_kind == 3) {
    render_span_dot();
    return;
  }
  if (dot_kind == 4) {
    idle_span_dot();
    return;
  }
  if (dot_kind == 1) {
    blank_dot();
    return;
  }
  // An unclassified dot runs the general path but is counted as its own kind.
  ++hr_dot_kind[dot_kind == 0 ? 0 : 2];
  dot_kind = 2;
  if (held.held) release_held_edge();
  // The dot before dot 0 is not counted on the native clock.
  if (ppu.dot == 0xFFFF) --ppu.nat.clock;
  advance_position();
  if (in_extra()) {
    io_bus_decay_span(1);
    return;
  }
  const uint16_t line = ppu.scanline, d = ppu.dot;
  latch_dot_flags();
  if (ppu.rd_sr && ppu.rl[rl_count]) --ppu.rl[rl_count];

  // Register effects that come due on this dot (the extra lines have returned above).
  if (!enables_followed()) follow_output_enables();
  if (ppu.w2001_emph_delay && --ppu.w2001_emph_delay == 0) apply_2001_emphasis();
  if (ppu.w2001_delay && --ppu.w2001_delay == 0) apply_2001_output();
  if (ppu.w2001_oam_delay && --ppu.w2001_oam_delay == 0) arm_2001_corruption(line, d);
  if (ppu.w2005_delay && --ppu.w2005_delay == 0) apply_2005();
  if (ppu.w2006_delay && --ppu.w2006_delay == 0) {
    ppu.w2006_old_v = ppu.v;
    ppu.v = ppu.vbus = ppu.w2006_value;
    ppu.copy_v = 1;
    // v leaving a palette entry (not the first of its group) for a non-palette address while
    // a visible line draws, on a Famicom.
    const uint16_t old = ppu.w2006_old_v & 0x3FFF;
    if (old >= 0x3F00 && (ppu.v & 0x3FFF) < 0x3F00 && (old & 0x0F) && line < 240 && d >= 1 && d <= 256 &&
        apu_console() == 2)
      ppu.palc_v_left = static_cast<uint8_t>(old & 0xFF);
    // On a background fetch's address-latch dot the read after it takes the new v's high
    // address byte with the old low byte the octal latch kept (a pattern read, the old fine Y);
    // on the attribute read dot the half-dot picks the pair by the new v. The native renderer
    // reads the next fetch wholly at the new v, and picks that pair by the old.
    if (eval_on() && fetch_line(line) && ((d >= 1 && d <= 256) || (d >= 321 && d <= 336))) {
      const int p = (d - 1) & 7;
      const uint16_t changed = ppu.v ^ ppu.w2006_old_v;
      if ((!(p & 1) && changed) || (p == 3 && (changed & 0x42))) ++reference_ppu_unmatched;
    }
    if (!(eval_on() && fetch_line(line))) watch_bus(dot_cycle(ppu.nat.clock), true);
  }

  timing_points(line, d);
  const uint16_t pre = prerender_line();
  // The strobe machine: a write waiting in its chain, and a read whose chain has run out
  // becomes a pending read fetch, which a fetching dot serves.
  if (ppu.wr_sr) write_chain(eval_on() && fetch_line(line), d);
  if (ppu.rd_sr && ppu.rl[rl_count] == 0) ppu.pd_rb = 1;

  if (fetch_line(line)) {
    fetch_line_dot(line, d);
  } else if (pal() && line >= 265 && line <= 310) {
    pal_refresh_dot(line, d);
  } else {
    if (line == 240 && d == 0 && eval_on()) {
      // After the last fetching line the bus rests on the background table.
      ppu.vbus = static_cast<uint16_t>(ppu.bg_table << 12 | (ppu.vbus & 0x0F00) | ppu.octal_latch);
      watch_bus(dot_cycle(ppu.nat.clock), true);
    }
    blanked_dot();
  }
  // A pending read fetch that no fetching dot served.
  if (ppu.pd_rb) data_read_fetch(dot_cycle(ppu.nat.clock));

  if (line == pre - 1 && d == 340) ppu.odd_frame ^= 1;
  if (line == pre && d == 339 && !pal() && ppu.odd_frame && shows()) ppu.skipped_dot = 1;
  if (eval_on() && fetch_line(line)) watch_bus(dot_cycle(ppu.nat.clock), true);
  ppu.oamc_disabled = ppu.oamc_disabled_now = 0;
  if (!eval_on()) palette_enable();
  // Dots since rendering came on, up to 5.
  ppu.render_count = eval_on() ? static_cast<uint8_t>(ppu.render_count < 5 ? ppu.render_count + 1 : 5) : 0;
  io_decay_dot();
  sm_rest = (ppu.rd_sr | ppu.wr_sr) ? 0 : 1;
  dot_kind = next_kind();
}

void reference_ppu_half_dot() {
  if (in_extra()) return;
  half_dot_latches();
  // The latches the half-dot moved may let the next dot take a faster kind.
  if (dot_kind == 2) dot_kind = next_kind();
}

uint16_t reference_ppu_native_interval_limit() {
  if (dot_kind == 4 && ppu.dot <= 333) return static_cast<uint16_t>((337 - ppu.dot) / 3);
  if (dot_kind == 3 && ppu.dot <= 248) {
    if (ppu_link::mapper() == 4 && ppu.bg_table && !hw_cart.a12) return 0;
    return static_cast<uint16_t>((render_span_last - 3 - ppu.dot) / 3);
  }
  return 0;
}

// ---- registers ----

namespace {

// Rendering fetches on the line of the next dot.
bool rendering_now() {
  if (!eval_on() || in_extra()) return false;
  uint16_t line = ppu.scanline;
  if (ppu.dot == 340) line = line == prerender_line() ? 0 : static_cast<uint16_t>(line == 240 ? 241 : line + 1);
  return fetch_line(line);
}

// A line whose dots draw pixels.
bool output_line() { return !in_extra() && ppu.scanline < 240; }

// Rendering switched off on a Famicom while v sits in $3C00-$3FFF, early in a fetch group
// of a fetching line: the palette's address lines briefly select two entries at once.
void arm_palette_corruption() {
  const uint16_t line = ppu.scanline, d = ppu.dot;
  if (!(line <= 240 || line == prerender_line()) || in_extra()) return;
  if ((d & 6) || d > 250 || (ppu.v & 0x3FFF) < 0x3C00) return;
  if (apu_console() == 2) ppu.palc_disabled = 1;
}

void content_hook(int reg, uint16_t address, uint8_t value) {
  if (content_write_hook && !ppu_link::isolated()) content_write_hook(reg, address, value, ppu.inc32 ? 32 : 1);
}

uint8_t palette_read(uint16_t a) {
  const uint8_t value = ppu.palette[pn_palette_index(a)] & 0x3F;
  return ppu.greyscale ? (value & 0x30) : value;
}

}  // namespace

void write_register(int reg, uint8_t value) {
  io_refresh(value, 0xFF);
  const bool ntsc_phase2 = !pal() && ppu_link::align() == 2;
  switch (reg & 7) {
    case 0:
      // While the write begins, t's nametable bits follow the data bus as it was; that
      // reaches the dot before the write's first dot, so a t-to-v copy made there used them.
      ppu.t = static_cast<uint16_t>((ppu.t & ~0x0C00) | (ppu_link::data_bus() & 3) << 10);
      ppu_link::run_ticks(2);
      ppu.t = static_cast<uint16_t>((ppu.t & ~0x0C00) | (value & 3) << 10);
      ppu.nmi_enable = (value >> 7) & 1;
      ppu.inc32 = (value >> 2) & 1;
      ppu.sprite_table = (value >> 3) & 1;
      ppu.bg_table = (value >> 4) & 1;
      ppu.sprite16 = (value >> 5) & 1;
      break;
    case 1: {
      // Dots until the output enables take the value (the fetch and evaluation copies follow a
      // dot later) and until the OAM-corruption arm, counted from this write's tick. The same on
      // every CPU/PPU phase and on PAL: a phase-dependent mask delay of 3 breaks the odd-frame
      // skip (even_odd_timing) and an arm at 2 the OAM row copy that cartridges measure.
      const uint8_t phase = ppu_link::align() & 3;
      constexpr uint8_t out_delay = 2, eval_delay = 3;
      ppu.w2001_was_rendering = shows();
      if (shows() && !(value & 0x18)) arm_palette_corruption();
      // Back on at phase 1 or 2 with a row copy pending: the copy is called off, and the write
      // arms nothing.
      const bool reenabled = !shows() && (value & 0x18) && !pal() && (phase == 1 || phase == 2) && ppu.oamc_pending;
      if (reenabled) ppu.oamc_reenabled = 1;
      // The native renderer takes red and green emphasis with the rest: where that shows, the
      // engines part on purpose.
      if (((value >> 5) & 3) != (ppu.emphasis & 3) && output_line()) ++reference_ppu_unmatched_picture;
      ppu.emphasis = static_cast<uint8_t>((ppu.emphasis & 4) | ((value >> 5) & 3));
      ppu.w2001_value = value;
      ppu.w2001_emph_delay = 2;
      ppu.w2001_delay = out_delay;
      if (!reenabled) ppu.w2001_oam_delay = eval_delay;
      break;
    }
    case 2:
      break;
    case 3:
      ppu.oam_addr = value;
      break;
    case 4: {
      const bool frozen = pal() && ppu.scanline >= 265 && ppu.scanline <= 310;
      if (rendering_now() || frozen) {
        ppu.oam_addr = static_cast<uint8_t>((ppu.oam_addr + 4) & ~3);
      } else {
        ppu.oam[ppu.oam_addr] = (ppu.oam_addr & 3) == 2 ? (value & 0xE3) : value;
        ++ppu.oam_addr;
      }
      break;
    }
    case 5: {
      // Until the written value lands, t and fine X hold what the data bus carried as the
      // write began (the native renderer keeps the old values meanwhile).
      const uint16_t t = ppu.t;
      const uint8_t fine_x = ppu.fine_x;
      scroll_write(ppu_link::data_bus());
      const uint16_t d = ppu.dot;
      const bool copy_near =
          rendering_now() && ((d >= 253 && d <= 257) || (ppu.scanline == prerender_line() && d >= 277 && d <= 304));
      if (ppu.t != t && copy_near)
        ++reference_ppu_unmatched;
      else if (ppu.fine_x != fine_x && output_line() && d <= 256)
        ++reference_ppu_unmatched_picture;
      ppu.w2005_value = value;
      ppu.w2005_delay = ntsc_phase2 ? 2 : 1;
      break;
    }
    case 6:
      if (!ppu.addr_latch) {
        ppu.t = static_cast<uint16_t>((value & 0x3F) << 8 | (ppu.t & 0xFF));
      } else {
        ppu.t = static_cast<uint16_t>((ppu.t & 0x7F00) | value);
        content_hook(6, ppu.t & 0x3FFF, value);
        ppu.w2006_value = ppu.t;
        ppu.w2006_delay = ntsc_phase2 ? 5 : 4;
      }
      ppu.addr_latch ^= 1;
      break;
    case 7: {
      content_hook(7, ppu.v & 0x3FFF, value);
      ppu.write_data = value;
      ppu_link::run_ticks(7);
      // The write strobe starts: during rendering the fetches' next read dot performs it.
      sm_rest = 0;
      if (rendering_now()) {
        ppu.wr_sr = write_rendering;
        data_step_rendering();
      } else {
        ppu.wr_sr = write_plain;
        plain_write_strobe(ppu_link::cycles());
      }
      break;
    }
  }
}

void reference_ppu_write(int reg, uint8_t value) {
  dot_kind = 0;
  write_register(reg, value);
  dot_kind = 0;
}

uint8_t reference_ppu_read(int reg) {
  dot_kind = 0;
  uint8_t value;
  switch (reg & 7) {
    case 2: {
      ppu.read2002 = 1;
      const uint8_t was = ppu.vblank;
      ppu.vblank = 0;
      ppu_link::run_ticks(7);
      value = static_cast<uint8_t>(was << 7 | ppu.s0hit_late << 6 | ppu.overflow_late << 5 | (ppu.io_bus & 0x1F));
      ppu.addr_latch = 0;
      io_refresh(value, 0xE0);
      break;
    }
    case 4: {
      ppu_link::run_ticks(7);
      const bool frozen = pal() && ppu.scanline >= 265 && ppu.scanline <= 310;
      value = (eval_on() && fetch_line(ppu.scanline) && !in_extra()) || frozen ? ppu.oam_latch : ppu.oam[ppu.oam_addr];
      io_refresh(value, 0xFF);
      break;
    }
    case 7: {
      hw_cart_ppu_data_read();
      const uint16_t a = ppu.v & 0x3FFF;
      // The palette answers by the address on the picture bus, which during rendering is the
      // fetch's rather than v.
      const uint16_t bus = ppu.vbus & 0x3FFF;
      value = bus >= 0x3F00 ? static_cast<uint8_t>((ppu.io_bus & 0xC0) | palette_read(bus)) : ppu.read_buffer;
      // During rendering the buffer takes the byte at once; the fetch that serves the strobe
      // then replaces it.
      if (rendering_now()) ppu.read_buffer = pn_vram_read(a);
      io_refresh(value, 0xFF);
      ppu_link::run_ticks(7);
      sm_rest = 0;
      if (rendering_now()) {
        // The picture bus serves the read two dots on.
        ppu.rd_sr = strobe_read;
        ppu.rl[rl_count] = 3;
      } else {
        // The read meets no fetch: its chain ends as the read's ticks do, so the next access
        // and the dots after it find the buffer filled and v stepped.
        ppu.rd_sr = read_plain;
        ppu.pd_rb = 1;
        data_read_fetch(ppu_link::cycles());
      }
      break;
    }
    default:
      value = ppu.io_bus;
      break;
  }
  dot_kind = 0;
  return value;
}
