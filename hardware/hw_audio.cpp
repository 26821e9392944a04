/*
 * Turns a stream of per-cycle sound levels into filtered 16-bit samples. constant_output_run and
 * audio_output_cycle take the level, and either box_cycle averages it over a sample's worth of
 * cycles or each level change is spread as an impulse over band_ring and summed back by emit_due.
 * Both routes end in audio_emit, which filters, scales and clips the value and puts it in the ring
 * that apu_audio_read drains. apu_audio_enable has to run first, because it computes
 * cycles_per_sample, the filter factors and the mixer tables. Calls that change live output
 * settings first settle the deferred sound operation, so cycles already owed are rendered under
 * the old ones.
 */
#include "hardware/hw_audio.h"

#include <cmath>
#include <cstring>

#include "hardware/hw_apu.h"
#include "hardware/pending_cart.h"
#include "machine/cyc_machine.h"
#include "machine/cyc_trace.h"
#include "machine/hr_profile.h"

audio_record audio;

uint32_t audio_mute_mask;
int32_t console_request;
int32_t synthesis_request;
uint8_t audio_band_kernel_ready;
double audio_band_kernel[AUDIO_BAND_PHASES][AUDIO_BAND_TAPS];
// Counts changes from fully observed to unobserved output; a further bit set during such a span
// does not count again.
uint64_t unobserved_spans;
uint64_t unobserved_output_cycles;
uint8_t voice_busy;

namespace {

constexpr double PI = 3.14159265358979323846;
// Time constants in seconds, 1/(2*pi*f): for 90 Hz that is 0.0017684. apu_audio_enable turns them
// into per-sample factors.
constexpr double RC_90 = 0.0017683882565766166;
constexpr double RC_440 = 0.0003617157797543079;
constexpr double RC_14K = 0.000011368210220849678;
constexpr double RC_37 = 0.004301484948429608;
constexpr double LIMIT = 1000000.0;
// A step at sample b touches ring slots b-32 to b+32, and its first tap is zero in every phase.
// Slot n is therefore final once time reaches n+32, and may be emitted then.
constexpr int LATENCY = 32;

int console_for(int request) { return request ? request : (hw_cart_famicom_only() ? 2 : 1); }

// band_ring holds level differences, so the running sum in band_integrator is the actual output
// level. Each slot is zeroed once taken, because index n+256 will reuse it.
inline void emit_due(double t) {
  while (static_cast<double>(audio.band_next + LATENCY) <= t) {
    double& slot = audio.band_ring[static_cast<uint64_t>(audio.band_next) & 255];
    audio.band_integrator += slot;
    slot = 0.0;
    audio_emit(audio.band_integrator);
    ++audio.band_next;
  }
}

inline void box_cycle(double x) {
  audio.box_sum += x;
  ++audio.box_count;
  audio.box_position += 1.0;
  if (audio.box_position >= audio.cycles_per_sample) {
    // The remainder is carried over instead of dropped, which keeps the average rate exact. With
    // 40.5 cycles per sample the boxes hold 41, 40, 41, 40 cycles.
    audio.box_position -= audio.cycles_per_sample;
    audio_emit(audio.box_sum / audio.box_count);
    audio.box_sum = 0.0;
    audio.box_count = 0;
  }
}

// Clears the signal history and the ring but leaves the settings, filter factors and mixer tables
// as they are.
void reset_output() {
  audio.ring_write = audio.ring_read = 0;
  audio.box_position = audio.box_sum = 0.0;
  audio.box_count = 0;
  audio.prev_input = audio.hp90 = audio.prev_hp90 = audio.hp440 = audio.lp = 0.0;
  audio.fam_prev_input = audio.fam_hp = 0.0;
  std::memset(audio.ring, 0, sizeof audio.ring);
  audio.band_cycle = 0;
  audio.band_next = 0;
  audio.band_last = 0.0;
  audio.band_integrator = 0.0;
  std::memset(audio.band_ring, 0, sizeof audio.band_ring);
  audio.level_dirty = 1;
}

// Saved output state layout.
struct output_state {
  // States are copied as raw bytes, so a change of layout needs a new version here and in both
  // apu_output_save and apu_output_load.
  uint32_t version;
  uint32_t enabled;
  int32_t console;
  uint32_t box_count;
  uint32_t ring_write;
  uint32_t ring_read;
  double cycles_per_sample;
  double box_position;
  double box_sum;
  double prev_input;
  double hp90;
  double prev_hp90;
  double hp440;
  double lp;
  double fam_prev_input;
  double fam_hp;
  int16_t ring[AUDIO_RING_SIZE];
  int32_t synthesis;
  uint8_t reserved_65644[4];
  uint64_t band_cycle;
  int64_t band_next;
  double band_last;
  double band_integrator;
  double band_ring[256];
};
static_assert(offsetof(output_state, cycles_per_sample) == 24);
static_assert(offsetof(output_state, fam_hp) == 96);
static_assert(offsetof(output_state, ring) == 104);
static_assert(offsetof(output_state, synthesis) == 65640);
static_assert(offsetof(output_state, band_cycle) == 65648);
static_assert(offsetof(output_state, band_ring) == 65680);
static_assert(sizeof(output_state) == AUDIO_OUTPUT_STATE_SIZE);
static_assert(std::is_trivially_copyable_v<output_state>);

// Also rejects NaN and infinities, which would stay in the recursive filters once loaded.
inline bool bounded(double v) { return std::isfinite(v) && std::fabs(v) <= LIMIT; }

}  // namespace

// Each row is a windowed sinc for a step that falls i/256 of a sample after a sample point. Row
// 256 exists so that interpolation can read row q+1 when q is 255.
void audio_build_band_kernel() {
  if (audio_band_kernel_ready) return;
  for (int i = 0; i < AUDIO_BAND_PHASES; ++i) {
    double sum = 0.0;
    for (int j = 0; j < AUDIO_BAND_TAPS; ++j) {
      const double g = (j - 32) - i / 256.0;
      double h = 0.0;
      if (std::fabs(g) < 32.0) {
        const double sinc = std::fabs(g) < 1e-12 ? 1.0 : std::sin(PI * g) / (PI * g);
        const double w = 0.35875 + 0.48829 * std::cos(PI * g / 32) + 0.14128 * std::cos(2 * PI * g / 32) +
                         0.01168 * std::cos(3 * PI * g / 32);
        h = sinc * w;
      }
      audio_band_kernel[i][j] = h;
      sum += h;
    }
    // Scaling each row to a sum of 1 makes a step of size d raise the integrator by d once all its
    // taps are emitted.
    for (int j = 0; j < AUDIO_BAND_TAPS; ++j) audio_band_kernel[i][j] /= sum;
  }
  audio_band_kernel_ready = 1;
}

void apu_audio_enable(bool enable, int rate) {
  apu_operation_sync();
  audio.level_dirty = 1;
  audio.enabled = (enable && rate > 0) ? 1 : 0;
  if (!audio.enabled) return;
  // A clock of 1,789,773 Hz at 48,000 samples per second gives about 37.29 cycles per sample.
  audio.cycles_per_sample = cyc_cpu_hz() / rate;
  audio.synthesis = synthesis_request;
  audio.box_position = audio.box_sum = 0.0;
  audio.box_count = 0;
  if (audio.synthesis == 1) {
    audio_build_band_kernel();
    audio.band_cycle = 0;
    audio.band_next = 0;
    audio.band_last = 0.0;
    audio.band_integrator = 0.0;
    std::memset(audio.band_ring, 0, sizeof audio.band_ring);
  }
  audio.console = console_for(console_request);
  // Entry 0 is set by hand because the formula divides by n.
  audio.pulse_table[0] = 0.0f;
  for (int n = 1; n < 31; ++n) audio.pulse_table[n] = static_cast<float>(95.52 / (8128.0 / n + 100.0));
  audio.tnd_table[0] = 0.0f;
  for (int n = 1; n < 203; ++n) audio.tnd_table[n] = static_cast<float>(163.67 / (24329.0 / n + 100.0));
  const double dt = 1.0 / rate;
  audio.k90 = RC_90 / (RC_90 + dt);
  audio.k440 = RC_440 / (RC_440 + dt);
  audio.k14k = dt / (RC_14K + dt);
  audio.k37 = RC_37 / (RC_37 + dt);
}

// Returns how many samples were copied, which is less than count when the ring runs empty.
uint32_t apu_audio_read(int16_t* buffer, uint32_t count) {
  apu_operation_sync();
  uint32_t n = 0;
  while (n < count && audio.ring_read != audio.ring_write) {
    buffer[n++] = audio.ring[audio.ring_read];
    audio.ring_read = (audio.ring_read + 1) & (AUDIO_RING_SIZE - 1);
  }
  return n;
}

// Only records the wish; the running mode changes at the next apu_audio_enable.
void apu_set_audio_synthesis(int mode) { synthesis_request = mode == 1 ? 1 : 0; }

int apu_audio_synthesis() { return audio.enabled ? (audio.synthesis == 1 ? 1 : 0) : synthesis_request; }

void apu_set_console(int console) {
  apu_operation_sync();
  console_request = (console >= 0 && console <= 2) ? console : 0;
  if (audio.enabled) audio.console = console_for(console_request);
}

int apu_console() { return console_for(console_request); }

void apu_set_audio_mute(uint32_t mask) {
  apu_operation_sync();
  mask &= 31;
  if (mask != audio_mute_mask) audio.level_dirty = 1;
  audio_mute_mask = mask;
}

// The bits are independent reasons not to produce output, and output resumes when the last one is
// cleared. Returns the previous mask.
uint32_t cyc_audio_output_unobserved(uint32_t bits, bool set) {
  const uint32_t old = audio.unobserved;
  const uint32_t now = set ? (old | bits) : (old & ~bits);
  if (now == old) return old;
  apu_operation_sync();
  if (old == 0) ++unobserved_spans;
  audio.unobserved = now;
  if (now == 0) {
    // A box begun before the gap would mix old and new levels, so averaging starts afresh.
    audio.box_position = audio.box_sum = 0.0;
    audio.box_count = 0;
  }
  return old;
}

void audio_output_cycle(double x) {
  // A level that is not a number would poison the impulse ring for good.
  if (!std::isfinite(x)) x = 0.0;
  if (audio.synthesis != 1) {
    box_cycle(x);
    return;
  }
  const double t = static_cast<double>(audio.band_cycle) / audio.cycles_per_sample;
  if (x != audio.band_last) {
    const double d = x - audio.band_last;
    const double b = std::floor(t);
    // Splits the sample position into slot, phase and blend: t = 10.3 gives b = 10, p = 76.8, q =
    // 76 and frac = 0.8.
    const double p = (t - b) * 256.0;
    int q = static_cast<int>(p);
    if (q > 255) q = 255;
    const double frac = p - q;
    const double* k0 = audio_band_kernel[q];
    const double* k1 = audio_band_kernel[q + 1];
    const int64_t base = static_cast<int64_t>(b);
    for (int j = 0; j < AUDIO_BAND_TAPS; ++j) {
      const int64_t n = base - 32 + j;
      if (n < 0) continue;
      audio.band_ring[static_cast<uint64_t>(n) & 255] += (k0[j] + (k1[j] - k0[j]) * frac) * d;
    }
  }
  audio.band_last = x;
  // Emission follows the additions, so a slot falling due in this cycle already holds this cycle's
  // step.
  emit_due(t);
  ++audio.band_cycle;
}

void constant_output_run(uint32_t n) {
  if (n == 0) return;
  // The level is taken before the advance, since it belongs to the cycles about to pass.
  const double x = apu_mixed_level();
  apu_constant_advance(n);
  if (!audio.enabled) return;
  if (audio.unobserved) {
    unobserved_output_cycles += n;
    return;
  }
  if (audio.synthesis == 1) {
    // The first cycle may still carry a level change; the rest only move time.
    audio_output_cycle(x);
    if (n > 1) {
      // Jumps to the last cycle of the run. From band_cycle 100 with n = 5, the call above leaves
      // 101, this gives 104 for the emission, and the increment ends at 105.
      audio.band_cycle += n - 2;
      emit_due(static_cast<double>(audio.band_cycle) / audio.cycles_per_sample);
      ++audio.band_cycle;
    }
    return;
  }
  // Per-cycle accumulation keeps the sums bit-identical to single cycles.
  for (uint32_t i = 0; i < n; ++i) box_cycle(x);
}

void audio_emit(double x) {
  if (std::isnan(x)) x = 0.0;
  // Both filter chains run for every sample, whichever console is selected, so a switch of console
  // finds its filter already settled.
  audio.hp90 = (audio.hp90 + x - audio.prev_input) * audio.k90;
  audio.prev_input = x;
  audio.hp440 = (audio.hp440 + audio.hp90 - audio.prev_hp90) * audio.k440;
  audio.prev_hp90 = audio.hp90;
  audio.lp = (audio.hp440 - audio.lp) * audio.k14k + audio.lp;
  audio.fam_hp = (audio.fam_hp + x - audio.fam_prev_input) * audio.k37;
  audio.fam_prev_input = x;
  double v = (audio.console == 2 ? audio.fam_hp : audio.lp) * 30000.0;
  int16_t s;
  if (std::isnan(v))
    s = 0;
  else if (v > 32767.0)
    s = 32767;
  else
    s = static_cast<int16_t>(v < -32768.0 ? -32768.0 : v);
  audio.ring[audio.ring_write] = s;
  audio.ring_write = (audio.ring_write + 1) & (AUDIO_RING_SIZE - 1);
  // When the ring is full the oldest sample is dropped. Equal indexes mean empty, so at most 32767
  // samples are held.
  if (audio.ring_write == audio.ring_read) audio.ring_read = (audio.ring_read + 1) & (AUDIO_RING_SIZE - 1);
}

void apu_debug_synthesis_level(double level) {
  apu_operation_sync();
  if (audio.enabled) audio_output_cycle(level);
}

void apu_debug_emit(double value) {
  apu_operation_sync();
  audio_emit(value);
}

// The running output state: what a saved state carries besides its settings, and what a load
// restores when the settings agree.
// clang-format off
#define AUDIO_RUNNING_FIELDS(X)                                                                  \
  X(prev_input) X(hp90) X(prev_hp90) X(hp440) X(lp) X(fam_prev_input) X(fam_hp) X(box_position) \
  X(box_sum) X(box_count) X(ring) X(ring_write) X(ring_read) X(band_cycle) X(band_next)          \
  X(band_last) X(band_integrator) X(band_ring)
// clang-format on

template <class T>
void copy_field(T& to, const T& from) {
  to = from;
}
// Arrays cannot be assigned, so this overload lets one field list serve scalars and arrays alike.
template <class T, size_t N>
void copy_field(T (&to)[N], const T (&from)[N]) {
  std::memcpy(to, from, sizeof to);
}

uint64_t apu_output_save(void* buffer, uint64_t size) {
  // A null or too small buffer turns the call into a size query, with nothing written.
  if (!buffer || size < AUDIO_OUTPUT_STATE_SIZE) return AUDIO_OUTPUT_STATE_SIZE;
  apu_operation_sync();
  output_state s;
  std::memset(&s, 0, sizeof s);
  s.version = 2;
  s.enabled = audio.enabled;
  s.console = audio.console;
  s.cycles_per_sample = audio.cycles_per_sample;
  s.synthesis = audio.synthesis;
#define X(field) copy_field(s.field, audio.field);
  AUDIO_RUNNING_FIELDS(X)
#undef X
  std::memcpy(buffer, &s, sizeof s);
  return AUDIO_OUTPUT_STATE_SIZE;
}

// Every check comes before the first change, so a refused state leaves the output untouched. With
// apply false only the checks run.
bool apu_output_load(const void* buffer, uint64_t size, bool apply) {
  if (!buffer || size != AUDIO_OUTPUT_STATE_SIZE) return false;
  static output_state s;  // 67 KB: kept off the stack
  std::memcpy(&s, buffer, sizeof s);
  if (s.version != 2 || s.enabled > 1) return false;
  if (s.synthesis != 0 && s.synthesis != 1) return false;
  if (!(s.console == 1 || s.console == 2 || (s.console == 0 && s.enabled == 0))) return false;
  const double cps = s.cycles_per_sample;
  if (!std::isfinite(cps) || cps < 0.0 || (s.enabled && cps < 1.0)) return false;
  if (!std::isfinite(s.box_position) || s.box_position < 0.0) return false;
  // Written as a negated comparison so that a NaN fails too. A position at or past cps would mean
  // a sample that was due but not emitted.
  if (cps == 0.0 ? s.box_position != 0.0 : !(s.box_position < cps)) return false;
  if (static_cast<double>(s.box_count) > std::ceil(cps)) return false;
  if (!std::isfinite(s.box_sum) || std::fabs(s.box_sum) > (1.0 + s.box_count) * LIMIT) return false;
  if (s.ring_write >= AUDIO_RING_SIZE || s.ring_read >= AUDIO_RING_SIZE) return false;
  const double filters[] = {s.prev_input,     s.hp90,   s.prev_hp90, s.hp440,          s.lp,
                            s.fam_prev_input, s.fam_hp, s.band_last, s.band_integrator};
  for (double v : filters)
    if (!bounded(v)) return false;
  for (double v : s.band_ring)
    if (!bounded(v)) return false;
  // Band-limited output: the next sample index must agree with the cycle counter, or
  // emitting would loop without bound.
  if (s.enabled && s.synthesis == 1) {
    // Up to 2^53 a cycle count converts to double exactly.
    if (s.band_next < 0 || s.band_cycle > (1ull << 53)) return false;
    const double t = static_cast<double>(s.band_cycle) / cps;
    const double next = static_cast<double>(s.band_next);
    // At t = 100, band_next may lie from 66 to 101.
    if (next > t + 1.0 || next + LATENCY + 2.0 < t) return false;
  }
  if (audio.enabled && s.enabled && s.cycles_per_sample != audio.cycles_per_sample) return false;
  if (!apply) return true;

  apu_operation_sync();
  // The settings themselves are not taken from the state. If they differ, the old history does not
  // fit, so the output starts clean and the load still succeeds.
  if (s.enabled == audio.enabled && s.cycles_per_sample == audio.cycles_per_sample && s.synthesis == audio.synthesis) {
#define X(field) copy_field(audio.field, s.field);
    AUDIO_RUNNING_FIELDS(X)
#undef X
    audio.level_dirty = 1;
  } else {
    reset_output();
  }
  return true;
}
