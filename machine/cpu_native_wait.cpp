#include "machine/cpu_native_wait.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "hardware/hw_mapper.h"
#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/cpu_access.h"
#include "machine/cpu_execute.h"
#include "machine/cpu_patterns.h"
#include "machine/cyc_services.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"

uint8_t native_wait_active = 1;
const char* const wait_kind_names[WAIT_KINDS] = {"jump", "poll", "copy"};
const char* const wait_reason_names[WAIT_REASONS] = {
    "session_policy",    "pc_bounds", "intervals_disabled", "isolated", "trace", "ram_read_policy", "prg_modified",
    "interrupt_pending", "exiting",   "mmc1_chr_split",     "hook_site"};
uint64_t wait_attempts[WAIT_KINDS];
uint64_t wait_entries[WAIT_KINDS];
uint64_t wait_declines[WAIT_KINDS][WAIT_REASONS];
uint64_t wait_spans, wait_iterations, wait_cycles;

namespace {

struct loop_shape {
  int kind;
  uint8_t cycles;     // per iteration
  uint8_t fetches;    // instructions per iteration
  uint8_t length;     // bytes
  uint8_t starts[4];  // instruction offsets
  uint8_t start_count;
  uint8_t last_offset;  // the iteration's last bus access reads pc + this
};
constexpr loop_shape kJump{WAIT_JUMP, 3, 1, 3, {0}, 1, 2};
constexpr loop_shape kPoll{WAIT_POLL, 6, 2, 4, {0, 2}, 2, 4};
constexpr loop_shape kCopy{WAIT_COPY, 10, 4, 8, {0, 1, 3, 5}, 4, 7};

inline bool interrupt_due() { return cpu.nmi_taken | cpu.irq_taken | cpu.reset_pending; }

void count_attempt(int kind) {
  if (wait_attempts[0] == 0 && wait_attempts[1] == 0 && wait_attempts[2] == 0) std::atexit(wait_report);
  ++wait_attempts[kind];
}

bool declined(int kind, int reason) {
  ++wait_declines[kind][reason];
  return true;
}

bool wait_common_declined(int kind, uint16_t pc, uint8_t limit, bool reads_ram) {
  if (!native_wait_active) return declined(kind, WAIT_SESSION_POLICY);
  if (pc < 0x8000 || (pc & 0xFF) > limit) return declined(kind, WAIT_PC_BOUNDS);
  if (!hw_native_interval.enabled) return declined(kind, WAIT_INTERVALS_DISABLED);
  if (hw_isolated) return declined(kind, WAIT_ISOLATED);
  if (cyc_trace_enabled) return declined(kind, WAIT_TRACE);
  if (reads_ram && cyc_cpu_ram_read_policy) return declined(kind, WAIT_RAM_READ_POLICY);
  if (interrupt_due()) return declined(kind, WAIT_INTERRUPT_PENDING);
  return false;
}

bool poll_declined(const loop_shape& s, uint16_t pc, bool ends) {
  if (ends) return declined(s.kind, WAIT_EXITING);
  if (hw_cart_cpu_follows_a12()) return declined(s.kind, WAIT_MMC1_CHR_SPLIT);
  // Any declared site at a loop instruction, the one just passed included: skipped iterations
  // would pass it again unseen.
  if (cyc_hooks_armed)
    for (int i = 0; i < s.start_count; ++i)
      if (cyc_hooks_site_at(uint16_t(pc + s.starts[i]))) return declined(s.kind, WAIT_HOOK_SITE);
  return false;
}

// A ROM byte as a deferred read sees it.
uint8_t rom_byte(uint16_t address) {
  const uint8_t* page = hw_native_interval.pages[(address >> 12) & 7];
  const uint8_t compiled = page ? page[address & 0xFFF] : hw.data_bus;
  return hw_native_rom_byte(address, compiled);
}

// Charges n whole iterations to the interval: the cycles, their fetches and the last access.
void charge(const loop_shape& s, uint16_t pc, uint32_t n, uint8_t last) {
  hw_native_interval_record& iv = hw_native_interval;
  iv.used = uint16_t(iv.used + n * s.cycles);
  iv.fetches = uint16_t(iv.fetches + n * s.fetches);
  iv.last_addr = uint16_t(pc + s.last_offset);
  iv.last_data = last;
  iv.last_kind = 1;
  iv.last_driven = 1;
  ++wait_spans;
  wait_iterations += n;
  wait_cycles += uint64_t(n) * s.cycles;
}

// Iterations that fit before the next unit event (0 = none), kept inside the interval's counter.
uint32_t fitting(const loop_shape& s) {
  uint32_t limit = hw_native_interval_limit();
  if (limit > 0xF000) limit = 0xF000;
  return limit / s.cycles;
}

bool stop_now() { return hw_frame_done || interrupt_due(); }

// The loop's own bytes, read on the bus as translated code reads them: operand and dummy
// reads of program ROM are "rom_fold" accesses; data goes through the access layer.
struct rom_operands : cpu_pat::bus_access {
  uint16_t pc;
  CPU_INLINE uint8_t byte(uint16_t offset, uint8_t flags) const {
    const uint16_t a = uint16_t(pc + offset);
    return hw_native_read_rom(a, rom_byte(a), flags);
  }
};

// One loop instruction on the bus, its fetch a "fetch_rom" access; false when an interrupt
// found due after the fetch was entered instead.
bool rom_instruction() {
  const uint16_t pc = cpu.pc;
  const uint8_t op = rom_byte(pc);
  if (hr_pc_active) hr_fetch_pc(pc);
  if (hw_native_fetch_rom(pc, op)) {
    cpu_interrupt(0);
    return false;
  }
  cpu_exec::execute(rom_operands{{}, pc}, op);
  return true;
}

// One iteration on its own bus cycles: 1 when the wait is over (frame end, an interrupt due
// or entered, or the loop left), 0 when it is back at its start.
bool step_iteration(const loop_shape& s, uint16_t pc) {
  for (int i = 0; i < s.start_count; ++i) {
    if (!rom_instruction()) return true;
    if (stop_now()) return true;
    const uint16_t at = cpu.pc;
    if (at < pc || at >= pc + s.length) return true;  // left the loop or entered an interrupt
  }
  return cpu.pc != pc;
}

uint8_t skip(const loop_shape& s, uint16_t pc, uint8_t zp, uint8_t mode) {
  for (;;) {
    hw_native_flush();
    cpu.pc = pc;
    if (stop_now()) return 1;
    const uint32_t n = fitting(s);
    if (n >= 1) {
      const uint8_t v = hw.ram[zp];
      if (s.kind == WAIT_POLL) {
        cpu.a = v;
        cpu.z = v == 0;
        cpu.n = v >> 7;
      } else {
        cpu.y = n == 1 ? cpu.a : 0;
        cpu.a = 0;
        cpu.z = 1;
        cpu.n = 0;
      }
      charge(s, pc, n, rom_byte(uint16_t(pc + s.last_offset)));
      continue;
    }
    (void)mode;
    if (step_iteration(s, pc)) return 1;
  }
}

uint8_t native_wait_poll(uint16_t pc, uint8_t zp, uint8_t mode) {
  count_attempt(WAIT_POLL);
  if (wait_common_declined(WAIT_POLL, pc, 251, true)) return 0;
  const uint8_t v = hw.ram[zp];
  if (poll_declined(kPoll, pc, mode == 0x10 ? (v & 0x80) != 0 : v != 0)) return 0;
  ++wait_entries[WAIT_POLL];
  return skip(kPoll, pc, zp, mode);
}

}  // namespace

void cpu_native_wait_jump(uint16_t pc, uint8_t b) {
  count_attempt(WAIT_JUMP);
  if (wait_common_declined(WAIT_JUMP, pc, 253, false)) return;
  ++wait_entries[WAIT_JUMP];
  for (;;) {
    hw_native_flush();
    cpu.pc = pc;
    if (stop_now()) return;
    const uint32_t n = fitting(kJump);
    if (n == 0) return;  // the caller runs the JMP itself
    charge(kJump, pc, n, b);
  }
}

uint8_t cpu_native_wait_poll(uint16_t pc, uint8_t zp, uint8_t) { return native_wait_poll(pc, zp, 0x10); }
uint8_t cpu_native_wait_zero_poll(uint16_t pc, uint8_t zp, uint8_t) { return native_wait_poll(pc, zp, 0xF0); }

uint8_t cpu_native_wait_copy_poll(uint16_t pc, uint8_t zp) {
  count_attempt(WAIT_COPY);
  if (wait_common_declined(WAIT_COPY, pc, 247, true)) return 0;
  if (poll_declined(kCopy, pc, hw.ram[zp] != 0)) return 0;
  ++wait_entries[WAIT_COPY];
  return skip(kCopy, pc, zp, 0);
}

uint8_t cyc_native_wait_available() { return 1; }

uint8_t cyc_native_wait_select(uint8_t active) {
  hw_native_flush();
  native_wait_active = active;
  return 1;
}

void cyc_native_wait_stats(cyc_native_wait_info* out) {
  std::memset(out, 0, sizeof *out);
  out->built = 1;
  out->active = native_wait_active;
  out->cycles = wait_cycles;
  out->iterations = wait_iterations;
  out->spans = wait_spans;
  for (int k = 0; k < WAIT_KINDS; ++k) {
    out->candidates += wait_attempts[k];
    out->entries += wait_entries[k];
  }
}

void hr_wait_print() {
  hr_print("HR_wait built=1 active=%u cycles=%llu iterations=%llu spans=%llu\n", unsigned(native_wait_active),
           (unsigned long long)wait_cycles, (unsigned long long)wait_iterations, (unsigned long long)wait_spans);
  for (int k = 0; k < WAIT_KINDS; ++k) {
    hr_print("HR_wait_%s attempts=%llu entries=%llu", wait_kind_names[k], (unsigned long long)wait_attempts[k],
             (unsigned long long)wait_entries[k]);
    for (int r = 0; r < WAIT_REASONS; ++r)
      if (wait_declines[k][r])
        hr_print(" decline_%s=%llu", wait_reason_names[r], (unsigned long long)wait_declines[k][r]);
    hr_print("\n");
  }
}

void wait_report() {
  if (!std::getenv("NESZELTRA_WAIT_REPORT")) return;
  std::fprintf(stderr,
               "native_wait: cycles=%llu iterations=%llu spans=%llu jump_attempts=%llu poll_attempts=%llu "
               "copy_attempts=%llu jump_entries=%llu poll_entries=%llu copy_entries=%llu\n",
               (unsigned long long)wait_cycles, (unsigned long long)wait_iterations, (unsigned long long)wait_spans,
               (unsigned long long)wait_attempts[0], (unsigned long long)wait_attempts[1],
               (unsigned long long)wait_attempts[2], (unsigned long long)wait_entries[0],
               (unsigned long long)wait_entries[1], (unsigned long long)wait_entries[2]);
}
