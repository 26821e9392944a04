// Whole visible lines of the native renderer: the background tiles, the sprite slots and the
// pixels of a line stretch in one pass, with the board seeing the fetches it must see.
#include <cstring>

#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/ppu_native_internal.h"
#include "machine/cyc_machine.h"

using namespace ppu_native_internal;

namespace {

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

}  // namespace

namespace ppu_native_internal {

void pn_render_span(uint16_t line, uint16_t d0, uint16_t d1) {
  const uint64_t strobe = strobe_dot();
  const uint64_t dot0 = ppu.nat.clock - d0;
  if (strobe && strobe >= dot0 + d0 && strobe < dot0 + d1)
    pn_render_span_t<true>(line, d0, d1);
  else
    pn_render_span_t<false>(line, d0, d1);
}

}  // namespace ppu_native_internal
