// Isolated scopes and subroutine calls of the mod call interface.
#include "host/cyc_mod.h"

#include <cinttypes>
#include <cstdio>
#include <cstring>

#include "hardware/hw_mapper.h"
#include "host/cyc_snapshot.h"
#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_hooks.h"
#include "run/cyc_run.h"

namespace {

// Each Call lives on the C++ stack of one cyc_mod_call, and s_call points at the innermost, so a
// routine whose hook starts another call finds its enclosing budget here.
struct Call {
  Call* caller;
  uint64_t limit;   // the isolated count at which this call's budget is spent
  uint64_t nested;  // cycles of calls made inside this one
};

struct FrameEntry {
  uint16_t address;
  uint64_t calls;
  uint64_t cycles;
};

// Caps both tables below. A full s_failed no longer silences new addresses, and a full s_frame
// drops new addresses but still adds to those it lists.
constexpr int kListed = 64;

bool s_open = false;
bool s_isolated_hooks = false;
// Allocated by the first scope and kept between scopes. A change of CHR length makes
// cyc_mod_isolate_begin replace it.
cyc_snapshot* s_snap = nullptr;
uint32_t s_snap_chr = 0;
uint8_t s_trace_was = 0;
uint64_t s_budget = 2000000;
Call* s_call = nullptr;
uint16_t s_failed[kListed];
int s_failed_count = 0;
FrameEntry s_frame[kListed];
int s_frame_count = 0;
cyc_mod_call_stats s_stats{};
void (*s_return_hook)() = nullptr;

// Packs the separately held flags into 6502 bit order with bit 5 set and bit 4 clear: N and C
// alone give 0x80 | 0x20 | 0x01 = 0xA1.
uint8_t status_out() {
  return uint8_t((cpu.n & 1) << 7 | (cpu.v & 1) << 6 | 0x20 | (cpu.d & 1) << 3 | (cpu.i & 1) << 2 | (cpu.z & 1) << 1 |
                 (cpu.c & 1));
}

void set_flags(uint8_t p) {
  cpu.c = p & 1;
  cpu.z = (p >> 1) & 1;
  cpu.i = (p >> 2) & 1;
  cpu.d = (p >> 3) & 1;
  cpu.v = (p >> 6) & 1;
  cpu.n = (p >> 7) & 1;
}

// The cycles passed in include nested calls, unlike those added to s_stats.
void note_frame(uint16_t address, uint64_t cycles) {
  for (int i = 0; i < s_frame_count; ++i)
    if (s_frame[i].address == address) {
      ++s_frame[i].calls;
      s_frame[i].cycles += cycles;
      return;
    }
  if (s_frame_count < kListed) s_frame[s_frame_count++] = FrameEntry{address, 1, cycles};
}

// True when this address's failure is to be reported.
bool first_failure(uint16_t address) {
  for (int i = 0; i < s_failed_count; ++i)
    if (s_failed[i] == address) return false;
  if (s_failed_count < kListed) s_failed[s_failed_count++] = address;
  return true;
}

// A byte a compiled RAM view holds as code is announced before it changes.
void store_watched(uint8_t* live, uint32_t watch, uint8_t value) {
  // The announcement comes while the old byte is still in place, and a store of the same value
  // announces nothing.
  if (watch < HW_CODE_WATCH_BYTES && hw_code_watch[watch] && *live != value && hw_code_write)
    hw_code_write(watch, value);
  *live = value;
}

// Runs the routine in a scope of its own, copies the RAM it left, lets the scope's end roll the
// machine back, then replays just the changed bytes and A, X, Y and the flags on the live machine.
// Failure at any stage before the replay leaves the game and *regs as they were.
bool call_commit(uint16_t address, cyc_mod_registers* regs, bool hooks) {
  if (s_open) {
    std::fprintf(stderr, "[cyc mod] cyc_mod_call_commit($%04X) inside an isolated scope\n", address);
    return false;
  }
  if (!regs || !cyc_mod_isolate_begin()) return false;
  if (hooks) cyc_mod_allow_isolated_hooks(true);
  hw_isolated_io_writes = 0;
  // A copy, because cyc_mod_call writes registers back even when the routine fails.
  cyc_mod_registers r = *regs;
  if (!cyc_mod_call(address, &r)) {
    cyc_mod_isolate_end();
    return false;
  }
  // Only RAM and registers are carried over, so a device store would be lost in the rollback. One
  // such store refuses the whole commit.
  if (hw_isolated_io_writes) {
    std::fprintf(stderr, "[cyc mod] committed call to $%04X stored to %llu device register(s); not committed\n",
                 address, (unsigned long long)hw_isolated_io_writes);
    cyc_mod_isolate_end();
    return false;
  }
  // Both images must be copied before cyc_mod_isolate_end, which overwrites live RAM from the
  // snapshot.
  uint8_t ram_after[2048], ram_before[2048];
  std::memcpy(ram_after, hw.ram, sizeof ram_after);
  std::memcpy(ram_before, cyc_snapshot_cpu_ram(s_snap), sizeof ram_before);
  uint64_t cart_len = 0;
  const uint8_t* cart_snap = cyc_snapshot_cart_ram(s_snap, &cart_len);
  const bool disk = hw_cart.mapper == 20;
  if (cart_len > sizeof hw_cart.prg_ram) cart_len = sizeof hw_cart.prg_ram;
  static uint8_t cart_after[sizeof hw_cart.prg_ram], cart_before[sizeof hw_cart.prg_ram];
  std::memcpy(cart_after, hw_cart.prg_ram, cart_len);
  std::memcpy(cart_before, cart_snap, cart_len);
  cyc_mod_isolate_end();
  for (uint32_t i = 0; i < 2048; ++i)
    if (ram_after[i] != ram_before[i]) store_watched(&hw.ram[i], i, ram_after[i]);
  for (uint64_t i = 0; i < cart_len; ++i) {
    if (cart_after[i] == cart_before[i]) continue;
    // Cartridge RAM follows the 0x800 bytes of CPU RAM in the watch index, so byte 0x10 is watched
    // at 0x810. Off the disk board, bytes above 0x7FFF have no watch index and are stored
    // directly.
    if (disk || i <= 0x7FFF)
      store_watched(&hw_cart.prg_ram[i], uint32_t(0x800 + i), cart_after[i]);
    else
      hw_cart.prg_ram[i] = cart_after[i];
  }
  // S stays at its restored value, so the game's stack position does not move. The routine's final
  // S and PC reach the caller through *regs only.
  cpu.a = r.a;
  cpu.x = r.x;
  cpu.y = r.y;
  set_flags(r.p);
  *regs = r;
  return true;
}

}  // namespace

bool cyc_mod_isolate_begin() {
  if (s_open) {
    std::fputs("[cyc mod] isolated scopes do not nest\n", stderr);
    return false;
  }
  if (!s_snap || s_snap_chr != hw_cart.chr_len) {
    cyc_snapshot_free(s_snap);
    s_snap = cyc_snapshot_new();
    s_snap_chr = hw_cart.chr_len;
    if (!s_snap) {
      std::fputs("[cyc mod] out of memory for the machine snapshot\n", stderr);
      return false;
    }
  }
  // Taken before the lines below clear the interrupt and frame flags, so the snapshot cannot hold
  // the cleared values.
  cyc_snapshot_take_isolated(s_snap);
  ++s_stats.scopes;
  s_open = true;
  hw_isolated = 1;
  cyc_mod_apu_write_hook = nullptr;
  // Interrupts pending in the game must not fire inside the isolated routine.
  cpu.nmi_edge = 0;
  cpu.nmi_taken = 0;
  cpu.irq_taken = 0;
  hw.irq_line = 0;
  s_isolated_hooks = false;
  hw_frame_end_hit = 0;
  hw_observe_hit = 0;
  hw_frame_done = 0;
  cyc_hooks_suspend(true);
  cyc_ring_muted = 1;
  s_trace_was = cyc_trace_enabled;
  cyc_trace_enabled = 0;
  return true;
}

// Does nothing when no scope is open. The snapshot memory is kept for the next scope.
void cyc_mod_isolate_end() {
  if (!s_open) return;
  cyc_mod_apu_write_hook = nullptr;
  hw_isolated = 0;
  cyc_snapshot_restore(s_snap);
  cyc_ring_muted = 0;
  cyc_trace_enabled = s_trace_was;
  cyc_hooks_suspend(false);
  s_open = false;
  s_isolated_hooks = false;
}

bool cyc_mod_isolated() { return s_open; }

// Ignored outside a scope, and withdrawn when the scope ends.
void cyc_mod_allow_isolated_hooks(bool allow) {
  if (!s_open) return;
  s_isolated_hooks = allow;
  cyc_hooks_suspend(!allow);
}

bool cyc_mod_set_call_budget(uint64_t cycles) {
  // Zero becomes one cycle. Calls already running keep their limit, as the budget is read on
  // entry.
  s_budget = cycles ? cycles : 1;
  return true;
}

// Acts as a JSR to the address: it pushes a return address, runs until that address is reached or
// the run fails, and writes the registers back in both cases. Hooks may call it again from inside
// a running call.
bool cyc_mod_call(uint16_t address, cyc_mod_registers* regs) {
  if (!s_open) {
    std::fprintf(stderr, "[cyc mod] cyc_mod_call($%04X) outside cyc_mod_isolate_begin/end\n", address);
    return false;
  }
  if (!regs) return false;
  Call* outer = s_call;
  const uint8_t outer_done = hw_frame_done;
  uint64_t outer_limit = 0;
  if (!outer) {
    hw_isolated_cycles = 0;
    hw_isolated_budget = s_budget;
    hw_frame_done = 0;
  } else {
    outer_limit = hw_isolated_budget;
    uint64_t limit = hw_isolated_cycles + s_budget;
    // A nested call cannot outlast its caller, and a sum that wrapped is clamped too. With the
    // caller's limit at 2,000,000, the count at 1,500,000 and a budget of 2,000,000, the sum
    // 3,500,000 is cut to 2,000,000, leaving 500,000 cycles.
    if (limit < hw_isolated_cycles || limit > outer->limit) limit = outer->limit;
    hw_isolated_budget = limit;
  }
  const uint64_t start = hw_isolated_cycles;
  Call self{outer, hw_isolated_budget, 0};
  s_call = &self;

  const uint8_t s = regs->s;
  cpu.pc = address;
  cpu.a = regs->a;
  cpu.x = regs->x;
  cpu.y = regs->y;
  set_flags(regs->p);
  cpu.jammed = 0;
  // Pushes $5FFE as JSR would, high byte first. RTS adds one and lands on $5FFF, the address given
  // to cyc_run_isolated. From S = $FD the bytes go to $01FD and $01FC and S becomes $FB. The
  // uint8_t casts keep the push inside the stack page when S is 0.
  hw.ram[0x100 + s] = 0x5F;
  hw.ram[0x100 + uint8_t(s - 1)] = 0xFE;
  cpu.s = uint8_t(s - 2);
  const int code = cyc_run_isolated(0x5FFF, s);

  const uint64_t cycles = hw_isolated_cycles - start;
  s_call = outer;
  if (outer) {
    outer->nested += cycles;
    hw_isolated_budget = outer_limit;
    // A nested call that spent its own smaller budget must not stop the caller, which is done only
    // if it was before or its own limit has been passed.
    hw_frame_done = uint8_t(outer_done || hw_isolated_cycles > outer_limit);
  }
  regs->a = cpu.a;
  regs->x = cpu.x;
  regs->y = cpu.y;
  regs->s = cpu.s;
  regs->p = status_out();
  regs->pc = cpu.pc;
  ++s_stats.calls;
  // Nested cycles were already added by the inner call. If 300 of 1,000 cycles were nested, this
  // call adds 700 and the total stays 1,000.
  s_stats.cycles += cycles - self.nested;
  note_frame(address, cycles);
  if (code != cyc_isolated_reached) {
    ++s_stats.failed;
    if (first_failure(address)) {
      const char* why = code == cyc_isolated_jammed       ? "jam"
                        : code == 4                       ? "native coverage"
                        : code == cyc_isolated_frame_done ? "budget"
                                                          : "stack";
      std::fprintf(stderr, "[cyc mod] isolated call to $%04X did not return (%s after %llu cycles, pc $%04X)\n",
                   address, why, (unsigned long long)cycles, cpu.pc);
    }
  }
  return code == cyc_isolated_reached;
}

bool cyc_mod_call_commit(uint16_t address, cyc_mod_registers* regs) { return call_commit(address, regs, false); }
bool cyc_mod_call_commit_hooked(uint16_t address, cyc_mod_registers* regs) { return call_commit(address, regs, true); }

void cyc_mod_stats(cyc_mod_call_stats* out) {
  if (out) *out = s_stats;
}

void cyc_mod_frame_end() { s_frame_count = 0; }

void cyc_mod_return_observer(uint16_t*, uint8_t, uint16_t, hw_record*) {
  // Flushed even when the scope check below keeps the hook from running.
  hw_native_flush();
  if (s_open && !s_isolated_hooks) return;
  if (s_return_hook) s_return_hook();
}

void cyc_mod_set_return_hook(void (*hook)()) {
  s_return_hook = hook;
  // The observer is installed only while a hook is set, and cyc_mod_isolated_job_ready refuses as
  // long as one is installed.
  cyc_cpu_rts_observer = hook ? cyc_mod_return_observer : nullptr;
}

// Tells whether a job may stand in for the 6502 code in the given blocks: hooks allowed in the
// scope, nothing observing or interrupting the CPU, enough budget left and memory equal to the
// expected bytes.
bool cyc_mod_isolated_job_ready(const cyc_mod_job_block* blocks, uint64_t count, uint64_t min_cycles) {
  if (!s_open || !hw_isolated || !s_isolated_hooks || !blocks || !count || !min_cycles) return false;
  if (cyc_trace_enabled || cyc_cpu_ram_read_policy || cyc_cpu_rts_observer || cyc_mod_rom_read_override_count())
    return false;
  if (cpu.nmi_edge || cpu.nmi_taken || cpu.irq_taken || hw.irq_line) return false;
  hw_native_end();
  // The first test keeps the unsigned subtraction from wrapping once the budget is overrun.
  if (hw_isolated_cycles > hw_isolated_budget || hw_isolated_budget - hw_isolated_cycles < min_cycles) return false;
  for (uint64_t b = 0; b < count; ++b) {
    const cyc_mod_job_block& k = blocks[b];
    // A block may end at $FFFF but not wrap past it.
    if (!k.bytes || !k.length || k.length > 0x10000u - k.address) return false;
    for (uint64_t i = 0; i < k.length; ++i) {
      const uint16_t a = uint16_t(k.address + i);
      uint8_t v;
      if (a < 0x0800)
        v = hw.ram[a];
      else if (a >= 0x6000 && a < 0x8000 && hw_cart_code_ram_ready() && hw_cart.prg_ram_size)
        v = hw_cart.prg_ram[(uint64_t(a & 0x1FFF) + hw_cart.prg_ram_offset) % hw_cart.prg_ram_size];
      else
        return false;
      if (v != k.bytes[i]) return false;
      // A hook due inside the block would be skipped by the job, so it refuses. The current PC is
      // exempt.
      if (a != cpu.pc && cyc_hooks_armed && cyc_hooks_due(a)) return false;
    }
  }
  return true;
}

void cyc_mod_isolated_job_resume(uint64_t cycles, uint16_t fetch, uint16_t pc) {
  // The fetch below supplies the last cycle: for 500, 499 are added here and one there.
  if (cycles) hw_isolated_cycles += cycles - 1;
  // While isolated a clocked cycle only advances the count, so the fetch is a plain read cycle.
  hw_read_cycle(fetch, HW_KIND_FETCH_INTERP, 1);
  cpu.pc = pc;
}
