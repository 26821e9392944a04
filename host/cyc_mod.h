// The mod call interface: isolated scopes in which plugins run the game's own 6502 routines
// without disturbing the running game, committed calls, call statistics and the return hook;
// and the memory side: ROM read overrides, cartridge payloads, CHR and nametable uploads, the
// RAM and sound hooks and the background capture with its save-state section.
#pragma once

#include <cstddef>
#include <cstdint>

#include "host/cyc_mod_access.h"
#include "machine/cyc_services.h"

struct cyc_mod_call_stats {
  uint64_t scopes;
  uint64_t calls;
  uint64_t failed;
  uint64_t cycles;
};

struct cyc_mod_job_block {
  uint16_t address;
  uint8_t reserved[6];
  const uint8_t* bytes;
  uint64_t length;
};

bool cyc_mod_isolate_begin();
void cyc_mod_isolate_end();
bool cyc_mod_isolated();
void cyc_mod_allow_isolated_hooks(bool allow);
bool cyc_mod_set_call_budget(uint64_t cycles);
bool cyc_mod_call(uint16_t address, cyc_mod_registers* regs);
bool cyc_mod_call_commit(uint16_t address, cyc_mod_registers* regs);
bool cyc_mod_call_commit_hooked(uint16_t address, cyc_mod_registers* regs);
void cyc_mod_stats(cyc_mod_call_stats* out);
void cyc_mod_frame_end();
void cyc_mod_set_return_hook(void (*hook)());
bool cyc_mod_isolated_job_ready(const cyc_mod_job_block* blocks, uint64_t count, uint64_t min_cycles);
void cyc_mod_isolated_job_resume(uint64_t cycles, uint16_t fetch, uint16_t pc);

// PRG offset of a CPU address in $8000-$FFFF under the current banking; -1 otherwise.
int64_t cyc_mod_prg_offset(uint16_t address);
bool cyc_mod_chr_poke(uint16_t address, uint8_t value);
bool cyc_mod_ciram_upload(uint32_t offset, const uint8_t* bytes, uint64_t length);

bool cyc_mod_set_rom_read_override(uint16_t address, uint8_t value);
bool cyc_mod_set_prg_read_override(uint32_t offset, uint8_t compare, uint8_t value);
bool cyc_mod_remove_prg_read_override(uint32_t offset);
void cyc_mod_clear_rom_read_overrides();

uint64_t cyc_mod_copy_cart_payload(uint8_t* buffer, uint64_t capacity);
bool cyc_mod_apply_cart_payload(const uint8_t* payload, uint64_t size);
bool cyc_mod_apply_cart_data_payload(const uint8_t* payload, uint64_t size);
bool cyc_mod_apply_cart_payload_guarded(const uint8_t* expected, const uint8_t* payload, uint64_t size);
uint8_t* cyc_mod_prg_data_rw(uint64_t* size);

bool cyc_mod_set_apu_write_hook(cyc_apu_write_hook_fn hook);
void cyc_mod_set_apu_audio_mute(uint32_t mask);
void cyc_mod_set_ram_read_hook(cyc_ram_read_policy_fn hook);
bool cyc_mod_set_ram_view(cyc_ram_read_policy_fn read, cyc_ram_write_policy_fn write);

void cyc_render_capture_background(bool on);
// 61,440 ARGB words of the last whole captured frame; false when there is none.
bool cyc_render_background(uint32_t* out);

// The "cyc.background" section functions (tests and the registry use them).
constexpr uint64_t cyc_background_section_bytes = 122888;
int64_t cyc_background_section_write(uint8_t* out, uint64_t capacity);
bool cyc_background_section_read(const uint8_t* data, uint64_t size);
bool cyc_background_section_check(const uint8_t* data, uint64_t size);
