// Entry points and records of units that the bus and the processor sequences call, declared
// here until their own headers land (picture unit, sound unit, board, trace, run profile,
// native intervals). Weak placeholders in pending_units.cpp do the least their units allow;
// the units' real definitions replace them at link time.
#pragma once

#include <cstddef>
#include <cstdint>

// ---- picture unit ----
// The fields the bus reads, at their record offsets.
struct pending_ppu_record {
  uint8_t before_nmi_enable[6];
  uint8_t nmi_enable;  // $2000 bit 7
  uint8_t between[35];
  uint8_t vblank;      // $2002 bit 7
  uint8_t rest[4856 - 43];
};
static_assert(offsetof(pending_ppu_record, nmi_enable) == 6);
static_assert(offsetof(pending_ppu_record, vblank) == 42);
static_assert(sizeof(pending_ppu_record) == 4856);
extern pending_ppu_record ppu;
extern uint8_t ppu_native_on;
extern uint64_t ppu_native_deadline;  // master ticks; all ones = never
void ppu_dot();
void ppu_half_dot();
void ppu_native_service(uint64_t t);
void ppu_native_cart_write(uint16_t address, uint8_t after);
uint8_t ppu_read(uint16_t address);
void ppu_write(uint16_t address, uint8_t value);

// ---- sound unit ----
extern uint8_t apu_operation_active;
extern uint32_t apu_operation_pending;
void apu_cycle();
bool apu_sample_irq();
bool dma_wants_cycle();
void dma_cycle();
void dma_end_of_cycle();
bool hw_oam_dma_active();
uint8_t apu_read_status();
int apu_read_controller(int port);
void apu_write(uint16_t address, uint8_t value);

// ---- board ----
// The fields the bus reads, at their record offsets.
struct pending_cart_record {
  uint8_t* prg;          // 0x0000 program ROM
  uint32_t prg_len;      // 0x0008
  uint32_t prg_pages;    // 0x000C
  uint8_t gap0[0x38 - 0x10];
  int32_t prg_off[8];    // 0x0038 CPU page table
  uint8_t gap1[0x7C0 - 0x58];
  uint16_t mapper;       // 0x07C0
  uint8_t mirroring;     // 0x07C2
  uint8_t watch;         // 0x07C3
  uint8_t cycle_clocked; // 0x07C4
  uint8_t disk_system;   // 0x07C5
  uint8_t prg_ram[0x20000];  // 0x07C6
  uint8_t rest[133720 - 0x207C6];
};
static_assert(offsetof(pending_cart_record, prg_len) == 0x08);
static_assert(offsetof(pending_cart_record, prg_off) == 0x38);
static_assert(offsetof(pending_cart_record, mapper) == 0x7C0);
static_assert(offsetof(pending_cart_record, cycle_clocked) == 0x7C4);
static_assert(offsetof(pending_cart_record, disk_system) == 0x7C5);
static_assert(offsetof(pending_cart_record, prg_ram) == 0x7C6);
static_assert(sizeof(pending_cart_record) == 133720);
extern pending_cart_record hw_cart;
void hw_cart_cpu_clock();
void hw_cart_cpu_clock_late();
int hw_cart_cpu_read(uint16_t address, uint8_t* value);
void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value);
void hw_cart_cpu_write(uint16_t address, uint8_t value);

// ---- instruction trace ----
extern uint8_t cyc_trace_enabled;
void cyc_trace_access(uint16_t address, uint8_t value, uint8_t write);
void cyc_trace_cycle_end(uint8_t end, uint8_t data_bus);

// ---- run profile ----
void hr_start();
void hr_int_enter(int16_t vector);

// ---- native intervals ----
struct pending_native_interval {
  uint8_t* ram;
  uint8_t* prg_ram;
  uint8_t* code_watch;
  uint16_t window_size;  // bytes from $6000 on served directly
  uint16_t used;         // cycles run in the open interval; nonzero = open
  int32_t budget;
  uint16_t fetches;
  uint16_t last_addr;
  uint8_t last_data;
  uint8_t last_kind;     // 1 read, 2 write, 3 opcode fetch
  uint8_t last_driven;
  uint8_t enabled;
  uint8_t* gate;         // null, or the interrupt-disable flag while the IRQ line is up
  uint8_t* pages[8];
  uint8_t checked_rom;
};
extern pending_native_interval hw_native_interval;
bool hw_native_prepare();
void hw_native_flush();
void hw_native_end();
