// Native catch-up renderer: keeps its own dot clock in `ppu.nat` and catches up
// whole spans of dots whenever something outside can observe the picture unit.
#pragma once

#include <cstdint>

#include "hardware/hw_ppu.h"

// Pending register effects (slots of `ppu.nat.due`).
enum : uint8_t {
  pn_slot_2001_output = 0,
  pn_slot_2001_emphasis = 1,
  pn_slot_2005 = 2,
  pn_slot_2006 = 3,
  pn_slot_2001_eval = 4,
};

// Frame geometry in dots.
constexpr uint64_t pn_line_dots = 341;
constexpr uint64_t pn_vblank_line_pos = 241 * pn_line_dots;     // line 241, dot 0
constexpr uint64_t pn_prerender_pos_ntsc = 261 * pn_line_dots;  // line 261, dot 0

// One line's A12 transitions as the pattern fetches drive them, after dropping the
// short low pulses between two high fetches.
struct pn_edge {
  uint16_t dot;
  uint8_t level;
  uint8_t zero;
};
struct pn_edge_entry {
  uint8_t count;
  uint8_t valid;
  pn_edge edges[46];
};
static_assert(sizeof(pn_edge) == 4);
static_assert(sizeof(pn_edge_entry) == 186);
// Indexed by sprite-slot levels | background-table level << 8 | start-at-dot-1 << 9.
extern pn_edge_entry pn_edges_cache[1024];
// Dot of the fetch edge being shown to the board, all ones outside such a report.
extern uint64_t pn_edge_dot;

// The A12 edges of one fetching line, cached: a first entry with the level of the
// line's first fetch dot (dot 0, or dot 1 with `start_at_dot1`: a line whose dot 0
// drives no pattern address), then the changes. `bg_level` is the background table,
// `slot_levels` bit i = sprite slot i.
const pn_edge_entry& pn_line_edges(uint8_t start_at_dot1, uint8_t bg_level, uint8_t slot_levels);

// Renderer working data (not saved; rebuilt on demand).
struct pn_work {
  uint8_t line_count[240];
  uint8_t line_list[240][8];
  uint8_t objects_valid;
  uint8_t objects_height;
  uint8_t edges_valid;
  uint8_t nt_override;  // board answers nametable reads itself
  uint8_t mmc2_style;   // mappers 9 and 10
  uint8_t fast_path;    // pattern reads go straight through the CHR page table
  uint8_t nt_a10;       // board picks the nametable page
  uint8_t a12_valid;
  uint8_t watches_reads;  // board sees pattern read strobes
  uint64_t a12_dot;
  uint64_t a12_horizon;
  const char* fallback_reason;
};
extern pn_work pn;

// Test switch: service the renderer on every master tick, and draw every dot on the dot
// loop, so a run can be compared with the deadline-driven one and its tile paths.
extern uint8_t pn_test_eager_sync;
// 1 (default): a line's background fetches through plain pages, and its sprite fetches, take one
// tight loop when no A12 report could do anything; 0 (tests) keeps the dot-by-dot steps, the oracle.
extern uint8_t pn_plain_tiles_enabled;
// Test switch: the whole-line renderer takes its A12-watching form on every line a board watches.
extern uint8_t pn_test_watch_every_line;

void pn_sync(uint64_t target);
void pn_advance(uint64_t target);
void pn_refresh_deadline();
// The latest dot a $2002 read may take its flags at while the renderer stays where it is:
// running the renderer up to any earlier dot raises or clears no status flag (no vertical-blank
// edge, no sprite evaluation, no output dot that can hit sprite 0), applies no pending register
// effect and passes no dot the clock or the A12 prediction waits for. The renderer's own clock
// when it cannot tell.
uint64_t pn_status_quiet_until();
void pn_classify();
void pn_object_table();
// Lowers `best` to the first of a frame's clock events (vertical-blank edges, the pre-render
// line, the observe line) at or after `now`, for a frame at `origin` with `extra` lines.
void pn_frame_events(uint64_t& best, uint64_t origin, uint16_t extra, uint64_t now);
void pn_data_increment();
// A $2007 read during rendering: the picture bus serves it on the given dot.
void pn_read_strobe(uint64_t dot);
void pn_data_bus(uint16_t address);

// Pending effect bookkeeping used by the register paths.
void pn_set_pending(int slot, uint64_t due, uint16_t value);

// Frame geometry of the current region.
uint32_t pn_frame_lines();     // 262 NTSC, 312 PAL
uint32_t pn_prerender_line();  // 261 NTSC, 311 PAL

// Position of the last dot run (line with extra lines folded into 240, dot in line).
void pn_position(uint64_t clock, uint16_t* line, uint16_t* dot, uint8_t* in_extra);

// Memory access shared with the register paths.
uint8_t pn_vram_read(uint16_t address);  // pattern and nametable space, no palette
void pn_vram_write(uint16_t address, uint8_t value);
uint16_t pn_nt_index(uint16_t address);
uint8_t pn_palette_index(uint16_t address);
// The byte the sprite scan moves on dot `dot` (65-256) of visible line `line`: OAM at
// the address the scan that started at this line's dot 65 has reached, or secondary OAM
// read back once it is full or the scan has wrapped; elsewhere OAM at the OAM address.
uint8_t pn_oam_scan_byte(uint16_t line, uint16_t dot);
// Rendering is enabled (evaluation enables) on a line that fetches, at the dot of `clock`
// (its line and dot in line returned), or at the renderer's clock.
bool pn_rendering_on_fetch_line_at(uint64_t clock, uint16_t* line, uint16_t* dot);
bool pn_rendering_on_fetch_line();
