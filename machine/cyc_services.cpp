// Defaults for the session services the machine uses. The mod call interface and the render
// composition supply the real ones where they exist, so those defaults are weak.
#include "machine/cyc_services.h"

#include "machine/hw_machine.h"

#define CYC_WEAK __attribute__((weak))

cyc_ram_read_policy_fn cyc_cpu_ram_read_policy = nullptr;
cyc_ram_write_policy_fn cyc_cpu_ram_write_policy = nullptr;
cyc_rts_observer_fn cyc_cpu_rts_observer = nullptr;
cyc_apu_write_hook_fn cyc_mod_apu_write_hook = nullptr;

uint8_t hw_isolated = 0;
uint64_t hw_isolated_budget = 0;
uint64_t hw_isolated_cycles = 0;
uint64_t hw_isolated_io_writes = 0;

CYC_WEAK const cyc_rom_read_override* cyc_mod_rom_read_overrides = nullptr;
CYC_WEAK uint32_t cyc_mod_rom_read_override_count() { return 0; }

CYC_WEAK void cyc_mod_return_observer(uint16_t*, uint8_t, uint16_t, hw_record*) {}
CYC_WEAK void cyc_mod_frame_end() {}

CYC_WEAK uint8_t cyc_background_enabled = 0;
CYC_WEAK uint8_t cyc_background_pipe[8];
CYC_WEAK void cyc_render_background_output(uint32_t, uint8_t, uint8_t) {}

CYC_WEAK int nes_mod_function_hook_count() { return 0; }
CYC_WEAK int nes_mod_function_hook_at(int, const char**, uint16_t*, uint32_t*, nes_mod_function_hook_fn*) { return 0; }
CYC_WEAK int nes_mod_function_hooks_active() { return 0; }
CYC_WEAK void nes_mod_function_hooks_set_listener(void (*)()) {}

// No disk-system provider: every query answers "nothing".
CYC_WEAK bool cyc_is_fds() { return false; }
CYC_WEAK uint8_t fds_cpu_read(uint16_t) { return 0; }
CYC_WEAK void fds_cpu_clock() {}
CYC_WEAK uint8_t fds_irq() { return 0; }
CYC_WEAK uint32_t fds_native_deadline() { return 0; }
CYC_WEAK uint64_t fds_state_hash(uint64_t) { return 0; }
CYC_WEAK void fds_state_dump(FILE*) {}
CYC_WEAK void fds_audio_state_dump(FILE*) {}
CYC_WEAK double fds_audio_level() { return 0.0; }
CYC_WEAK void fds_audio_frame_end() {}
CYC_WEAK void fds_hle_frame_end() {}
CYC_WEAK uint64_t fds_media_hash(uint64_t) { return 0; }
CYC_WEAK const char* fds_native_decline() { return "no_disk_system_provider_in_this_build"; }

// Steps the machine's cycle count from its value + 1 upward, one per call, then puts it back.
CYC_WEAK void fds_native_run(uint32_t cycles, fds_cycle_fn per_cycle) {
  if (cycles == 0 || per_cycle == nullptr) return;
  uint64_t& count = hw.cycles;
  const uint64_t saved = count;
  for (uint32_t k = 0; k < cycles; ++k) {
    ++count;
    per_cycle();
  }
  count = saved;
}
