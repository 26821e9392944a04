// The sprite side of the reference picture pipeline: secondary OAM cleared and filled by the
// scan of OAM, the object fetches, the sprite shifters and their prepared output, and the OAM
// row corruption of rendering switched off mid-line.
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

// ---- OAM corruption ----

namespace reference_ppu_internal {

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

}  // namespace reference_ppu_internal

// ---- sprite evaluation (visible lines, dots 1-256) ----

namespace {

inline bool y_in_range(uint16_t line, uint8_t y) {
  return static_cast<unsigned>(line - y) < static_cast<unsigned>(sprite_height());
}

// Moves the OAM address on; passing 255 ends the scan (the rest only reads).
inline void scan_move(unsigned to) {
  if (to > 0xFF) ppu.eval_wrapped = 1;
  ppu.oam_addr = static_cast<uint8_t>(to);
}

}  // namespace

namespace reference_ppu_internal {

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

}  // namespace reference_ppu_internal

namespace {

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

}  // namespace

namespace reference_ppu_internal {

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

}  // namespace reference_ppu_internal
