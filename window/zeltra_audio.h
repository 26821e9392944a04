// Audio bridge between the emulated sound (pushed once per frame) and the audio device (pulled
// from its callback): a polyphase windowed-sinc resampler with drift control that holds the
// queue at a target fill, a gain ramp, and concealment of under-runs by looping the last
// stretch of input whose period correlates best. The bridge has no lock of its own: the
// caller holds the audio device's lock around push, reset and statistics.
#ifndef ZELTRA_AUDIO_H
#define ZELTRA_AUDIO_H

#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

typedef struct zab_config {
  uint32_t mode;  // search and conceal strategy 0, 1 or 2
  int32_t channels;
  double in_rate;
  double out_rate;
  int32_t taps;
  int32_t phases;
  double target_ms;
  double capacity_ms;
  double gain;
  double max_correction;
  double smoothing;
  double slew;
  double deadband_ms;
  double spare_a;
  double spare_b;
  double prebuffer_ms;
  int32_t conceal;
  double conceal_window_ms;
  double conceal_max_period_ms;
  double conceal_limit_ms;
  double crossfade_ms;
} zab_config;

typedef struct zab_stats {
  uint64_t pushed;
  uint64_t pulled;
  uint64_t underruns;
  uint64_t overflow_drops;
  uint64_t concealed_frames;
  uint64_t concealed_stalls;
  double fill_ms;
  double correction;
} zab_stats;

typedef struct zab_bridge {
  zab_config config;
  int32_t half;
  float* filter;  // phases x taps
  float* ring;    // ring_frames x channels
  uint64_t ring_frames;
  uint64_t write_pos;
  double read_pos;
  double ratio;
  double error_smoothed;
  double correction;
  double gain_now;
  int32_t started;
  double start_ms;
  float last[2];
  int32_t concealing;
  double loop_start;
  double loop_period;
  double loop_pos;
  uint64_t stall_frames;
  zab_stats stats;
} zab_bridge;

void zab_config_defaults(zab_config* config);
// 0 on success, else the first failed check: 1 missing, 8 mode, 9 a real field, 2 channels,
// 3 taps, 4 phases, 5 a rate, 10 sizes too large, 6 the filter table, 7 the ring.
int zab_init(zab_bridge* bridge, const zab_config* config);
void zab_reset(zab_bridge* bridge);
void zab_free(zab_bridge* bridge);
void zab_push(zab_bridge* bridge, const int16_t* frames, uint64_t count);
int zab_try_push_prepared(zab_bridge* bridge, const float* frames, uint64_t count);
uint64_t zab_pull(zab_bridge* bridge, int16_t* out, uint64_t count);
double zab_fill_ms(const zab_bridge* bridge);
void zab_get_stats(const zab_bridge* bridge, zab_stats* out);

zab_bridge* zeltra_audio_create(const zab_config* config);
void zeltra_audio_destroy(zab_bridge* bridge);
void zeltra_audio_reset(zab_bridge* bridge);
void zeltra_audio_push(zab_bridge* bridge, const int16_t* frames, int64_t count);
void zeltra_audio_pull(zab_bridge* bridge, int16_t* out, int64_t count);
double zeltra_audio_fill_ms(const zab_bridge* bridge);
void zeltra_audio_stats(const zab_bridge* bridge, zab_stats* out);

#ifdef __cplusplus
}
#endif

#endif
