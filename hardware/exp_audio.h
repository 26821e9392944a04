// Expansion sound of the boards: MMC5 pulses and PCM, VRC6, Sunsoft 5B, Namco 163 and the
// VRC7's FM. Each chip keeps its state inside hw_cart (the views below) and offers power-on,
// register writes, a per-CPU-cycle clock and its level; the board files route their ports here.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>

#include "hardware/hw_mapper.h"

struct OPLL;

// hw_cart_audio_level: the board's level added to the sound unit's mix every CPU cycle.
double hw_cart_audio_level();
// Mappers whose cartridges only ran on the Famicom (the automatic console choice picks its
// filter chain for them).
bool hw_cart_famicom_only();

// Expansion sound at board power-on: clears the chips, creates the FM core for the VRC7 and
// builds the 5B volume table once.
void exp_audio_power_on();
// Per-CPU-cycle work of the expansion sound of the board in place.
void exp_audio_clock();
// Folds the expansion-sound state that the board hash includes (VRC7: the FM core's operators).
uint64_t exp_audio_hash(uint64_t h);
void exp_audio_dump(FILE* f);

// --- MMC5 (5): two pulses and the PCM level, inside hw_cart.mmc5 ---
void exp_mmc5_write(uint16_t address, uint8_t value);  // $5000-$5015
void exp_mmc5_clock();
double exp_mmc5_level();

// --- VRC6 (24, 26) ---
struct __attribute__((may_alias)) exp_vrc6_state {
  uint8_t reg[9];    // $9000-$9002, $A000-$A002, $B000-$B002
  uint8_t freq;      // $9003 & 7
  uint8_t step[2];   // pulse steps 0-15, counting down
  uint8_t saw_step;  // 0-13
  uint8_t saw_acc;
  uint16_t timer[3];
};
static_assert(sizeof(exp_vrc6_state) == sizeof(hw_cart_record::vrc6_sound));
exp_vrc6_state& exp_vrc6();
void exp_vrc6_power_on();
// Register index 0-8 for $9000-$9002, $A000-$A002, $B000-$B002; 9 for $9003.
void exp_vrc6_write(int index, uint8_t value);
void exp_vrc6_clock();
double exp_vrc6_level();

// --- Sunsoft 5B (69) ---
struct __attribute__((may_alias)) exp_s5b_state {
  uint8_t reg[16];
  uint16_t tone[3];  // tone counters
  uint8_t square;    // bit n: square output of channel n
  uint8_t address;   // register select ($C000)
  uint16_t env_count;
  uint8_t env_level;  // 0-31
  uint8_t env_up;
  uint8_t env_hold;
  uint8_t prescaler;   // 16-cycle prescaler
  uint8_t noise_half;  // the noise runs every second chip tick
  uint8_t noise_div;
  uint32_t noise;  // 17-bit shift register, 1 at power-on
};
static_assert(sizeof(exp_s5b_state) == sizeof(hw_cart_record::s5b_sound));
static_assert(offsetof(exp_s5b_state, noise) == 0x20);
exp_s5b_state& exp_s5b();
// Volume table: [0] = [1] = 0, [n] = 10^((n - 31) x 1.5 / 20).
extern double s5b_amplitude[32];
void exp_s5b_build_table();
// $C000-$DFFF selects a register, $E000-$FFFF writes it.
void exp_s5b_port_write(uint16_t address, uint8_t value);
void exp_s5b_write(uint8_t reg, uint8_t value);
void exp_s5b_clock();
double exp_s5b_level();

// --- Namco 163 (19): wave player over the chip's 128-byte internal RAM ---
struct __attribute__((may_alias)) exp_n163_state {
  uint8_t prescaler;  // 15-cycle prescaler
  uint8_t channel;    // channel updated next, 7 down to 8 - N
  int16_t output;     // output of the channel updated last
};
// The wave player's few bytes sit in the board-register block's unused gap after the MMC5
// block; the internal RAM is the board's (hw_cart.exram, first 128 bytes).
constexpr size_t EXP_N163_OFFSET = offsetof(hw_cart_record, mmc5) + HW_CART_MMC5_HASHED;
static_assert(EXP_N163_OFFSET + sizeof(exp_n163_state) <= offsetof(hw_cart_record, vrc6_sound));
exp_n163_state& exp_n163();
uint8_t* exp_n163_ram();
// Nibble `n` of the wave RAM; the chip's nibble address is 8 bits, so it wraps.
uint8_t exp_n163_nibble(uint32_t n);
// Sound is enabled while bit 6 of the $E000 value is clear.
bool exp_n163_enabled();
void exp_n163_clock();
double exp_n163_level();
// Gain in dB by submapper 0-5.
extern const double n163_db[6];

// --- VRC7 (85): FM registers and the FM core ---
struct __attribute__((may_alias)) exp_vrc7_state {
  uint8_t address;  // register select
  uint8_t reserved0;
  int16_t output;  // last FM sample
  uint8_t reserved1[4];
  uint64_t phase;  // fractional sample clock
  uint8_t reg[64];
  uint8_t reserved2[8];
};
static_assert(sizeof(exp_vrc7_state) == sizeof(hw_cart_record::vrc7_sound));
exp_vrc7_state& exp_vrc7();
extern OPLL* vrc7_opll;
void vrc7_sound_reset(int create);
// The board's control register ($E000) changed from `old_ctrl` to `ctrl`.
void exp_vrc7_control(uint8_t old_ctrl, uint8_t ctrl);
void exp_vrc7_select(uint8_t value);
void exp_vrc7_data(uint8_t value);
void exp_vrc7_clock();
double exp_vrc7_level();

// Snapshot of the FM core (save states, rewind).
int hw_cart_sound_snapshot_size();
void hw_cart_sound_snapshot(void* buffer);
void hw_cart_sound_restore(const void* buffer);
// A snapshot read from a file fits the live core: its fixed settings, instruments and every
// field the synthesis uses as an index.
bool hw_cart_sound_snapshot_valid(const void* buffer, uint64_t size);
void hw_cart_sound_reloaded();
