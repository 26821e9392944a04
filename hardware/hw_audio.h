// Audio output path: the sound unit's mixed level per CPU cycle becomes signed
// 16-bit mono samples (band-limited steps or box average), filtered like the
// console's output stage, and stored in a ring the host drains.
#pragma once

#include <cstddef>
#include <cstdint>
#include <type_traits>

constexpr uint32_t AUDIO_RING_SIZE = 32768;
constexpr uint64_t AUDIO_OUTPUT_STATE_SIZE = 67728;
constexpr int AUDIO_BAND_PHASES = 257;
constexpr int AUDIO_BAND_TAPS = 65;

struct audio_record {
  uint8_t enabled;
  uint8_t reserved_1[3];
  int32_t console;    // 1 NES, 2 Famicom
  int32_t synthesis;  // 1 band-limited, else box average
  uint8_t reserved_12[4];
  double cycles_per_sample;
  // Box average.
  double box_position;
  double box_sum;
  uint32_t box_count;
  uint8_t reserved_44[4];
  // Band-limited steps.
  uint64_t band_cycle;
  int64_t band_next;
  double band_last;
  double band_integrator;
  double band_ring[256];
  // Filters.
  double prev_input;
  double hp90;
  double prev_hp90;
  double hp440;
  double lp;
  double k90;
  double k440;
  double k14k;
  double fam_prev_input;
  double fam_hp;
  double k37;
  // Sample ring.
  int16_t ring[AUDIO_RING_SIZE];
  uint32_t ring_write;
  uint32_t ring_read;
  // Mixer.
  float pulse_table[31];
  float tnd_table[203];
  double cached_level;
  uint8_t level_dirty;
  uint8_t mixed_dmc_level;
  uint8_t reserved_68706[2];
  uint32_t unobserved;
};

static_assert(offsetof(audio_record, cycles_per_sample) == 16);
static_assert(offsetof(audio_record, band_cycle) == 48);
static_assert(offsetof(audio_record, band_ring) == 80);
static_assert(offsetof(audio_record, ring) == 2216);
static_assert(offsetof(audio_record, pulse_table) == 67760);
static_assert(offsetof(audio_record, cached_level) == 68696);
static_assert(offsetof(audio_record, unobserved) == 68708);
static_assert(sizeof(audio_record) == 68712);
static_assert(std::is_standard_layout_v<audio_record> && std::is_trivially_copyable_v<audio_record>);

extern audio_record audio;

extern uint32_t audio_mute_mask;
extern int32_t console_request;    // 0 automatic, 1 NES, 2 Famicom
extern int32_t synthesis_request;  // 1 band-limited, 0 box average
extern uint8_t audio_band_kernel_ready;
extern double audio_band_kernel[AUDIO_BAND_PHASES][AUDIO_BAND_TAPS];
extern uint64_t unobserved_spans;
extern uint64_t unobserved_output_cycles;
extern uint8_t voice_busy;

void apu_audio_enable(bool enable, int rate);
uint32_t apu_audio_read(int16_t* buffer, uint32_t count);
void apu_set_audio_synthesis(int mode);
int apu_audio_synthesis();
void apu_set_console(int console);
int apu_console();
void apu_set_audio_mute(uint32_t mask);
uint32_t cyc_audio_output_unobserved(uint32_t bits, bool set);
uint64_t apu_output_save(void* buffer, uint64_t size);
bool apu_output_load(const void* buffer, uint64_t size, bool apply);
void audio_output_cycle(double level);
void constant_output_run(uint32_t cycles);
void audio_emit(double value);
void apu_debug_synthesis_level(double level);
void apu_debug_emit(double value);

// Internal: builds the band-limited kernel once per process.
void audio_build_band_kernel();
