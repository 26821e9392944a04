// Stand-alone sound voices: private sound units a caller drives with timed register writes and
// reads as samples, independent of the running game. There is one live sound unit, so a voice
// borrows it for the length of each call and gives it back unchanged.
#pragma once

#include <cstdint>

struct cyc_apu_voice;

// Serves a DMC sample fetch: the user pointer and the CPU address; returns the byte.
using cyc_apu_voice_fetch_fn = uint8_t (*)(void* user, uint16_t address);

struct cyc_apu_voice_write {
  uint32_t cycle;
  uint16_t address;
  uint8_t value;
};

constexpr uint32_t CYC_APU_VOICE_STATE_SIZE = 67872;
constexpr uint32_t CYC_APU_VOICE_MAX_WRITES = 512;
constexpr uint32_t CYC_APU_VOICE_MAX_CYCLES = 65536;
constexpr uint32_t CYC_APU_VOICE_MAX_RATE = 384000;

cyc_apu_voice* cyc_apu_voice_new(uint32_t rate, cyc_apu_voice_fetch_fn fetch, void* user);
void cyc_apu_voice_free(cyc_apu_voice* voice);
bool cyc_apu_voice_run(cyc_apu_voice* voice, const cyc_apu_voice_write* writes, uint32_t count, uint32_t cycles,
                       uint32_t enable_mask);
uint32_t cyc_apu_voice_read(cyc_apu_voice* voice, int16_t* buffer, uint32_t count);
uint32_t cyc_apu_voice_state_size();
bool cyc_apu_voice_state_get(cyc_apu_voice* voice, void* buffer, uint32_t size);
bool cyc_apu_voice_state_valid(cyc_apu_voice* voice, const void* blob, uint32_t size);
bool cyc_apu_voice_state_set(cyc_apu_voice* voice, const void* blob, uint32_t size);
