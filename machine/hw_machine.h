// The machine record: CPU-side bus latches, master-clock position and console RAM, the
// timing records, and the bus/clock that every CPU cycle goes through.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "machine/cyc_services.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are stored little-endian");
static_assert(sizeof(void*) == 8, "x86-64 only");

// Saved raw in save states: the layout is a file format.
struct hw_record {
  uint8_t tick;   // next master tick to run inside the current CPU cycle
  uint8_t align;  // CPU/picture-unit phase 0-3 (NTSC)
  uint8_t reserved0[6];
  uint64_t cycles;      // CPU cycles since power-on, DMA cycles included
  uint16_t cpu_addr;    // address of the CPU's current bus cycle
  uint8_t cpu_reading;  // 1 read or fetch, 0 write
  uint8_t data_bus;     // open-bus value
  uint8_t internal_bus;
  uint8_t data_driven;  // 1 when the last read was driven by a device
  uint8_t irq_line;     // nonzero while any source asserts the shared IRQ line
  uint8_t ram[2048];
  uint8_t reserved1;
};
static_assert(sizeof(hw_record) == 2072);
static_assert(offsetof(hw_record, tick) == 0);
static_assert(offsetof(hw_record, align) == 1);
static_assert(offsetof(hw_record, reserved0) == 2);
static_assert(offsetof(hw_record, cycles) == 8);
static_assert(offsetof(hw_record, cpu_addr) == 16);
static_assert(offsetof(hw_record, cpu_reading) == 18);
static_assert(offsetof(hw_record, data_bus) == 19);
static_assert(offsetof(hw_record, internal_bus) == 20);
static_assert(offsetof(hw_record, data_driven) == 21);
static_assert(offsetof(hw_record, irq_line) == 22);
static_assert(offsetof(hw_record, ram) == 23);
static_assert(offsetof(hw_record, reserved1) == 2071);

struct hw_region_timing_record {
  uint8_t pal;    // 1 PAL timing, 0 NTSC
  uint8_t phase;  // PAL picture-unit phase 0-4, one step per CPU cycle
  uint8_t reserved[6];
};
static_assert(sizeof(hw_region_timing_record) == 8);
static_assert(offsetof(hw_region_timing_record, pal) == 0);
static_assert(offsetof(hw_region_timing_record, phase) == 1);

struct hw_extra_timing_record {
  uint16_t scanlines;  // extra scanlines per frame, 0-262
  uint16_t line;       // extra line being run
  uint8_t active;      // 1 while an extra scanline runs (sound unit not clocked)
  uint8_t reserved[3];
};
static_assert(sizeof(hw_extra_timing_record) == 8);
static_assert(offsetof(hw_extra_timing_record, scanlines) == 0);
static_assert(offsetof(hw_extra_timing_record, line) == 2);
static_assert(offsetof(hw_extra_timing_record, active) == 4);

struct hw_zapper_record {
  uint64_t time_stamp;   // current cycle as the picture unit sees it
  uint64_t light_until;  // light is sensed while time_stamp < light_until
  int16_t x;
  int16_t y;     // -1 = off screen
  uint8_t port;  // 0 none, 1 or 2
  uint8_t trigger;
  uint8_t reserved[2];
};
static_assert(sizeof(hw_zapper_record) == 24);
static_assert(offsetof(hw_zapper_record, time_stamp) == 0);
static_assert(offsetof(hw_zapper_record, light_until) == 8);
static_assert(offsetof(hw_zapper_record, x) == 16);
static_assert(offsetof(hw_zapper_record, y) == 18);
static_assert(offsetof(hw_zapper_record, port) == 20);
static_assert(offsetof(hw_zapper_record, trigger) == 21);

template <class T>
constexpr bool hw_raw_record = std::is_standard_layout_v<T>&& std::is_trivially_copyable_v<T>;
static_assert(hw_raw_record<hw_record> && hw_raw_record<hw_region_timing_record> &&
              hw_raw_record<hw_extra_timing_record> && hw_raw_record<hw_zapper_record>);

extern hw_record hw;
extern hw_region_timing_record hw_region_timing;
extern hw_extra_timing_record hw_extra_timing;
extern hw_zapper_record hw_zapper;

// Access kind = run-profile site * 4 + type (1 read, 2 write, 3 opcode fetch).
enum : uint8_t {
  HW_KIND_IDLE = 0,
  HW_KIND_RAM_READ = 5,
  HW_KIND_RAM_WRITE = 10,
  HW_KIND_ROM_FOLD_READ = 13,
  HW_KIND_FETCH_ROM = 19,
  HW_KIND_IO_READ = 25,
  HW_KIND_IO_WRITE = 30,
  HW_KIND_WATCH_WRITE = 34,
  HW_KIND_FETCH_INTERP = 39,
};

constexpr uint32_t HW_CODE_WATCH_BYTES = 0x800 + 0x8000;  // $0000-$07FF, then $6000-$DFFF

extern uint8_t hw_frame_done;     // run loop's stop flag
extern uint32_t hw_dma_stalls;    // DMA cycles stolen since the last CPU access
extern uint8_t cpu_opcode_fetch;  // 1 while the current cycle is an opcode fetch
extern uint8_t hw_code_watch[HW_CODE_WATCH_BYTES];
using hw_code_write_fn = void (*)(uint32_t offset, uint8_t value);
extern hw_code_write_fn hw_code_write;
extern uint8_t hw_prg_data_modified;
extern uint8_t hw_prg_modified;
extern uint8_t hw_rom_reads_live;

// One CPU bus cycle: hw_cycle_start, at most one access, hw_cycle_finish.
void hw_cycle_start(uint16_t address, uint8_t kind);
void hw_cycle_finish(uint8_t end);
void hw_clock_run_ticks(int n);
// A whole processor cycle in one call, for the hottest path: hw_cycle_start, the interrupt poll
// of `flags` (bit 0 poll, bit 1 poll keeping an IRQ already recognised), the access, and
// hw_cycle_finish with bit 2 as the cycle's end flag.
uint8_t hw_read_cycle(uint16_t address, uint8_t kind, uint8_t flags);
void hw_write_cycle(uint16_t address, uint8_t value, uint8_t kind, uint8_t flags);
// Quiet cycles: the one-call cycles of RAM and ROM skip the schedule walk while no unit is due,
// with the same work and counting. The interpreter sets hw_quiet_cycles per instruction from
// hw_quiet_cycles_allowed(); any full cycle clears it. hw_quiet_cycles_enabled = 0 (tests)
// keeps every cycle on the full path, the oracle.
extern uint8_t hw_quiet_cycles_enabled;
extern uint8_t hw_quiet_cycles;
bool hw_quiet_cycles_allowed();
// Sets hw_quiet_cycles for the instruction about to run: 0 none, 1 checked per cycle, 2 the
// per-cycle tests hold for the whole instruction. Mode 2 is found for a window of cycles
// (hw_quiet_window_end, exclusive) that lasts while only quiet cycles run: every full cycle
// forgets it, and so must whatever else moves the units or the modes between instructions
// (hw_quiet_forget: the run loop's frames, observer stops, hook sites, isolated runs and
// native intervals).
extern uint64_t hw_quiet_window_end;
void hw_quiet_instruction_begin();
void hw_quiet_forget();

uint8_t hw_bus_read(uint16_t address);
uint8_t hw_read(uint16_t address);
void hw_write(uint16_t address, uint8_t value);
void hw_bus_write(uint16_t address, uint8_t value);
void hw_write_ram_view(uint16_t address, uint8_t value);
uint8_t hw_read_rom(uint16_t address, uint8_t compiled);

// ROM reads that the mod call interface replaces: the first matching override row wins.
// `e` is the page-table entry of the address.
uint8_t hw_rom_overrides_lookup(uint16_t address, int32_t e, uint8_t value);
inline uint8_t hw_apply_rom_overrides(uint16_t address, int32_t e, uint8_t value) {
  return cyc_mod_rom_read_overrides ? hw_rom_overrides_lookup(address, e, value) : value;
}
uint8_t hw_read_code_ram(uint16_t address, uint8_t value);

inline bool hw_irq_line() { return hw.irq_line != 0; }

uint32_t hw_prg_bank(uint16_t address);
uint32_t hw_prg_bank4(uint16_t address);
void hw_rom_reads_refresh();
inline void hw_ring_nmi_edge() {}
void no_code_write(uint32_t offset, uint8_t value);

#ifdef CYC_BUS_PROBE
// Test builds only: the bus reports each cycle, access and NMI sample to the test's recorder.
void hw_probe_cycle_start(uint16_t address, uint8_t kind);
void hw_probe_access(uint16_t address, uint8_t value, uint8_t write);
void hw_probe_cycle_finish(uint8_t end);
void hw_probe_nmi_sample();
#endif
