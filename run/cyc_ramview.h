// RAM views (translated code for game code copied into RAM) and the capture log of the RAM
// code that ran on the interpreter with no view, merged across runs into a text file.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

void cyc_ramview_power_on();
void cyc_ramview_revalidate();  // every view unknown again
uint32_t cyc_ramview_count();
// A valid view containing pc, or -1. This program has no views; the run loop asks before every
// interpreted instruction, so the answer is inline.
inline int cyc_ramview_find(uint16_t) { return -1; }
void cyc_ramview_run(int index);
void cyc_ramview_frame_end();
void cyc_ramview_list(FILE* out);
// The views' counters, 56 bytes: [0] the cycles run in views, then entries, validated, rejected,
// invalidated by stores, block exits and RAM instructions interpreted.
extern uint64_t cyc_ramview_stats[7];
// Set while a store may have changed RAM that a view was compiled from; cleared when the views are
// checked again. With no views in this program nothing sets it.
extern uint8_t cyc_ram_code_dirty;

// The views' validity, saved with the machine state.
size_t cyc_ramview_validity_size();
void cyc_ramview_validity_get(uint8_t* out);
void cyc_ramview_validity_set(const uint8_t* in);

// Capture: tables of the RAM instructions, 1 KiB code snapshots and volatile bytes.
void cyc_ramview_capture_start();
bool cyc_ramview_capturing();
void cyc_ramview_interp(uint16_t pc);  // before each interpreted instruction on the RAM path
// Merges the file at path into the tables and rewrites it; the number of instruction lines,
// or 0xFFFFFFFF when not capturing or the file cannot be written.
uint32_t cyc_ramview_capture_write(const char* path, const char* program_name);
// Adds the records of a capture-log text to the tables (what the write merges).
void cyc_ramview_capture_merge(const char* text, size_t size);
uint32_t cyc_ramview_capture_dropped();

constexpr uint32_t cyc_ramview_capture_addresses = 0x800 + 0x8000;  // $0000-$07FF, $6000-$DFFF
constexpr uint32_t cyc_ramview_block_bytes = 1024;
constexpr uint32_t cyc_ramview_snapshot_bytes = cyc_ramview_block_bytes + 2;
constexpr uint32_t cyc_ramview_max_snapshots = 256;  // per block
constexpr uint32_t cyc_ramview_max_insns = 32767;    // per address
