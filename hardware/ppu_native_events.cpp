// The native renderer's event prediction: the deadline of the next observable event (frame
// events, pending register effects, the A12 edge that raises a board's IRQ) and how long a
// status read may go without a catch-up.
#include <cstring>
#include <initializer_list>

#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/ppu_native_internal.h"
#include "machine/cyc_machine.h"

using namespace ppu_native_internal;

const pn_edge_entry& pn_line_edges(uint8_t start_at_dot1, uint8_t bg_level, uint8_t slot_levels) {
  const unsigned index = slot_levels | (bg_level & 1u) << 8 | (start_at_dot1 & 1u) << 9;
  pn_edge_entry& e = pn_edges_cache[index];
  if (pn.edges_valid && e.valid) return e;
  if (!pn.edges_valid) {
    for (pn_edge_entry& x : pn_edges_cache) x.valid = 0;
    pn.edges_valid = 1;
  }
  // The first entry sets the level of the line's first fetch dot, whatever came before;
  // the others are the changes after it.
  const uint16_t first = (start_at_dot1 & 1) ? 1 : 0;
  pn_edge raw[96];
  int n = 0;
  uint8_t level = fetch_level(first, bg_level & 1, slot_levels);
  raw[n++] = pn_edge{first, level, 0};
  for (uint16_t d = static_cast<uint16_t>(first + 1); d < pn_line_dots; ++d) {
    const uint8_t l = fetch_level(d, bg_level & 1, slot_levels);
    if (l == level) continue;
    raw[n++] = pn_edge{d, l, 0};
    level = l;
  }
  // A fall and a rise within 6 dots never clock a counter that needs 3 CPU cycles low.
  // The first entry may not change the level at all, so it is never paired.
  e.count = 0;
  for (int i = 0; i < n; ++i) {
    if (i > 0 && raw[i].level == 0 && i + 1 < n && raw[i + 1].dot - raw[i].dot <= 6) {
      ++i;
      continue;
    }
    if (e.count < sizeof e.edges / sizeof e.edges[0]) e.edges[e.count++] = raw[i];
  }
  e.valid = 1;
  return e;
}

namespace {

// The board's A12 counter, copied so that the edges still to come can be run on it.
struct a12_counter {
  uint8_t counter, reload, latch, level;
  uint64_t low_cycle;
  bool every_edge;  // boards that take each qualifying rise

  // True when this rise raises the IRQ.
  bool edge(uint8_t new_level, uint64_t dot) {
    if (new_level == level) return false;
    level = new_level;
    const uint64_t cycle = dot_cycle(dot);
    if (!new_level) {
      low_cycle = cycle;
      return false;
    }
    if (cycle - low_cycle <= 2) return false;
    if (every_edge) return true;
    if (counter && !reload)
      --counter;
    else
      counter = latch;
    reload = 0;
    return counter == 0;
  }
};

// Sprite-slot A12 levels of the fetches on line `line` (the pre-render line loads none).
uint8_t predicted_slots(uint16_t line) {
  if (!ppu.sprite16) return ppu.sprite_table ? 0xFF : 0;
  if (!pn.objects_valid || pn.objects_height != 16) pn_object_table();
  const uint8_t count = line < 240 ? (pn.line_count[line] < 8 ? pn.line_count[line] : 8) : 0;
  uint8_t slots = 0;
  for (int i = 0; i < 8; ++i) {
    // Empty slots fetch tile $FF, from the table at $1000.
    const uint8_t tile = i < count ? ppu.oam[pn.line_list[line][i] * 4 + 1] : 0xFF;
    slots = static_cast<uint8_t>(slots | (tile & 1) << i);
  }
  return slots;
}

// Walks the A12 edges from `now` to the end of the current frame on a copy of the
// board's counter; the result is the dot of the rise that raises the IRQ, or none.
// The horizon is that frame end, not two frames on: the walk covers every edge before it,
// and the deadline stops the renderer there to predict the next frame, so no edge is
// missed; it only costs one service a frame.
void predict_a12(uint64_t now) {
  ++pn_hr_predictions;
  const ppu_native_block& n = ppu.nat;
  uint64_t origin = n.frame_origin;
  uint16_t extra = n.extra_lines;
  uint64_t length = frame_length(extra);
  const uint64_t skip = ppu.skipped_dot ? 1 : 0;
  if (now - origin >= length - skip) {
    origin += length - skip;
    extra = ppu_link::extra_scanlines();
    length = frame_length(extra);
  }
  const uint16_t mapper = ppu_link::mapper();
  a12_counter c{hw_cart.irq_counter, hw_cart.irq_reload,    hw_cart.irq_latch,
                n.a12_level,         hw_cart.a12_low_stamp, mapper == 64 || mapper == 158};
  pn.a12_dot = ppu_none;
  pn.a12_horizon = origin + length;
  pn.a12_valid = 1;
  const uint32_t prerender = pn_prerender_line();
  auto line_start_dot = [&](uint32_t line) {
    return origin + (uint64_t{line} + (line > 240 ? extra : 0)) * pn_line_dots;
  };
  for (uint32_t line = 0; line <= prerender; ++line) {
    if (line > 240 && line < prerender) continue;  // vertical blank fetches nothing
    const uint64_t start = line_start_dot(line);
    if (start + pn_line_dots <= now) continue;
    if (line == 240) {
      if (start >= now && c.edge(ppu.bg_table, start)) {
        pn.a12_dot = start;
        return;
      }
      continue;
    }
    const uint8_t slots = line < 240 ? predicted_slots(static_cast<uint16_t>(line))
                                     : (ppu.sprite16 ? 0xFF : (ppu.sprite_table ? 0xFF : 0));
    const bool dot0 = dot0_fetches(line);
    if (start < now) {
      // The line in progress: its remaining fetch dots one by one, so that no edge
      // dropped as part of a short pulse that began before now is lost.
      for (uint64_t dot = now; dot < start + pn_line_dots; ++dot) {
        const uint16_t d = static_cast<uint16_t>(dot - start);
        if (a12_dot(d, dot0) && c.edge(fetch_level(d, ppu.bg_table, slots), dot)) {
          pn.a12_dot = dot;
          return;
        }
      }
      continue;
    }
    const pn_edge_entry& e = pn_line_edges(dot0 ? 0 : 1, ppu.bg_table, slots);
    for (int i = 0; i < e.count; ++i) {
      const uint64_t dot = start + e.edges[i].dot;
      if (dot < now) continue;
      if (c.edge(e.edges[i].level, dot)) {
        pn.a12_dot = dot;
        return;
      }
    }
  }
}

// Boards whose IRQ counts A12 rises during rendering.
bool a12_irq_board() {
  switch (ppu_link::mapper()) {
    case 4:
    case 48:
    case 118:
    case 119:
      return hw_cart.irq_enable != 0;
    case 64:
    case 158:
      // In CPU-cycle mode the counter ignores A12: the board's own deadline covers it.
      return !hw_cart_irq_counts_cpu_cycles();
    default:
      return false;
  }
}

}  // namespace

// The frame's clock events at or after `now` lower `best`: the vertical-blank edges, the
// pre-render line and the observe line.
void pn_frame_events(uint64_t& best, uint64_t origin, uint16_t extra, uint64_t now) {
  auto offer = [&](uint64_t dot) {
    if (dot >= now && dot < best) best = dot;
  };
  const uint32_t lines = pn_frame_lines();
  const uint64_t shift = uint64_t{extra} * pn_line_dots;
  offer(origin + pn_vblank_line_pos + shift + 1);
  offer(origin + uint64_t{lines - 1} * pn_line_dots + shift + 1);
  if (extra) {
    offer(origin + pn_vblank_line_pos);
    offer(origin + pn_vblank_line_pos + shift);
  }
  if (hw_observe_line >= 0 && static_cast<uint32_t>(hw_observe_line) < lines) {
    const uint64_t line = static_cast<uint64_t>(hw_observe_line);
    offer(origin + line * pn_line_dots + (line > 240 ? shift : 0));
  }
}

namespace {

// The first dot at or after `now` that the renderer must stop on for the clock, A12 aside:
// the frame events of this frame and the next, and the pending register effects.
uint64_t frame_event_dot(uint64_t now) {
  const ppu_native_block& n = ppu.nat;
  uint64_t best = ppu_none;
  auto offer = [&](uint64_t dot) {
    if (dot >= now && dot < best) best = dot;
  };
  pn_frame_events(best, n.frame_origin, n.extra_lines, now);
  // The next frame may start one dot early (odd-frame skip) and take the configured extra lines.
  const uint64_t next = n.frame_origin + frame_length(n.extra_lines);
  const uint16_t configured = ppu_link::extra_scanlines();
  for (uint64_t origin : {next - 1, next}) {
    pn_frame_events(best, origin, configured, now);
    if (configured) pn_frame_events(best, origin, 0, now);
  }
  for (uint64_t due : n.due)
    if (due != ppu_none) offer(due);
  return best;
}

}  // namespace

void pn_refresh_deadline() {
  if (pn_test_eager_sync) {
    ppu_native_deadline = 0;
    return;
  }
  const uint64_t now = ppu.nat.clock;
  uint64_t best = frame_event_dot(now);
  auto offer = [&](uint64_t dot) {
    if (dot >= now && dot < best) best = dot;
  };
  if ((ppu.eval_bg || ppu.eval_spr) && a12_irq_board()) {
    if (!(pn.a12_valid && now < pn.a12_horizon && (pn.a12_dot == ppu_none || pn.a12_dot >= now))) predict_a12(now);
    offer(pn.a12_dot);
    offer(pn.a12_horizon);
  } else {
    pn.a12_valid = 0;
  }
  // The IRQ edge is due one tick after its dot: the board raises the line on that dot,
  // and the first sample that can see it comes after.
  if (best == ppu_none)
    ppu_native_deadline = ppu_none;
  else
    ppu_native_deadline = ppu_dot_tick(best) + (pn.a12_valid && best == pn.a12_dot ? 1 : 0);
}

// Exact because a later catch-up runs the same dots from the same state: whatever can change
// the renderer's inputs (register and board writes, OAM DMA) syncs it first. So only what is
// seen before that catch-up can differ: the read's own flags and what the clock samples.
uint64_t pn_status_quiet_until() {
  const ppu_native_block& n = ppu.nat;
  const uint64_t now = n.clock;
  if (pn_test_eager_sync) return now;
  uint64_t until = frame_event_dot(now);
  auto bound = [&](uint64_t dot) {
    if (dot < until) until = dot;
  };
  const bool fetching = ppu.eval_bg || ppu.eval_spr;
  if (fetching && a12_irq_board()) {
    // An IRQ edge raised on the way would reach the processor early.
    if (!(pn.a12_valid && now < pn.a12_horizon && (pn.a12_dot == ppu_none || pn.a12_dot >= now))) return now;
    bound(pn.a12_dot);
    bound(pn.a12_horizon);
  }
  const bool want_s0 = n.s0_dot == ppu_none, want_overflow = n.overflow_dot == ppu_none;
  // Without fetches and output nothing is evaluated or composed; once both flags are up they
  // stay so until the pre-render line, a frame event.
  if (!(fetching || ppu.show_bg || ppu.show_spr) || !(want_s0 || want_overflow)) return until;
  uint16_t line, dot;
  uint8_t extra;
  pn_position(now, &line, &dot, &extra);
  if (extra || (line >= 240 && line != pn_prerender_line())) return until;  // no line to evaluate or draw
  if (line >= 240) return now;  // the pre-render line's fetches pick the slots of line 0
  const uint64_t dot0 = now - dot;
  // A sprite-0 hit can land on any output dot of a line whose slots hold object 0.
  if (want_s0 && ppu.cur_has_s0 && dot <= 257) return now;
  if (dot <= 65) {
    bound(dot0 + 65);  // this line's evaluation: overflow, and whether the next line holds object 0
  } else if (line + 1 < 240) {
    bound(dot0 + pn_line_dots + 65);
    if (want_s0 && ppu.next_has_s0) bound(dot0 + pn_line_dots);
  }
  return until;
}

void pn_classify() {
  const uint16_t mapper = ppu_link::mapper();
  pn.nt_override = (mapper == 5 || mapper == 19 || mapper == 24 || mapper == 26 || mapper == 68) ? 1 : 0;
  pn.nt_a10 = hw_cart_nt_a10_board(mapper) ? 1 : 0;
  pn.mmc2_style = (mapper == 9 || mapper == 10) ? 1 : 0;
  pn.watches_reads = pn.mmc2_style;
  pn.fast_path = hw_cart_chr_reads_paged(mapper) ? 1 : 0;
  pn.a12_valid = 0;
  pn.a12_dot = ppu_none;
  pn.objects_valid = 0;
  pn.edges_valid = 0;
  ppu_native_refresh_follow();
}

void pn_object_table() {
  const uint8_t height = ppu.sprite16 ? 16 : 8;
  std::memset(pn.line_count, 0, sizeof pn.line_count);
  for (int i = 0; i < 64; ++i) {
    const int y = ppu.oam[i * 4];
    const int last = y + height - 1 < 239 ? y + height - 1 : 239;
    for (int line = y; line <= last; ++line) {
      if (pn.line_count[line] < 8) pn.line_list[line][pn.line_count[line]] = static_cast<uint8_t>(i);
      if (pn.line_count[line] < 255) ++pn.line_count[line];
    }
  }
  pn.objects_valid = 1;
  pn.objects_height = height;
}

void pn_data_increment() {
  if (pn_rendering_on_fetch_line()) {
    increment_coarse_x(ppu.v);
    increment_y(ppu.v);
  } else {
    ppu.v = static_cast<uint16_t>((ppu.v + (ppu.inc32 ? 32 : 1)) & 0x7FFF);
  }
}

void pn_data_bus(uint16_t address) {
  if (!hw_cart.watch || pn_rendering_on_fetch_line()) return;
  const uint8_t old_level = (address >> 12) & 1;
  const uint8_t new_level = (ppu.v >> 12) & 1;
  if (old_level != ppu.nat.a12_level) {
    ppu.nat.a12_level = old_level;
    ++pn_hr_a12_offers;
    hw_cart_picture_addr(address & 0x3FFF, ppu_link::cycles());
  }
  if (new_level != ppu.nat.a12_level) {
    ppu.nat.a12_level = new_level;
    ++pn_hr_a12_offers;
    hw_cart_picture_addr(ppu.v & 0x3FFF, ppu_link::cycles());
  }
}
