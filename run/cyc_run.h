// The frame run loop: runs the console one video frame at a time and picks, before
// every instruction, how it runs (translated code, a RAM view or the interpreter).
#pragma once

#include <cstdint>

// Run-loop flags.
extern uint8_t hw_frame_done;     // leave the instruction loop now (kept by the bus)
extern uint8_t hw_frame_end_hit;  // the frame end was really reached
extern uint8_t hw_observe_hit;    // the stop came from the observe line
extern int32_t hw_observe_line;   // scanline of the mid-frame stop; -1 = never
extern void (*cyc_run_observer)();
extern uint8_t cyc_run_native;  // 1 = translated code and RAM views allowed
extern uint8_t cyc_hooks_armed;
extern uint8_t cyc_hook_hit;
extern int32_t cyc_hook_passed;  // site whose plugins ran without moving the PC; -1 = none
extern uint32_t cyc_ring_frame;
// Set while the instruction ring must not record (isolated mod calls run the game's code out of
// its course). This build keeps no instruction ring, so nothing reads it yet.
extern uint8_t cyc_ring_muted;
extern uint64_t hr_frames;

// Interpreter statistics.
extern uint64_t cyc_run_native_cycles;
extern uint64_t cyc_run_interp_rom_cycles;
extern uint64_t cyc_run_interp_ram_cycles;
extern uint64_t cyc_run_interp_other_cycles;
extern uint64_t cyc_run_interp_prg_ram_cycles;
extern uint64_t cyc_run_interp_rom_instructions;
extern uint64_t cyc_run_interp_ram_instructions;
extern uint64_t cyc_run_overlay_interp_cycles;
extern uint64_t cyc_run_overlay_interp_instructions;

// Miss tables, owned by the host; null = not counting.
extern uint32_t* cyc_run_miss;
extern uint32_t* cyc_run_ram_miss;
extern uint8_t* cyc_run_ram_opcodes;

// The 9-byte processor snapshot.
#pragma pack(push, 1)
struct cyc_cpu_state_record {
  uint16_t pc;
  uint8_t a;
  uint8_t x;
  uint8_t y;
  uint8_t s;
  uint8_t p;
  uint8_t nmi;
  uint8_t irq;
};
#pragma pack(pop)
static_assert(sizeof(cyc_cpu_state_record) == 9);

enum : int {
  cyc_isolated_reached = 0,
  cyc_isolated_frame_done = 1,
  cyc_isolated_stack_rose = 2,
  cyc_isolated_jammed = 3,
};

void cyc_run_frame();
int cyc_run_isolated(uint16_t target_pc, uint8_t target_s);
void cyc_run_power_on();
void cyc_cpu_state(cyc_cpu_state_record* out);
uint64_t cyc_run_miss_slots();
uint32_t cyc_run_miss_index(uint16_t address);
void cyc_run_miss_decode(uint32_t index, uint32_t* bank, uint16_t* address);
void dispatch();
// Whether the run loop asks the RAM views about this PC: always with the program image as loaded;
// with a patched image only in PRG RAM on boards whose RAM may hold code.
bool cyc_run_offers_ramview(uint16_t pc);
