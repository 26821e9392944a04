#include "machine/cpu6502_interp.h"

#include "machine/cpu_execute.h"
#include "machine/cpu_patterns.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"

uint8_t cpu_ram_read_value(uint16_t instruction_address, uint16_t address, uint8_t value) {
  hw_native_flush();
  return cyc_cpu_ram_read_policy(instruction_address, uint16_t(address & 0x7FF), value);
}

namespace {

// The interpreter reads the instruction's own bytes through the bus.
struct bus_operands : cpu_pat::bus_access {
  uint16_t pc;
  CPU_INLINE uint8_t byte(uint16_t offset, uint8_t flags) const { return cpu_read(uint16_t(pc + offset), flags); }
};

}  // namespace

void cpu_interp_step() {
  const uint16_t pc = cpu.pc;
  // An isolated run (a mod calling a routine) is not the game's: its fetches are not counted.
  hr_raw.fetch_full += uint8_t(hw_isolated ^ 1);
  if (hr_pc_active) hr_fetch_pc(pc);

  // The instruction's RAM and ROM cycles may go quiet (the bus checks each one as well).
  hw_quiet_instruction_begin();
  uint8_t op;
  if (cyc_trace_enabled) {
    // The trace records the instruction once the cycle has started (after any DMA cycles).
    hw_cycle_start(pc, HW_KIND_FETCH_INTERP);
    cyc_trace_instruction(pc, cpu.a, cpu.x, cpu.y, cpu.s, uint8_t(cpu_status(0) & 0xCF));
    op = hw_read(pc);
    hw_cycle_finish(0);
  } else {
    op = hw_read_cycle(pc, HW_KIND_FETCH_INTERP, 0);
  }

  if (cpu.nmi_taken | cpu.irq_taken | cpu.reset_pending) {
    cpu_interrupt(0);
    hw_quiet_cycles = 0;
    return;
  }

  cpu_exec::execute(bus_operands{{}, pc}, op);
  // Outside the interpreter (translated code, RAM views, isolated calls) nothing checked it.
  hw_quiet_cycles = 0;
}
