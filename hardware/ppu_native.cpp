// Native catch-up renderer. It is never clocked per dot: a sync walks from the
// native clock to a target dot in spans bounded by line boundaries, applying the
// pending register effects in time order on their due dots.
#include "hardware/ppu_native.h"

#include <cstring>
#include <initializer_list>

#include "hardware/ppu_link.h"
#include "hardware/ppu_oam_corruption.h"
#include "hardware/ppu_scroll.h"
#include "machine/cyc_machine.h"

pn_work pn;
pn_edge_entry pn_edges_cache[1024];
uint64_t pn_edge_dot = ppu_none;
uint8_t pn_test_eager_sync;
uint8_t pn_test_watch_every_line;

namespace {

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

// Output index of each background pixel, by attribute << 2 | pattern value (value 0 is the
// backdrop), kept with the background palette and output settings it was made from.
struct background_lut_cache {
  uint8_t palette[16];
  uint8_t grey_mask;
  uint16_t emphasis;
  bool valid;
  uint16_t index[16];
};
background_lut_cache bg_lut;

const uint16_t* background_lut(const pixel_out& out) {
  background_lut_cache& c = bg_lut;
  if (lut_rekeyed(c, out)) {
    for (int p = 0; p < 16; ++p) {
      const uint8_t pixel = (p & 3) ? static_cast<uint8_t>(p) : 0;
      c.index[p] = static_cast<uint16_t>((ppu.palette[pn_palette_index(pixel)] & 0x3F & out.grey_mask) | out.emphasis);
    }
  }
  return c.index;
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

// Pattern address of secondary-OAM slot `i` on line `line`, and the row's offset
// from the object's top (in range when 0 <= row < height).
inline uint16_t slot_address(uint16_t line, int i, int* range_row) {
  const int h = sprite_height();
  const uint8_t* o = &ppu.oam2[i * 4];
  *range_row = (line & 0xFF) - o[0];
  int row = *range_row & 0xFF;
  if (o[2] & 0x80) row = h - 1 - row;
  if (h == 16) return static_cast<uint16_t>((o[1] & 1) << 12 | (o[1] & 0xFE) << 4 | (row & 8) << 1 | (row & 7));
  return static_cast<uint16_t>(ppu.sprite_table << 12 | o[1] << 4 | (row & 7));
}

// Dot 257: the sprite fetches begin; the A12 level each slot's fetch will drive.
void begin_sprite_fetches(uint16_t line, bool prerender) {
  uint8_t slots = 0;
  for (int i = 0; i < 8; ++i) {
    int range_row;
    const uint16_t address = slot_address(line, i, &range_row);
    // The pre-render line fetches tile $FF into every slot.
    const uint8_t level = (prerender && sprite_height() == 16) ? 1 : (address >> 12) & 1;
    slots = static_cast<uint8_t>(slots | level << i);
  }
  slot_levels() = slots;
  loaded_sprites() = 0;
  ppu.cur_has_s0 = ppu.next_has_s0;
}

// The pattern fetch of slot `i` (its dots 257 + 8i .. 264 + 8i, taken at the low-plane
// read). A slot whose row is not inside the object at the height in force then (an empty
// slot, a height changed since the scan, what the pre-render line finds left over) still
// fetches but loads nothing.
void fetch_sprite_slot(uint16_t line, int i) {
  int range_row;
  const uint16_t address = slot_address(line, i, &range_row);
  const uint8_t attr = ppu.oam2[i * 4 + 2];
  uint8_t lo = pattern_read(address);
  uint8_t hi = pattern_read(static_cast<uint16_t>(address | 8));
  if (range_row < 0 || range_row >= sprite_height()) {
    lo = hi = 0;
  } else if (loaded_sprites() < i + 1) {
    loaded_sprites() = static_cast<uint8_t>(i + 1);
  }
  if (attr & 0x40) {
    lo = reverse_bits(lo);
    hi = reverse_bits(hi);
  }
  ppu.spr_lo[i] = lo;
  ppu.spr_hi[i] = hi;
  ppu.spr_attr[i] = attr;
  ppu.spr_x[i] = ppu.oam2[i * 4 + 3];
}

// The pattern fetches of slots [first, end), in order. Reads that go straight through the CHR
// page table reach no board, so a slot whose row lies outside its object (it loads nothing)
// skips them.
void fetch_sprite_slots(uint16_t line, int first, int end) {
  const int h = sprite_height();
  for (int i = first; i < end; ++i) {
    const uint8_t* o = &ppu.oam2[i * 4];
    const int range_row = (line & 0xFF) - o[0];
    if (pn.fast_path && (range_row < 0 || range_row >= h)) {
      ppu.spr_lo[i] = ppu.spr_hi[i] = 0;
      ppu.spr_attr[i] = o[2];
      ppu.spr_x[i] = o[3];
      continue;
    }
    fetch_sprite_slot(line, i);
  }
}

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

void retire_sprite_dots(int dots) {
  if (dots <= 0 || !sprite_slots_busy()) return;
  const bool shifting = ppu.show_bg || ppu.show_spr;
  for (int i = 0; i < 8; ++i) {
    const int c = ppu.spr_x[i];
    if (shifting && dots > c) {
      const int shifts = dots - c;
      ppu.spr_lo[i] = shifts >= 8 ? 0 : static_cast<uint8_t>(ppu.spr_lo[i] << shifts);
      ppu.spr_hi[i] = shifts >= 8 ? 0 : static_cast<uint8_t>(ppu.spr_hi[i] << shifts);
    }
    ppu.spr_x[i] = static_cast<uint8_t>(c > dots ? c - dots : 0);
  }
}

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

// The copy itself waits for the next dot that evaluates sprites with rendering on.
void apply_oam_corruption() {
  if (!ppu_oam_corruption::apply()) return;
  pn.objects_valid = 0;
  if (ppu.sprite16) pn.a12_valid = 0;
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

// The strobe of a $2007 read on a background fetch dot; returns the dot of the line on which
// a strobe still waits in this span, or -1.
__attribute__((noinline)) int serve_fetch_strobe(uint64_t dot0, int d, int d1, uint16_t fv, uint16_t* v,
                                                 uint8_t* reload_waiting) {
  const int p = (d - 1) & 7;
  if (!(p & 1)) {
    // Address-latch dot: the last data byte becomes the next fetch's low address.
    const uint8_t last = p == 0   ? ppu.hi_plane
                         : p == 2 ? ppu.fetch_data
                         : p == 4 ? pn_vram_read(bg_fetch_address(3, fv))
                                  : ppu.lo_plane;
    set_strobe(dot0 + d + 1, strobe_low, last);
    return d + 1 < d1 ? d + 1 : -1;
  }
  // The CPU read coincides with this fetch: the buffer takes its byte.
  uint16_t address = bg_fetch_address(p, fv);
  if (ppu.nat.predictor[strobe_at + 8] == strobe_low)
    address = static_cast<uint16_t>((address & (p == 3 ? 0x2F00 : 0xFF00)) | ppu.nat.predictor[strobe_at + 9]);
  const uint8_t byte = pn_vram_read(address);
  ppu.read_buffer = byte;
  switch (p) {
    case 1:
      ppu.fetch_data = byte;
      break;
    case 3:
      ppu.attribute = (byte >> (((fv >> 4) & 4) | (fv & 2))) & 3;
      break;
    case 5:
      ppu.lo_plane = byte;
      break;
    default:
      ppu.hi_plane = byte;
      ppu.attr_latch = ppu.attribute;
      *reload_waiting = 1;
      increment_coarse_x(*v);
      break;
  }
  strobe_done(*v);
  return -1;
}

// Outside the background fetches: the garbage nametable fetches and the sprite patterns.
// The first of them still has the address latched before the dot-257 copy.
__attribute__((noinline)) int serve_other_strobe(uint16_t line, uint64_t dot0, int d, int d1, uint16_t* v) {
  const int p = (d - 1) & 7;
  uint16_t fv = *v;
  if (d == 258) std::memcpy(&fv, &ppu.nat.predictor[strobe_at + 10], sizeof fv);
  if (!(p & 1)) {
    set_strobe(dot0 + d + 1, strobe_read, 0);
    return d + 1 < d1 ? d + 1 : -1;
  }
  if (d >= 257 && d <= 320 && p >= 5) {
    int range_row;
    const uint16_t address = slot_address(line, (d - 257) >> 3, &range_row);
    ppu.read_buffer = pattern_read(static_cast<uint16_t>(address | (p == 7 ? 8 : 0)));
  } else {
    ppu.read_buffer = pn_vram_read(static_cast<uint16_t>(0x2000 | (fv & 0x0FFF)));
  }
  strobe_done(*v);
  return -1;
}

// ---- whole visible lines ----

// A byte spread to eight bytes, most significant bit first, each 0 or 1.
struct expand_table {
  uint64_t v[256];
  constexpr expand_table() : v{} {
    for (int i = 0; i < 256; ++i) {
      uint64_t e = 0;
      for (int j = 0; j < 8; ++j) e |= uint64_t((i >> (7 - j)) & 1) << (8 * j);
      v[i] = e;
    }
  }
};
constexpr expand_table expand8;

// Four 2-bit fields of a byte (the first in bits 7-6) spread to four bytes.
struct quad_table {
  uint32_t v[256];
  constexpr quad_table() : v{} {
    for (int i = 0; i < 256; ++i) {
      uint32_t e = 0;
      for (int j = 0; j < 4; ++j) e |= uint32_t((i >> (6 - 2 * j)) & 3) << (8 * j);
      v[i] = e;
    }
  }
};
constexpr quad_table quad2;

constexpr uint64_t bytes_01 = 0x0101010101010101ull;

// Eight background pixels (attribute << 2 | value, 0 where the value is 0) from the pixel
// values and attributes, one per byte.
inline uint64_t tile_colors(uint64_t values, uint64_t attributes) {
  const uint64_t opaque = (values | values >> 1) & bytes_01;
  return values | ((attributes << 2) & (opaque * 0x0C));
}

// The same from a 16-bit half of the shift registers (pixel 0 in bits 15-14).
inline uint64_t register_colors(uint32_t pattern, uint32_t attribute) {
  const uint64_t values = quad2.v[(pattern >> 8) & 0xFF] | uint64_t{quad2.v[pattern & 0xFF]} << 32;
  const uint64_t attrs = quad2.v[(attribute >> 8) & 0xFF] | uint64_t{quad2.v[attribute & 0xFF]} << 32;
  return tile_colors(values, attrs);
}

// Output index of every pixel (bit 4 = sprite), kept with the palette and the output settings
// it was made from, so it is rebuilt only when one of them changes (a few times a frame at most).
struct pixel_lut_cache {
  uint8_t palette[32];
  uint8_t grey_mask;
  uint16_t emphasis;
  bool valid;
  uint16_t index[32];
  // Four background pixels of a tile half: [attribute][high-plane nibble << 4 | low-plane
  // nibble], the first pixel in the low 16 bits.
  uint64_t quads[4][256];
};
pixel_lut_cache px_lut;

const pixel_lut_cache* pixel_lut(const pixel_out& out) {
  pixel_lut_cache& c = px_lut;
  if (lut_rekeyed(c, out)) {
    for (int p = 0; p < 32; ++p)
      c.index[p] = static_cast<uint16_t>(
          (ppu.palette[pn_palette_index(static_cast<uint16_t>(p))] & 0x3F & out.grey_mask) | out.emphasis);
    for (int a = 0; a < 4; ++a)
      for (int p = 0; p < 256; ++p) {
        uint64_t q = 0;
        for (int j = 0; j < 4; ++j) {
          const int value = ((p >> (3 - j)) & 1) | ((p >> (7 - j)) & 1) << 1;
          q |= uint64_t{c.index[value ? a << 2 | value : 0]} << (16 * j);
        }
        c.quads[a][p] = q;
      }
  }
  return &c;
}

// Where the board's pattern and nametable pages sit in memory, for a line on which nothing
// outside the renderer runs: valid only when every read of the line would take the plain
// page-table route and every page lies wholly inside its buffer.
struct plain_pages {
  const uint8_t* nt[4];
  const uint8_t* pattern[4];  // the background table's four 1 KiB pages

  bool load() {
    if (!pn.fast_path || pn.nt_override || pn.nt_a10 || pn.watches_reads || !hw_cart.chr_mem) return false;
    for (int q = 0; q < 4; ++q) nt[q] = &ppu.ciram[nt_index(static_cast<uint16_t>(0x2000 | q << 10))];
    const hw_cart_record& c = hw_cart;
    for (int i = 0; i < 4; ++i) {
      uint32_t base = c.chr_off[ppu.bg_table * 4 + i];
      // Page-aligned offsets keep the whole page together under the wrap below.
      if (base & 0x3FF) return false;
      if (c.chr_is_ram && c.chr_ram_size) {
        const uint32_t size = c.chr_ram_size;
        if (size & 0x3FF) return false;
        base = (size & (size - 1)) == 0 ? base & (size - 1) : base % size;
      }
      if (uint64_t{base} + 0x400 > c.chr_len) return false;
      pattern[i] = c.chr_mem + base;
    }
    return true;
  }
};

// An A12 change reported to the board, which may switch its pages: they are looked up again.
inline void report_line_a12(uint8_t level, uint64_t dot, plain_pages& pages, bool& plain) {
  if (level == ppu.nat.a12_level) return;
  report_a12(level, dot);
  plain = pages.load();
}

}  // namespace

uint8_t pn_plain_tiles_enabled = 1;

namespace {

// The 32 background fetches of dots 1-256 through plain pages, with the sprite evaluation on
// dot 65 (tile 8); leaves the fetch registers as the last tile left them.
[[gnu::noinline]] void plain_tiles(const plain_pages& pages, uint16_t fine_y, uint16_t line, uint64_t dot0, uint16_t& v,
                                   uint8_t& tile_out, uint8_t& attribute_out, uint8_t& lo_out, uint8_t& hi_out,
                                   uint8_t* tile_lo, uint8_t* tile_hi, uint8_t* tile_at) {
  uint16_t vv = v;
  uint8_t tile = 0, attribute = 0;
  // Tiles [k, end): within one nametable the row and its attribute row stay put while coarse X
  // counts up; at X = 31 the increment wraps X and switches the horizontal nametable.
  auto fetch_run = [&](int k, int end) __attribute__((always_inline)) {
    while (k < end) {
      const uint8_t* nt = pages.nt[(vv >> 10) & 3];
      const uint8_t* tiles = nt + (vv & 0x3E0);
      const uint8_t* attributes = nt + (0x3C0 | ((vv >> 4) & 0x38));
      const unsigned shift_y = (vv >> 4) & 4;
      unsigned x = vv & 0x1F;
      const int n = int(32 - x) < end - k ? int(32 - x) : end - k;
      for (int j = 0; j < n; ++j, ++x, ++k) {
        tile = tiles[x];
        attribute = (attributes[x >> 2] >> (shift_y | (x & 2))) & 3;
        const uint8_t* row = pages.pattern[tile >> 6] + ((tile & 0x3F) << 4 | fine_y);
        tile_lo[k] = row[0];
        tile_hi[k] = row[8];
        tile_at[k] = attribute;
      }
      vv = x == 32 ? static_cast<uint16_t>((vv & ~0x1F) ^ 0x0400) : static_cast<uint16_t>((vv & ~0x1F) | x);
    }
  };
  fetch_run(0, 8);
  evaluate_sprites(line, dot0);
  fetch_run(8, 32);
  v = vv;
  tile_out = tile;
  attribute_out = attribute;
  lo_out = tile_lo[31];
  hi_out = tile_hi[31];
}

// Dots d0 (0 or 1) to 256 of a visible line whose fetches and shifters run throughout, with
// no read strobe, no pixel hook and no $2006 copy on dots 1-256 (the caller checks). Exact
// because with every tile whole the shifters reload on each tile boundary, so the pixels form
// one stream: the two tiles in the registers at dot 1 and then the line's fetched tiles, pixel
// x at stream position x + fine X. The registers, fetches, A12 reports and the evaluation at
// dot 65 still run tile by tile in the dot loop's order; the pixels are then drawn 8 at a time
// from that stream, and the sprite slots merged from one prepared line. The fetches read
// through the pages that plain_pages found (`plain`) while they hold: with no board watching
// A12 (`kWatch` clear) nothing outside the renderer runs during the line; a board that does
// sees every A12 change in order, and the pages are looked up again after each.
template <bool kWatch>
void draw_line_tiles(uint16_t line, uint16_t d0, uint64_t dot0, plain_pages& line_pages, bool& line_plain, bool draw,
                     bool compose, uint8_t sprites, const int* sprite_pos, const pixel_out& out, uint32_t& bg,
                     uint32_t& at, uint16_t& v, uint8_t& reload_waiting) {
  // The pages in locals, so that the byte stores below need not be taken to change them.
  plain_pages pages = line_pages;
  bool plain = line_plain;
  struct store_back {
    plain_pages& to;
    bool& plain_to;
    const plain_pages& from;
    const bool& plain_from;
    ~store_back() {
      to = from;
      plain_to = plain_from;
    }
  } keep{line_pages, line_plain, pages, plain};
  // The line's pixel stream: colours (attribute << 2 | value) when only composed, output
  // indices and opacity when drawn.
  uint8_t colors[33 * 8];
  uint16_t indices[33 * 8];
  uint8_t opaque_stream[33 * 8];
  // Read before any fetch: only the processor changes the palette and the output settings,
  // never inside a span.
  const pixel_lut_cache* luts = draw ? pixel_lut(out) : nullptr;
  const uint16_t fine_y = (v >> 12) & 7;
  // The fetch registers in locals, stored back before anything outside the renderer runs (a
  // board shown an A12 change, a read through the board's hooks) and at the end.
  uint16_t vv = v;
  uint8_t lo = ppu.lo_plane, hi = ppu.hi_plane, latch = ppu.attr_latch;
  uint8_t tile = ppu.fetch_data, attribute = ppu.attribute;
  auto flush = [&] {
    ppu.fetch_data = tile;
    ppu.attribute = attribute;
    ppu.lo_plane = lo;
    ppu.hi_plane = hi;
    ppu.attr_latch = latch;
  };
  // An A12 change reported to the board, which may switch its pages: they are looked up again.
  auto report = [&](uint8_t level, uint64_t dot) {
    if (level == ppu.nat.a12_level) return;
    flush();
    report_a12(level, dot);
    plain = pages.load();
  };
  if (kWatch && d0 == 0) report(ppu.bg_table, dot0);
  // The tile of dots 1-8 shows the two halves the shifters hold on dot 1.
  {
    uint32_t b0 = bg, a0 = at;
    if (reload_waiting) {
      b0 = (b0 & 0xFFFF0000u) | pair_word(lo, hi);
      a0 = (a0 & 0xFFFF0000u) | pair_word(latch & 1 ? 0xFF : 0, latch & 2 ? 0xFF : 0);
    }
    const uint64_t c0 = register_colors(b0 >> 16, a0 >> 16);
    const uint64_t c1 = register_colors(b0 & 0xFFFF, a0 & 0xFFFF);
    std::memcpy(colors, &c0, 8);
    std::memcpy(colors + 8, &c1, 8);
    if (draw) {
      const uint16_t* index = luts->index;
      auto half = [&](uint64_t c, int x) {
        const uint64_t w0 = index[c & 0xFF] | uint64_t{index[(c >> 8) & 0xFF]} << 16 |
                            uint64_t{index[(c >> 16) & 0xFF]} << 32 | uint64_t{index[(c >> 24) & 0xFF]} << 48;
        const uint64_t w1 = index[(c >> 32) & 0xFF] | uint64_t{index[(c >> 40) & 0xFF]} << 16 |
                            uint64_t{index[(c >> 48) & 0xFF]} << 32 | uint64_t{index[c >> 56]} << 48;
        const uint64_t opaque = (c | c >> 1 | c >> 2 | c >> 3) & bytes_01;
        std::memcpy(indices + x, &w0, 8);
        std::memcpy(indices + x + 4, &w1, 8);
        std::memcpy(opaque_stream + x, &opaque, 8);
      };
      half(c0, 0);
      half(c1, 8);
    }
  }
  // The line's 32 fetched tiles; the first 31 reach the stream, tile k at position 16 + 8k.
  uint8_t tile_lo[32], tile_hi[32], tile_at[32];
  auto tile_step = [&](int k) __attribute__((always_inline)) {
    const uint16_t s = static_cast<uint16_t>(1 + 8 * k);
    if (kWatch) report(0, dot0 + s);
    if (s == 65) evaluate_sprites(line, dot0);
    uint8_t byte;
    if (plain) {
      const uint8_t* nt = pages.nt[(vv >> 10) & 3];
      tile = nt[vv & 0x3FF];
      byte = nt[0x3C0 | ((vv >> 4) & 0x38) | ((vv >> 2) & 7)];
    } else {
      flush();
      ppu.fetch_data = tile = vram_read(0x2000 | (vv & 0x0FFF));
      byte = vram_read(bg_fetch_address(3, vv));
    }
    attribute = (byte >> (((vv >> 4) & 4) | (vv & 2))) & 3;
    if (kWatch) report(ppu.bg_table, dot0 + s + 4);
    if (plain) {
      const uint8_t* row = pages.pattern[tile >> 6] + ((tile & 0x3F) << 4 | fine_y);
      lo = row[0];
      hi = row[8];
    } else {
      flush();
      ppu.lo_plane = lo = pattern_read(bg_fetch_address(5, vv));
      hi = pattern_read(bg_fetch_address(7, vv));
    }
    latch = attribute;
    tile_lo[k] = lo;
    tile_hi[k] = hi;
    tile_at[k] = latch;
    increment_coarse_x(vv);
  };
  if (pn_plain_tiles_enabled && plain && (!kWatch || (ppu.nat.a12_level == 0 && ppu.bg_table == 0))) {
    // Every fetch through the plain pages, and no A12 report can do anything (each would find
    // the level it reports already there: both 0 when a board watches): the same fetches
    // without the per-tile tests. The sprite evaluation reads only OAM.
    plain_tiles(pages, fine_y, line, dot0, vv, tile, attribute, lo, hi, tile_lo, tile_hi, tile_at);
    latch = attribute;
  } else {
    for (int k = 0; k < 8; ++k) tile_step(k);
    tile_step(8);  // the sprite evaluation
    for (int k = 9; k < 32; ++k) tile_step(k);
  }
  // Each tile's half reloaded on the next tile's first dot: its planes under one attribute.
  if (draw) {
    // Pixel x is stream position x + fine X: tiles 0-29 land wholly on the line, the two
    // register tiles and tile 30 only in part (through the stream buffers).
    const int fx = ppu.fine_x;
    uint16_t* index_row = hw_frame_index[line];
    uint8_t* opaque_row = hw_frame_bg[line];
    auto tile_pixels = [&](int k, uint16_t* indices_to, uint8_t* opaque_to) __attribute__((always_inline)) {
      const uint8_t l = tile_lo[k], h = tile_hi[k];
      const uint64_t* quads = luts->quads[tile_at[k]];
      const uint64_t q0 = quads[(h & 0xF0) | l >> 4], q1 = quads[(h & 0x0F) << 4 | (l & 0x0F)];
      std::memcpy(indices_to, &q0, 8);
      std::memcpy(indices_to + 4, &q1, 8);
      std::memcpy(opaque_to, &expand8.v[l | h], 8);
    };
    for (int k = 0; k < 30; ++k) tile_pixels(k, index_row + 16 + 8 * k - fx, opaque_row + 16 + 8 * k - fx);
    tile_pixels(30, indices + 256, opaque_stream + 256);
    std::memcpy(index_row, indices + fx, 2 * (16 - fx));
    std::memcpy(opaque_row, opaque_stream + fx, 16 - fx);
    std::memcpy(index_row + 256 - fx, indices + 256, 2 * fx);
    std::memcpy(opaque_row + 256 - fx, opaque_stream + 256, fx);
  } else if (compose) {
    for (int k = 0; k < 31; ++k) {
      const uint64_t c = tile_colors(expand8.v[tile_lo[k]] | expand8.v[tile_hi[k]] << 1, tile_at[k] * bytes_01);
      std::memcpy(colors + 16 + 8 * k, &c, 8);
    }
  }
  // The second and third last tiles reloaded the shifters' two halves last.
  const uint8_t lo2 = tile_lo[30], hi2 = tile_hi[30], latch2 = tile_at[30];
  const uint8_t lo3 = tile_lo[29], hi3 = tile_hi[29], latch3 = tile_at[29];
  increment_y(vv);
  // The shifters after dot 256, as the dot loop leaves them: the last tile's first dot
  // reloaded the low half with the tile fetched before it (the high half then holding the
  // one before that, both with attributes fetched this line), and 7 shifts followed.
  auto attribute_half = [](uint8_t l) { return pair_word(l & 1 ? 0xFF : 0, l & 2 ? 0xFF : 0); };
  bg = (pair_word(lo3, hi3) << 16 | pair_word(lo2, hi2)) << 14 | 0x3FFF;
  at = (attribute_half(latch3) << 16 | attribute_half(latch2)) << 14 | latch2 * 0x1555u;
  ppu.fetch_data = tile;
  ppu.attribute = attribute;
  ppu.lo_plane = lo;
  ppu.hi_plane = hi;
  ppu.attr_latch = latch;
  v = vv;
  reload_waiting = 1;
  if (!compose) return;
  // Pixel 255 reads stream position 262 at most: the tile fetched last is not shown on this line.
  const bool show_bg = ppu.show_bg, show_bg8 = ppu.show_bg8, show_spr8 = ppu.show_spr8;
  const uint8_t* stream = colors + ppu.fine_x;
  auto bg_at = [&](int x) -> uint8_t { return show_bg && (x >= 8 || show_bg8) ? stream[x] : 0; };
  const uint16_t* lut = draw ? luts->index : nullptr;
  uint16_t* index_row = hw_frame_index[line];
  uint8_t* opaque_row = hw_frame_bg[line];
  if (draw) {
    // A hidden background pixel is the backdrop.
    const int hidden = !show_bg ? 256 : show_bg8 ? 0 : 8;
    for (int x = 0; x < hidden; ++x) {
      index_row[x] = lut[0];
      opaque_row[x] = 0;
    }
  }
  if (!sprites || !ppu.show_spr) return;
  // The slots in priority order, each pixel taken by the first slot with a value there
  // (bit x of `taken`).
  uint64_t taken[5] = {0, 0, 0, 0, 0};
  const int first_x = show_spr8 ? 0 : 8;
  for (int i = 0; i < sprites; ++i) {
    const uint8_t lo = ppu.spr_lo[i], hi = ppu.spr_hi[i];
    const int x0 = sprite_pos[i];
    if (!(lo | hi) || x0 >= 256) continue;
    // Bit j: pixel x0 + j has a value and no earlier slot took it.
    const unsigned word = static_cast<unsigned>(x0) >> 6, shift = static_cast<unsigned>(x0) & 63;
    const uint64_t before = (taken[word] >> shift | (shift ? taken[word + 1] << (64 - shift) : 0)) & 0xFF;
    unsigned pixels = reverse_bits(static_cast<uint8_t>(lo | hi)) & ~static_cast<unsigned>(before);
    if (x0 > 248) pixels &= (1u << (256 - x0)) - 1;
    taken[word] |= uint64_t{pixels} << shift;
    if (shift > 56) taken[word + 1] |= uint64_t{pixels} >> (64 - shift);
    const uint8_t attr = ppu.spr_attr[i];
    const uint8_t base = static_cast<uint8_t>(0x10 | (attr & 3) << 2);
    const bool behind = (attr & 0x20) != 0;
    // A slot that cannot raise the sprite-0 hit (not slot 0, or the hit already seen, or no
    // background) only draws: the loop below without its tests.
    if (draw && !(i == 0 && ppu.cur_has_s0 && ppu.show_bg && ppu.nat.s0_dot == ppu_none)) {
      if (x0 < first_x) pixels &= ~0u << (first_x - x0);  // the hidden left column
      for (; pixels; pixels &= pixels - 1) {
        const int j = __builtin_ctz(pixels);
        const int x = x0 + j;
        const uint8_t value = static_cast<uint8_t>(((hi >> (7 - j)) & 1) << 1 | ((lo >> (7 - j)) & 1));
        if (!behind || !opaque_row[x]) index_row[x] = lut[base | value];
      }
      continue;
    }
    for (; pixels; pixels &= pixels - 1) {
      const int j = __builtin_ctz(pixels);
      const int x = x0 + j;
      if (x < first_x) continue;
      const uint8_t value = static_cast<uint8_t>(((hi >> (7 - j)) & 1) << 1 | ((lo >> (7 - j)) & 1));
      const bool opaque = draw ? opaque_row[x] != 0 : bg_at(x) != 0;
      if (i == 0 && ppu.cur_has_s0 && opaque && x <= 254 && ppu.show_bg && ppu.nat.s0_dot == ppu_none &&
          (x >= 8 || (show_bg8 && show_spr8)))
        ppu.nat.s0_dot = dot0 + x + 3;
      if (draw && (!opaque || !behind)) index_row[x] = lut[base | value];
    }
  }
}

// The tile the last high-plane fetch left waiting enters the shifters' low halves.
inline void reload_shifters(uint32_t& bg, uint32_t& at) {
  const uint8_t latch = ppu.attr_latch;
  bg = (bg & 0xFFFF0000u) | pair_word(ppu.lo_plane, ppu.hi_plane);
  at = (at & 0xFFFF0000u) | pair_word(latch & 1 ? 0xFF : 0, latch & 2 ? 0xFF : 0);
}

// The shifters' step on a tile's first dot: a shift, then the reload the last high-plane
// fetch left waiting.
inline void shift_and_reload(uint32_t& bg, uint32_t& at, uint8_t& reload_waiting) {
  bg = bg << 2 | 3;
  at = at << 2 | ppu.attr_latch;
  if (reload_waiting) {
    reload_waiting = 0;
    reload_shifters(bg, at);
  }
}

// Whether the sprite fetches of dots 257-320, their levels set at dot 257, leave A12 low
// throughout: exact when A12 is low then and every slot's pattern lies in the lower table, as
// their nametable fetches put out A12 = 0 too. A watching board then has nothing to see there,
// and the slots' reads reach it in the same order either way. Off under the test switch.
inline bool slot_fetches_keep_a12_low() {
  return slot_levels() == 0 && ppu.nat.a12_level == 0 && pn_plain_tiles_enabled && !pn_test_watch_every_line;
}

// Dots 257-340 of a visible line after draw_line_tiles, with no $2006 copy on them (the caller
// checks): the steps the dot loop takes there, without its tests per dot, exact for the same
// reasons. Dot 257 shifts, reloads, copies t's horizontal bits and starts the slots, the slot
// fetches follow in order, dots 321-336 fetch the next line's first two tiles and dot 337
// shifts and reloads once more; dots 338-340 do nothing. A watching board sees the A12
// changes of dots 257-337 in order among them.
template <bool kWatch>
void finish_line(uint16_t line, uint64_t dot0, plain_pages& pages, bool& plain, int out_dots, uint32_t& bg,
                 uint32_t& at, uint16_t& v, uint8_t& reload_waiting) {
  if (kWatch) report_line_a12(0, dot0 + 257, pages, plain);
  shift_and_reload(bg, at, reload_waiting);
  std::memcpy(&ppu.nat.predictor[strobe_at + 10], &v, sizeof v);
  v = static_cast<uint16_t>((v & 0x7BE0) | (ppu.t & 0x041F));
  retire_sprite_dots(out_dots);
  begin_sprite_fetches(line, false);
  if (kWatch && !slot_fetches_keep_a12_low()) {
    for (uint16_t d = 258; d <= 320; ++d) {
      if ((d & 3) == 1) report_line_a12(fetch_level(d, ppu.bg_table, slot_levels()), dot0 + d, pages, plain);
      // The board sees A12 through the reports, not the reads: an empty slot may skip them here too.
      if ((d & 7) == 6) fetch_sprite_slots(line, (d - 257) >> 3, ((d - 257) >> 3) + 1);
    }
  } else {
    fetch_sprite_slots(line, 0, 8);
  }
  for (int k = 0; k < 2; ++k) {
    const uint16_t s = static_cast<uint16_t>(321 + 8 * k);
    const uint8_t latch = ppu.attr_latch;
    if (k == 1) {
      shift_and_reload(bg, at, reload_waiting);
    } else if (reload_waiting) {
      // Dot 321 does not shift.
      reload_waiting = 0;
      reload_shifters(bg, at);
    }
    bg = bg << 14 | 0x3FFF;
    uint32_t fill = latch * 0x1555u;
    if (latch > 3)
      for (int j = fill = 0; j < 7; ++j) fill = fill << 2 | latch;
    at = at << 14 | fill;
    if (kWatch) report_line_a12(0, dot0 + s, pages, plain);
    uint8_t byte;
    if (plain) {
      const uint8_t* nt = pages.nt[(v >> 10) & 3];
      ppu.fetch_data = nt[v & 0x3FF];
      byte = nt[0x3C0 | ((v >> 4) & 0x38) | ((v >> 2) & 7)];
    } else {
      ppu.fetch_data = vram_read(0x2000 | (v & 0x0FFF));
      byte = vram_read(bg_fetch_address(3, v));
    }
    ppu.attribute = (byte >> (((v >> 4) & 4) | (v & 2))) & 3;
    if (kWatch) report_line_a12(ppu.bg_table, dot0 + s + 4, pages, plain);
    if (plain) {
      const uint8_t tile = ppu.fetch_data;
      const uint8_t* row = pages.pattern[tile >> 6] + ((tile & 0x3F) << 4 | (v >> 12 & 7));
      ppu.lo_plane = row[0];
      ppu.hi_plane = row[8];
    } else {
      ppu.lo_plane = pattern_read(bg_fetch_address(5, v));
      ppu.hi_plane = pattern_read(bg_fetch_address(7, v));
    }
    ppu.attr_latch = ppu.attribute;
    reload_waiting = 1;
    increment_coarse_x(v);
  }
  if (kWatch) report_line_a12(0, dot0 + 337, pages, plain);
  shift_and_reload(bg, at, reload_waiting);
}

// Whether dots 0-256 of a fetching line leave A12 low throughout, so that a watching board has
// nothing to see there: exact when A12 is low already and the background table is the lower
// one, as every fetch of those dots (name, attribute and both pattern bytes, dot 0 included)
// then puts out A12 = 0, and nothing inside the line changes the table. Off under the test
// switch, which keeps every line on the watching form.
inline bool bg_fetches_keep_a12_low() {
  return ppu.bg_table == 0 && ppu.nat.a12_level == 0 && !pn_test_watch_every_line;
}

// Dots d0 (0 or 1) to 256 of a visible line, and to 340 when the span reaches the line's end
// with no $2006 copy there; returns the first dot the dot loop still has to take. Kept out of
// the span code so that the short spans of busy lines stay inlined in their caller.
[[gnu::noinline]] uint16_t whole_line(uint16_t line, uint16_t d0, uint16_t d1, uint64_t dot0, bool draw, bool compose,
                                      bool watch_a12, uint8_t sprites, const int* sprite_pos, const pixel_out& out,
                                      int out_dots, int64_t copy_d, uint32_t& bg, uint32_t& at, uint16_t& v,
                                      uint8_t& reload_waiting) {
  plain_pages pages;
  bool plain = pages.load();
  const bool tail = d1 == pn_line_dots && !(copy_d >= 257 && copy_d < 341);
  if (watch_a12) {
    if (bg_fetches_keep_a12_low())
      draw_line_tiles<false>(line, d0, dot0, pages, plain, draw, compose, sprites, sprite_pos, out, bg, at, v,
                             reload_waiting);
    else
      draw_line_tiles<true>(line, d0, dot0, pages, plain, draw, compose, sprites, sprite_pos, out, bg, at, v,
                            reload_waiting);
    if (tail) finish_line<true>(line, dot0, pages, plain, out_dots, bg, at, v, reload_waiting);
  } else {
    draw_line_tiles<false>(line, d0, dot0, pages, plain, draw, compose, sprites, sprite_pos, out, bg, at, v,
                           reload_waiting);
    if (tail) finish_line<false>(line, dot0, pages, plain, out_dots, bg, at, v, reload_waiting);
  }
  return tail ? d1 : 257;
}

// kStrobe: a $2007 read strobe falls inside the span; the common spans skip its checks.
template <bool kStrobe>
void pn_render_span_t(uint16_t line, uint16_t d0, uint16_t d1) {
  const bool visible = line < 240;
  const bool draw = visible && picture_unobserved == 0;
  const bool fetching = ppu.eval_bg || ppu.eval_spr;
  // The shifters follow the output enables, which switch a dot before the fetch enables.
  const bool shifting = ppu.show_bg || ppu.show_spr;
  const bool prerender = line == pn_prerender_line();
  uint32_t bg = ppu.bg_shift;
  uint32_t at = ppu.attr_shift;
  uint16_t v = ppu.v;
  const uint64_t dot0 = ppu.nat.clock - d0;  // dot number of this line's dot 0
  // Slots that may draw: fetched this line or left in the shifters.
  uint8_t sprites = 0;
  if (visible && d0 <= 256 && sprite_slots_busy())
    for (int i = 0; i < 8; ++i)
      if (ppu.spr_lo[i] | ppu.spr_hi[i]) sprites = static_cast<uint8_t>(i + 1);
  const pixel_out out;
  // Output dots of this span before the sprite fetches replace the slots; each slot
  // starts its pattern where its counter runs out.
  const int out_first = d0 < 1 ? 1 : d0;
  const int out_dots = visible ? (d1 < 257 ? d1 : 257) - out_first : 0;
  int sprite_pos[8];
  for (int i = 0; i < sprites; ++i) sprite_pos[i] = out_first - 1 + ppu.spr_x[i];

  // Rendering off: nothing is fetched, every pixel is the backdrop (or the colour under v).
  if (!fetching && !shifting) {
    if (ppu.commit & bg_reload_waiting) {
      // The last high-plane fetch still reaches the shifters on the next tile boundary.
      const uint16_t boundary = static_cast<uint16_t>(d0 + ((9 - (d0 & 7)) & 7));
      if (boundary < d1) {
        ppu.bg_shift = (bg & 0xFFFF0000u) | pair_word(ppu.lo_plane, ppu.hi_plane);
        const uint8_t a = ppu.attr_latch;
        ppu.attr_shift = (at & 0xFFFF0000u) | pair_word(a & 1 ? 0xFF : 0, a & 2 ? 0xFF : 0);
        ppu.commit = static_cast<uint8_t>(ppu.commit & ~bg_reload_waiting);
      }
    }
    retire_sprite_dots(out_dots);
    if (!draw) return;
    const uint8_t backdrop = backdrop_entry();
    const int first = d0 < 1 ? 0 : d0 - 1;
    const int last = d1 - 1 < 256 ? d1 - 1 : 256;  // pixels [first, last)
    for (int x = first; x < last; ++x) out.put(line, x, backdrop, 0, backdrop, dot0 + x + 1);
    return;
  }

  if (ppu.oamc_pending) apply_oam_corruption();
  // An undrawn picture still composes the pixels where sprite 0 may hit.
  const bool watch_s0 = visible && !draw && sprites && ppu.cur_has_s0 && ppu.show_bg && ppu.show_spr &&
                        ppu.nat.s0_dot == ppu_none && (ppu.spr_lo[0] | ppu.spr_hi[0]);
  const bool watch_a12 = hw_cart.watch != 0;
  const bool idle_fetch = dot0_fetches(line);
  // Nothing in a span changes the output enables or fine X; kept local so the per-dot
  // loop does not read them again after every pixel store.
  const bool show_bg = ppu.show_bg, show_spr = ppu.show_spr;
  const bool show_bg8 = ppu.show_bg8, show_spr8 = ppu.show_spr8;
  const int fine_shift = 30 - 2 * ppu.fine_x;
  uint8_t reload_waiting = ppu.commit & bg_reload_waiting;
  int strobe_d = -1;
  if constexpr (kStrobe) strobe_d = static_cast<int>(strobe_dot() - dot0);
  // Background tiles and the sprite-fetch stretch are exact without the dot loop when no dot
  // of them can be seen on its own: no read strobe (a variant of its own), the fetches
  // enabled, the shifters running, no pixel hook and no $2006 copy inside the stretch. The
  // A12 reports and fetches keep their order; a tile with a sprite slot over it composes its
  // pixels one by one. (A copy lands between spans, so only a tile's first dot, which
  // fetches nothing, can be the copy dot; the check keeps the tiles exact whatever a loaded
  // record holds.) The eager test switch keeps every dot on the dot loop, the reference.
  const bool stretches = !kStrobe && fetching && shifting && !out.hooks && !pn_test_eager_sync;
  const int64_t copy_d = static_cast<int64_t>(ppu.nat.copy_dot - dot0);
  const bool sprite_tiles = (draw || watch_s0) && sprites && show_spr;
  const uint16_t* tile_lut = nullptr;  // fetched for the span's first drawn tile
  // The sprite slots over pixel x, in priority order; also the sprite-0 hit.
  auto sprite_pixel = [&](int x, uint8_t bg_pixel, uint8_t& pixel) {
    if (!(sprites && show_spr && (x >= 8 || show_spr8))) return;
    for (uint8_t i = 0; i < sprites; ++i) {
      const unsigned dx = static_cast<unsigned>(x - sprite_pos[i]);
      if (dx >= 8) continue;
      const int bit = 7 - static_cast<int>(dx);
      const uint8_t value = static_cast<uint8_t>(((ppu.spr_hi[i] >> bit) & 1) << 1 | ((ppu.spr_lo[i] >> bit) & 1));
      if (!value) continue;
      if (i == 0 && ppu.cur_has_s0 && bg_pixel && x <= 254 && ppu.show_bg && ppu.nat.s0_dot == ppu_none &&
          (x >= 8 || (ppu.show_bg8 && ppu.show_spr8)))
        ppu.nat.s0_dot = dot0 + x + 3;
      if (!bg_pixel || !(ppu.spr_attr[i] & 0x20))
        pixel = static_cast<uint8_t>(0x10 | (ppu.spr_attr[i] & 3) << 2 | value);
      break;
    }
  };
  uint16_t d_first = d0;
  // A whole visible line's output dots at once (draw_line_tiles says why that is exact).
  if (stretches && visible && d0 <= 1 && d1 >= 257 && !(copy_d >= 1 && copy_d < 257))
    d_first = whole_line(line, d0, d1, dot0, draw, draw || watch_s0, watch_a12, sprites, sprite_pos, out, out_dots,
                         copy_d, bg, at, v, reload_waiting);
  for (uint16_t d = d_first; d < d1; ++d) {
    if (stretches) {
      if ((d >= 1 && d <= 256) || (d >= 321 && d <= 336)) {
        // Background fetch dots [d, e) of the tile starting on dot s (tile dots j0 to j1 - 1).
        const uint16_t s = static_cast<uint16_t>(d - ((d - 1) & 7));
        const uint16_t e = d1 < s + 8 ? d1 : static_cast<uint16_t>(s + 8);
        const int j0 = d - s, j1 = e - s;
        const int x0 = s - 1;
        // Sprite slots over the tile: its pixels are composed one by one.
        bool over = false;
        if (sprite_tiles && s <= 249 && (x0 >= 8 || show_spr8))
          for (int i = 0; i < sprites; ++i)
            if (static_cast<unsigned>(x0 + 7 - sprite_pos[i]) < 15) over = true;
        if (!(copy_d >= d && copy_d < e)) {
          // A tile's first dot shifts (except dots 1 and 321) and reloads. Every pixel after
          // that comes from one register: the one the stretch starts with (or the one its
          // first dot left), read 2 bits lower for each later shift. Fine X 0-7 reads bits
          // 30-16 and a tile has 7 later shifts, so the ones shifted in are never read.
          const uint8_t latch = ppu.attr_latch;
          int base = j0 - 1;  // tile dot whose register the pixels are read from
          if (j0 == 0) {
            base = 0;
            if (s != 1 && s != 321) {
              bg = bg << 2 | 3;
              at = at << 2 | latch;
            }
            if (reload_waiting) {
              reload_waiting = 0;
              reload_shifters(bg, at);
            }
          }
          // Tile dot j reads bit 14 - 2j of these windows.
          const int window = fine_shift - 14 + 2 * base;
          const uint32_t bw = show_bg && (x0 >= 8 || show_bg8) ? bg >> window : 0;
          const uint32_t aw = at >> window;
          if (over) {
            for (int j = j0; j < j1; ++j) {
              const int b = 14 - 2 * j;
              const uint8_t value = static_cast<uint8_t>((bw >> b) & 3);
              uint8_t pixel = value ? static_cast<uint8_t>(((aw >> b) & 3) << 2 | value) : 0;
              const uint8_t bg_pixel = pixel;
              const int x = x0 + j;
              sprite_pixel(x, bg_pixel, pixel);
              if (draw)
                out.put(line, x, ppu.palette[pn_palette_index(pixel)] & 0x3F, bg_pixel != 0, ppu.palette[bg_pixel],
                        dot0 + s + j);
            }
          } else if (draw && s <= 249) {
            if (!tile_lut) tile_lut = background_lut(out);
            uint16_t* index_row = &hw_frame_index[line][x0];
            uint8_t* opaque_row = &hw_frame_bg[line][x0];
            auto put = [&](int j) {
              const int b = 14 - 2 * j;
              const uint32_t value = (bw >> b) & 3;
              index_row[j] = tile_lut[((aw >> b) & 3) << 2 | value];
              opaque_row[j] = value != 0;
            };
            if (j0 == 0 && j1 == 8) {
              for (int j = 0; j < 8; ++j) put(j);  // the common whole tile, unrolled
            } else {
              for (int j = j0; j < j1; ++j) put(j);
            }
          }
          const int shifts = j1 - 1 - base;
          if (shifts > 0) {
            // The latch shifted in once per dot; a 2-bit latch never overlaps itself.
            const uint32_t ones = ((1u << (2 * shifts)) - 1) / 3;
            uint32_t fill = latch * ones;
            if (latch > 3)
              for (int j = fill = 0; j < shifts; ++j) fill = fill << 2 | latch;
            bg = bg << (2 * shifts) | ((1u << (2 * shifts)) - 1);
            at = at << (2 * shifts) | fill;
          }
          // The fetches of these dots, each A12 change reported before the fetch after it.
          if (j0 == 0) {
            if (watch_a12) report_a12(fetch_level(s, ppu.bg_table, 0), dot0 + s);
            if (s == 65 && visible) evaluate_sprites(line, dot0);
          }
          if (j0 <= 1 && j1 > 1) ppu.fetch_data = vram_read(0x2000 | (v & 0x0FFF));
          if (j0 <= 3 && j1 > 3) {
            const uint8_t byte = vram_read(bg_fetch_address(3, v));
            ppu.attribute = (byte >> (((v >> 4) & 4) | (v & 2))) & 3;
          }
          if (j0 <= 4 && j1 > 4 && watch_a12) report_a12(fetch_level(s + 4, ppu.bg_table, 0), dot0 + s + 4);
          if (j0 <= 5 && j1 > 5) ppu.lo_plane = pattern_read(bg_fetch_address(5, v));
          if (j1 == 8) {
            ppu.hi_plane = pattern_read(bg_fetch_address(7, v));
            ppu.attr_latch = ppu.attribute;
            reload_waiting = 1;
            increment_coarse_x(v);
            if (s == 249) increment_y(v);
          }
          d = static_cast<uint16_t>(e - 1);
          continue;
        }
      }
      // Dots 258-320 fetch only sprite patterns; the pre-render line copies t's vertical
      // bits into v on 280-304 (the same copy on each dot).
      if (d >= 258 && d <= 320 && !reload_waiting) {
        const uint16_t e = d1 < 321 ? d1 : 321;
        if (prerender && d <= 304 && e > 280) v = static_cast<uint16_t>((v & 0x041F) | (ppu.t & 0x7BE0));
        if (watch_a12) {
          for (; d < e; ++d) {
            if ((d & 3) == 1) report_a12(fetch_level(d, ppu.bg_table, slot_levels()), dot0 + d);
            if ((d & 7) == 6) fetch_sprite_slot(line, (d - 257) >> 3);
          }
        } else {
          // Nothing but the slot fetches on dots 262, 270, ... 318.
          const int end = (e - 262 + 7) / 8;
          fetch_sprite_slots(line, (d - 262 + 7) / 8, end < 8 ? end : 8);
        }
        d = static_cast<uint16_t>(e - 1);
        continue;
      }
    }
    // A12 can change only where a fetch half starts (dots 1, 5, 9, ...) and on dot 0.
    if (watch_a12 && a12_dot(d, idle_fetch)) report_a12(fetch_level(d, ppu.bg_table, slot_levels()), dot0 + d);
    if (shifting && ((d >= 2 && d <= 257) || (d >= 322 && d <= 337))) {
      // Serial inputs: the pattern planes shift in ones and the attribute bits take the
      // latch, so a tile whose reload was missed shows opaque pixels.
      bg = bg << 2 | 3;
      at = at << 2 | ppu.attr_latch;
    }
    // Only a high-plane fetch made on the tile's last dot reloads the shifters.
    if ((d & 7) == 1 && reload_waiting) {
      reload_waiting = 0;
      reload_shifters(bg, at);
    }
    if ((draw || watch_s0) && d >= 1 && d <= 256) {
      const int x = d - 1;
      if (shifting) {
        uint8_t pixel = 0;
        if (show_bg && (x >= 8 || show_bg8)) {
          const uint8_t value = (bg >> fine_shift) & 3;
          if (value) pixel = static_cast<uint8_t>(((at >> fine_shift) & 3) << 2 | value);
        }
        const uint8_t bg_pixel = pixel;
        sprite_pixel(x, bg_pixel, pixel);
        if (draw)
          out.put(line, x, ppu.palette[pn_palette_index(pixel)] & 0x3F, bg_pixel != 0, ppu.palette[bg_pixel], dot0 + d);
      } else {
        ppu.v = v;
        const uint8_t backdrop = backdrop_entry();
        out.put(line, x, backdrop, 0, backdrop, dot0 + d);
      }
    }
    if (!fetching) continue;
    if ((d >= 1 && d <= 256) || (d >= 321 && d <= 336)) {
      // A fetch on the dot of a $2006 copy still sees the address from before it.
      const uint16_t fv = (dot0 + d == ppu.nat.copy_dot) ? ppu.nat.copy_old_v : v;
      if (!kStrobe || d != strobe_d) {
        switch ((d - 1) & 7) {
          case 1:
            ppu.fetch_data = vram_read(0x2000 | (fv & 0x0FFF));
            break;
          case 3: {
            const uint8_t byte = vram_read(bg_fetch_address(3, fv));
            ppu.attribute = (byte >> (((fv >> 4) & 4) | (fv & 2))) & 3;
            break;
          }
          case 5:
            ppu.lo_plane = pattern_read(bg_fetch_address(5, fv));
            break;
          case 7:
            ppu.hi_plane = pattern_read(bg_fetch_address(7, fv));
            ppu.attr_latch = ppu.attribute;
            reload_waiting = 1;
            increment_coarse_x(v);
            break;
          default:
            break;
        }
      } else {
        strobe_d = serve_fetch_strobe(dot0, d, d1, fv, &v, &reload_waiting);
      }
    } else if (kStrobe && d == strobe_d) {
      strobe_d = serve_other_strobe(line, dot0, d, d1, &v);
    }
    if (d == 65 && visible) evaluate_sprites(line, dot0);
    if (d == 256) {
      if (dot0 + d == ppu.nat.copy_dot)
        v = static_cast<uint16_t>(ppu.nat.copy_old_v & ppu.t & 0x7FFF);
      else
        increment_y(v);
    } else if (d == 257) {
      std::memcpy(&ppu.nat.predictor[strobe_at + 10], &v, sizeof v);
      v = static_cast<uint16_t>((v & 0x7BE0) | (ppu.t & 0x041F));
      retire_sprite_dots(out_dots);
      begin_sprite_fetches(line, prerender);
    } else if (prerender && d >= 280 && d <= 304) {
      v = static_cast<uint16_t>((v & 0x041F) | (ppu.t & 0x7BE0));
    }
    if ((d & 7) == 6 && d >= 262 && d <= 318) fetch_sprite_slot(line, (d - 257) >> 3);
  }
  // The fetches hold the OAM address at 0 on every dot of 257-320.
  if (d0 <= 320 && d1 > 257) ppu.oam_addr = 0;
  // A span that fetched nothing passed dot 257 without retiring the slots there.
  if (d1 <= 257 || !fetching) retire_sprite_dots(out_dots);
  ppu.commit = static_cast<uint8_t>((ppu.commit & ~bg_reload_waiting) | (reload_waiting ? bg_reload_waiting : 0));
  ppu.bg_shift = bg;
  ppu.attr_shift = at;
  ppu.v = v;
}

void pn_render_span(uint16_t line, uint16_t d0, uint16_t d1) {
  const uint64_t strobe = strobe_dot();
  const uint64_t dot0 = ppu.nat.clock - d0;
  if (strobe && strobe >= dot0 + d0 && strobe < dot0 + d1)
    pn_render_span_t<true>(line, d0, d1);
  else
    pn_render_span_t<false>(line, d0, d1);
}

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
