// Picture unit: the `ppu` record (a save-state format), its registers, the frame
// buffers and the entry points that the machine core calls.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored little-endian");

// Persistent state of the native catch-up renderer, inside the `ppu` record.
struct ppu_native_block {
  uint64_t clock;         // next dot to run; 1 at power-on
  uint64_t frame_origin;  // dot number of line 0, dot 0 of the current frame
  uint64_t s0_dot;        // predicted sprite-0 hit dot, all ones = none
  uint64_t overflow_dot;  // predicted sprite overflow dot, all ones = none
  uint64_t due[5];        // pending register effects, all ones = none
  uint16_t value[4];      // values of pending effects 0-3
  uint16_t value4;        // value of pending effect 4
  uint8_t toggle_2005;    // write toggle seen by the pending $2005 write
  uint8_t reserved83;
  uint16_t extra_lines;  // extra lines of the current frame
  uint8_t vblank_started;
  uint8_t vblank_suppressed;
  uint8_t a12_level;
  uint8_t reserved89[7];
  uint64_t copy_dot;      // dot of the last t-to-v copy by $2006
  uint64_t w2000_dot;     // dot of the last $2000 write
  uint16_t copy_old_v;    // v before that copy
  uint8_t old_bg_table;   // bg_table before the last $2000 write
  uint8_t predictor[76];  // sprite-0 hit and overflow predictor scratch
  uint8_t wanted;         // native renderer wanted
  uint8_t active;         // native renderer active
  uint8_t pal_phase;      // PAL dot phase 0-4 of the native clock
  uint8_t reserved194[6];
};
static_assert(sizeof(ppu_native_block) == 200);

// The field list: key, member, offset, size. Rows marked V are views of the
// interleaved shift words; the hash and dump present them de-interleaved.
// clang-format off
#define PPU_FIELD_LIST(F, V)                                                         \
  F(scanline, 0, 2) F(dot, 2, 2) F(odd_frame, 4, 1) F(skipped_dot, 5, 1)             \
  F(nmi_enable, 6, 1) F(inc32, 7, 1) F(sprite16, 8, 1) F(sprite_table, 9, 1)         \
  F(bg_table, 10, 1) F(greyscale, 11, 1) F(emphasis, 12, 1) F(show_bg8, 13, 1)       \
  F(show_spr8, 14, 1) F(show_bg, 15, 1) F(show_spr, 16, 1) F(eval_bg, 17, 1)         \
  F(eval_spr, 18, 1) F(instant_bg, 19, 1) F(instant_spr, 20, 1)                      \
  F(render_count, 21, 1) F(w2001_value, 22, 1) F(w2001_delay, 23, 1)                 \
  F(w2001_emph_delay, 24, 1) F(w2001_oam_delay, 25, 1)                               \
  F(w2001_was_rendering, 26, 1) F(w2005_value, 27, 1) F(w2005_delay, 28, 1)          \
  F(w2006_delay, 29, 1) F(copy_v, 30, 1) F(w2006_value, 32, 2)                       \
  F(w2006_old_v, 34, 2) F(v, 36, 2) F(t, 38, 2) F(fine_x, 40, 1)                     \
  F(addr_latch, 41, 1) F(vblank, 42, 1) F(s0hit, 43, 1) F(s0hit_late, 44, 1)         \
  F(s0hit_pending1, 45, 1) F(s0hit_pending2, 46, 1) F(can_s0hit, 47, 1)              \
  F(overflow, 48, 1) F(overflow_late, 49, 1) F(vset, 50, 1) F(vset_latch1, 51, 1)    \
  F(vset_latch2, 52, 1) F(vblank_pending, 53, 1) F(read2002, 54, 1)                  \
  F(io_bus, 55, 1) F(io_decay_clock, 56, 8) F(io_decay_deadline, 64, 64)             \
  F(read_buffer, 136, 1) F(oam_addr, 137, 1) F(vbus, 138, 2)                         \
  F(octal_latch, 140, 1) F(ale, 141, 1) F(rd, 142, 1) F(wr, 143, 1)                  \
  F(rd_sr, 144, 1) F(wr_sr, 145, 1) F(rl, 146, 5) F(wl, 151, 5) F(pd_rb, 156, 1)     \
  F(rd_ale, 157, 1) F(wr_ale, 158, 1) F(db_par, 159, 1) F(tstep_latch, 160, 1)       \
  F(blnk_latch, 161, 1) F(pal_enable, 162, 1) F(write_data, 163, 1)                  \
  F(par_chr, 164, 2) F(fetch_data, 166, 1) F(commit, 167, 1) F(lo_plane, 168, 1)     \
  F(hi_plane, 169, 1) F(attribute, 170, 1) F(attr_latch, 171, 1)                     \
  V(bg_lo, 172, 2) V(bg_hi, 174, 2) V(attr_lo, 176, 2) V(attr_hi, 178, 2)            \
  F(oam2, 180, 32) F(oam2_addr, 212, 1) F(oam2_full, 213, 1) F(oam2_reset, 214, 1)   \
  F(eval_tick, 215, 1) F(eval_wrapped, 216, 1) F(eval_nine, 217, 1)                  \
  F(eval_odd_corrupt, 218, 1) F(sprite_row, 220, 2) F(oam_buffer_in, 222, 1)         \
  F(oam_buffer, 223, 1) F(oam_latch, 224, 1) F(spr_lo, 225, 8) F(spr_hi, 233, 8)     \
  F(spr_attr, 241, 8) F(spr_x, 249, 8) F(load_tile, 257, 1) F(load_attr, 258, 1)     \
  F(next_has_s0, 259, 1) F(cur_has_s0, 260, 1) F(oamc_disabled, 261, 1)              \
  F(oamc_disabled_now, 262, 1) F(oamc_pending, 263, 1) F(oamc_index, 264, 1)         \
  F(oamc_reenabled, 265, 1) F(palc_disabled, 266, 1) F(palc_v_left, 267, 1)          \
  F(color, 268, 4) F(nat, 4656, 200)
// clang-format on

struct ppu_record {
  uint16_t scanline;
  uint16_t dot;
  uint8_t odd_frame;
  uint8_t skipped_dot;
  uint8_t nmi_enable;
  uint8_t inc32;
  uint8_t sprite16;
  uint8_t sprite_table;
  uint8_t bg_table;
  uint8_t greyscale;
  uint8_t emphasis;
  uint8_t show_bg8;
  uint8_t show_spr8;
  uint8_t show_bg;
  uint8_t show_spr;
  uint8_t eval_bg;
  uint8_t eval_spr;
  uint8_t instant_bg;
  uint8_t instant_spr;
  uint8_t render_count;
  uint8_t w2001_value;
  uint8_t w2001_delay;
  uint8_t w2001_emph_delay;
  uint8_t w2001_oam_delay;
  uint8_t w2001_was_rendering;
  uint8_t w2005_value;
  uint8_t w2005_delay;
  uint8_t w2006_delay;
  uint8_t copy_v;
  uint8_t reserved31;
  uint16_t w2006_value;
  uint16_t w2006_old_v;
  uint16_t v;
  uint16_t t;
  uint8_t fine_x;
  uint8_t addr_latch;
  uint8_t vblank;
  uint8_t s0hit;
  uint8_t s0hit_late;
  uint8_t s0hit_pending1;
  uint8_t s0hit_pending2;
  uint8_t can_s0hit;
  uint8_t overflow;
  uint8_t overflow_late;
  uint8_t vset;
  uint8_t vset_latch1;
  uint8_t vset_latch2;
  uint8_t vblank_pending;
  uint8_t read2002;
  uint8_t io_bus;
  uint64_t io_decay_clock;
  uint64_t io_decay_deadline[8];
  uint64_t io_decay_next;  // earliest pending deadline, all ones = none
  uint8_t read_buffer;
  uint8_t oam_addr;
  uint16_t vbus;
  uint8_t octal_latch;
  uint8_t ale;
  uint8_t rd;
  uint8_t wr;
  uint8_t rd_sr;
  uint8_t wr_sr;
  uint8_t rl[5];
  uint8_t wl[5];
  uint8_t pd_rb;
  uint8_t rd_ale;
  uint8_t wr_ale;
  uint8_t db_par;
  uint8_t tstep_latch;
  uint8_t blnk_latch;
  uint8_t pal_enable;
  uint8_t write_data;
  uint16_t par_chr;
  uint8_t fetch_data;
  uint8_t commit;
  uint8_t lo_plane;
  uint8_t hi_plane;
  uint8_t attribute;
  uint8_t attr_latch;
  uint32_t bg_shift;    // bg_lo bit k at bit 2k, bg_hi bit k at bit 2k+1
  uint32_t attr_shift;  // attr_lo / attr_hi interleaved the same way
  uint8_t oam2[32];
  uint8_t oam2_addr;
  uint8_t oam2_full;
  uint8_t oam2_reset;
  uint8_t eval_tick;
  uint8_t eval_wrapped;
  uint8_t eval_nine;
  uint8_t eval_odd_corrupt;
  uint8_t reserved219;
  uint16_t sprite_row;
  uint8_t oam_buffer_in;
  uint8_t oam_buffer;
  uint8_t oam_latch;
  uint8_t spr_lo[8];
  uint8_t spr_hi[8];
  uint8_t spr_attr[8];
  uint8_t spr_x[8];
  uint8_t load_tile;
  uint8_t load_attr;
  uint8_t next_has_s0;
  uint8_t cur_has_s0;
  uint8_t oamc_disabled;
  uint8_t oamc_disabled_now;
  uint8_t oamc_pending;
  uint8_t oamc_index;
  uint8_t oamc_reenabled;
  uint8_t palc_disabled;
  uint8_t palc_v_left;
  uint8_t color[4];
  uint8_t oam[256];
  uint8_t palette[32];
  uint8_t ciram[4096];
  ppu_native_block nat;
};

#define PPU_ASSERT_FIELD(key, off, size)                                    \
  static_assert(offsetof(ppu_record, key) == (off), "ppu." #key " offset"); \
  static_assert(sizeof(ppu_record::key) == (size), "ppu." #key " size");
#define PPU_ASSERT_VIEW(key, off, size)
PPU_FIELD_LIST(PPU_ASSERT_FIELD, PPU_ASSERT_VIEW)
#undef PPU_ASSERT_FIELD
#undef PPU_ASSERT_VIEW
static_assert(sizeof(ppu_record) == 4856);
static_assert(offsetof(ppu_record, reserved31) == 31);
static_assert(offsetof(ppu_record, reserved219) == 219);
static_assert(offsetof(ppu_record, io_decay_next) == 128);
static_assert(offsetof(ppu_record, bg_shift) == 172);
static_assert(offsetof(ppu_record, attr_shift) == 176);
static_assert(offsetof(ppu_record, oam) == 272);
static_assert(offsetof(ppu_record, palette) == 528);
static_assert(offsetof(ppu_record, ciram) == 560);
static_assert(offsetof(ppu_native_block, frame_origin) == 8);
static_assert(offsetof(ppu_native_block, s0_dot) == 16);
static_assert(offsetof(ppu_native_block, overflow_dot) == 24);
static_assert(offsetof(ppu_native_block, due) == 32);
static_assert(offsetof(ppu_native_block, value) == 72);
static_assert(offsetof(ppu_native_block, value4) == 80);
static_assert(offsetof(ppu_native_block, toggle_2005) == 82);
static_assert(offsetof(ppu_native_block, extra_lines) == 84);
static_assert(offsetof(ppu_native_block, vblank_started) == 86);
static_assert(offsetof(ppu_native_block, vblank_suppressed) == 87);
static_assert(offsetof(ppu_native_block, a12_level) == 88);
static_assert(offsetof(ppu_native_block, copy_dot) == 96);
static_assert(offsetof(ppu_native_block, w2000_dot) == 104);
static_assert(offsetof(ppu_native_block, copy_old_v) == 112);
static_assert(offsetof(ppu_native_block, old_bg_table) == 114);
static_assert(offsetof(ppu_native_block, predictor) == 115);
static_assert(offsetof(ppu_native_block, wanted) == 191);
static_assert(offsetof(ppu_native_block, active) == 192);
static_assert(offsetof(ppu_native_block, pal_phase) == 193);
static_assert(std::is_standard_layout_v<ppu_record> && std::is_trivially_copyable_v<ppu_record>);

// One row of the state table: key, byte offset, byte count.
struct ppu_field {
  const char* key;
  uint64_t offset;
  uint64_t size;
};
extern const ppu_field ppu_fields[];
constexpr int ppu_field_count = 110;

// One line record of the frame, written at the start of each visible line.
struct hw_frame_line {
  uint16_t v;
  uint8_t fine_x;
  uint8_t ctrl;  // sprite_table << 3 | bg_table << 4 | sprite16 << 5
  uint8_t mask;  // effective $2001 reassembled
  uint8_t zero;
};
static_assert(sizeof(hw_frame_line) == 6);

// Raster bookkeeping for the background renderer; only the first two fields are settled.
struct hw_ppu_raster_record {
  uint64_t clock;   // native clock at the last sync
  uint8_t capture;  // raster capture on
  uint8_t reserved0[3];
  // The last change of the output enables on a fetching line while capturing: the count of
  // such changes, where it landed and the enables after it (show_bg | show_spr << 1).
  uint32_t enable_changes;
  uint16_t enable_line;
  uint16_t enable_dot;
  uint8_t enable_mask;
  uint8_t reserved[323];
};
static_assert(sizeof(hw_ppu_raster_record) == 344);
static_assert(offsetof(hw_ppu_raster_record, capture) == 8);

extern ppu_record ppu;
extern uint16_t hw_frame_index[240][256];
extern uint8_t hw_frame_bg[240][256];
extern hw_frame_line hw_frame_lines[240];
extern hw_ppu_raster_record hw_ppu_raster;

extern uint8_t ppu_native_on;
extern uint64_t ppu_native_deadline;  // master ticks; 0 = compute again; all ones = never
// Set while the native renderer runs and the board's CPU-side mapping follows A12: CPU
// accesses to the cartridge then bring the renderer up to the access first.
extern uint8_t ppu_native_cpu_follows_a12;
extern uint8_t dot_kind;
extern uint8_t sm_rest;
extern uint32_t picture_unobserved;
using ppu_content_write_hook = void (*)(int reg, uint16_t address, uint8_t value, int increment);
extern ppu_content_write_hook content_write_hook;
extern const char* ppu_fallback_reason;

// Run-profile counters.
extern uint64_t pn_hr_switches, pn_hr_a12_prg_edges, pn_hr_pipe_approx, pn_hr_cart_syncs, pn_hr_writes, pn_hr_reads,
    pn_hr_interval_cycles, pn_hr_fallback_powerons, pn_hr_oam_read_approx, pn_hr_lands, pn_hr_predictions,
    pn_hr_a12_offers, pn_hr_frames_undrawn, pn_hr_frames_drawn, pn_hr_lines_drawn, pn_hr_services, pn_hr_spans,
    pn_hr_syncs;
extern uint64_t hr_iv_ppu_calls, hr_short_iv_dots, hr_sprite_span_dots, hr_raster_span_dots, hr_idle_bulk_dots,
    hr_tail_dots, hr_tail_calls, hr_dot_kind[6];
extern uint64_t ppu_native_raster_tiles, ppu_native_sprite_dots, ppu_native_sprite_spans;

constexpr uint64_t ppu_none = ~uint64_t{0};
constexpr uint64_t ppu_io_decay_dots = 1786830;

// Entry points.
void ppu_power_on();
void ppu_state_reloaded();
void ppu_dot();
void ppu_half_dot();
int ppu_clock_cpu_tail(int ticks);
uint16_t ppu_native_interval_limit();
void ppu_native_interval_run(uint32_t cycles, uint8_t phase);
void ppu_native_service(uint64_t T);
void ppu_native_observe();
// The observe line may change between frames: the native renderer derives its next stop again,
// else a stop computed before the change (at power-on) would pass the new line unseen.
void ppu_observe_line_changed();
void ppu_native_cart_write(uint16_t address, uint8_t after);
void ppu_native_cart_access();  // sync for a CPU cartridge access while the flag above is set
void ppu_native_refresh_follow();
uint8_t ppu_read(uint16_t address);
void ppu_write(uint16_t address, uint8_t value);
const char* cyc_ppu_implementation();
void cyc_picture_unobserved(uint32_t mask, int set);
const hw_frame_line* cyc_frame_lines();
const uint8_t* cyc_frame_bg_opaque();
void cyc_mod_set_ppu_write_hook(ppu_content_write_hook hook);
uint64_t ppu_state_hash(uint64_t seed);
void ppu_state_dump(FILE* file);
uint32_t ppu_oam_store_window();
void ppu_oam_store_begin();
void ppu_oam_store_commit(const uint8_t* data, uint32_t length, uint32_t first, uint32_t total);
int hr_ppu_reason();
void hr_ppu_print();

// Time conversions between master ticks and native dots.
uint64_t ppu_target_dot(uint64_t T);
uint64_t ppu_dot_tick(uint64_t dot);
uint64_t ppu_now_ticks();  // the current master time during an access
uint64_t ppu_cycle_end_ticks();
uint64_t ppu_access_dot();  // dot a register access of this cycle syncs to

// NMI output of the picture unit, as the clock samples it.
inline uint8_t ppu_nmi_output() { return ppu.nmi_enable & ppu.vblank; }

namespace cart {
// Picture-unit cycle, scan line, dot and address bus at this moment, for the boards' trace lines.
void ppu_trace_position(uint32_t* cycle, uint32_t* scanline, uint32_t* dot, uint32_t* vbus);
}  // namespace cart
