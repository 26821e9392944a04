// Defaults for the session services the machine uses, for programs built of the machine alone.
// composition supply the real ones where they exist, so those defaults are weak. The disk-system
// provider is machine/cyc_disk_none.cpp.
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
