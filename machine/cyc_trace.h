// Cycle-level trace: a running 64-bit hash over every instruction start and
// every bus cycle, optionally written out as text lines.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

static_assert(sizeof(void*) == 8, "x86-64 only");
static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "little-endian only");

// What the per-cycle hook sees at the end of each traced cycle.
struct cyc_trace_cycle_record {
  uint32_t cycle;    // traced-cycle number
  uint16_t address;  // address of the cycle's first access (0 when none)
  uint8_t value;     // its value (0 when none)
  uint8_t data_bus;  // data bus at the end of the cycle
  uint8_t letter;    // '-', 'R' or 'W'
  uint8_t dma;       // 1 when a DMA took the cycle
  uint8_t halt;      // 1 when it was a DMA halt cycle
  uint8_t end;       // 1 on the last cycle of an instruction or sequence
};
static_assert(sizeof(cyc_trace_cycle_record) == 12);
static_assert(offsetof(cyc_trace_cycle_record, address) == 4);
static_assert(offsetof(cyc_trace_cycle_record, letter) == 8);
static_assert(offsetof(cyc_trace_cycle_record, end) == 11);
static_assert(std::is_standard_layout_v<cyc_trace_cycle_record> &&
              std::is_trivially_copyable_v<cyc_trace_cycle_record>);

using cyc_trace_cycle_hook_fn = void (*)(const cyc_trace_cycle_record* record);

extern uint8_t cyc_trace_enabled;                     // set by the host
extern FILE* cyc_trace_file;                          // text lines go here when not null
extern uint64_t cyc_trace_hash;                       // running hash (saved in save states)
extern uint32_t cyc_trace_cycle;                      // traced-cycle number (saved in save states)
extern cyc_trace_cycle_hook_fn cyc_trace_cycle_hook;  // null when absent

// The hash combine step used by the trace and the state hashes.
uint64_t cyc_trace_mix(uint64_t h, uint64_t v);

// At each opcode fetch; p has bits 4 and 5 clear.
void cyc_trace_instruction(uint16_t pc, uint8_t a, uint8_t x, uint8_t y, uint8_t s, uint8_t p);
// The bus reports each access; only the first one of a cycle is kept.
void cyc_trace_access(uint16_t address, uint8_t value, uint8_t write);
// The sound unit marks the current cycle as a DMA cycle (a halt cycle when halt != 0).
void cyc_trace_dma(int halt);
// Closes the current traced cycle.
void cyc_trace_cycle_end(uint8_t end, uint8_t data_bus);
