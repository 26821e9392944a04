// Picture unit record, registers and interface. The native renderer is the
// default engine; the register paths below place each access on its dot and
// hold register effects as timed pending effects (ppu_native.cpp applies them).
#include "hardware/hw_ppu.h"

#include <cstring>

#include "hardware/ppu_link.h"
#include "hardware/ppu_native.h"
#include "hardware/reference_ppu.h"
#include "machine/hr_profile.h"

ppu_record ppu;
uint16_t hw_frame_index[240][256];
uint8_t hw_frame_bg[240][256];
hw_frame_line hw_frame_lines[240];
hw_ppu_raster_record hw_ppu_raster;

uint8_t ppu_native_on;
uint8_t ppu_native_cpu_follows_a12;
uint64_t ppu_native_deadline = ppu_none;
uint8_t dot_kind;
uint8_t sm_rest;
uint32_t picture_unobserved;
ppu_content_write_hook content_write_hook;
const char* ppu_fallback_reason;

uint64_t pn_hr_switches, pn_hr_a12_prg_edges, pn_hr_pipe_approx, pn_hr_cart_syncs, pn_hr_writes, pn_hr_reads,
    pn_hr_interval_cycles, pn_hr_fallback_powerons, pn_hr_oam_read_approx, pn_hr_lands, pn_hr_predictions,
    pn_hr_a12_offers, pn_hr_frames_undrawn, pn_hr_frames_drawn, pn_hr_lines_drawn, pn_hr_services, pn_hr_spans,
    pn_hr_syncs;
uint64_t hr_iv_ppu_calls, hr_short_iv_dots, hr_sprite_span_dots, hr_raster_span_dots, hr_idle_bulk_dots, hr_tail_dots,
    hr_tail_calls, hr_dot_kind[6];
uint64_t ppu_native_raster_tiles, ppu_native_sprite_dots, ppu_native_sprite_spans;

#define PPU_TABLE_ROW(key, off, size) {#key, off, size},
const ppu_field ppu_fields[] = {PPU_FIELD_LIST(PPU_TABLE_ROW, PPU_TABLE_ROW)};
#undef PPU_TABLE_ROW
static_assert(sizeof(ppu_fields) / sizeof(ppu_fields[0]) == ppu_field_count);

namespace {

// Open-bus state saved by the OAM bulk store.
struct oam_store_io_state {
  uint8_t io_bus;
  uint64_t clock;
  uint64_t deadline[8];
  uint64_t next;
} oam_store_io;

bool native_engine() { return ppu_native_on != 0; }

// The clock the open-bus deadlines are measured on.
uint64_t io_clock() { return native_engine() ? ppu.nat.clock : ppu.io_decay_clock; }

void io_recompute_next() {
  uint64_t next = ppu_none;
  for (int b = 0; b < 8; ++b)
    if ((ppu.io_bus >> b) & 1)
      if (ppu.io_decay_deadline[b] < next) next = ppu.io_decay_deadline[b];
  ppu.io_decay_next = next;
}

// Drive the bits of `mask` onto the open bus and restart their decay from `clock`.
void io_refresh_at(uint8_t value, uint8_t mask, uint64_t clock) {
  const uint64_t deadline = clock > ppu_none - ppu_io_decay_dots ? ppu_none : clock + ppu_io_decay_dots;
  ppu.io_bus = static_cast<uint8_t>((ppu.io_bus & ~mask) | (value & mask));
  for (int b = 0; b < 8; ++b)
    if ((mask >> b) & 1) ppu.io_decay_deadline[b] = deadline;
  io_recompute_next();
}

void io_refresh(uint8_t value, uint8_t mask) { io_refresh_at(value, mask, io_clock()); }

// Clear every bit whose deadline has passed on `clock`.
void io_decay_to(uint64_t clock) {
  if (ppu.io_decay_next > clock) return;
  for (int b = 0; b < 8; ++b)
    if (((ppu.io_bus >> b) & 1) && ppu.io_decay_deadline[b] <= clock)
      ppu.io_bus = static_cast<uint8_t>(ppu.io_bus & ~(1u << b));
  io_recompute_next();
}

uint64_t cycle_end_target() { return ppu_access_dot(); }

void sync_cycle_end() {
  if (!ppu_link::isolated()) pn_sync(cycle_end_target());
}

uint8_t palette_read(uint16_t a) {
  const uint8_t value = ppu.palette[pn_palette_index(a)] & 0x3F;
  return ppu.greyscale ? (value & 0x30) : value;
}

bool oam_frozen_line() {
  if (!ppu_link::pal()) return false;
  uint16_t line, dot;
  uint8_t extra;
  pn_position(ppu.nat.clock, &line, &dot, &extra);
  return !extra && line >= 265 && line <= 310;
}

// Boards that may watch the picture bus while the renderer lags behind a status read: what the
// CPU sees of them follows the picture bus only through syncs of their own (register writes,
// MMC1's PRG accesses) or through the A12 prediction. Other watching boards keep every sync.
bool status_lag_board() {
  if (!hw_cart.watch) return true;
  switch (ppu_link::mapper()) {
    case 1:
    case 155:
    case 4:
    case 48:
    case 118:
    case 119:
    case 64:
    case 158:
      return true;
    default:
      return false;
  }
}

// The renderer at the dot a status read sees: brought there, or left behind when nothing it
// would run up to there can change what the read returns or what the clock sees
// (pn_status_quiet_until); the read then takes that dot as its clock.
uint64_t status_dot(uint64_t quiet) {
  const uint64_t at = cycle_end_target();
  if (at <= quiet) return at;
  sync_cycle_end();
  return ppu.nat.clock;
}

// $2002. The vertical-blank flag clears at the read's start; the others are sampled 7 ticks on.
uint8_t status_read() {
  // A pixel hook or a light gun sees the renderer's clock, so they keep every sync.
  const bool lag = !ppu_link::isolated() && !cyc_background_enabled && !hw_zapper.port && status_lag_board();
  const uint64_t quiet = lag ? pn_status_quiet_until() : 0;
  const uint64_t at = status_dot(quiet);
  io_decay_to(at);
  const ppu_native_block& n = ppu.nat;
  const uint64_t set_dot = n.frame_origin + uint64_t{n.extra_lines} * pn_line_dots + pn_vblank_line_pos + 1;
  if (!ppu.vblank && !n.vblank_started && at == set_dot) ppu.nat.vblank_suppressed = 1;
  const uint8_t was = ppu.vblank;
  ppu.vblank = 0;
  ppu_link::run_ticks(7);
  const uint64_t end = status_dot(quiet);
  uint8_t value = static_cast<uint8_t>(was << 7);
  if (ppu.nat.s0_dot != ppu_none && ppu.nat.s0_dot < end) value |= 0x40;
  if (ppu.nat.overflow_dot != ppu_none && ppu.nat.overflow_dot < end) value |= 0x20;
  value |= ppu.io_bus & 0x1F;
  ppu.addr_latch = 0;
  io_refresh_at(value, 0xE0, end);
  return value;
}

// Native reads.
uint8_t native_read(int reg) {
  ++pn_hr_reads;
  if (reg == 2) return status_read();
  sync_cycle_end();
  io_decay_to(ppu.nat.clock);
  switch (reg) {
    case 4: {
      ppu_link::run_ticks(7);
      sync_cycle_end();
      uint8_t value = ppu.oam[ppu.oam_addr];
      // The value is the OAM latch as the last dot run left it.
      uint16_t line, dot;
      if (pn_rendering_on_fetch_line_at(ppu.nat.clock - 1, &line, &dot)) {
        ++pn_hr_oam_read_approx;
        if (dot >= 1 && dot <= 64) {
          value = 0xFF;
        } else if (dot >= 257 && dot <= 320) {
          const int slot = (dot - 257) / 8;
          const int k = (dot - 257) % 8;
          value = ppu.oam2[slot * 4 + (k < 4 ? k : 3)];
        } else if (dot >= 321 || dot == 0) {
          value = ppu.oam2[0];
        } else if (line < 240) {
          value = pn_oam_scan_byte(line, dot);
        }
      }
      io_refresh(value, 0xFF);
      return value;
    }
    case 7: {
      hw_cart_ppu_data_read();
      const uint16_t a = ppu.v & 0x3FFF;
      uint8_t value;
      if (a >= 0x3F00)
        value = static_cast<uint8_t>((ppu.io_bus & 0xC0) | palette_read(a));
      else
        value = ppu.read_buffer;
      ppu.read_buffer = pn_vram_read(a);
      io_refresh(value, 0xFF);
      ppu_link::run_ticks(7);
      // The increment lands after the 7 ticks: the renderer draws up to there with the old v.
      sync_cycle_end();
      // During rendering the picture bus serves the read two dots on, and v moves then.
      if (pn_rendering_on_fetch_line())
        pn_read_strobe(ppu.nat.clock + 2);
      else
        pn_data_increment();
      pn_data_bus(a);
      return value;
    }
    default:
      return ppu.io_bus;
  }
}

void call_content_hook(int reg, uint16_t address, uint8_t value) {
  if (content_write_hook && !ppu_link::isolated()) content_write_hook(reg, address, value, ppu.inc32 ? 32 : 1);
}

void native_write(int reg, uint8_t value) {
  ++pn_hr_writes;
  const bool iso = ppu_link::isolated();
  if (reg == 0) {
    if (!iso) {
      const uint64_t end = cycle_end_target();
      pn_sync(end > 1 ? end - 1 : end);
      ppu.t = static_cast<uint16_t>((ppu.t & ~0x0C00) | (ppu_link::data_bus() & 3) << 10);
      pn_sync(end);
    }
  } else if (!iso) {
    sync_cycle_end();
  }
  const uint64_t D = ppu.nat.clock;
  io_refresh(value, 0xFF);
  const bool ntsc_phase2 = !ppu_link::pal() && ppu_link::align() == 2;
  switch (reg) {
    case 0: {
      ppu.t = static_cast<uint16_t>((ppu.t & ~0x0C00) | (value & 3) << 10);
      if (!iso) {
        ppu_link::run_ticks(2);
        sync_cycle_end();
      }
      const uint8_t old_sprite16 = ppu.sprite16, old_sprite_table = ppu.sprite_table, old_bg_table = ppu.bg_table;
      ppu.nmi_enable = (value >> 7) & 1;
      ppu.inc32 = (value >> 2) & 1;
      ppu.sprite_table = (value >> 3) & 1;
      ppu.bg_table = (value >> 4) & 1;
      ppu.sprite16 = (value >> 5) & 1;
      ppu.nat.old_bg_table = old_bg_table;
      ppu.nat.w2000_dot = D;
      if (old_sprite16 != ppu.sprite16 || old_sprite_table != ppu.sprite_table || old_bg_table != ppu.bg_table)
        pn.a12_valid = 0;
      break;
    }
    case 1: {
      // D already falls on the dot the alignment gives the access, so the delay is the
      // same at every alignment.
      const uint64_t delay = 2;
      ppu.w2001_value = value;
      pn_set_pending(pn_slot_2001_emphasis, D + 1, value);
      pn_set_pending(pn_slot_2001_output, D + delay - 1, value);
      pn_set_pending(pn_slot_2001_eval, D + delay, value);
      break;
    }
    case 2:
      break;
    case 3:
      ppu.oam_addr = value;
      break;
    case 4:
      if (pn_rendering_on_fetch_line() || oam_frozen_line()) {
        ppu.oam_addr = static_cast<uint8_t>((ppu.oam_addr + 4) & ~3);
      } else {
        ppu.oam[ppu.oam_addr] = (ppu.oam_addr & 3) == 2 ? (value & 0xE3) : value;
        ++ppu.oam_addr;
        pn.objects_valid = 0;
        if (ppu.sprite16) pn.a12_valid = 0;
      }
      break;
    case 5:
      ppu.nat.toggle_2005 = ppu.addr_latch;
      pn_set_pending(pn_slot_2005, D + (ntsc_phase2 ? 2 : 1) - 1, value);
      ppu.addr_latch ^= 1;
      break;
    case 6:
      if (!ppu.addr_latch) {
        ppu.t = static_cast<uint16_t>((value & 0x3F) << 8 | (ppu.t & 0xFF));
      } else {
        ppu.t = static_cast<uint16_t>((ppu.t & 0x7F00) | value);
        call_content_hook(6, ppu.t & 0x3FFF, value);
        pn_set_pending(pn_slot_2006, D + (ntsc_phase2 ? 5 : 4) - 1, ppu.t);
      }
      ppu.addr_latch ^= 1;
      break;
    case 7: {
      call_content_hook(7, ppu.v & 0x3FFF, value);
      ppu_link::run_ticks(7);
      sync_cycle_end();
      const uint16_t a = ppu.v & 0x3FFF;
      if (a >= 0x3F00)
        ppu.palette[pn_palette_index(a)] = value & 0x3F;
      else
        pn_vram_write(a, value);
      pn_data_increment();
      pn_data_bus(a);
      break;
    }
  }
  ppu_native_deadline = 0;
}

void derive_native_start() {
  pn_classify();
  hw_ppu_raster.capture = 0;
}

}  // namespace

// ---- time conversions ----

uint64_t ppu_target_dot(uint64_t T) {
  if (ppu_link::pal()) {
    const uint64_t d = 5 - ppu.nat.pal_phase;
    return T <= d ? 1 : (T - d - 1) / 5 + 2;
  }
  const uint64_t d = 4 - ppu_link::align();
  return T <= d ? 1 : (T - d - 1) / 4 + 2;
}

uint64_t ppu_dot_tick(uint64_t dot) {
  if (ppu_link::pal()) return 5 * dot + (5 - ppu.nat.pal_phase) - 4;
  return 4 * dot + (4 - ppu_link::align()) - 3;
}

uint64_t ppu_now_ticks() { return ppu_link::cycles() * ppu_link::ticks_per_cycle() + ppu_link::tick(); }

// Register accesses see the picture unit as it is at the end of their cycle.
uint64_t ppu_access_dot() { return ppu_target_dot(ppu_cycle_end_ticks()); }

uint64_t ppu_cycle_end_ticks() { return (ppu_link::cycles() + 1) * ppu_link::ticks_per_cycle() + ppu_link::tick(); }

// ---- lifecycle ----

void ppu_power_on() {
  reference_ppu_power_on();
  const uint64_t clock = ppu.nat.clock;
  std::memset(&ppu.nat, 0, sizeof ppu.nat);
  ppu.nat.clock = clock;
  std::memset(&hw_ppu_raster, 0, sizeof hw_ppu_raster);
  ppu.nat.s0_dot = ppu_none;
  ppu.nat.overflow_dot = ppu_none;
  for (uint64_t& due : ppu.nat.due) due = ppu_none;
  ppu.nat.clock = 1;
  ppu.nat.pal_phase = ppu_link::pal() ? ppu_link::pal_phase() % 5 : 0;
  ppu.nat.extra_lines = ppu_link::extra_scanlines();
  for (uint64_t& deadline : ppu.io_decay_deadline) deadline = 0;
  ppu.io_decay_next = ppu_none;
  std::memset(&pn, 0, sizeof pn);
  pn.a12_dot = ppu_none;

  const uint16_t mapper = ppu_link::mapper();
  const char* reason = nullptr;
  if (mapper == 5)
    reason = "mmc5_ppu_reads";
  else if (mapper == 96)
    reason = "nametable_fetch_latch";
  else if (mapper == 153 || mapper == 157)
    reason = "ppu_address_prg_lines";
  if (reason || ppu_test_force_reference) {
    ppu_native_on = 0;
    ppu_fallback_reason = reason;
    if (reason) {
      ++pn_hr_fallback_powerons;
      std::fprintf(stderr,
                   "[ppu native] mapper %u: reference picture for this cartridge (%s); counted on "
                   "HR_ppu_native\n",
                   static_cast<unsigned>(mapper), reason);
    }
    derive_native_start();
    ppu_native_deadline = ppu_none;
    return;
  }
  ppu_native_on = 1;
  ppu_fallback_reason = nullptr;
  ppu.nat.wanted = 1;
  ppu.nat.active = 1;
  pn_classify();
  hw_ppu_raster.capture = (picture_unobserved == 0 || hw_zapper.port != 0) ? 1 : 0;
  hw_ppu_raster.clock = ppu.nat.clock;
  pn_refresh_deadline();
}

// A loaded record comes from a file: every field the renderer uses as an index, a
// shift or a divisor is brought into its range, so a damaged state cannot reach past
// the record.
static void sanitize_loaded_record() {
  ppu.fine_x &= 7;
  ppu.emphasis &= 7;
  ppu.v &= 0x7FFF;
  ppu.t &= 0x7FFF;
  ppu.nat.pal_phase %= 5;
  if (ppu.oam2_addr > 32) ppu.oam2_addr = 32;
  if (ppu.nat.predictor[0] > 8) ppu.nat.predictor[0] = 8;
  if (ppu.nat.extra_lines > 262) ppu.nat.extra_lines = 262;
  if (ppu.nat.frame_origin > ppu.nat.clock) ppu.nat.frame_origin = ppu.nat.clock;
}

void ppu_state_reloaded() {
  sanitize_loaded_record();
  reference_ppu_state_reloaded();
  ppu_native_on = ppu.nat.active;
  pn_classify();
  pn.a12_valid = 0;
  pn.objects_valid = 0;
  pn.edges_valid = 0;
  if (ppu.nat.clock != hw_ppu_raster.clock) hw_ppu_raster.capture = 0;
  ppu_native_deadline = ppu_native_on ? 0 : ppu_none;
}

// ---- reference-engine clocking and the hand-over ----

void ppu_dot() {
  if (ppu_native_on) return;
  reference_ppu_dot();
  ++ppu.nat.clock;
  if (ppu.nat.wanted && ppu.scanline == 241 && ppu.dot == 1 && !hw_extra_timing.active) {
    for (uint64_t& due : ppu.nat.due) due = ppu_none;
    ppu.nat.s0_dot = ppu_none;
    ppu.nat.overflow_dot = ppu_none;
    ppu.nat.extra_lines = ppu_link::extra_scanlines();
    ppu.nat.frame_origin = ppu.nat.clock - uint64_t{ppu.nat.extra_lines} * pn_line_dots - (pn_vblank_line_pos + 1);
    ppu.nat.vblank_started = 1;
    ppu.nat.a12_level = hw_cart.a12;
    for (uint64_t& deadline : ppu.io_decay_deadline)
      if (deadline > ppu.io_decay_clock && deadline != ppu_none)
        deadline = deadline + ppu.nat.clock + 1 - ppu.io_decay_clock;
    io_recompute_next();
    hw_ppu_raster.capture = 0;
    ppu_native_on = 1;
    ppu.nat.active = 1;
    pn_classify();
    ++pn_hr_switches;
    ppu_native_deadline = 0;
  }
}

void ppu_half_dot() {
  if (ppu_native_on) return;
  reference_ppu_half_dot();
}

int ppu_clock_cpu_tail(int ticks) {
  if (ppu_native_on || dot_kind != 3 || ppu.dot >= 250) return 0;
  return reference_ppu_clock_cpu_tail(ticks);
}

// ---- native intervals, service, observe ----

uint16_t ppu_native_interval_limit() {
  if (!ppu_native_on) return reference_ppu_native_interval_limit();
  // Direct access paths would read the cartridge without the A12 level of the moment.
  if (ppu_native_cpu_follows_a12) return 0;
  if (ppu_native_deadline == 0) pn_refresh_deadline();
  const uint64_t c = ppu_link::ticks_per_cycle();
  const uint64_t now = ppu_link::cycles() * c;
  const uint64_t margin = ppu_link::pal() ? 18 : 14;
  if (ppu_native_deadline < now + margin) return 0;
  const uint64_t limit = (ppu_native_deadline - now - 2) / c;
  return static_cast<uint16_t>(limit > 65535 ? 65535 : limit);
}

void ppu_native_interval_run(uint32_t cycles, uint8_t phase) {
  if (ppu_native_on) {
    pn_hr_interval_cycles += cycles;
    return;
  }
  reference_ppu_native_interval_run(cycles, phase);
}

void ppu_native_service(uint64_t T) {
  ++pn_hr_services;
  if (ppu_native_on) {
    // The NMI sample comes before its tick's dot, and an interrupt raised by a dot (a board
    // counting A12 edges) reaches the processor only when the dot runs before the NMI
    // sample point, as the console does. So from the NMI tick through the IRQ tick the
    // renderer is brought only to the start of the NMI tick; a later tick of the cycle
    // finds the deadline still due. Nothing else looks at the picture unit on those ticks.
    const uint8_t tick = ppu_link::tick();
    const uint8_t nmi_tick = ppu_link::pal() ? 6 : 4, irq_tick = ppu_link::pal() ? 9 : 7;
    const uint64_t back = tick >= nmi_tick && tick <= irq_tick ? tick - nmi_tick + 1u : 0u;
    const uint64_t t = T > back ? T - back : 0;
    if (!ppu_link::isolated()) pn_sync(ppu_target_dot(t));
    pn_refresh_deadline();
  } else {
    ppu_native_deadline = ppu_none;
  }
}

void ppu_native_observe() {
  if (ppu_native_on && !ppu_link::isolated()) pn_sync(ppu_target_dot(ppu_now_ticks()));
}

void ppu_observe_line_changed() {
  if (ppu_native_on) ppu_native_deadline = 0;
}

void ppu_native_cart_write(uint16_t address, uint8_t after) {
  if (!ppu_native_on) return;
  const uint16_t mapper = ppu_link::mapper();
  // Only board registers can change what the picture shows; plain PRG-RAM
  // writes at $6000-$7FFF skip the sync unless the board keeps registers there.
  if (address >= 0x6000 && address < 0x8000) {
    switch (mapper) {
      case 34:
      case 41:
      case 86:
      case 87:
      case 101:
      case 140:
      case 184:
        break;
      default:
        // Whether PRG RAM takes the write can depend on A12 of this very cycle.
        if (!after && ppu_native_cpu_follows_a12) ppu_native_cart_access();
        return;
    }
  }
  if (!after) {
    ++pn_hr_cart_syncs;
    sync_cycle_end();
    return;
  }
  ppu_native_refresh_follow();
  if (mapper == 64 || mapper == 158 ||
      ((mapper == 4 || mapper == 48 || mapper == 118 || mapper == 119) && address >= 0xC000)) {
    pn.a12_valid = 0;
    ppu_native_deadline = 0;
  }
}

void ppu_native_cart_access() {
  ++pn_hr_a12_prg_edges;
  sync_cycle_end();
}

void ppu_native_refresh_follow() {
  ppu_native_cpu_follows_a12 = (ppu_native_on && hw_cart.watch && hw_cart_cpu_follows_a12()) ? 1 : 0;
}

// ---- registers ----

uint8_t ppu_read(uint16_t address) {
  const int reg = address & 7;
  return native_engine() ? native_read(reg) : reference_ppu_read(reg);
}

void ppu_write(uint16_t address, uint8_t value) {
  const int reg = address & 7;
  if (native_engine())
    native_write(reg, value);
  else
    reference_ppu_write(reg, value);
}

// ---- small interface ----

const char* cyc_ppu_implementation() { return "NATIVE"; }

void cyc_picture_unobserved(uint32_t mask, int set) {
  if (set)
    picture_unobserved |= mask;
  else
    picture_unobserved &= ~mask;
}

const hw_frame_line* cyc_frame_lines() { return hw_frame_lines; }
const uint8_t* cyc_frame_bg_opaque() { return &hw_frame_bg[0][0]; }
void cyc_mod_set_ppu_write_hook(ppu_content_write_hook hook) { content_write_hook = hook; }

// ---- hash and dump ----

namespace {

uint16_t compact_even(uint32_t word) {
  uint16_t out = 0;
  for (int k = 0; k < 16; ++k) out = static_cast<uint16_t>(out | ((word >> (2 * k)) & 1u) << k);
  return out;
}

// A copy of the record with the shift words presented as four plain 16-bit values.
void presented_copy(ppu_record* copy) {
  if (ppu_native_on && !ppu_link::isolated()) pn_sync(ppu_target_dot(ppu_now_ticks()));
  std::memcpy(copy, &ppu, sizeof ppu);
  uint8_t* bytes = reinterpret_cast<uint8_t*>(copy);
  const uint16_t words[4] = {compact_even(ppu.bg_shift), compact_even(ppu.bg_shift >> 1), compact_even(ppu.attr_shift),
                             compact_even(ppu.attr_shift >> 1)};
  std::memcpy(bytes + 172, words, sizeof words);
}

}  // namespace

uint64_t ppu_state_hash(uint64_t seed) {
  static ppu_record copy;
  presented_copy(&copy);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&copy);
  uint64_t h = 0;
  for (int r = 0; r < ppu_field_count; ++r)
    for (uint64_t i = 0; i < ppu_fields[r].size; ++i) h = h * 131 + bytes[ppu_fields[r].offset + i];
  return seed ^ ((seed << 6) + (seed >> 2) + 0x9E3779B97F4A7C15ull + h);
}

void ppu_state_dump(FILE* file) {
  static ppu_record copy;
  presented_copy(&copy);
  const uint8_t* bytes = reinterpret_cast<const uint8_t*>(&copy);
  for (int r = 0; r < ppu_field_count; ++r) {
    std::fprintf(file, "ppu.%s", ppu_fields[r].key);
    for (uint64_t i = 0; i < ppu_fields[r].size; ++i)
      std::fprintf(file, "%s%02X", i % 32 == 0 ? " " : "", bytes[ppu_fields[r].offset + i]);
    std::fputc('\n', file);
  }
}

// ---- OAM bulk store ----

uint32_t ppu_oam_store_window() {
  if (native_engine()) ppu_native_observe();
  const uint16_t line = ppu.scanline, dot = ppu.dot;
  const uint32_t end = ppu_link::pal() ? 265 : 261;
  if (line < 240 || line >= end) return 0;
  const uint32_t c = (end - line) * 341u - dot;
  return c > 2 ? c / 3 - 1 : c / 3;
}

void ppu_oam_store_begin() {
  oam_store_io.io_bus = ppu.io_bus;
  oam_store_io.clock = ppu.io_decay_clock;
  std::memcpy(oam_store_io.deadline, ppu.io_decay_deadline, sizeof oam_store_io.deadline);
  oam_store_io.next = ppu.io_decay_next;
}

void ppu_oam_store_commit(const uint8_t* data, uint32_t length, uint32_t first, uint32_t total) {
  ppu.io_bus = oam_store_io.io_bus;
  ppu.io_decay_clock = oam_store_io.clock;
  std::memcpy(ppu.io_decay_deadline, oam_store_io.deadline, sizeof oam_store_io.deadline);
  ppu.io_decay_next = oam_store_io.next;
  uint64_t clock = io_clock();
  for (uint32_t i = 0; i < length; ++i) {
    clock += i == 0 ? first : 6;
    io_decay_to(clock);
    const uint64_t deadline = clock > ppu_none - ppu_io_decay_dots ? ppu_none : clock + ppu_io_decay_dots;
    ppu.io_bus = data[i];
    for (uint64_t& d : ppu.io_decay_deadline) d = deadline;
    io_recompute_next();
    const uint8_t index = ppu.oam_addr++;
    ppu.oam[index] = (index & 3) == 2 ? (data[i] & 0xE3) : data[i];
  }
  const uint64_t spent = uint64_t{first} + 6ull * (length ? length - 1 : 0);
  if (total > spent) io_decay_to(clock + (total - spent));
  pn.objects_valid = 0;
  // 8x16 objects pick their pattern table, and so the A12 edges of the sprite fetches.
  if (ppu.sprite16) {
    pn.a12_valid = 0;
    ppu_native_deadline = 0;
  }
}

// ---- run profile ----

int hr_ppu_reason() {
  if (ppu_native_on) {
    if (ppu_native_deadline == 0) pn_refresh_deadline();
    const uint64_t c = ppu_link::ticks_per_cycle();
    const uint64_t now = ppu_link::cycles() * c;
    const uint64_t margin = ppu_link::pal() ? 18 : 14;
    if (ppu_native_deadline >= now + margin && ppu_native_deadline - now - 2 >= c) return 6;
    if (!pn.a12_valid || pn.a12_dot == ppu_none) return 3;
    if (ppu_native_deadline == ppu_dot_tick(pn.a12_dot) + 1) return 4;
    return 3;
  }
  if (dot_kind == 4) return ppu.dot < 334 ? 6 : 3;
  // Whatever the kind, an MMC3 fetching backgrounds from $1000 with A12 low waits for an edge.
  if (ppu_link::mapper() == 4 && ppu.bg_table && !hw_cart.a12) return 4;
  switch (dot_kind) {
    case 3:
      return ppu.dot > 246 ? 5 : 6;
    case 1:
      return 0;
    case 2:
      return 1;
    default:
      return 2;
  }
}

void hr_ppu_print() {
  hr_print("HR_ppu_frame calls=%llu dots=%llu rows=%llu\n", 0ull, 0ull, 0ull);
  hr_print(
      "HR_ppu_fullclock_dots unknown=%llu blank=%llu general=%llu render=%llu idle=%llu "
      "render_ge253=%llu tail_calls=%llu tail_dots=%llu\n",
      (unsigned long long)hr_dot_kind[0], (unsigned long long)hr_dot_kind[1], (unsigned long long)hr_dot_kind[2],
      (unsigned long long)hr_dot_kind[3], (unsigned long long)hr_dot_kind[4], (unsigned long long)hr_dot_kind[5],
      (unsigned long long)hr_tail_calls, (unsigned long long)hr_tail_dots);
  hr_print(
      "HR_ppu_interval_dots calls=%llu idle_bulk=%llu raster_span=%llu raster_tiles=%llu "
      "sprite_span=%llu short=%llu sprite_dots_ctr=%llu\n",
      (unsigned long long)hr_iv_ppu_calls, (unsigned long long)hr_idle_bulk_dots,
      (unsigned long long)hr_raster_span_dots, (unsigned long long)ppu_native_raster_tiles,
      (unsigned long long)hr_sprite_span_dots, (unsigned long long)hr_short_iv_dots,
      (unsigned long long)ppu_native_sprite_dots);
  hr_print(
      "HR_ppu_native on=%d fallback=%s fallback_powerons=%llu syncs=%llu spans=%llu "
      "services=%llu reads=%llu writes=%llu cart_syncs=%llu lands=%llu frames_drawn=%llu "
      "frames_undrawn=%llu lines_drawn=%llu a12_offers=%llu irq_predictions=%llu "
      "interval_cycles=%llu oam_read_approx=%llu hdpack_frames_unserved=%llu pipe_approx=%llu "
      "a12_prg_edges=%llu hdpack_switches=%llu\n",
      ppu_native_on, ppu_fallback_reason ? ppu_fallback_reason : "none", (unsigned long long)pn_hr_fallback_powerons,
      (unsigned long long)pn_hr_syncs, (unsigned long long)pn_hr_spans, (unsigned long long)pn_hr_services,
      (unsigned long long)pn_hr_reads, (unsigned long long)pn_hr_writes, (unsigned long long)pn_hr_cart_syncs,
      (unsigned long long)pn_hr_lands, (unsigned long long)pn_hr_frames_drawn, (unsigned long long)pn_hr_frames_undrawn,
      (unsigned long long)pn_hr_lines_drawn, (unsigned long long)pn_hr_a12_offers,
      (unsigned long long)pn_hr_predictions, (unsigned long long)pn_hr_interval_cycles,
      (unsigned long long)pn_hr_oam_read_approx, 0ull, (unsigned long long)pn_hr_pipe_approx,
      (unsigned long long)pn_hr_a12_prg_edges, (unsigned long long)pn_hr_switches);
}

// ---- position for the boards' trace lines ----

namespace cart {
void ppu_trace_position(uint32_t* cycle, uint32_t* scanline, uint32_t* dot, uint32_t* vbus) {
  // While the native renderer shows a fetch edge, the position is that edge's dot.
  if (ppu_native_on && pn_edge_dot != ppu_none) {
    uint16_t line, d;
    uint8_t extra;
    pn_position(pn_edge_dot, &line, &d, &extra);
    *cycle = static_cast<uint32_t>(pn_edge_dot);
    *scanline = line;
    *dot = d;
    *vbus = static_cast<uint32_t>(ppu.nat.a12_level) << 12;
    return;
  }
  *cycle = static_cast<uint32_t>(ppu.nat.clock);
  *scanline = ppu.scanline;
  *dot = ppu.dot;
  *vbus = ppu.vbus;
}
}  // namespace cart
