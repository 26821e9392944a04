// Recording stand-ins of the units the bus clocks; see tests/machine/recording_bus.h.
#include "tests/machine/recording_bus.h"

#include <cstdio>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cyc_trace.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

namespace recbus {
namespace {
// Stands in for the picture, sound, cartridge, trace and native-interval units, so a test can
// drive bus cycles and read back what was clocked and in what order. Most stubs append an event to
// the one log in g_state, and some also answer from values the test put there, such as pending DMA
// reads or the NMI and IRQ callbacks. A test calls reset() first, fills memory with poke() and
// set_vector(), runs cycles, then reads the raw log or has cycles() fold it into one record per
// bus cycle.
State g_state;

// The tick and cycle stamps are read at the moment of the call, so an event carries the counters
// as they stood before any later advance. The kind field is reused by the trace stubs: it holds
// the write flag for TraceAccess and the data bus for TraceCycleEnd.
void note(Ev ev, uint16_t addr = 0, uint8_t value = 0, uint8_t kind = 0, int64_t t = 0) {
  g_state.log.push_back(Event{ev, hw.tick, hw.cycles, addr, value, kind, t});
}

// The offset is cut to its low 16 bits to fit the event: 0x12345 is logged as 0x2345.
void record_code_write(uint32_t offset, uint8_t value) { note(Ev::CodeWrite, uint16_t(offset), value); }
}  // namespace

State& state() { return g_state; }

// The records are zeroed first and the non-zero defaults set afterwards; a memset placed later
// would wipe the tick, the hook and the PRG pointer again.
void reset() {
  std::memset(&hw, 0, sizeof hw);
  std::memset(&cpu, 0, sizeof cpu);
  std::memset(&hw_region_timing, 0, sizeof hw_region_timing);
  std::memset(&hw_extra_timing, 0, sizeof hw_extra_timing);
  std::memset(&hw_zapper, 0, sizeof hw_zapper);
  std::memset(&ppu, 0, sizeof ppu);
  std::memset(&hw_cart, 0, sizeof hw_cart);
  std::memset(&hw_native_interval, 0, sizeof hw_native_interval);
  std::memset(hw_code_watch, 0, sizeof hw_code_watch);
  hw.tick = 1;
  hw_code_write = record_code_write;
  hw_frame_done = 0;
  hw_dma_stalls = 0;
  cpu_opcode_fetch = 0;
  hw_prg_data_modified = hw_prg_modified = hw_rom_reads_live = 0;
  hw_isolated = 0;
  hw_isolated_budget = hw_isolated_cycles = hw_isolated_io_writes = 0;
  cyc_mod_apu_write_hook = nullptr;
  cyc_mod_rom_read_overrides = nullptr;
  ppu_native_on = 0;
  // All ones is the largest 64-bit time, so no native service falls due until a test sets a
  // deadline.
  ppu_native_deadline = ~uint64_t(0);
  apu_operation_active = 0;
  apu_operation_pending = 0;
  cyc_trace_enabled = 0;

  // A default-built State supplies cart_drives and native_step, so their defaults stay defined in
  // the header alone.
  State fresh;
  g_state.log.clear();
  std::memset(g_state.cart, 0, sizeof g_state.cart);
  g_state.cart_drives = fresh.cart_drives;
  std::memset(g_state.ppu_regs, 0, sizeof g_state.ppu_regs);
  g_state.apu_status = 0;
  g_state.controller_bit[0] = g_state.controller_bit[1] = 0;
  g_state.dma_pending = 0;
  // A negative address makes each stolen cycle repeat the address the CPU is reading; see
  // dma_cycle().
  g_state.dma_addr = -1;
  g_state.oam_dma_active = 0;
  g_state.native_step = fresh.native_step;
  g_state.native_grant = 0;
  g_state.override_count = 0;
  g_state.native_next = nullptr;
  g_state.nmi = nullptr;
  g_state.irq = nullptr;

  // PRG is a view of the upper half of the same array poke() fills, so a poke at 0x8000 or above
  // shows up in both. Page 3 has offset 0x3000, which is cart address 0xB000.
  hw_cart.prg_rom = g_state.cart + 0x8000;
  hw_cart.prg_len = 0x8000;
  hw_cart.prg_pages = 8;
  for (int k = 0; k < 8; ++k) hw_cart.prg_off[k] = k * 0x1000;
}

// Writes memory directly, without a bus cycle or a log event. RAM repeats every 0x800 bytes, so
// 0x0801 lands in ram[1]; from 0x2000 up the byte goes to the cart array, even at a register
// address.
void poke(uint16_t address, uint8_t value) {
  if (address < 0x2000)
    hw.ram[address & 0x7FF] = value;
  else
    g_state.cart[address] = value;
}

// Stores the low byte first, as the 6502 reads it: target 0x8000 at 0xFFFC puts 0x00 there and
// 0x80 at 0xFFFD.
void set_vector(uint16_t vector, uint16_t target) {
  poke(vector, uint8_t(target & 0xFF));
  poke(uint16_t(vector + 1), uint8_t(target >> 8));
}

void clear_log() { g_state.log.clear(); }

// Start, DmaCycle, Read, Read, Finish gives two records: the stolen read first, then the CPU's
// read. A cycle that has started but not finished is left out.
std::vector<BusCycle> cycles() {
  // Stolen cycles are listed as they happen; a CPU cycle when it finishes, numbered by the
  // cycle its access fell on (after any stolen cycles).
  std::vector<BusCycle> out;
  BusCycle cpu_cycle{};
  bool in_cpu = false;
  bool cpu_access = false;
  bool in_dma = false;
  for (const Event& e : g_state.log) {
    switch (e.ev) {
      case Ev::CycleStart:
        // The '-' stays in place when the cycle finishes without any access.
        cpu_cycle = BusCycle{e.cycle, e.addr, '-', 0, e.kind, 0, 0};
        in_cpu = true;
        cpu_access = false;
        in_dma = false;
        break;
      case Ev::DmaCycle:
        out.push_back(BusCycle{e.cycle, 0, '-', 0, 0, 0, 1});
        in_dma = true;
        break;
      case Ev::Read:
      case Ev::Write:
        // The first access after a DmaCycle belongs to that stolen cycle. Clearing in_dma then
        // lets the next access fall to the CPU cycle still open.
        if (in_dma) {
          BusCycle& d = out.back();
          d.rw = e.ev == Ev::Read ? 'R' : 'W';
          d.addr = e.addr;
          d.value = e.value;
          in_dma = false;
        } else if (in_cpu && !cpu_access) {
          cpu_cycle.rw = e.ev == Ev::Read ? 'R' : 'W';
          cpu_cycle.value = e.value;
          cpu_cycle.cycle = e.cycle;
          cpu_access = true;
        }
        break;
      case Ev::CycleFinish:
        if (in_cpu) {
          // With no access to take a number from, the cycle is numbered by its finish.
          if (!cpu_access) cpu_cycle.cycle = e.cycle;
          cpu_cycle.end = e.value;
          out.push_back(cpu_cycle);
        }
        in_cpu = false;
        break;
      default:
        break;
    }
  }
  return out;
}

// Gives a short text for comparisons, such as "R 8000 A9 k1 end" or "dma R C000 55". The cycle
// number is left out, so equal accesses at different times compare equal.
std::string brief(const BusCycle& c) {
  char buf[48];
  if (c.dma)
    std::snprintf(buf, sizeof buf, "dma %c %04X %02X", c.rw, c.addr, c.value);
  else
    std::snprintf(buf, sizeof buf, "%c %04X %02X k%u%s", c.rw, c.addr, c.value, c.kind, c.end ? " end" : "");
  return buf;
}

std::vector<std::string> brief(const std::vector<BusCycle>& cs) {
  std::vector<std::string> out;
  for (const BusCycle& c : cs) out.push_back(brief(c));
  return out;
}

// GoogleTest finds this by argument-dependent lookup and uses it to print a BusCycle in a failed
// check.
void PrintTo(const BusCycle& c, std::ostream* os) { *os << "cycle " << c.cycle << ": " << brief(c); }

uint8_t read_cycle(uint16_t address, uint8_t kind, uint8_t end) {
  hw_cycle_start(address, kind);
  const uint8_t v = hw_read(address);
  hw_cycle_finish(end);
  return v;
}

void write_cycle(uint16_t address, uint8_t value, uint8_t kind, uint8_t end) {
  hw_cycle_start(address, kind);
  hw_write(address, value);
  hw_cycle_finish(end);
}

}  // namespace recbus

using recbus::Ev;
using recbus::g_state;
using recbus::note;

// ---- bus probes ----
void hw_probe_cycle_start(uint16_t address, uint8_t kind) { note(Ev::CycleStart, address, 0, kind); }
void hw_probe_access(uint16_t address, uint8_t value, uint8_t write) {
  note(write ? Ev::Write : Ev::Read, address, value);
}
void hw_probe_cycle_finish(uint8_t end) { note(Ev::CycleFinish, 0, end); }
// With a callback set, the picture unit's flags are overwritten before the event is noted, so the
// logged value is the level for this cycle. Without one, the flags stay as the test or the code
// left them.
void hw_probe_nmi_sample() {
  if (g_state.nmi) {
    ppu.nmi_enable = 1;
    ppu.vblank = g_state.nmi(hw.cycles) ? 1 : 0;
  }
  note(Ev::NmiSample, 0, uint8_t(ppu.nmi_enable && ppu.vblank));
}

// ---- picture unit ----
ppu_record ppu;
uint8_t ppu_native_on;
uint64_t ppu_native_deadline = ~uint64_t(0);
void ppu_dot() { note(Ev::Dot); }
void ppu_half_dot() { note(Ev::HalfDot); }
int ppu_clock_cpu_tail(int) { return 0; }
// The test's callback picks the next deadline if there is one; otherwise it is t plus the step, so
// t = 100 and step 50 give 150. An all-ones step is handled apart, because adding it would wrap
// round to t - 1.
void ppu_native_service(uint64_t t) {
  note(Ev::NativeService, 0, 0, 0, int64_t(t));
  if (g_state.native_next)
    ppu_native_deadline = g_state.native_next(t);
  else
    ppu_native_deadline = g_state.native_step == ~uint64_t(0) ? ~uint64_t(0) : t + g_state.native_step;
}
void ppu_native_cart_write(uint16_t address, uint8_t after) { note(Ev::CartBracket, address, after); }
uint8_t ppu_native_cpu_follows_a12;
void ppu_native_cart_access() {}
// Only the low three address bits pick the register, so 0x2002 and 0x200A both return entry 2.
uint8_t ppu_read(uint16_t address) {
  note(Ev::PpuRead, address);
  return g_state.ppu_regs[address & 7];
}
void ppu_write(uint16_t address, uint8_t value) {
  note(Ev::PpuWrite, address, value);
  g_state.ppu_regs[address & 7] = value;
}

// ---- sound unit ----
uint8_t apu_operation_active;
uint32_t apu_operation_pending;
void apu_cycle() { note(Ev::Apu); }
// Without a callback the line keeps its present level, and that level is what gets logged and
// returned.
bool apu_sample_irq() {
  if (g_state.irq) hw.irq_line = g_state.irq(hw.cycles) ? 1 : 0;
  note(Ev::IrqSample, 0, hw.irq_line);
  return hw.irq_line != 0;
}
// Cycles are stolen only while the CPU is reading, so a write holds pending DMA back. Each
// dma_cycle() uses up one: a count of 3 steals three cycles before the CPU goes on.
bool dma_wants_cycle() { return hw.cpu_reading && g_state.dma_pending > 0; }
void dma_cycle() {
  // Noted before the bus read, because cycles() ties the access that follows to this event.
  note(Ev::DmaCycle);
  --g_state.dma_pending;
  hw_bus_read(g_state.dma_addr < 0 ? hw.cpu_addr : uint16_t(g_state.dma_addr));
}
void dma_end_of_cycle() {}
bool hw_oam_dma_active() { return g_state.oam_dma_active != 0; }
uint8_t apu_read_status() {
  note(Ev::ApuStatus);
  return g_state.apu_status;
}
// The event keeps the port number as passed, while the answer uses only its lowest bit.
int apu_read_controller(int port) {
  note(Ev::Controller, 0, uint8_t(port));
  return g_state.controller_bit[port & 1];
}
void apu_write(uint16_t address, uint8_t value) { note(Ev::ApuWrite, address, value); }

// ---- board ----
hw_cart_record hw_cart;
void hw_cart_cpu_clock() { note(Ev::Board); }
void hw_cart_cpu_clock_late() { note(Ev::BoardLate); }
// Returning 0 means the board does not drive the bus, and *value is left unwritten.
int hw_cart_cpu_read(uint16_t address, uint8_t* value) {
  if (!g_state.cart_drives) return 0;
  *value = g_state.cart[address];
  return 1;
}
void hw_cart_cpu_read_snoop(uint16_t address, uint8_t value) { note(Ev::CartSnoop, address, value); }
void hw_cart_cpu_write(uint16_t address, uint8_t value) {
  note(Ev::CartWrite, address, value);
  // Cartridge space starts at 0x4020; lower writes are logged but not stored. Stored bytes land in
  // the array behind prg_rom, so PRG behaves as writable memory here.
  if (address >= 0x4020) g_state.cart[address] = value;
}

// ---- trace and run profile ----
uint8_t cyc_trace_enabled;
void cyc_trace_access(uint16_t address, uint8_t value, uint8_t write) { note(Ev::TraceAccess, address, value, write); }
void cyc_trace_cycle_end(uint8_t end, uint8_t data_bus) { note(Ev::TraceCycleEnd, 0, end, data_bus); }
// Weak, so a test file may record instruction lines itself.
__attribute__((weak)) void cyc_trace_instruction(uint16_t, uint8_t, uint8_t, uint8_t, uint8_t, uint8_t) {}
void hr_start() {}
uint8_t hr_pc_active = 0;
void hr_fetch_pc(uint16_t) {}
void hr_int_leave() {}
hr_raw_counts hr_raw;
// Points at a real row from the start, so counting through it has somewhere valid to write.
uint64_t* hr_row = hr_raw.cycle[0];
uint8_t hr_refusal_cell, hr_disabled_cell;
void hr_io_access(uint8_t, uint16_t) {}
void hr_dma_cycle() {}
void hr_int_enter(int16_t vector) { note(Ev::IntEnter, 0, 0, 0, vector); }

// ---- native intervals ----
hw_native_interval_record hw_native_interval;
// A grant of 0 refuses the interval. Otherwise the grant becomes its budget, and last_driven
// starts from the bus's present state.
bool hw_native_prepare() {
  hw_native_interval.gate = nullptr;
  hw_native_interval.last_driven = hw.data_driven;
  hw_native_interval.budget = g_state.native_grant;
  return g_state.native_grant > 0;
}
// The event is noted before the fields are cleared, since it reports how many cycles were used. A
// second flush in a row therefore logs 0 used.
void hw_native_flush() {
  note(Ev::NativeFlush, hw_native_interval.last_addr, hw_native_interval.last_data, 0, hw_native_interval.used);
  hw_native_interval.budget = 0;
  hw_native_interval.used = 0;
  hw_native_interval.fetches = 0;
  hw_native_interval.gate = nullptr;
}
void hw_native_settle_at(uint8_t) { hw_native_flush(); }
// Leaves two events in the log, NativeEnd and then the NativeFlush of whatever was still open.
void hw_native_end() {
  note(Ev::NativeEnd);
  hw_native_flush();
  hw_native_interval.enabled = 0;
}

// ---- session services ----
uint32_t cyc_mod_rom_read_override_count() { return g_state.override_count; }
