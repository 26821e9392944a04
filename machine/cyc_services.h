// Services of the session layer that the machine core uses: callback slots filled by the
// mod call interface, the ROM-read override table, the isolated-run globals and the
// disk-system entry points (empty in this program: no disk-system provider is built).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

struct hw_record;

// One ROM-read override, installed by the mod call interface.
struct cyc_rom_read_override {
  uint16_t address;  // CPU address
  uint8_t value;     // replacement value
  uint8_t expected;  // value the ROM must hold (match-by-PRG records)
  uint8_t by_prg;    // 1: match by PRG byte position and expected value
  uint8_t reserved[3];
  uint32_t prg_pos;  // PRG byte position
};
static_assert(sizeof(cyc_rom_read_override) == 12);
static_assert(offsetof(cyc_rom_read_override, value) == 2);
static_assert(offsetof(cyc_rom_read_override, expected) == 3);
static_assert(offsetof(cyc_rom_read_override, by_prg) == 4);
static_assert(offsetof(cyc_rom_read_override, prg_pos) == 8);

// The table is read only while the pointer is set and the count is nonzero.
extern const cyc_rom_read_override* cyc_mod_rom_read_overrides;
uint32_t cyc_mod_rom_read_override_count();

// Callback slots; null when absent.
using cyc_ram_read_policy_fn = uint8_t (*)(uint16_t insn_addr, uint16_t ram_offset, uint8_t value);
using cyc_ram_write_policy_fn = uint8_t (*)(uint16_t insn_addr, uint16_t ram_offset, uint8_t value);
using cyc_rts_observer_fn = void (*)(uint16_t* pc, uint8_t low_return, uint16_t stack_addr, hw_record* machine);
using cyc_apu_write_hook_fn = void (*)(uint16_t address, uint8_t value, uint64_t isolated_cycles);

extern cyc_ram_read_policy_fn cyc_cpu_ram_read_policy;
extern cyc_ram_write_policy_fn cyc_cpu_ram_write_policy;
extern cyc_rts_observer_fn cyc_cpu_rts_observer;
extern cyc_apu_write_hook_fn cyc_mod_apu_write_hook;

// The mod call interface's return observer (native intervals stay allowed while the RTS
// observer is null or this one).
void cyc_mod_return_observer(uint16_t* pc, uint8_t low_return, uint16_t stack_addr, hw_record* machine);
void cyc_mod_frame_end();

// Isolated runs: a mod calls a game routine; no unit is clocked meanwhile.
extern uint8_t hw_isolated;
extern uint64_t hw_isolated_budget;
extern uint64_t hw_isolated_cycles;
extern uint64_t hw_isolated_io_writes;

// Render composition's per-pixel background output.
extern uint8_t cyc_background_enabled;
extern uint8_t cyc_background_pipe[8];
void cyc_render_background_output(uint32_t pixel_index, uint8_t emphasis, uint8_t greyscale);

// Function-entry hook registry.
using nes_mod_function_hook_fn = int (*)(uint16_t site);
int nes_mod_function_hook_count();
int nes_mod_function_hook_at(int index, const char** id, uint16_t* address, uint32_t* enabled,
                             nes_mod_function_hook_fn* callback);
int nes_mod_function_hooks_active();
void nes_mod_function_hooks_set_listener(void (*listener)());

// Disk system (mapper 20): no provider in this program.
bool cyc_is_fds();
uint8_t fds_cpu_read(uint16_t address);
void fds_cpu_clock();
uint8_t fds_irq();
uint32_t fds_native_deadline();
uint64_t fds_state_hash(uint64_t seed);
void fds_state_dump(FILE* out);
void fds_audio_state_dump(FILE* out);
double fds_audio_level();
void fds_audio_frame_end();
void fds_hle_frame_end();
uint64_t fds_media_hash(uint64_t seed);
const char* fds_native_decline();
using fds_cycle_fn = void (*)();
void fds_native_run(uint32_t cycles, fds_cycle_fn per_cycle);
