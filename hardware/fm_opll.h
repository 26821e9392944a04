// Two-operator FM synthesis of the YM2413 family (the VRC7's sound core): nine channels of a
// modulator and a carrier, the built-in instruments and the user instrument in registers
// $00-$07. One sample per OPLL_calc at the chip's own rate (clock / 72). The object is plain
// data (no pointers), so snapshots copy it whole.
#pragma once

#include <cstdint>

constexpr int OPLL_OBJECT_SIZE = 3640;

struct OPLL_SLOT {
  uint32_t phase;     // 19-bit phase; the top 10 bits index the sine
  int32_t out[2];     // last two outputs (feedback of the modulator)
  uint16_t eg_level;  // 0 loudest .. 127 silent, 0.375 dB steps
  uint8_t eg_state;   // OPLL_EG_*
  uint8_t key;
};

enum : uint8_t { OPLL_EG_ATTACK = 0, OPLL_EG_DECAY = 1, OPLL_EG_SUSTAIN = 2, OPLL_EG_RELEASE = 3 };

struct OPLL_BODY {
  uint32_t clk;
  uint32_t rate;
  uint32_t chip_type;
  uint32_t mask;
  uint32_t counter;  // samples since the core was made; clocks envelopes and LFOs
  uint32_t am_step;  // 0-209
  uint32_t pm_step;  // 0-7
  int32_t out[2];    // output pipeline: the sample being emitted and the one after it
  uint8_t reg[64];
  uint8_t patch[16][8];  // 0 = user instrument (registers $00-$07), 1-15 built-in
  OPLL_SLOT slot[18];    // channel c: modulator 2c, carrier 2c + 1
};

struct OPLL {
  OPLL_BODY s;
  uint8_t reserved[OPLL_OBJECT_SIZE - sizeof(OPLL_BODY)];
};
static_assert(sizeof(OPLL) == OPLL_OBJECT_SIZE);

OPLL* OPLL_new(uint32_t clk, uint32_t rate);
void OPLL_delete(OPLL* opll);
void OPLL_setChipType(OPLL* opll, uint32_t type);
void OPLL_reset(OPLL* opll);
// Loads the built-in instrument set of the chip type (1 = VRC7) into patches 1-15.
void OPLL_resetPatch(OPLL* opll, uint32_t type);
// Bit n mutes melody channel n (0-8); bits 9-13 the rhythm voices.
void OPLL_setMask(OPLL* opll, uint32_t mask);
// Output rate; the core runs one chip sample per call, so only clk / 72 is exact.
void OPLL_setRate(OPLL* opll, uint32_t rate);
void OPLL_writeReg(OPLL* opll, uint32_t reg, uint8_t value);
int16_t OPLL_calc(OPLL* opll);
// Folds the operators' state (phase, envelope state and level) and the LFO steps.
uint64_t OPLL_stateHash(const OPLL* opll, uint64_t h);

// The VRC7's built-in instruments 1-15, eight bytes each in the layout of $00-$07.
extern const uint8_t OPLL_VRC7_PATCHES[15][8];
