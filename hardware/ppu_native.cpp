// Native catch-up renderer. It is never clocked per dot: a sync walks from the
// native clock to a target dot in spans bounded by line boundaries, applying the
// pending register effects in time order on their due dots.
#include "hardware/ppu_native.h"

#include <cstring>
#include <initializer_list>

#include "hardware/ppu_link.h"
#include "hardware/ppu_native_internal.h"
#include "hardware/ppu_oam_corruption.h"
#include "hardware/ppu_scroll.h"
#include "machine/cyc_machine.h"

pn_work pn;
pn_edge_entry pn_edges_cache[1024];
uint64_t pn_edge_dot = ppu_none;
uint8_t pn_test_eager_sync;
uint8_t pn_test_watch_every_line;

using namespace ppu_native_internal;

namespace {

// outside the CHR buffer.
void chr_store(uint16_t a, uint8_t value) {
  const int slot = (a >> 10) & 7;
  if (!hw_cart.chr_writable[slot] || !hw_cart.chr_mem) return;
  uint32_t offset;
  if (ppu_link::mapper() == 5) {
    offset = hw_cart_mmc5_chr_index(a);
  } else {
    offset = hw_cart.chr_off[slot] | (a & 0x3FF);
    if (hw_cart.chr_is_ram && hw_cart.chr_ram_size) offset %= hw_cart.chr_ram_size;
  }
  if (offset < hw_cart.chr_len) hw_cart.chr_mem[offset] = value;
}

// Line-start work: extra-line flags, observe stop, line record.
void line_start(uint16_t line) {
  if (hw_observe_line >= 0 && static_cast<uint32_t>(hw_observe_line) == line) {
    hw_observe_hit = 1;
    hw_frame_done = 1;
  }
  if (line < 240 && hw_ppu_raster.capture) {
    hw_frame_line& r = hw_frame_lines[line];
    r.v = ppu.v;
    r.fine_x = ppu.fine_x;
    r.ctrl = static_cast<uint8_t>(ppu.sprite_table << 3 | ppu.bg_table << 4 | ppu.sprite16 << 5);
    r.mask = static_cast<uint8_t>(ppu.greyscale | ppu.show_bg8 << 1 | ppu.show_spr8 << 2 | ppu.show_bg << 3 |
                                  ppu.show_spr << 4 | ppu.emphasis << 5);
    r.zero = 0;
    ++pn_hr_lines_drawn;
  }
}

void vblank_start() {
  if (!ppu.nat.vblank_suppressed) ppu.vblank = 1;
  ppu.nat.vblank_started = 1;
  hw_frame_end_hit = 1;
  hw_frame_done = 1;
  if (picture_unobserved)
    ++pn_hr_frames_undrawn;
  else
    ++pn_hr_frames_drawn;
}

void prerender_start() {
  ppu.overflow_late = 0;
  ppu.vblank = 0;
  ppu.s0hit = 0;
  ppu.s0hit_late = 0;
  ppu.overflow = 0;
  ppu.nat.s0_dot = ppu_none;
  ppu.nat.overflow_dot = ppu_none;
}

// tile, attribute and X bytes get tested as Y coordinates. Returns the dot on which the
// overflow flag is raised, or 0: passing the end of OAM or of dot 256 ends the search.
uint16_t search_ninth(uint16_t line, unsigned addr, uint16_t dot, int height) {
  for (; dot <= 256 && addr <= 0xFF; dot += 2) {
    if (in_range_y(line, ppu.oam[addr], height)) return dot;
    addr += (addr & 3) == 3 ? 1 : 5;
  }
  return 0;
}

// The OAM scan of dots 65-256 from the address OAMADDR holds at dot 65: odd dots read
// a byte, even dots act on it; an object in range takes 8 dots, a miss 2. Returns the
// dot on which the overflow flag is raised, or 0.
uint16_t overflow_search(uint16_t line, uint8_t start, int height) {
  // From address 0 the first eight objects found are those of the object table.
  if (start == 0) {
    const unsigned eighth = pn.line_list[line][7];
    return search_ninth(line, (eighth + 1) * 4, static_cast<uint16_t>(66 + 2 * (eighth + 1) + 6 * 8), height);
  }
  unsigned addr = start;
  int found = 0;
  int tick = 0;  // byte of the object being copied: 0 = Y, 1-3 = tile, attribute, X
  for (uint16_t dot = 66; dot <= 256; dot += 2) {
    const uint8_t byte = ppu.oam[addr];
    if (tick == 0) {
      if (in_range_y(line, byte, height)) {
        ++addr;
        tick = 1;
      } else {
        addr = (addr + 4) & ~3u;
      }
    } else if (tick < 3) {
      ++addr;
      ++tick;
    } else {
      ++addr;
      if (!in_range_y(line, byte, height)) addr &= ~3u;
      tick = 0;
      if (++found == 8) return search_ninth(line, addr, static_cast<uint16_t>(dot + 2), height);
    }
    // Wrapping past the end of OAM ends the scan: the rest only reads.
    if (addr > 0xFF) return 0;
  }
  return 0;
}

// Where a scan stands after some dot pairs.
struct scan_point {
  uint8_t address;    // OAM address the next odd dot reads
  uint8_t index;      // secondary-OAM index
  uint8_t read_back;  // secondary OAM is only read (full or wrapped)
};

// The hardware scan of dots 65-256 pair by pair, for a scan that starts at a nonzero
// OAM address: the first object tested is the line's sprite 0, and a misaligned start
// reads the bytes of neighbouring objects as Y, tile, attribute and X. With `commit`
// clear it only replays the first `pairs` dot pairs and returns the secondary-OAM index
// a corruption arm would record there.
uint8_t scan_objects(uint16_t line, uint8_t start, int pairs, bool commit, scan_point* point = nullptr) {
  const int h = sprite_height();
  auto in_range = [&](uint8_t y) { return line >= y && line - y < h; };
  unsigned addr = start;
  uint8_t o2 = 0, full = 0, tick = 0, wrapped = 0, nine = 0;
  if (commit) ppu.next_has_s0 = 0;
  // Moves the address on; passing 255 ends the scan.
  auto move = [&](unsigned to) {
    if (to > 0xFF) wrapped = 1;
    addr = to & 0xFF;
  };
  for (int pair = 0; pair < pairs; ++pair) {
    const uint8_t byte = ppu.oam[addr];
    if (wrapped) {
      move((addr + 4) & 0x1FC);
      continue;
    }
    if (!full) {
      if (commit) ppu.oam2[o2] = byte;
      bool advance = true;
      switch (tick) {
        case 0:
          if (in_range(byte)) {
            if (pair == 0 && commit) ppu.next_has_s0 = 1;
            move(addr + 1);
            tick = 1;
          } else {
            move((addr + 4) & 0x1FC);
            advance = false;
          }
          break;
        case 3: {
          unsigned to = addr + 1;
          if (!in_range(byte)) to &= 0x1FC;
          move(to);
          tick = 0;
          break;
        }
        default:
          move(addr + 1);
          ++tick;
          break;
      }
      if (advance && ++o2 > 31) {
        o2 = 0;
        full = 1;
      }
      continue;
    }
    // Eight found: the overflow search, whose byte index advances with the object index.
    switch (tick) {
      case 0:
        if (nine) {
          move((addr + 4) & 0x1FC);
        } else if (in_range(byte)) {
          nine = 1;  // the overflow flag itself comes from overflow_search

          move(addr + 1);
          tick = 1;
        } else {
          move((addr & 3) == 3 ? addr + 1 : addr + 5);
        }
        break;
      case 3:
        tick = 0;
        move(in_range(byte) ? addr + 4 : (addr + 1) & 0x1FC);
        break;
      default:
        move(addr + 1);
        ++tick;
        break;
    }
  }
  if (commit) ppu.oam2_addr = full ? 32 : o2;
  if (point) *point = scan_point{static_cast<uint8_t>(addr), o2, static_cast<uint8_t>(full | wrapped)};
  // An arm on a misaligned index moves up to the next slot.
  if (!wrapped && !full && (o2 & 3)) o2 = static_cast<uint8_t>(o2 >= 28 ? 0 : (o2 + 3) & ~3);
  return full ? 0 : o2;
}

}  // namespace

namespace ppu_native_internal {

// Dot 65 of an evaluation line: the line's sprite set goes into secondary OAM, and a
// line that can fill it predicts the overflow flag by replaying the search.
void evaluate_sprites(uint16_t line, uint64_t line_start_dot) {
  std::memset(ppu.oam2, 0xFF, sizeof ppu.oam2);
  scan_start() = ppu.oam_addr;
  if (!pn.objects_valid || pn.objects_height != sprite_height()) pn_object_table();
  const uint8_t count = pn.line_count[line];
  if (ppu.oam_addr != 0) {
    scan_objects(line, ppu.oam_addr, 96, true);
  } else {
    const uint8_t loaded = count < 8 ? count : 8;
    for (uint8_t i = 0; i < loaded; ++i) std::memcpy(&ppu.oam2[i * 4], &ppu.oam[pn.line_list[line][i] * 4], 4);
    // With room left the scan writes every Y it tests into the next free slot; the last
    // one, object 63's, stays there when it is not on the line.
    if (loaded < 8) {
      const uint8_t y63 = ppu.oam[252];
      if (!in_range_y(line, y63, sprite_height())) ppu.oam2[loaded * 4] = y63;
    }
    ppu.oam2_addr = static_cast<uint8_t>(loaded * 4);
    ppu.next_has_s0 = (loaded && pn.line_list[line][0] == 0) ? 1 : 0;
  }
  // From address 0 the search needs eight objects on the line; a scan from elsewhere
  // reads other bytes as Y, so the table cannot tell.
  if (ppu.nat.overflow_dot == ppu_none && (count >= 8 || ppu.oam_addr != 0)) {
    const uint16_t dot = overflow_search(line, ppu.oam_addr, sprite_height());
    // $2002 sees the flag from the dot after it is raised.
    if (dot) ppu.nat.overflow_dot = line_start_dot + dot + 1;
  }
}

}  // namespace ppu_native_internal

namespace {

// Rendering switched off in the middle of a fetching line arms a corruption (the rule is in
// ppu_oam_corruption.h). `dot` is the first dot with rendering off.
void corrupt_oam_row(uint64_t dot) {
  uint16_t line, d;
  uint8_t extra;
  pn_position(dot, &line, &d, &extra);
  if (extra || !(line < 240 || line == pn_prerender_line())) return;
  uint8_t index;
  if (ppu_oam_corruption::evaluating(d)) {
    if (line == pn_prerender_line()) return;
    index = scan_objects(line, scan_start(), (d - 65) / 2, false);
  } else if (!ppu_oam_corruption::index_of_dot(d, &index)) {
    return;
  }
  ppu_oam_corruption::arm(index);
}

}  // namespace

namespace ppu_native_internal {

// The copy itself waits for the next dot that evaluates sprites with rendering on.
void apply_oam_corruption() {
  if (!ppu_oam_corruption::apply()) return;
  pn.objects_valid = 0;
  if (ppu.sprite16) pn.a12_valid = 0;
}

}  // namespace ppu_native_internal

namespace {

// Start of a new frame at the end of the pre-render line.
void frame_rollover() {
  const uint64_t length = frame_length(ppu.nat.extra_lines);
  const bool skip = ppu.skipped_dot != 0;
  ppu.nat.frame_origin += length - (skip ? 1 : 0);
  ppu.nat.extra_lines = ppu_link::extra_scanlines();
  ppu.nat.vblank_started = 0;
  ppu.nat.vblank_suppressed = 0;
  if (skip) line_start(0);
}

// The output enables changed at `due`: the background renderer's raster bookkeeping takes
// the change when it lands on a visible or the pre-render line. Its per-line pipe cannot
// follow an enable during the sprite fetches of a visible line, nor a disable after them.
void raster_enables_changed(uint64_t due, uint8_t was, uint8_t now) {
  uint16_t line, dot;
  uint8_t extra;
  pn_position(due, &line, &dot, &extra);
  const uint32_t prerender = pn_prerender_line();
  if (extra || !(line < 240 || line == prerender)) return;
  hw_ppu_raster_record& r = hw_ppu_raster;
  ++r.enable_changes;
  r.enable_line = line;
  r.enable_dot = dot;
  r.enable_mask = now;
  const bool on = (now & ~was) != 0, off = (was & ~now) != 0;
  if ((on && dot >= 257 && dot <= 320 && line != prerender) || (off && dot > 320)) ++pn_hr_pipe_approx;
}

void apply_effect(int slot, uint64_t due) {
  ppu_native_block& n = ppu.nat;
  switch (slot) {
    case pn_slot_2001_output: {
      const uint16_t value = n.value[0];
      const uint8_t was = static_cast<uint8_t>(ppu.show_bg | ppu.show_spr << 1);
      ppu.show_bg8 = (value >> 1) & 1;
      ppu.show_spr8 = (value >> 2) & 1;
      ppu.show_bg = ppu.instant_bg = (value >> 3) & 1;
      ppu.show_spr = ppu.instant_spr = (value >> 4) & 1;
      const uint8_t now = static_cast<uint8_t>(ppu.show_bg | ppu.show_spr << 1);
      if (now != was && hw_ppu_raster.capture) raster_enables_changed(due, was, now);
      break;
    }
    case pn_slot_2001_emphasis: {
      const uint16_t value = n.value[1];
      ppu.greyscale = value & 1;
      ppu.emphasis = (value >> 5) & 7;
      break;
    }
    case pn_slot_2005: {
      const uint16_t value = n.value[2];
      if (n.toggle_2005)
        ppu.t = static_cast<uint16_t>((ppu.t & 0x0C1F) | (value >> 3) << 5 | (value & 7) << 12);
      else {
        ppu.fine_x = value & 7;
        ppu.t = static_cast<uint16_t>((ppu.t & 0x7FE0) | value >> 3);
      }
      break;
    }
    case pn_slot_2006: {
      n.copy_old_v = ppu.v;
      n.copy_dot = due;
      ppu.v = ppu.vbus = n.value[3];
      // Outside rendering the address bus shows v: a board watching A12 sees the copy.
      const uint8_t level = (ppu.v >> 12) & 1;
      if (hw_cart.watch && level != n.a12_level && !pn_rendering_on_fetch_line()) {
        n.a12_level = level;
        ++pn_hr_a12_offers;
        const uint64_t tick = ppu_dot_tick(due);
        hw_cart_picture_addr(ppu.v & 0x3FFF, (tick ? tick - 1 : 0) / ppu_link::ticks_per_cycle());
      }
      break;
    }
    case pn_slot_2001_eval: {
      const bool was = ppu.eval_bg || ppu.eval_spr;
      ppu.eval_bg = (n.value4 >> 3) & 1;
      ppu.eval_spr = (n.value4 >> 4) & 1;
      if (was != (ppu.eval_bg || ppu.eval_spr)) pn.a12_valid = 0;
      if (was && !(ppu.eval_bg || ppu.eval_spr)) corrupt_oam_row(due);
      break;
    }
  }
}

void update_position() {
  uint8_t extra;
  pn_position(ppu.nat.clock - 1, &ppu.scanline, &ppu.dot, &extra);
}

}  // namespace

uint32_t pn_frame_lines() { return ppu_link::pal() ? 312 : 262; }
uint32_t pn_prerender_line() { return ppu_link::pal() ? 311 : 261; }

void pn_position(uint64_t clock, uint16_t* line, uint16_t* dot, uint8_t* in_extra) {
  const uint16_t extra = ppu.nat.extra_lines;
  uint64_t p = clock >= ppu.nat.frame_origin ? clock - ppu.nat.frame_origin : 0;
  const uint64_t length = frame_length(extra);
  if (p >= length) p -= length;
  *in_extra = 0;
  if (p >= pn_vblank_line_pos) {
    if (p < pn_vblank_line_pos + uint64_t{extra} * pn_line_dots) {
      *in_extra = 1;
      *line = 240;
      *dot = static_cast<uint16_t>((p - pn_vblank_line_pos) % pn_line_dots);
      return;
    }
    p -= uint64_t{extra} * pn_line_dots;
  }
  *line = static_cast<uint16_t>(p / pn_line_dots);
  *dot = static_cast<uint16_t>(p % pn_line_dots);
}

uint8_t pn_oam_scan_byte(uint16_t line, uint16_t dot) {
  if (line >= 240 || dot < 65 || dot > 256) return ppu.oam[ppu.oam_addr];
  scan_point at;
  scan_objects(line, scan_start(), (dot - 65) / 2, false, &at);
  // Once secondary OAM takes no more writes, every other dot reads it back instead.
  if (at.read_back && !(dot & 1)) return ppu.oam2[at.index & 31];
  return ppu.oam[at.address];
}

bool pn_rendering_on_fetch_line_at(uint64_t clock, uint16_t* line, uint16_t* dot) {
  if (!(ppu.eval_bg || ppu.eval_spr)) return false;
  uint8_t extra;
  pn_position(clock, line, dot, &extra);
  return !extra && (*line < 240 || *line == pn_prerender_line());
}

bool pn_rendering_on_fetch_line() {
  uint16_t line, dot;
  return pn_rendering_on_fetch_line_at(ppu.nat.clock, &line, &dot);
}

void pn_set_pending(int slot, uint64_t due, uint16_t value) {
  ppu.nat.due[slot] = due;
  if (slot < 4)
    ppu.nat.value[slot] = value;
  else
    ppu.nat.value4 = value;
}

void pn_advance(uint64_t target) {
  ppu_native_block& n = ppu.nat;
  while (n.clock < target) {
    const uint16_t extra = n.extra_lines;
    const uint64_t p = n.clock - n.frame_origin;
    if (p >= frame_length(extra)) {
      frame_rollover();
      continue;
    }
    const uint64_t extra_end = pn_vblank_line_pos + uint64_t{extra} * pn_line_dots;
    uint16_t line;
    uint16_t d0;
    bool in_extra = false;
    if (p < pn_vblank_line_pos) {
      line = static_cast<uint16_t>(p / pn_line_dots);
      d0 = static_cast<uint16_t>(p % pn_line_dots);
    } else if (p < extra_end) {
      in_extra = true;
      line = static_cast<uint16_t>((p - pn_vblank_line_pos) / pn_line_dots);
      d0 = static_cast<uint16_t>((p - pn_vblank_line_pos) % pn_line_dots);
    } else {
      const uint64_t q = p - uint64_t{extra} * pn_line_dots;
      line = static_cast<uint16_t>(q / pn_line_dots);
      d0 = static_cast<uint16_t>(q % pn_line_dots);
    }
    const uint64_t room = pn_line_dots - d0;
    const uint64_t count = target - n.clock < room ? target - n.clock : room;
    const uint16_t d1 = static_cast<uint16_t>(d0 + count);
    ++pn_hr_spans;  // drawn or not: vertical blank, extra lines, a line with rendering off

    if (in_extra) {
      if (d0 == 0) ppu_link::set_extra(1, static_cast<uint16_t>(line + 1));
      n.clock += count;
      continue;
    }
    if (d0 == 0) {
      if (line == 241 && extra) ppu_link::set_extra(0, 0);
      line_start(line);
      // After the last fetching line the bus rests on the background table.
      if (line == 240 && hw_cart.watch && (ppu.eval_bg || ppu.eval_spr)) report_a12(ppu.bg_table, n.clock);
    }
    if (line == 241 && d0 <= 1 && d1 > 1) vblank_start();
    const uint32_t prerender = pn_prerender_line();
    if (line == prerender && d0 <= 1 && d1 > 1) prerender_start();
    if (line < 240 || line == prerender) {
      const bool fetching = ppu.eval_bg || ppu.eval_spr;
      if (fetching || line < 240) pn_render_span(line, d0, d1);
      // With rendering off the slots keep their patterns, but the counters are cleared
      // before the next line.
      if (!fetching) {
        if (d0 <= 257 && d1 > 257) ppu.cur_has_s0 = ppu.next_has_s0;
        if (d0 <= 339 && d1 > 339) std::memset(ppu.spr_x, 0, sizeof ppu.spr_x);
      }
    }
    // A read strobe that no fetching dot served: the read was an ordinary one after all.
    if (ppu.nat.predictor[strobe_at + 8] && strobe_dot() < n.clock + count) {
      set_strobe(0, 0, 0);
      ppu.v = static_cast<uint16_t>((ppu.v + (ppu.inc32 ? 32 : 1)) & 0x7FFF);
    }
    if (line == prerender - 1 && d1 == pn_line_dots) ppu.odd_frame ^= 1;
    // Whether the pre-render line's last dot is skipped is settled one dot before it.
    if (line == prerender && d0 <= 339 && d1 > 339)
      ppu.skipped_dot = (!ppu_link::pal() && ppu.odd_frame && (ppu.show_bg || ppu.show_spr)) ? 1 : 0;
    n.clock += count;
  }
}

void pn_sync(uint64_t target) {
  ++pn_hr_syncs;
  ppu_native_block& n = ppu.nat;
  for (;;) {
    int slot = -1;
    for (int s = 0; s < 4; ++s)
      if (n.due[s] != ppu_none && (slot < 0 || n.due[s] < n.due[slot])) slot = s;
    if (n.due[4] != ppu_none && (slot < 0 || n.due[4] < n.due[slot])) slot = 4;
    if (slot < 0 || n.due[slot] > target) break;
    const uint64_t due = n.due[slot];
    pn_advance(due);
    ++pn_hr_lands;
    n.due[slot] = ppu_none;
    apply_effect(slot, due);
    ppu_native_deadline = 0;
  }
  pn_advance(target);
  update_position();
  hw_ppu_raster.clock = ppu.nat.clock;  // saved with the record, so a reload can tell
  if (hw_zapper.port) hw_zapper.time_stamp = ppu.nat.clock;
}

// ---- memory ----

uint8_t pn_palette_index(uint16_t address) {
  const uint8_t a = address & 0x1F;
  return (a & 3) == 0 ? (a & 0x0F) : a;
}

uint16_t pn_nt_index(uint16_t address) { return nt_index(address); }

uint8_t pn_vram_read(uint16_t address) { return vram_read(address); }

void pn_vram_write(uint16_t address, uint8_t value) {
  const uint16_t a = address & 0x3FFF;
  if (a < 0x2000) {
    chr_store(a, value);
    return;
  }
  const uint16_t nt = static_cast<uint16_t>(0x2000 | (a & 0x0FFF));
  if (pn.nt_override && hw_cart_nt_write(nt, value)) return;
  ppu.ciram[pn_nt_index(nt)] = value;
}

void pn_read_strobe(uint64_t dot) { set_strobe(dot, strobe_read, 0); }
