/*
 * Runs the 6502's start-up, interrupt and jam sequences as single cycles on the global cpu record.
 * cpu_power_on only marks the work as pending; cpu_power_on_sequence then spends an idle cycle and
 * enters cpu_interrupt, which finds reset_pending set and, unless an NMI takes over, loads the
 * reset vector. Each access goes either straight to memory with its cycle deferred, or through a
 * full bus cycle.
 */
#include "machine/cpu6502.h"

#include <cstring>

#include "machine/hr_profile.h"
#include "machine/hw_native.h"
#include "machine/pending_units.h"

cpu_record cpu;

namespace {

inline uint8_t read_kind(uint16_t address) { return address < 0x2000 ? HW_KIND_RAM_READ : HW_KIND_IO_READ; }

// Direct path of an open native interval, for accesses no device can observe.
inline bool direct_window(uint16_t address) {
  if (address < 0x2000) return true;
  const uint32_t w = hw_native_interval.window_size;
  return address >= 0x6000 && uint32_t(address - 0x6000) < w;
}

inline uint8_t* direct_byte(uint16_t address) {
  if (address < 0x2000) return &hw.ram[address & 0x7FF];
  return &hw_native_interval.prg_ram[address - 0x6000];
}

inline bool watched(uint16_t address) {
  if (address < 0x2000) return hw_code_watch[address & 0x7FF] != 0;
  if (address >= 0x6000 && address < 0xE000) return hw_code_watch[0x800 + (address - 0x6000)] != 0;
  return false;
}

enum : uint8_t { NO_POLL = 0, POLL = 1 };

// The direct path uses neither poll nor end; they apply to a full bus cycle, where the poll falls
// between its start and the read.
uint8_t seq_read(uint16_t address, uint8_t poll, uint8_t end) {
  if (direct_window(address) && hw_native_direct_ok()) {
    const uint8_t v = *direct_byte(address);
    hw_native_defer(address, v, 1);
    return v;
  }
  hw_cycle_start(address, read_kind(address));
  if (poll) cpu_poll();
  const uint8_t v = hw_read(address);
  hw_cycle_finish(end);
  return v;
}

void seq_push(uint8_t value, uint8_t poll) {
  const uint16_t address = uint16_t(0x0100 | cpu.s);
  cpu.s = uint8_t(cpu.s - 1);
  if (watched(address)) {
    // Pushing onto RAM code: the bus must see it so the compiled view can react.
    hw_cycle_start(address, HW_KIND_WATCH_WRITE);
  } else {
    if (hw_native_direct_ok()) {
      *direct_byte(address) = value;
      hw_native_defer(address, value, 2);
      return;
    }
    hw_cycle_start(address, HW_KIND_RAM_WRITE);
  }
  if (poll) cpu_poll();
  hw_write(address, value);
  hw_cycle_finish(0);
}

// Takes the place of a push during reset: nothing is written, yet s still counts down, from 0 at
// power-on to 0xFD after three calls.
uint8_t seq_stack_read(uint8_t poll) {
  const uint16_t address = uint16_t(0x0100 | cpu.s);
  const uint8_t v = seq_read(address, poll, 0);
  cpu.s = uint8_t(cpu.s - 1);
  return v;
}

}  // namespace

void cpu_power_on() {
  hw_quiet_forget();
  hr_start();
  std::memset(&cpu, 0, sizeof cpu);
  cpu.reset_pending = 1;
  cpu.power_on_pending = 1;
}

uint8_t cpu_interrupt(uint8_t brk) {
  // Cycle 2: BRK skips the byte after its opcode; an interrupt re-reads the opcode address.
  const uint16_t pc = cpu.pc;
  seq_read(brk ? uint16_t(pc + 1) : pc, NO_POLL, 0);
  const uint16_t ret = brk ? uint16_t(pc + 2) : pc;

  // Cycles 3-5; the last one decides an NMI hijack.
  if (cpu.reset_pending) {
    seq_stack_read(NO_POLL);
    seq_stack_read(NO_POLL);
    seq_stack_read(POLL);
  } else {
    seq_push(uint8_t(ret >> 8), NO_POLL);
    seq_push(uint8_t(ret & 0xFF), NO_POLL);
    // The status is computed before this cycle's poll, so an NMI found there changes the vector
    // but not the pushed B bit.
    seq_push(cpu_status(brk ? 1 : 0), POLL);
  }

  uint16_t vector;
  if (cpu.nmi_taken)
    vector = 0xFFFA;
  else if (cpu.reset_pending)
    vector = 0xFFFC;
  else
    vector = 0xFFFE;
  // Passes the vector's low byte as a negative number: 0xFFFA gives -6, 0xFFFC -4 and 0xFFFE -2.
  if (!brk) hr_int_enter(int16_t(int8_t(vector & 0xFF)));
  // Cleared before the vector reads, so a new edge during them stays latched for a later poll.
  if (cpu.nmi_taken) cpu.nmi_edge = 0;

  // Cycles 6-7.
  const uint8_t lo = seq_read(vector, NO_POLL, 0);
  const uint8_t hi = seq_read(uint16_t(vector + 1), NO_POLL, 1);

  // If these stayed set, cpu_interp_step would enter another sequence at its next fetch.
  cpu.reset_pending = 0;
  cpu.nmi_taken = 0;
  cpu.irq_taken = 0;
  cpu.pc = uint16_t(lo | hi << 8);
  cpu.i = 1;
  return 0;
}

void cpu_power_on_sequence() {
  cpu.power_on_pending = 0;
  hw_cycle_start(0, HW_KIND_IDLE);
  hw_cycle_finish(0);
  cpu_interrupt(0);
}

void cpu_jam() {
  seq_read(uint16_t(cpu.pc + 1), NO_POLL, 0);
  seq_read(0xFFFF, NO_POLL, 0);
  seq_read(0xFFFE, NO_POLL, 0);
  seq_read(0xFFFE, NO_POLL, 1);
  cpu.jammed = 1;
}

void cpu_jam_cycle() { seq_read(0xFFFF, NO_POLL, 1); }
