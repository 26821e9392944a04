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
#include "machine/cpu6502.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"

uint8_t ppu_test_force_reference;
uint8_t reference_ppu_test_dot_by_dot;
uint64_t reference_ppu_unmatched, reference_ppu_unmatched_picture;

namespace {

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

// ---- open bus ----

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

// One dot of open-bus decay; the common case (no deadline due) stays inline.
inline void io_decay_dot() {
  if (!ppu.io_bus) return;
  if (ppu.io_decay_next > ppu.io_decay_clock + 1) {
    ++ppu.io_decay_clock;
    return;
  }
  io_bus_decay_span(1);
}

// ---- memory ----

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
} held;

inline bool after_nmi_sample() {
  const uint8_t tick = ppu_link::tick();
  return ppu_link::pal() ? tick >= 6 && tick < 9 : tick >= 4 && tick < 7;
}

void release_held_edge() {
  held.held = 0;
  hw_cart_picture_addr(held.address, held.stamp);
}

// Set at power-on: the board decodes more of the picture address than A12.
bool watch_lines;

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

// A byte stored from the bus: the palette masked to 6 bits with its mirrors, nametable RAM
// through the board, or a writable pattern slot.
void bus_store(uint16_t address, uint8_t value) {
  if (address >= 0x3F00)
    ppu.palette[pn_palette_index(address)] = value & 0x3F;
  else
    pn_vram_write(address, value);
}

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

// The entry computed on dot d enters the pipeline, so color[3] holds the entry of three dots
// ago, pixel d - 4, which goes out at dots 4-259.
inline void color_step(uint16_t line, int d, uint8_t entry, uint8_t bg_entry) {
  shift_color(entry, bg_entry & 0x3F);
  if (d >= 4) output_pixel(line, d - 4);
}

// A pipeline step on a line that draws nothing: the last entry moves on in place of a new one.
inline void hold_color_step() { shift_color(ppu.color[0], cyc_background_pipe[0]); }

// The pipeline after three or more such steps.
inline void hold_color_settled() {
  std::memset(ppu.color + 1, ppu.color[0], 3);
  if (cyc_background_enabled) std::memset(cyc_background_pipe + 1, cyc_background_pipe[0], 3);
}

void put_pixel(uint16_t line, int x, uint8_t entry, uint8_t opaque, uint8_t bg_entry) {
  hw_frame_bg[line][x] = opaque;
  color_step(line, x + 1, entry, bg_entry);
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

// ---- OAM corruption ----

// Rendering switched off on a fetching line: the OAM row the secondary-OAM index points
// at will take a copy of row 0. During the scan a misaligned index moves up to the next
// object, and from the last object it overflows: index 0 with secondary OAM full.
void arm_oam_corruption(uint16_t line, uint16_t d) {
  const bool pre = line == prerender_line();
  uint8_t index = ppu.oam2_addr;
  // The native renderer takes the index from the dot alone outside the scan, and arms
  // nothing on the pre-render line's scan or after the object fetches (index 0 copies nothing).
  uint8_t native = 0;
  if (ppu_oam_corruption::evaluating(d)) {
    if (!pre && !ppu.eval_wrapped && !ppu.oam2_full && (index & 3)) {
      if (index >= 28) {
        index = 0;
        ppu.oam2_full = 1;
        ++reference_ppu_unmatched;
      } else {
        index = static_cast<uint8_t>((index + 3) & ~3);
      }
    }
    if (!pre) native = index;
  } else if (!ppu_oam_corruption::index_of_dot(d, &native)) {
    native = 0;
  }
  if ((index & 31) != (native & 31)) ++reference_ppu_unmatched;
  ppu_oam_corruption::arm(index);
}

// Rendering switched back on at CPU/PPU phase 1 or 2 before the copy: no row is copied.
void apply_oam_corruption() {
  if (ppu.oamc_reenabled) {
    ppu.oamc_reenabled = 0;
    ppu.oamc_pending = 0;
    ++reference_ppu_unmatched;
    return;
  }
  ppu_oam_corruption::apply();
}

// ---- delayed register effects ----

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

// ---- sprite evaluation (visible lines, dots 1-256) ----

// The secondary-OAM reset counts down on dots and half-dots alike; its last step clears the index.
inline void oam2_reset_step() {
  if (ppu.oam2_reset && --ppu.oam2_reset == 0) {
    ppu.oam2_addr = 0;
    ppu.oam2_full = 0;
  }
}

inline bool y_in_range(uint16_t line, uint8_t y) {
  return static_cast<unsigned>(line - y) < static_cast<unsigned>(sprite_height());
}

// Moves the OAM address on; passing 255 ends the scan (the rest only reads).
inline void scan_move(unsigned to) {
  if (to > 0xFF) ppu.eval_wrapped = 1;
  ppu.oam_addr = static_cast<uint8_t>(to);
}

// Dots 1-64: secondary OAM cleared through its index. On the pre-render line it is read
// back instead and keeps the last visible line's objects.
void eval_clear(uint16_t d, bool pre) {
  ppu.oam_latch = 0xFF;
  if (d & 1) {
    if (d == 1) {
      ppu.oam2_addr = 0;
      ppu.eval_tick = 0;
      ppu.eval_wrapped = 0;
    }
    ppu.oam_buffer_in = pre ? ppu.oam2[ppu.oam2_addr & 31] : 0xFF;
    return;
  }
  if (!pre) ppu.oam2[ppu.oam2_addr & 31] = ppu.oam_buffer;
  if (!ppu.oam2_full && ++ppu.oam2_addr > 31) {
    ppu.oam2_addr = 0;
    ppu.oam2_full = 1;
  }
}

// Rendering switched off on an odd dot of the scan: the address moves on by one (not on the
// pre-render line), and the next even dot writes nothing.
void odd_dot_corruption(bool pre) {
  if (!pre) {
    ++ppu.oam_addr;
    ++reference_ppu_unmatched;
  }
  ppu.eval_odd_corrupt = 1;
}

// Dots 65-256: the scan of OAM for the next line's objects. On the pre-render line nothing
// is written and nothing is in range, but the addresses move as on any line.
void eval_objects(uint16_t line, uint16_t d, bool pre) {
  if (d == 65) {
    ppu.eval_tick = 0;
    ppu.eval_wrapped = 0;
    ppu.eval_nine = 0;
    ppu.eval_odd_corrupt = 0;
    ppu.next_has_s0 = 0;
  }
  if (d & 1) {
    ppu.oam_buffer_in = ppu.oam[ppu.oam_addr];
    ppu.oam_latch = ppu.oam_buffer_in;
    return;
  }
  const uint8_t byte = ppu.oam_buffer;
  const unsigned addr = ppu.oam_addr;
  if (ppu.eval_wrapped || ppu.oam2_full) ppu.oam_latch = ppu.oam2[ppu.oam2_addr & 31];
  if (ppu.eval_wrapped) {
    scan_move((addr + 4) & 0x1FC);
    return;
  }
  const bool in_range = !pre && y_in_range(line, byte);
  if (!ppu.oam2_full) {
    if (!pre && !ppu.eval_odd_corrupt) ppu.oam2[ppu.oam2_addr & 31] = byte;
    ppu.eval_odd_corrupt = 0;
    bool advance = true;
    switch (ppu.eval_tick) {
      case 0:
        ppu.sprite_row = static_cast<uint16_t>((line == prerender_line() ? line & 0xFF : line) - byte);
        if (d == 66) ppu.next_has_s0 = in_range ? 1 : 0;
        if (in_range) {
          scan_move(addr + 1);
          ppu.eval_tick = 1;
        } else {
          scan_move((addr + 4) & 0x1FC);
          advance = false;
        }
        break;
      case 3: {
        unsigned to = addr + 1;
        if (!y_in_range(line, byte)) to &= 0x1FC;
        scan_move(to);
        ppu.eval_tick = 0;
        break;
      }
      default:
        scan_move(addr + 1);
        ++ppu.eval_tick;
        break;
    }
    if (advance && ++ppu.oam2_addr > 31) {
      ppu.oam2_addr = 0;
      ppu.oam2_full = 1;
    }
    return;
  }
  ppu.eval_odd_corrupt = 0;
  // Eight found: the search for a ninth, whose byte index advances with the object index.
  switch (ppu.eval_tick) {
    case 0:
      if (ppu.eval_nine) {
        scan_move((addr + 4) & 0x1FC);
      } else if (in_range) {
        ppu.overflow = 1;
        ppu.eval_nine = 1;
        scan_move(addr + 1);
        ppu.eval_tick = 1;
      } else {
        scan_move((addr & 3) == 3 ? addr + 1 : addr + 5);
      }
      break;
    case 3:
      ppu.eval_tick = 0;
      scan_move(y_in_range(line, byte) ? addr + 4 : (addr + 1) & 0x1FC);
      break;
    default:
      scan_move(addr + 1);
      ++ppu.eval_tick;
      break;
  }
}

// The pattern address of the object being fetched, from the bytes the fetch steps took.
uint16_t sprite_pattern_address() {
  const int h = sprite_height();
  const uint8_t tile = ppu.load_tile;
  int row = ppu.sprite_row & 0xFF;
  if (ppu.load_attr & 0x80) row = h - 1 - row;
  if (h == 16) return static_cast<uint16_t>((tile & 1) << 12 | (tile & 0xFE) << 4 | (row & 8) << 1 | (row & 7));
  return static_cast<uint16_t>(ppu.sprite_table << 12 | tile << 4 | (row & 7));
}

inline bool sprite_row_in_range() {
  const int row = static_cast<int16_t>(ppu.sprite_row);
  return row >= 0 && row < sprite_height();
}

// The last object-fetch step run (line parity, slot, step), and whether the current slot's
// fetch has been counted as partial.
int fetch_step_done = -1;
uint8_t fetch_unmatched;

inline void oam2_next() {
  if (!ppu.oam2_full) ppu.oam2_addr = (ppu.oam2_addr + 1) & 31;
}

// One dot of an object's fetch (dots 257-320), its step the dot's place in the slot's eight:
// each dot reads secondary OAM through its index, and the byte read on the dot before comes
// out of the buffer. Empty slots (0xFF) are never in range and load empty patterns.
void sprite_fetch_step(uint16_t line, int slot, int step) {
  // A slot whose fetch began with rendering off takes bytes its earlier steps left behind:
  // the native renderer fetches a slot whole or not at all.
  const int at = (line & 1) << 6 | slot << 3 | step;
  if (step != 0 && fetch_step_done != at - 1 && !fetch_unmatched) {
    fetch_unmatched = 1;
    ++reference_ppu_unmatched;
  }
  if (step == 0) fetch_unmatched = 0;
  fetch_step_done = at;
  const uint8_t byte = ppu.oam_buffer;
  ppu.oam_buffer_in = ppu.oam2[ppu.oam2_addr & 31];
  ppu.oam_latch = ppu.oam_buffer_in;
  switch (step) {
    case 0:
      ppu.vbus = static_cast<uint16_t>(0x2000 | (ppu.v & 0x0FFF));
      oam2_next();
      break;
    case 1:
      ppu.sprite_row = static_cast<uint16_t>((line & 0xFF) - byte);
      oam2_next();
      break;
    case 2:
      ppu.load_tile = byte;
      ppu.vbus = static_cast<uint16_t>(0x2000 | (ppu.v & 0x0FFF));
      oam2_next();
      break;
    case 3:
      ppu.spr_attr[slot] = ppu.load_attr = byte;
      break;
    case 4:
      ppu.spr_x[slot] = byte;
      ppu.vbus = ppu.par_chr = static_cast<uint16_t>(sprite_pattern_address() & ~8);
      break;
    case 5:
    case 7: {
      // The read is at the address the dot before put out, the octal latch holding its low
      // byte. A $2000 write between them changes the table or height the native renderer
      // reads with.
      if (step == 5 && ppu.par_chr != (sprite_pattern_address() & ~8)) ++reference_ppu_unmatched;
      ppu.vbus = static_cast<uint16_t>((ppu.par_chr & 0x1F00) | ppu.octal_latch);
      uint8_t pattern = fetch_read();
      if (!sprite_row_in_range()) pattern = 0;
      if (ppu.load_attr & 0x40) pattern = reverse_bits(pattern);
      if (step == 5) {
        ppu.spr_lo[slot] = pattern;
      } else {
        ppu.spr_hi[slot] = pattern;
        oam2_next();
      }
      break;
    }
    default:
      ppu.vbus = ppu.par_chr = static_cast<uint16_t>(ppu.par_chr | 8);
      break;
  }
}

inline bool sprite_slots_busy() {
  uint64_t lo, hi, x;
  std::memcpy(&lo, ppu.spr_lo, 8);
  std::memcpy(&hi, ppu.spr_hi, 8);
  std::memcpy(&x, ppu.spr_x, 8);
  return (lo | hi | x) != 0;
}

void shift_sprites() {
  if (!sprite_slots_busy()) return;
  const bool shifting = shows();
  // On the skipped dot the counters hold and every slot shifts.
  if (ppu.skipped_dot) {
    if (!shifting) return;
    for (int i = 0; i < 8; ++i) {
      ppu.spr_lo[i] = static_cast<uint8_t>(ppu.spr_lo[i] << 1);
      ppu.spr_hi[i] = static_cast<uint8_t>(ppu.spr_hi[i] << 1);
    }
    return;
  }
  for (int i = 0; i < 8; ++i) {
    if (ppu.spr_x[i]) {
      --ppu.spr_x[i];
    } else if (shifting) {
      ppu.spr_lo[i] = static_cast<uint8_t>(ppu.spr_lo[i] << 1);
      ppu.spr_hi[i] = static_cast<uint8_t>(ppu.spr_hi[i] << 1);
    }
  }
}

// ---- pixel composition ----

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

// The sprite codes of the next `length` dots of a render span in one pass over the slots,
// leaving the counters and pattern registers as `length` dots of shifting would.
void prepare_sprite_output(uint8_t* codes, uint32_t length) {
  std::memset(codes, 0, length);
  if (!sprite_slots_busy()) return;
  for (int i = 7; i >= 0; --i) {
    uint8_t& x = ppu.spr_x[i];
    if (x >= length) {
      x = static_cast<uint8_t>(x - length);
      continue;
    }
    const uint8_t lo = ppu.spr_lo[i], hi = ppu.spr_hi[i];
    if (ppu.show_spr && (lo | hi)) {
      for (uint32_t m = 0; m < 8 && x + m < length; ++m) {
        const uint8_t value = static_cast<uint8_t>(((hi >> (7 - m)) & 1) << 1 | ((lo >> (7 - m)) & 1));
        if (value) codes[x + m] = static_cast<uint8_t>(4 * i + value);
      }
    }
    const uint32_t passed = length - x;
    x = 0;
    ppu.spr_lo[i] = passed >= 8 ? 0 : static_cast<uint8_t>(lo << passed);
    ppu.spr_hi[i] = passed >= 8 ? 0 : static_cast<uint8_t>(hi << passed);
  }
}

// ---- the $2007 read strobe ----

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

// The fetches' strobes: a dot after an even one reads (rd), the others latch the address
// (ale); the octal latch keeps the low address byte the bus carried on the latch dot. A
// fetching dot is not blanked.
inline void latch_address(uint16_t d) {
  ppu.blnk_latch = 0;
  ppu.rd = (d - 1) & 1;
  ppu.ale = ppu.rd ^ 1;
  if (ppu.ale) ppu.octal_latch = static_cast<uint8_t>(ppu.vbus);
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

// ---- one dot ----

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

// With rendering off the object fetch dots still read OAM through its address, and the dots
// after them too unless the output shows; a slot whose fetch resumes mid-way takes that byte.
inline void unfetched_object_read(uint16_t d) {
  if (d < 257) return;
  ppu.oam_buffer_in = d <= 320 || !shows() ? ppu.oam[ppu.oam_addr] : ppu.oam2[ppu.oam2_addr & 31];
}

// The read buffer on dots 321-340 with rendering on.
inline void tail_object_read() { ppu.oam_buffer_in = shows() ? ppu.oam2[ppu.oam2_addr & 31] : ppu.oam[ppu.oam_addr]; }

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

// The palette is enabled while the bus carries a palette address.
inline void palette_enable() { ppu.pal_enable = (ppu.vbus & 0x3F00) == 0x3F00; }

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
bool idle_span_ready() {
  return !pal() && !in_extra() && ppu.scanline >= 240 && ppu.scanline <= 260 && ppu.dot >= 8 &&
         ppu.dot <= idle_span_last && (!eval_on() || ppu.render_count == 5) && enables_followed() && sm_rest &&
         !ppu.read2002 && !ppu.vblank_pending && !ppu.vset && !ppu.s0hit_pending1 && register_effects_idle() &&
         !ppu.oamc_pending && !held.held && !hw_cart.watch;
}

// The dots that follow can take the render span: a visible line with rendering on, the
// copies the fetches use settled, and no register effect, strobe, corruption or held edge in
// flight. Up to dot 252 such a dot does only the line's fetch, evaluation and output work.
bool render_span_ready() {
  return ppu.scanline < 240 && ppu.dot >= 8 && ppu.dot < render_span_last && !ppu.oam2_reset && eval_on() &&
         ppu.render_count == 5 && enables_followed() && sm_rest && !ppu.read2002 && !ppu.oamc_pending &&
         !ppu.palc_disabled && !ppu.palc_v_left && register_effects_idle() && !held.held && !in_extra();
}

// The dots that follow can take the blank kind: rendering off and every delayed effect,
// strobe and corruption idle, on a board that neither watches the picture
// address nor sees the read strobes (which stop with rendering). Such a dot moves only the
// counters, the timing points and the colour pipeline.
bool blank_ready() {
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

void render_span_dot() {
  ++hr_dot_kind[3];
  span_dot<false>(0);
}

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
