// Native intervals: while code runs accesses that no device can observe (console RAM,
// the PRG-RAM window, program-ROM reads and opcode fetches), the units are not clocked
// cycle by cycle. The interval's budget is the least of the units' and the board's next
// events; settling catches every unit up at once and restores the last deferred access
// into the bus latches, so results equal tick-by-tick clocking.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"

// Not saved: a loaded state finds no interval open.
struct hw_native_interval_record {
  uint8_t* ram;          // hw.ram
  uint8_t* prg_ram;      // the board's PRG-RAM area
  uint8_t* code_watch;   // hw_code_watch from its $6000 part on
  uint8_t* gate;         // null, or &cpu.i while the IRQ line is up: stop once it reads 0
  uint8_t* pages[8];     // PRG base + page entry of each 4 KiB page $8000-$FFFF
  int32_t budget;        // cycles still allowed in the open interval
  uint16_t window_size;  // bytes from $6000 on served directly
  uint16_t used;         // cycles run in the open interval; nonzero = open
  uint16_t fetches;      // opcode fetches among them
  uint16_t last_addr;    // the last deferred access
  uint8_t last_data;
  uint8_t last_kind;  // 1 read, 2 write, 3 opcode fetch
  uint8_t last_driven;
  uint8_t enabled;      // intervals allowed in this run
  uint8_t checked_rom;  // 1 when reads must go through the live (patched) image
  uint8_t reserved[7];
};
static_assert(sizeof(hw_native_interval_record) == 120);
static_assert(offsetof(hw_native_interval_record, pages) == 32);
static_assert(offsetof(hw_native_interval_record, budget) == 96);
static_assert(offsetof(hw_native_interval_record, used) == 102);
static_assert(offsetof(hw_native_interval_record, checked_rom) == 112);
static_assert(std::is_standard_layout_v<hw_native_interval_record> &&
              std::is_trivially_copyable_v<hw_native_interval_record>);

extern hw_native_interval_record hw_native_interval;
extern uint64_t hw_native_interval_cycles;  // cycles run in intervals
extern uint64_t hw_native_interval_spans;   // intervals settled
extern uint8_t native_masked_irq_enabled;   // intervals with the IRQ line up and I = 1 (default 1)

// Refusal codes, in the order of the run profile's reason rows.
enum : uint8_t {
  HW_NATIVE_DISABLED = 0,
  HW_NATIVE_INT_PENDING = 1,
  HW_NATIVE_OBSERVER = 2,
  HW_NATIVE_TICK_NOT_1 = 3,
  HW_NATIVE_BOARD = 4,
  HW_NATIVE_IRQ_LINE = 5,
  HW_NATIVE_BOARD_DEADLINE = 6,
  HW_NATIVE_NMI_EDGE = 7,
  HW_NATIVE_NMI_INPUT = 8,
  HW_NATIVE_APU_OAMDMA = 9,
  HW_NATIVE_APU_DMC = 10,
  HW_NATIVE_APU_FRAMEIRQ = 11,
  HW_NATIVE_APU_OTHER = 12,
  HW_NATIVE_PPU_BLANK = 13,
  HW_NATIVE_PPU_GENERAL = 14,
  HW_NATIVE_PPU_UNKNOWN = 15,
  HW_NATIVE_PPU_IDLE_END = 16,
  HW_NATIVE_PPU_MMC3_A12 = 17,
  HW_NATIVE_PPU_LINE_249 = 18,
  HW_NATIVE_PPU_LIMIT_NONZERO = 19,
  HW_NATIVE_REGION = 20,
  HW_NATIVE_REFUSAL_CODES = 21,
};
extern const char* const hw_native_refusal_names[HW_NATIVE_REFUSAL_CODES];

extern uint8_t hr_refusal;   // code of the last refusal
extern uint8_t hr_disabled;  // why the last begin left intervals disabled
// The run profile's reason cell of each (reason x 8 + picture-unit column, see hr_profile.h):
// the bus counts a fully clocked cycle in the one that applies without asking anyone.
extern uint8_t hr_refusal_cell;
extern uint8_t hr_disabled_cell;

void hw_native_begin();
void hw_native_begin_checked_rom();
bool hw_native_prepare();
uint32_t hw_native_interval_limit();
void hw_native_flush();
// Settles the open interval at the start of a bus cycle of the given access kind, which the
// profile records as what ended it.
void hw_native_settle_at(uint8_t kind);
void hw_native_end();
void hw_native_set_masked_irq(uint8_t flag);
void hw_native_interval_run(uint32_t n);
const char* hw_native_interval_block_reason();
uint8_t hw_native_rom_value(uint16_t address, uint8_t compiled);
// The board's refusal as the block reason shows it, cut to size bytes with its terminator.
void hw_native_format_decline(char* out, size_t size, uint32_t mapper, const char* why);

// ---- direct paths (inlined into the processor code and translated chunks) ----

// May the next access be deferred? A closed gate ends the interval; a spent budget asks
// for a new one.
inline __attribute__((always_inline)) bool hw_native_direct_ok() {
  hw_native_interval_record& iv = hw_native_interval;
  if (!iv.enabled) return false;
  if (iv.gate != nullptr && *iv.gate == 0) {
    hw_native_end();
    return false;
  }
  if (iv.budget <= 0 && !hw_native_prepare()) return false;
  return true;
}

// Counts one deferred access (kind 1 read, 2 write, 3 fetch) and keeps it for settling.
inline __attribute__((always_inline)) void hw_native_defer(uint16_t address, uint8_t value, uint8_t kind) {
  hw_native_interval_record& iv = hw_native_interval;
  iv.budget -= 1;
  iv.used += 1;
  if (kind == 3) {
    // Counted on its own: merged with `used` into one wider add, it would make the next
    // fetch load both together just after a read's narrower store of `used`, which the
    // store buffer cannot forward. The empty asm keeps the compiler from merging them.
    uint16_t fetches = uint16_t(iv.fetches + 1);
    asm("" : "+r"(fetches));
    iv.fetches = fetches;
  }
  hw_dma_stalls = 0;
  iv.last_addr = address;
  iv.last_data = value;
  iv.last_kind = kind;
  if (kind != 2) iv.last_driven = 1;
}

// The value a deferred ROM access sees: the compiled byte, or the live one when patched
// images or read overrides are in play.
inline __attribute__((always_inline)) uint8_t hw_native_rom_byte(uint16_t address, uint8_t compiled) {
  return hw_rom_reads_live ? hw_native_rom_value(address, compiled) : compiled;
}

// Opcode fetch of a compiled ROM byte. Returns nonzero when an NMI, IRQ or reset is
// pending and the instruction must not run.
inline __attribute__((always_inline)) uint8_t hw_native_fetch_rom(uint16_t pc, uint8_t opcode) {
  if (hw_native_direct_ok()) {
    hw_native_defer(pc, hw_native_rom_byte(pc, opcode), 3);
  } else {
    hr_raw.fetch_full += uint8_t(hw_isolated ^ 1);  // none in an isolated run
    hw_cycle_start(pc, HW_KIND_FETCH_ROM);
    if (cyc_trace_enabled) cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, uint8_t(cpu_status(0) & 0xCF));
    hw_read_rom(pc, opcode);
    hw_cycle_finish(0);
  }
  return uint8_t(cpu.nmi_taken | cpu.irq_taken | cpu.reset_pending);
}

// Operand or dummy read of a compiled ROM byte; flags as the processor's read cycles
// (bit 0 poll, bit 1 keeping poll, bit 2 last cycle).
inline __attribute__((always_inline)) uint8_t hw_native_read_rom(uint16_t address, uint8_t compiled, uint8_t flags) {
  if (hw_native_direct_ok()) {
    const uint8_t v = hw_native_rom_byte(address, compiled);
    hw_native_defer(address, v, 1);
    return v;
  }
  hw_cycle_start(address, HW_KIND_ROM_FOLD_READ);
  if (flags & 1)
    cpu_poll();
  else if (flags & 2)
    cpu_poll_keep_irq();
  const uint8_t v = hw_read_rom(address, compiled);
  hw_cycle_finish(uint8_t((flags >> 2) & 1));
  return v;
}

// A translated `JMP` to itself (a wait loop) run as many whole turns as the open interval's
// budget allows at once (cyc_chunk.h says why that is exact). Clear to take every turn access by
// access, the form the fast one is checked against; `hw_native_spin_cycles` counts the cycles
// run at once.
inline uint8_t hw_native_spin_enabled = 1;
inline uint64_t hw_native_spin_cycles = 0;
