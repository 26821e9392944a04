// Idle-loop native wait: translated code may hand a recognised idle loop in ROM to the machine,
// which charges whole iterations to the open native interval in spans as large as the units
// allow and stops at frame end, at a due interrupt or when the awaited RAM byte changes.
#pragma once

#include <cstdint>

extern uint8_t native_wait_active;  // 0 declines every attempt

enum : int { WAIT_JUMP = 0, WAIT_POLL = 1, WAIT_COPY = 2, WAIT_KINDS = 3, WAIT_REASONS = 11 };
enum : int {
  WAIT_SESSION_POLICY = 0,
  WAIT_PC_BOUNDS = 1,
  WAIT_INTERVALS_DISABLED = 2,
  WAIT_ISOLATED = 3,
  WAIT_TRACE = 4,
  WAIT_RAM_READ_POLICY = 5,
  WAIT_PRG_MODIFIED = 6,  // listed in the report, never counted
  WAIT_INTERRUPT_PENDING = 7,
  WAIT_EXITING = 8,
  WAIT_MMC1_CHR_SPLIT = 9,
  WAIT_HOOK_SITE = 10,
};
extern const char* const wait_kind_names[WAIT_KINDS];
extern const char* const wait_reason_names[WAIT_REASONS];

// Counters for the process; never reset.
extern uint64_t wait_attempts[WAIT_KINDS];
extern uint64_t wait_entries[WAIT_KINDS];
extern uint64_t wait_declines[WAIT_KINDS][WAIT_REASONS];
// The wait spans' totals since the last power-on (`cyc_power_on` clears them).
extern uint64_t wait_spans, wait_iterations, wait_cycles;

// JMP to itself at pc; b is the high address byte its last operand read shows.
void cpu_native_wait_jump(uint16_t pc, uint8_t b);
// LDA zp at pc, BPL (or BEQ) back to pc. 0 = declined (the caller runs the loop), 1 = ran.
uint8_t cpu_native_wait_poll(uint16_t pc, uint8_t zp, uint8_t branch_operand);
uint8_t cpu_native_wait_zero_poll(uint16_t pc, uint8_t zp, uint8_t branch_operand);
// TAY, LDA zp, BNE +3, JMP pc.
uint8_t cpu_native_wait_copy_poll(uint16_t pc, uint8_t zp);

uint8_t cyc_native_wait_available();
uint8_t cyc_native_wait_select(uint8_t active);

struct cyc_native_wait_info {
  unsigned char built;
  unsigned char active;
  unsigned char reserved[6];
  unsigned long long cycles, iterations, spans, candidates, entries;
};
static_assert(sizeof(cyc_native_wait_info) == 48);
void cyc_native_wait_stats(cyc_native_wait_info* out);

void hr_wait_print();
// The exit line (NESZELTRA_WAIT_REPORT), into a caller's stream.
void wait_report();
