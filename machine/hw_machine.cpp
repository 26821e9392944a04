#include "machine/hw_machine.h"

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

#ifdef CYC_BUS_PROBE
#define HW_PROBE(call) call
#else
#define HW_PROBE(call) ((void)0)
#endif

hw_record hw;
hw_region_timing_record hw_region_timing;
hw_extra_timing_record hw_extra_timing;
hw_zapper_record hw_zapper;

uint8_t hw_frame_done;
uint32_t hw_dma_stalls;
uint8_t cpu_opcode_fetch;
uint8_t hw_code_watch[HW_CODE_WATCH_BYTES];
hw_code_write_fn hw_code_write = no_code_write;
uint8_t hw_prg_data_modified;
uint8_t hw_prg_modified;
uint8_t hw_rom_reads_live;

void no_code_write(uint32_t, uint8_t) {}

namespace {

// Work of one master tick, as bits.
enum : uint8_t {
  TK_DOT = 1,        // picture unit: one dot
  TK_HALF = 2,       // picture unit: half dot
  TK_HALF_LATE = 4,  // half dot after the sound-unit cycle (PAL tick 0)
  TK_BOARD = 8,      // board per-cycle clock
  TK_APU = 16,       // one sound-unit cycle
  TK_NMI = 32,       // NMI input sampled
  TK_IRQ = 64,       // IRQ line sampled by the sound unit
  TK_LATE = 128,     // board's late clock
};

constexpr int NTSC_TICKS = 12;
constexpr int PAL_TICKS = 16;

struct schedule_tables {
  uint8_t ntsc[4][NTSC_TICKS];
  uint8_t pal[5][PAL_TICKS];
};

constexpr schedule_tables make_schedule() {
  schedule_tables s{};
  for (int a = 0; a < 4; ++a) {
    for (int t = 0; t < NTSC_TICKS; ++t) {
      uint8_t f = 0;
      int u = (t + a) % 4;
      if (u == 0) f |= TK_DOT;
      if (u == 2) f |= TK_HALF;
      if (t == 0) f |= TK_BOARD | TK_APU;
      if (t == 4) f |= TK_NMI;
      if (t == 7) f |= TK_IRQ;
      if (t == NTSC_TICKS - 1) f |= TK_LATE;
      s.ntsc[a][t] = f;
    }
  }
  for (int p = 0; p < 5; ++p) {
    for (int t = 0; t < PAL_TICKS; ++t) {
      uint8_t f = 0;
      int u = (t + p) % 5;
      if (u == 0) f |= TK_DOT;
      if (u == 2) f |= (t == 0) ? TK_HALF_LATE : TK_HALF;
      if (t == 0) f |= TK_BOARD | TK_APU;
      if (t == 6) f |= TK_NMI;
      if (t == 9) f |= TK_IRQ;
      if (t == PAL_TICKS - 1) f |= TK_LATE;
      s.pal[p][t] = f;
    }
  }
  return s;
}

constexpr schedule_tables kSchedule = make_schedule();

// With the native renderer on, the ticks that have work besides servicing the renderer.
constexpr uint32_t NTSC_UNIT_TICKS = 1u << 0 | 1u << 4 | 1u << 7;
constexpr uint32_t PAL_UNIT_TICKS = 1u << 0 | 1u << 6 | 1u << 9;

inline int ticks_per_cycle() { return hw_region_timing.pal ? PAL_TICKS : NTSC_TICKS; }

// The schedule row of the current cycle; out-of-range phases from a bad state fall back to 0.
inline const uint8_t* schedule_row() {
  if (hw_region_timing.pal) {
    uint8_t p = hw_region_timing.phase;
    return kSchedule.pal[p < 5 ? p : 0];
  }
  return kSchedule.ntsc[hw.align & 3];
}

inline void sound_cycle() {
  if (hw_extra_timing.active) return;
  if (apu_operation_active)
    ++apu_operation_pending;
  else
    apu_cycle();
}

// One master tick; t_done is the master time once this tick has run.
inline void run_tick(uint8_t f, uint64_t t_done) {
  if ((f & TK_BOARD) && hw_cart.cycle_clocked) hw_cart_cpu_clock();
  const uint8_t native = ppu_native_on;
  if (native && t_done >= ppu_native_deadline) ppu_native_service(t_done);
  if (f & TK_NMI) {
    HW_PROBE(hw_probe_nmi_sample());
    cpu_nmi_input(uint8_t(ppu.nmi_enable && ppu.vblank));
  }
  if (f & TK_IRQ) apu_sample_irq();
  if (!native) {
    if (f & TK_DOT)
      ppu_dot();
    else if (f & TK_HALF)
      ppu_half_dot();
  }
  if (f & TK_APU) sound_cycle();
  if ((f & TK_HALF_LATE) && !native) ppu_half_dot();
  if ((f & TK_LATE) && hw_cart.disk_system) hw_cart_cpu_clock_late();
}

// Renderer service over ticks [from, to] that have no other work; each tick's master time is
// base + tick + 1. Jumps straight to the tick where the deadline falls.
inline void service_span(int from, int to, uint64_t base) {
  while (from <= to) {
    const uint64_t deadline = ppu_native_deadline;
    if (deadline > base + uint64_t(to) + 1) return;
    const int t = deadline <= base + uint64_t(from) + 1 ? from : int(deadline - base - 1);
    hw.tick = uint8_t(t);
    ppu_native_service(base + uint64_t(t) + 1);
    from = t + 1;
  }
}

// Runs ticks [from, to] of the cycle whose master time starts at base, tick by tick.
__attribute__((noinline)) void run_ticks_exact(int from, int to, uint64_t base) {
  const uint8_t* row = schedule_row();
  if (!ppu_native_on) {
    for (int t = from; t <= to; ++t) {
      hw.tick = uint8_t(t);
      run_tick(row[t], base + uint64_t(t) + 1);
    }
    return;
  }
  // Native renderer: no dots; visit only the ticks with unit work and service the renderer
  // in between when its deadline falls there.
  const int last = ticks_per_cycle() - 1;
  uint32_t events = hw_region_timing.pal ? PAL_UNIT_TICKS : NTSC_UNIT_TICKS;
  if (hw_cart.disk_system) events |= 1u << last;
  events &= (2u << to) - 1;
  events &= ~((1u << from) - 1);
  int t = from;
  while (events) {
    const int next = __builtin_ctz(events);
    events &= events - 1;
    service_span(t, next - 1, base);
    hw.tick = uint8_t(next);
    run_tick(row[next], base + uint64_t(next) + 1);
    t = next + 1;
  }
  service_span(t, to, base);
}

// Runs ticks [from, to] of the cycle whose master time starts at base.
inline __attribute__((always_inline)) void run_ticks(int from, int to, uint64_t base) {
  // The native renderer's common case: NTSC, no late board clock, and the renderer's deadline
  // past the last tick to run. Only the unit ticks (board and sound unit on 0, NMI sample on 4,
  // IRQ sample on 7) have work, and their flags do not depend on the phase, so they run
  // straight from their constants. A unit call that moves the deadline into the range sends
  // the rest down the exact path.
  if (ppu_native_on && !hw_region_timing.pal && !hw_cart.disk_system) {
    static_assert(NTSC_UNIT_TICKS == (1u << 0 | 1u << 4 | 1u << 7));
    while (ppu_native_deadline > base + uint64_t(to) + 1) {
      if (from == 0) {
        hw.tick = 0;
        run_tick(TK_BOARD | TK_APU, base + 1);
        from = 1;
      } else if (from <= 4) {
        if (to < 4) return;
        hw.tick = 4;
        run_tick(TK_NMI, base + 5);
        from = 5;
      } else if (from <= 7) {
        if (to < 7) return;
        hw.tick = 7;
        run_tick(TK_IRQ, base + 8);
        from = 8;
      } else {
        return;
      }
      if (from > to) return;
    }
  }
  run_ticks_exact(from, to, base);
}

// Runs the ticks from hw.tick to the last one of the cycle whose master time starts at base.
inline void run_to_cycle_end(uint64_t base) {
  const int last = ticks_per_cycle() - 1;
  // In a render span the reference picture engine runs the rest of the cycle in one call.
  const bool tail =
      !ppu_native_on && hw.tick == 1 && !hw_region_timing.pal && !hw_cart.disk_system && ppu_clock_cpu_tail(last);
  if (!tail && hw.tick <= last) run_ticks(hw.tick, last, base);
  if (hw_region_timing.pal) hw_region_timing.phase = uint8_t((hw_region_timing.phase + 1) % 5);
  hw.tick = 0;
}

// --- board view ---

inline uint8_t prg_read_paged(uint16_t address, int32_t e, bool* driven) {
  const uint32_t offset = address & 0xFFFu;
  if (e & 0x40000000) return hw.data_bus;
  const int32_t p = e | int32_t(offset);
  if (p < 0) {
    *driven = true;
    return hw_cart.prg_ram[uint32_t(p) & 0x1FFFFu];
  }
  // A page entry past the image (no cartridge, or a bad state) reads as open bus.
  if (hw_cart.prg_rom == nullptr || uint32_t(p) >= hw_cart.prg_len) return hw.data_bus;
  *driven = true;
  return hw_cart.prg_rom[p];
}

inline void trace_access(uint16_t address, uint8_t value, uint8_t write) {
  if (cyc_trace_enabled) cyc_trace_access(address, value, write);
  HW_PROBE(hw_probe_access(address, value, write));
}

inline uint8_t read_decode(uint16_t address) {
  hw.data_driven = 0;
  uint8_t value;
  if (address >= 0x6000 && ppu_native_cpu_follows_a12) ppu_native_cart_access();
  if (address >= 0x8000) {
    const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
    bool driven = false;
    value = prg_read_paged(address, e, &driven);
    hw.data_driven = driven;
    hw.data_bus = value;
    hw_cart_cpu_read_snoop(address, value);
    value = hw_apply_rom_overrides(address, e, value);
  } else if (address < 0x2000) {
    value = hw.ram[address & 0x7FF];
    hw.data_driven = 1;
    hw.data_bus = value;
  } else if (address < 0x4000) {
    value = ppu_read(address);
    hw.data_driven = 1;
    hw.data_bus = hw.internal_bus = value;
    trace_access(address, value, 0);
    return value;
  } else if (address >= 0x4020) {
    uint8_t v = hw.data_bus;
    if (hw_cart_cpu_read(address, &v)) {
      hw.data_driven = 1;
      hw.data_bus = v;
    }
    value = hw.data_bus;
  } else {
    value = hw.data_bus;
  }

  // The 2A03's own registers answer while the CPU's cycle is on $4000-$401F, selected by the
  // low bits of the address on the bus (which a DMA may have put there).
  if (uint16_t(hw.cpu_addr - 0x4000) < 0x20) {
    const uint8_t r = address & 0x1F;
    // $4015 is inside the 2A03: its value goes onto the internal bus only, and nothing drives
    // the external bus (an open-bus read after it still sees the last external value). A DMA
    // read that conflicts with it drives the external bus with the memory byte, but the
    // internal bus, where bit 5 of the status comes from, takes the status.
    if (r == 0x15) {
      value = apu_read_status();
      hw.internal_bus = value;
      trace_access(address, value, 0);
      return value;
    }
    if (r == 0x16 || r == 0x17) {
      const int p = r - 0x16;
      const uint8_t c = uint8_t(apu_read_controller(p));
      if (hw_zapper.port == p + 1) {
        if (ppu_native_on && !hw_isolated)
          ppu_native_service(hw.cycles * uint64_t(ticks_per_cycle()) + uint64_t(ticks_per_cycle()) + hw.tick);
        const bool light = hw_zapper.time_stamp < hw_zapper.light_until;
        value = uint8_t((hw.data_bus & 0xE0) | (light ? 0 : 8) | (hw_zapper.trigger ? 16 : 0));
      } else {
        value = uint8_t((hw.data_bus & 0xE0) | c);
      }
      // The port buffers drive their bits onto the external bus, so they stay there as open bus
      // (and win over a memory that a DMA read drives at the same time). Kept against the rule
      // that sets only the internal bus: with that rule AccuracyCoin's "DMC DMA Bus Conflicts"
      // fails as well, and read_joy3 shows no difference.
      if (hw_oam_dma_active() && hw.data_driven)
        value = hw.data_bus;
      else
        hw.data_bus = value;
    } else {
      value = hw.data_bus;
    }
  }
  hw.internal_bus = value;
  trace_access(address, value, 0);
  return value;
}

inline void write_decode(uint16_t address, uint8_t value) {
  if (hw_cart.mapper == 5 && address < 0x4020) hw_cart_cpu_write(address, value);
  if (address < 0x2000) {
    const uint32_t offset = address & 0x7FFu;
    if (hw_code_watch[offset] && hw.ram[offset] != value) hw_code_write(offset, value);
    hw.ram[offset] = value;
  } else if (address < 0x4000) {
    ppu_write(address, value);
  } else if (address < 0x4018) {
    if (hw_isolated && cyc_mod_apu_write_hook && address != 0x4014 && address != 0x4016)
      cyc_mod_apu_write_hook(address, value, hw_isolated_cycles);
    apu_write(address, value);
  } else if (address >= 0x4020) {
    ppu_native_cart_write(address, 0);
    hw_cart_cpu_write(address, value);
    ppu_native_cart_write(address, 1);
  }
  hw.data_bus = hw.internal_bus = value;
}

// kReads / kWrites: the access may be a read / a write (the one-call cycles know which).
template <bool kReads = true, bool kWrites = true>
inline __attribute__((always_inline)) void cycle_start(uint16_t address, uint8_t kind) {
  hw_native_interval_record& iv = hw_native_interval;
  if (iv.used) hw_native_settle_at(kind);
  iv.budget = 0;
  iv.used = 0;
  iv.fetches = 0;
  iv.gate = nullptr;

  hw.cpu_addr = address;
  hw.cpu_reading = kind & 1;
  cpu_opcode_fetch = uint8_t((kind & 3) == 3);
  hw_dma_stalls = 0;
  HW_PROBE(hw_probe_cycle_start(address, kind));
  if (hw_isolated) {
    if (++hw_isolated_cycles > hw_isolated_budget) hw_frame_done = 1;
    return;
  }
  // The run profile, in every run: one count in the row of the reason that applies, by access
  // kind. I/O writes and I/O reads below $8000 also count by address class (program-ROM reads
  // are the rest of the I/O reads).
  ++hr_row[kind & (HR_KINDS - 1)];
  if ((kWrites && kind == HW_KIND_IO_WRITE) || (kReads && kind == HW_KIND_IO_READ && address < 0x8000))
    hr_io_access(kind, address);

  const uint64_t tpc = uint64_t(ticks_per_cycle());
  run_to_cycle_end(hw.cycles * tpc);

  if (hw_region_timing.pal && !cpu_opcode_fetch) return;
  while (dma_wants_cycle()) {
    // Counted first, so the cycle that ends a sprite transfer still counts as one.
    hr_dma_cycle();
    dma_cycle();
    dma_end_of_cycle();
    if (cyc_trace_enabled) cyc_trace_cycle_end(0, hw.data_bus);
    ++hw.cycles;
    run_to_cycle_end(hw.cycles * tpc);
    ++hw_dma_stalls;
  }
}

inline __attribute__((always_inline)) void cycle_finish(uint8_t end) {
  HW_PROBE(hw_probe_cycle_finish(end));
  if (hw_isolated) return;
  dma_end_of_cycle();
  if (cyc_trace_enabled) cyc_trace_cycle_end(end, hw.data_bus);
  ++hw.cycles;
  const int tpc = ticks_per_cycle();
  const int t = hw.tick;
  if (t < tpc) {
    run_ticks(t, t, hw.cycles * uint64_t(tpc));
    hw.tick = uint8_t(t + 1);
  }
}

// --- quiet cycles ---
//
// A cycle that touches only console RAM or program ROM while no unit is due does, on the full
// path, nothing but the schedule's fixed work: the NMI sample on tick 4, the IRQ sample on
// tick 7 and one sound-unit cycle on tick 0 of the next cycle. The quiet cycle does exactly
// that work and the same counting, without walking the schedule and without a call. The
// conditions that make it exact are checked per instruction (hw_quiet_cycles_allowed,
// hw_quiet_instruction_begin) and per cycle (quiet_now).

#ifndef CYC_BUS_PROBE
// Per cycle: the clock stands between cycles with no interval open, and neither the renderer
// nor the deferred sound unit has work before the next cycle's tick 0.
inline __attribute__((always_inline)) bool quiet_now() {
  // 2: checked for the whole instruction at its start (hw_quiet_instruction_begin).
  if (hw_quiet_cycles == 2) return true;
  if (!hw_quiet_cycles || hw.tick != 1 || hw_native_interval.used != 0) return false;
  // The ticks run here have master times cycles*12+2 ... cycles*12+13 (tick 0 of the next
  // cycle); the renderer is serviced on the first tick whose time reaches its deadline, and a
  // deadline of 0 asks for a refresh at once.
  if (ppu_native_deadline <= hw.cycles * uint64_t(NTSC_TICKS) + uint64_t(NTSC_TICKS + 1)) return false;
  // The deferred sound unit would catch up in this cycle (tick 7, the DMA test, the cycle
  // end): full path. It is active (hw_quiet_cycles_allowed).
  if (apu_operation_pending != 0 && static_cast<int64_t>(apu_operation_pending) >= apu_operation_deadline) return false;
  return true;
}

// The fixed work of ticks 1-11 (native renderer, NTSC, no late clock: only ticks 4 and 7 have
// unit work), then the interval's clearing and the cycle's latches and count, as cycle_start.
// The sound unit's catch-up is not due (quiet_now), so the IRQ sample is apu_sample_irq's
// without it, and the board's line is its irq_out (not MMC5).
inline __attribute__((always_inline)) void quiet_start(uint16_t address, uint8_t kind, uint8_t reading) {
  // In mode 2 the interval's fields are already clear and both samples would leave everything
  // as it is (hw_quiet_instruction_begin); nothing in a quiet cycle changes what they read.
  if (hw_quiet_cycles != 2) {
    hw_native_interval_record& iv = hw_native_interval;
    iv.budget = 0;
    iv.fetches = 0;
    iv.gate = nullptr;
    cpu_nmi_input(uint8_t(ppu.nmi_enable && ppu.vblank));
    hw.irq_line = (apu.frame_irq_out | apu.dmc_irq | hw_cart.irq_out) ? 1 : 0;
    if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
  }
  hw.cpu_addr = address;
  hw.cpu_reading = reading;
  cpu_opcode_fetch = uint8_t((kind & 3) == 3);
  hw_dma_stalls = 0;
  ++hr_row[kind & (HR_KINDS - 1)];
  hw.tick = 0;
}

// As cycle_finish: no catch-up is due, so dma_end_of_cycle only clears the abort flag under
// a DMC transfer; the board is not clocked per cycle, the renderer's deadline lies past this
// tick 0, and the deferred sound unit only counts the cycle.
inline __attribute__((always_inline)) void quiet_finish() {
  if (hw_quiet_cycles != 2 && apu.dmc_dma) apu.implicit_abort = 0;
  ++hw.cycles;
  if (!hw_extra_timing.active) ++apu_operation_pending;
  hw.tick = 1;
}
#endif

}  // namespace

uint8_t hw_quiet_cycles_enabled = 1;
uint8_t hw_quiet_cycles;

bool hw_quiet_cycles_allowed() {
#ifdef CYC_BUS_PROBE
  // The bus tests record every tick through stand-ins of the units: always the full path.
  return false;
#else
  // The sound unit runs as its deferred operation (whose cycles are only counted); the native
  // renderer makes no dots; NTSC has the fixed schedule above. A board clocked per cycle, the
  // disk system's late clock, an isolated run (no ticks at all), the trace (per cycle records),
  // a renderer that follows the CPU's cartridge accesses, MMC5 (it sees reads and low writes)
  // and ROM-read overrides all need the full path. The processor's callbacks may run anything
  // between two cycles (an isolated call among others), so none may be installed. Tested as one
  // word each, as every interpreted instruction asks.
  const bool on = hw_quiet_cycles_enabled && apu_operation_active && ppu_native_on;
  const uint8_t off = hw_region_timing.pal | hw_cart.disk_system | hw_cart.cycle_clocked | hw_isolated |
                      cyc_trace_enabled | ppu_native_cpu_follows_a12;
  const uintptr_t hooks =
      reinterpret_cast<uintptr_t>(cyc_mod_rom_read_overrides) | reinterpret_cast<uintptr_t>(cyc_cpu_rts_observer) |
      reinterpret_cast<uintptr_t>(cyc_cpu_ram_read_policy) | reinterpret_cast<uintptr_t>(cyc_cpu_ram_write_policy);
  return on && off == 0 && hooks == 0 && hw_cart.mapper != 5;
#endif
}

uint64_t hw_quiet_window_end;

void hw_quiet_forget() { hw_quiet_window_end = 0; }

void hw_quiet_instruction_begin() {
  // An instruction or interrupt entry takes at most 8 cycles (the unofficial read-modify-write
  // (zp),Y and (zp,X) forms), and only full cycles (which end the quiet ones and forget the
  // window) move the clock further.
  constexpr uint64_t kHorizon = 8;
  // Inside the window found below, with nothing but quiet cycles since: mode 2 still holds.
  // An isolated run is started by the mod call interface, which may run instructions itself.
  if (hw.cycles + kHorizon <= hw_quiet_window_end && !hw_isolated) {
    hw_quiet_cycles = 2;
    return;
  }
  hw_quiet_window_end = 0;
  if (!hw_quiet_cycles_allowed()) {
    hw_quiet_cycles = 0;
    return;
  }
  // Mode 2: quiet_now's tests hold up to a cycle found here, checked once. With intervals off
  // and their fields clear nothing opens one before a full cycle (or the run loop's next
  // translated run, which forgets the window). The renderer is serviced only once the master
  // time reaches its deadline, on the first tick at or past it: cycle c is clear of it while
  // c*12+13 < deadline. The deferred sound unit owes one more cycle per cycle and catches up
  // once it owes its next event: clear while pending + (c - now) < its deadline.
  // The NMI and IRQ samples read the picture unit's NMI output, the sound unit's IRQ flags and
  // the board's line, which only full cycles, the renderer's service and the sound unit's
  // catch-up change: when a sample now would change nothing, none before those would. With no
  // DMA under way, none starts before the sound unit catches up or a register is written.
  const hw_native_interval_record& iv = hw_native_interval;
  const uint8_t line = (apu.frame_irq_out | apu.dmc_irq | hw_cart.irq_out) ? 1 : 0;
  const bool samples_settled = uint8_t(ppu.nmi_enable && ppu.vblank) == cpu.nmi_level && hw.irq_line == line &&
                               (apu.frame_irq_out || !apu.frame_irq || apu.irq_inhibit);
  const bool settled = hw.tick == 1 && !iv.enabled && iv.used == 0 && iv.budget == 0 && iv.fetches == 0 &&
                       iv.gate == nullptr && samples_settled && !apu.dmc_dma && !apu.oam_dma;
  const uint64_t deadline = ppu_native_deadline;
  const int64_t owed = static_cast<int64_t>(apu_operation_pending);
  if (settled && deadline >= uint64_t(NTSC_TICKS + 2) && owed < apu_operation_deadline) {
    const uint64_t ppu_end = (deadline - uint64_t(NTSC_TICKS + 2)) / uint64_t(NTSC_TICKS) + 1;
    const uint64_t apu_end = hw.cycles + uint64_t(apu_operation_deadline - owed);
    const uint64_t end = ppu_end < apu_end ? ppu_end : apu_end;
    if (hw.cycles + kHorizon <= end) {
      hw_quiet_window_end = end;
      hw_quiet_cycles = 2;
      return;
    }
  }
  hw_quiet_cycles = 1;
}

void hw_cycle_start(uint16_t address, uint8_t kind) {
  // A full cycle may change what the quiet cycles rely on: the rest of the instruction checks again.
  hw_quiet_cycles = 0;
  hw_quiet_window_end = 0;
  cycle_start(address, kind);
}
void hw_cycle_finish(uint8_t end) { cycle_finish(end); }

namespace {

__attribute__((noinline)) uint8_t full_read_cycle(uint16_t address, uint8_t kind, uint8_t flags) {
  hw_quiet_cycles = 0;
  hw_quiet_window_end = 0;
  cycle_start<true, false>(address, kind);
  if (flags & 1)
    cpu_poll();
  else if (flags & 2)
    cpu_poll_keep_irq();
  const uint8_t v = read_decode(address);
  cycle_finish(uint8_t((flags >> 2) & 1));
  return v;
}

__attribute__((noinline)) void full_write_cycle(uint16_t address, uint8_t value, uint8_t kind, uint8_t flags) {
  hw_quiet_cycles = 0;
  hw_quiet_window_end = 0;
  cycle_start<false, true>(address, kind);
  if (flags & 1)
    cpu_poll();
  else if (flags & 2)
    cpu_poll_keep_irq();
  hw_write(address, value);
  cycle_finish(uint8_t((flags >> 2) & 1));
}

}  // namespace

uint8_t hw_read_cycle(uint16_t address, uint8_t kind, uint8_t flags) {
#ifndef CYC_BUS_PROBE
  // Quiet read: console RAM, or program ROM through a page entry inside the image. With no
  // DMA under way none can take this cycle (the sound unit does not move before it ends), and
  // neither address is an I/O register, so the I/O overlay does not apply.
  // Mode 2 found no DMA under way at the instruction's start, and only the sound unit's
  // catch-up or a register write (full cycles) starts one.
  if ((hw_quiet_cycles == 2 || (quiet_now() && !apu.dmc_dma && !apu.oam_dma)) &&
      (kind != HW_KIND_IO_READ || address >= 0x8000)) {
    uint8_t v;
    if (address >= 0x8000) [[likely]] {  // interpreted code runs from ROM mostly
      const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
      const uint32_t p = uint32_t(e) | (address & 0xFFFu);
      // Bit 31 is PRG RAM, bit 30 open bus: both fail the bound (the image is below 1 GiB).
      if (hw_cart.prg_rom == nullptr || p >= hw_cart.prg_len) [[unlikely]]
        return full_read_cycle(address, kind, flags);
      v = hw_cart.prg_rom[p];
    } else if (address < 0x2000) {
      v = hw.ram[address & 0x7FF];
    } else {
      return full_read_cycle(address, kind, flags);
    }
    quiet_start(address, kind, 1);
    if (flags & 1)
      cpu_poll();
    else if (flags & 2)
      cpu_poll_keep_irq();
    hw.data_driven = 1;
    hw.data_bus = hw.internal_bus = v;
    quiet_finish();
    return v;
  }
#endif
  return full_read_cycle(address, kind, flags);
}

void hw_write_cycle(uint16_t address, uint8_t value, uint8_t kind, uint8_t flags) {
#ifndef CYC_BUS_PROBE
  // Quiet write: console RAM outside the code watch (a watched byte calls the RAM views).
  // A write cycle is never taken by DMA. I/O writes count by address class; RAM has none.
  if (address < 0x2000 && !hw_code_watch[address & 0x7FF] && quiet_now()) {
    quiet_start(address, kind, 0);
    if (flags & 1)
      cpu_poll();
    else if (flags & 2)
      cpu_poll_keep_irq();
    hw.ram[address & 0x7FF] = value;
    hw.data_bus = hw.internal_bus = value;
    quiet_finish();
    return;
  }
#endif
  full_write_cycle(address, value, kind, flags);
}

void hw_clock_run_ticks(int n) {
  if (hw_isolated || n <= 0) return;
  const int tpc = ticks_per_cycle();
  if (hw_region_timing.pal && n == 7) n = 9;  // 7 of 12 ticks, scaled to 16
  // Never past the cycle's last tick: hw_cycle_start finishes the cycle.
  const int from = hw.tick;
  const int to = from + n - 1 < tpc - 1 ? from + n - 1 : tpc - 1;
  if (from > to) return;
  run_ticks(from, to, (hw.cycles + 1) * uint64_t(tpc));
  hw.tick = uint8_t(to + 1);
}

uint8_t hw_bus_read(uint16_t address) { return read_decode(address); }
uint8_t hw_read(uint16_t address) { return read_decode(address); }

void hw_write(uint16_t address, uint8_t value) {
  trace_access(address, value, 1);
  if (hw_isolated) {
    const bool ram = address < 0x2000;
    const bool cart_ram = address >= 0x6000 && address < (hw_cart.disk_system ? 0xE000 : 0x8000);
    if (!ram && !cart_ram) ++hw_isolated_io_writes;
  }
  write_decode(address, value);
}

void hw_bus_write(uint16_t address, uint8_t value) {
  trace_access(address, value, 1);
  write_decode(address, value);
}

void hw_write_ram_view(uint16_t address, uint8_t value) {
  trace_access(address, value, 1);
  if (hw_cart.mapper == 5) hw_cart_cpu_write(address, value);
  hw.data_bus = hw.internal_bus = value;
}

uint8_t hw_read_rom(uint16_t address, uint8_t compiled) {
  uint8_t value = compiled;
  const int32_t e = hw_cart.prg_off[(address >> 12) & 7];
  if (hw_prg_data_modified) {
    bool driven = false;
    value = prg_read_paged(address, e, &driven);
  }
  hw_cart_cpu_read_snoop(address, value);
  value = hw_apply_rom_overrides(address, e, value);
  hw.data_driven = 1;
  hw.data_bus = hw.internal_bus = value;
  trace_access(address, value, 0);
  return value;
}

uint8_t hw_read_code_ram(uint16_t address, uint8_t value) {
  hw.data_driven = 1;
  hw.data_bus = hw.internal_bus = value;
  trace_access(address, value, 0);
  return value;
}

uint32_t hw_prg_bank(uint16_t address) { return uint32_t(hw_cart.prg_off[(address >> 12) & 7]) >> 13; }
uint32_t hw_prg_bank4(uint16_t address) { return uint32_t(hw_cart.prg_off[(address >> 12) & 7]) >> 12; }

void hw_rom_reads_refresh() {
  hw_rom_reads_live = uint8_t(hw_prg_data_modified || cyc_mod_rom_read_overrides != nullptr);
}

uint8_t hw_rom_overrides_lookup(uint16_t address, int32_t e, uint8_t value) {
  const cyc_rom_read_override* table = cyc_mod_rom_read_overrides;
  const uint32_t n = cyc_mod_rom_read_override_count();
  const uint32_t pos = uint32_t(e) + (address & 0xFFFu);
  for (uint32_t k = 0; k < n; ++k) {
    const cyc_rom_read_override& r = table[k];
    if (r.by_prg) {
      if (pos < hw_cart.prg_len && pos == r.prg_pos && value == r.expected) return r.value;
    } else if (r.address == address) {
      return r.value;
    }
  }
  return value;
}
