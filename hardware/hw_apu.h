// Sound and I/O block of the 2A03/2A07: pulse, triangle, noise, DMC with its
// sample DMA, frame counter and IRQ, sprite DMA and the two controller ports.
// One global record, `apu`, copied raw by save states.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <type_traits>

#include "hardware/hw_mapper.h"
#include "machine/hw_machine.h"

static_assert(__BYTE_ORDER__ == __ORDER_LITTLE_ENDIAN__, "records are little-endian");

struct apu_length_unit {
  uint8_t count;
  uint8_t halt;
  uint8_t reload;  // a reload is pending
  uint8_t reload_value;
  uint8_t enabled;  // $4015 bit
};

struct apu_pulse {
  uint16_t period;  // 11 bits
  uint16_t timer;
  uint8_t step;  // 0-7
  uint8_t env_start;
  uint8_t env_divider;
  uint8_t env_decay;
  uint8_t sweep_divider;
  uint8_t sweep_reload;
};

struct apu_triangle {
  uint16_t period;
  uint16_t timer;
  uint8_t step;  // 0-31
  uint8_t linear;
  uint8_t linear_reload;
  uint8_t out;  // current 4-bit output
};

struct apu_noise {
  uint16_t period;  // from the noise table
  uint16_t timer;
  uint16_t lfsr;  // 15 bits
  uint8_t env_start;
  uint8_t env_divider;
  uint8_t env_decay;
  uint8_t reserved_131;  // record padding (byte 131)
};

struct apu_record {
  uint8_t put;
  uint8_t five_step;
  uint8_t irq_inhibit;
  uint8_t reset_delay;  // 255 = idle
  uint16_t counter;
  uint8_t quarter;
  uint8_t half;
  uint8_t frame_irq;
  uint8_t frame_irq_clear;
  uint8_t frame_irq_out;
  apu_length_unit len[4];  // pulse 1, pulse 2, triangle, noise
  uint8_t reg[16];         // last values written to $4000-$400F
  uint8_t dmc_irq_enable;
  uint8_t dmc_loop;
  uint8_t dmc_irq;
  uint16_t dmc_rate;
  uint16_t dmc_timer;
  uint8_t dmc_level;
  uint8_t reserved_55;
  uint16_t dmc_sample_addr;
  uint16_t dmc_sample_len;
  uint16_t dmc_bytes;
  uint16_t dmc_addr;
  uint8_t dmc_buffer;
  uint8_t dmc_bits;
  uint8_t dmc_silent;
  uint8_t dmc_have_buffer;
  uint8_t dmc_shifter;
  uint8_t dmc_out_silent;
  uint8_t dmc_playing;
  uint8_t dmc_enable;
  uint8_t dmc_enable_delay;
  uint8_t dmc_start_delay;
  uint8_t dmc_dma_cooldown;
  uint8_t implicit_abort;
  uint8_t implicit_abort_armed;
  uint8_t dmc_dma;
  uint8_t dmc_dma_halt;
  uint8_t oam_dma;
  uint8_t oam_dma_first;
  uint8_t oam_dma_halt;
  uint8_t oam_dma_aligned;
  uint8_t oam_dma_page;
  uint8_t oam_dma_index;
  uint8_t oam_dma_value;
  uint8_t strobe;
  uint8_t strobed;
  uint8_t shift[2];
  uint8_t shift_delay[2];
  uint8_t buttons[2];
  apu_pulse pulse[2];
  apu_triangle triangle;
  apu_noise noise;
};

static_assert(sizeof(apu_length_unit) == 5);
static_assert(sizeof(apu_pulse) == 10);
static_assert(sizeof(apu_triangle) == 8);
static_assert(sizeof(apu_noise) == 10);
static_assert(sizeof(apu_record) == 132);
static_assert(std::is_standard_layout_v<apu_record> && std::is_trivially_copyable_v<apu_record>);
static_assert(offsetof(apu_record, pulse) == 94);
static_assert(offsetof(apu_record, pulse) + sizeof(apu_pulse) == 104);
static_assert(offsetof(apu_record, triangle) == 114);
static_assert(offsetof(apu_record, noise) == 122);
static_assert(offsetof(apu_record, reserved_55) == 55);
static_assert(offsetof(apu_record, noise.reserved_131) == 131);

extern apu_record apu;

// Row of a unit state table (shared with the picture unit's table).
#ifndef CYC_UNIT_FIELD_DEFINED
#define CYC_UNIT_FIELD_DEFINED
struct cyc_unit_field {
  const char* key;
  uint64_t offset;
  uint64_t count;
};
#endif

extern const cyc_unit_field apu_fields[49];

// Deferred operation (not saved).
extern uint8_t apu_operation_active;
extern uint32_t apu_operation_pending;
extern int32_t apu_operation_deadline;

// Run-profile counters.
extern uint64_t hr_apu_calls;
extern uint64_t hr_apu_iv_cycles;
extern uint64_t hr_audio_cycles;
extern uint64_t apu_native_event_cycles;
extern uint64_t apu_native_event_spans;

struct apu_dmc_debug {
  uint16_t dmc_addr;
  uint16_t dmc_bytes;
  uint16_t dmc_timer;
  uint16_t reserved;
  uint64_t packed;  // from the high byte down: dma, enable, playing, out_silent, bits, shifter, have_buffer, buffer
};
static_assert(sizeof(apu_dmc_debug) == 16);

// Machine-facing entry points.
void apu_power_on();
void apu_cycle();
void apu_cycle_run();
void apu_write(uint16_t address, uint8_t value);
uint8_t apu_read_status();
int apu_read_controller(int port);
void hw_set_controller(int port, uint8_t buttons);
bool apu_irq_output();
void dma_cycle();
bool hw_oam_dma_active();
void* apu_state_ptr(uint64_t* size);
// A loaded record's counters and timers lie where a run can take them (`pal`: the region's tables).
bool apu_state_reachable(const apu_record& a, bool pal);
uint64_t apu_state_hash(uint64_t seed);
void apu_state_dump(FILE* file);

bool apu_native_interval_ready();
bool apu_native_transfer_ready();
bool apu_native_masked_irq_ready();
uint32_t apu_native_interval_limit(uint32_t n);
void apu_native_interval_run(uint32_t n);

void apu_operation_sync();

// The deferred operation catches up once the cycles it owes reach its next event.
inline void apu_catch_up_if_due() {
  if (apu_operation_active && apu_operation_pending != 0 &&
      static_cast<int64_t>(apu_operation_pending) >= apu_operation_deadline)
    apu_operation_sync();
}

// The clock calls these on every cycle, so the product has them inline; the bus tests build the
// clock against recording stand-ins of them (CYC_BUS_PROBE), where they stay plain calls.
#ifdef CYC_BUS_PROBE
bool apu_sample_irq();
bool dma_wants_cycle();
void dma_end_of_cycle();
#else
// The IRQ line as the processor samples it; the frame IRQ reaches the line one sample late.
inline bool apu_sample_irq() {
  apu_catch_up_if_due();
  const uint8_t line = apu.frame_irq_out | apu.dmc_irq | (hw_cart_irq() ? 1 : 0);
  hw.irq_line = line ? 1 : 0;
  if (apu.frame_irq && !apu.irq_inhibit) apu.frame_irq_out = 1;
  return line != 0;
}

inline bool dma_wants_cycle() {
  if (!hw.cpu_reading) return false;
  apu_catch_up_if_due();
  if (!apu.dmc_dma) return apu.oam_dma;
  return apu.dmc_playing || apu.implicit_abort || apu.oam_dma;
}

inline void dma_end_of_cycle() {
  apu_catch_up_if_due();
  if (apu.dmc_dma) apu.implicit_abort = 0;
}
#endif

bool cyc_apu_operation_available();
bool cyc_apu_operation_select(bool on);
int hr_apu_block_reason();
void hr_apu_print();
const char* apu_operation_decline();

// Debug entries.
uint16_t apu_noise_lfsr();
void apu_debug_set_dmc_timer(uint16_t timer);
void apu_debug_set_noise(uint16_t lfsr, uint16_t timer);
void apu_debug_dmc(apu_dmc_debug* out);
int apu_oam_transfer_status(uint8_t* page);
uint32_t apu_oam_transfer_run(uint32_t count, const uint8_t* ram, uint8_t* buffer, uint32_t* bytes, uint32_t* first,
                              uint8_t* last_value, uint8_t* last_was_read);

// Channel levels after muting: pulse 1, pulse 2, triangle, noise (0-15), DMC (0-127).
void apu_channel_levels(uint8_t out[5]);

// Internal: a DMC sample byte arrives (buffer, address and length bookkeeping).
void apu_dmc_deliver(uint8_t byte);

// Internal, shared with the audio output path.
void apu_constant_advance(uint32_t n);
double apu_mixed_level();
