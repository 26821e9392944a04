// Frame run loop and instruction dispatch.
#include "run/cyc_run.h"

#include <cstdio>

#include "hardware/hw_mapper.h"
#include "hardware/hw_ppu.h"
#include "machine/cpu6502.h"
#include "machine/cpu6502_interp.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_services.h"
#include "machine/hw_machine.h"
#include "machine/hw_native.h"
#include "run/cyc_hooks.h"
#include "run/cyc_native.h"
#include "run/cyc_ramview.h"

// Runs the emulated CPU a frame at a time, or until it reaches a given PC and stack pointer. Both
// loops repeat step, which either fires due hooks or dispatches once. Dispatch tries translated
// ROM code, then a RAM view, then interprets one instruction, and charges the cycles used to a
// counter for the path taken. hw_frame_done stops the frame loop, and the hit flags then tell an
// observer stop from the end of the frame.
uint8_t hw_frame_end_hit;
uint8_t hw_observe_hit;
int32_t hw_observe_line = -1;
void (*cyc_run_observer)();
uint8_t cyc_run_native = 1;
uint8_t cyc_hooks_armed;
uint8_t cyc_hook_hit;
// The PC whose hooks just fired without moving it, or -1 once something was dispatched. It is
// wider than a PC so that -1 cannot equal one.
int32_t cyc_hook_passed = -1;
uint32_t cyc_ring_frame;
uint8_t cyc_ring_muted;
uint64_t hr_frames;

uint64_t cyc_run_native_cycles;
uint64_t cyc_run_interp_rom_cycles;
uint64_t cyc_run_interp_ram_cycles;
uint64_t cyc_run_interp_other_cycles;
uint64_t cyc_run_interp_prg_ram_cycles;
uint64_t cyc_run_interp_rom_instructions;
uint64_t cyc_run_interp_ram_instructions;
uint64_t cyc_run_overlay_interp_cycles;
uint64_t cyc_run_overlay_interp_instructions;

// The three histograms are optional: a null pointer turns each off. cyc_run_miss is indexed as in
// cyc_run_miss_index, the RAM tables by PC, with 32 bytes per PC for the opcodes.
uint32_t* cyc_run_miss;
uint32_t* cyc_run_ram_miss;
uint8_t* cyc_run_ram_opcodes;

namespace {

// One pass of the instruction loop: a hook test (and fire), or one dispatch.
inline void step() {
  if (cyc_hooks_armed) {
    cyc_hook_hit = 0;
    const uint16_t pc = cpu.pc;
    if (cyc_hooks_due(pc)) {
      // The plugins may change anything the interpreter's quiet window relies on.
      hw_quiet_forget();
      cyc_hooks_fire(pc);
      if (cpu.pc == pc) cyc_hook_passed = pc;
      // Returns without dispatching, so the caller checks its stop conditions again before an
      // instruction runs at the possibly changed PC.
      return;
    }
  }
  dispatch();
  cyc_hook_passed = -1;
}

void frame_end_services() {
  cyc_ramview_frame_end();
  cyc_hooks_frame_end();
  cyc_mod_frame_end();
  if (cyc_is_fds()) {
    fds_audio_frame_end();
    fds_hle_frame_end();
  }
}

// cyc_cycle_count, inline: dispatch takes it twice per interpreted instruction.
inline uint64_t cycle_count() { return hw.cycles + hw_native_interval.used; }

}  // namespace

// With a modified PRG image, views are offered only for $6000-$7FFF, and only if the cartridge
// supports code in RAM there.
bool cyc_run_offers_ramview(uint16_t pc) {
  return !hw_prg_modified || (pc >= 0x6000 && pc < 0x8000 && hw_cart_code_ram_supported());
}

void dispatch() {
  if (cpu.jammed) {
    cpu_jam_cycle();
    return;
  }
  const uint16_t pc = cpu.pc;
  bool overlay = false;
  if (cyc_run_native) {
    // A modified PRG image may run translated code only when the guard is available to check it.
    if ((!hw_prg_modified || cyc_native_prg_guard_available()) && cyc_native_has(pc)) {
      const uint64_t start = cycle_count();
      hw_native_begin_checked_rom();
      cyc_native_run();
      hw_native_end();
      cyc_run_native_cycles += cycle_count() - start;
      return;
    }
    if (cyc_run_offers_ramview(pc)) {
      const int index = cyc_ramview_find(pc);
      if (index >= 0) {
        const uint64_t start = cycle_count();
        cyc_ramview_run(index);
        const uint64_t used = cycle_count() - start;
        cyc_run_native_cycles += used;
        cyc_ramview_stats[0] += used;
        return;
      }
    }
    if (hw_prg_modified && hw_prg_is_rom(pc)) {
      overlay = true;
      // Prints once per count: the counter is still zero here and rises after the instruction
      // below has run.
      if (cyc_run_overlay_interp_instructions == 0)
        std::fprintf(stderr,
                     "[native coverage] cartridge overlay has no validated native view: "
                     "pc=$%04X prg_bank=%u interpreter_rom_cycles=%llu; running the interpreter "
                     "over the modified image (counted)\n",
                     pc, hw_prg_bank4(pc), (unsigned long long)cyc_run_interp_rom_cycles);
    }
  }

  const uint64_t start = cycle_count();
  // Taken before the step, because the instruction may switch banks and change what pc maps to.
  const bool rom = hw_prg_is_rom(pc);
  const bool ram_path = pc <= 0x1FFF || (pc >= 0x6000 && !rom);
  // Bank 3 at $9234 gives 0x18000 | 0x1234 = 0x19234, the same index as cyc_run_miss_index.
  if (cyc_run_miss && rom) ++cyc_run_miss[hw_prg_bank4(pc) << 15 | (pc & 0x7FFF)];
  if (ram_path) {
    if (cyc_run_ram_miss) {
      ++cyc_run_ram_miss[pc];
      uint8_t opcode;
      // One bit per opcode value: $A9 sets bit 1 of byte 21 in the PC's 32 bytes.
      if (cyc_run_ram_opcodes && cyc_debug_peek(pc, &opcode))
        cyc_run_ram_opcodes[uint32_t{pc} * 32 + (opcode >> 3)] |= static_cast<uint8_t>(1u << (opcode & 7));
    }
    // Has to come before the step, since the instruction may overwrite its own bytes or block.
    cyc_ramview_interp(pc);
    cpu_interp_step();
    if (rom)
      ++cyc_run_interp_rom_instructions;
    else
      ++cyc_run_interp_ram_instructions;
  } else {
    cpu_interp_step();
    if (rom) ++cyc_run_interp_rom_instructions;
  }
  const uint64_t used = cycle_count() - start;
  if (pc <= 0x1FFF)
    cyc_run_interp_ram_cycles += used;
  else if (rom)
    cyc_run_interp_rom_cycles += used;
  else if (pc < 0x6000)
    cyc_run_interp_other_cycles += used;
  else
    cyc_run_interp_prg_ram_cycles += used;
  if (overlay) {
    cyc_run_overlay_interp_cycles += used;
    ++cyc_run_overlay_interp_instructions;
  }
}

void cyc_run_frame() {
  // Between frames the host may have changed the machine or its modes.
  hw_quiet_forget();
  hw_frame_end_hit = 0;
  hw_frame_done = 0;
  ppu_observe_line_changed();
  bool skip_loop = false;
  // The power-on sequence can itself finish with hw_frame_done set; then no instruction is stepped
  // before the tests below.
  if (cpu.power_on_pending) {
    cpu_power_on_sequence();
    skip_loop = hw_frame_done != 0;
  }
  for (;;) {
    if (!skip_loop)
      while (!hw_frame_done) step();
    skip_loop = false;
    // Without an observer hit, the loop stopped because the frame is over. With one, the observer
    // runs and the same frame resumes, unless the frame end was hit as well.
    if (!hw_observe_hit) break;
    hw_observe_hit = 0;
    hw_quiet_forget();
    if (cyc_run_observer) cyc_run_observer();
    if (hw_frame_end_hit) break;
    hw_frame_done = 0;
  }
  frame_end_services();
  ++cyc_ring_frame;
  ++hr_frames;
}

int cyc_run_isolated(uint16_t target_pc, uint8_t target_s) {
  hw_quiet_forget();
  for (;;) {
    // Tested first, so reaching the target on the instruction that also ends the frame counts as
    // reached.
    if (cpu.pc == target_pc && cpu.s == target_s) return cyc_isolated_reached;
    if (hw_frame_done) return cyc_isolated_frame_done;
    // The signed 8-bit difference copes with wrap-around: target $F0 with S at $F3 gives 3 and
    // stops, S at $ED gives -3 and goes on, and target $FF with S at $01 gives 2 and stops.
    if (static_cast<int8_t>(static_cast<uint8_t>(cpu.s - target_s)) > 0) return cyc_isolated_stack_rose;
    if (cpu.jammed) return cyc_isolated_jammed;
    step();
  }
}

void cyc_run_power_on() {
  cpu_power_on();
  cyc_ramview_power_on();
}

void cyc_cpu_state(cyc_cpu_state_record* out) {
  out->pc = cpu.pc;
  out->a = cpu.a;
  out->x = cpu.x;
  out->y = cpu.y;
  out->s = cpu.s;
  // Packs the separate flags into 6502 status order, leaving bits 4 and 5 zero: N and C alone give
  // $81.
  out->p = static_cast<uint8_t>(cpu.n << 7 | cpu.v << 6 | cpu.d << 3 | cpu.i << 2 | cpu.z << 1 | cpu.c);
  out->nmi = cpu.nmi_taken;
  out->irq = cpu.irq_taken;
}

uint64_t cyc_run_miss_slots() { return uint64_t{hw_cart.prg_pages} * 0x8000; }

uint32_t cyc_run_miss_index(uint16_t address) {
  return (hw_prg_bank4(address) * 8 + ((address >> 12) & 7)) << 12 | (address & 0xFFF);
}

// Undoes cyc_run_miss_index for $8000-$FFFF: 0x19234 gives bank 3 and $9234. The index keeps only
// three slot bits, so $6000 would come back as $E000.
void cyc_run_miss_decode(uint32_t index, uint32_t* bank, uint16_t* address) {
  *bank = index >> 15;
  *address = static_cast<uint16_t>((((index >> 12) & 7) << 12) + (index & 0xFFF) + 0x8000);
}
