/*
 * Carries sound from a producer running at one rate to a consumer running at another through a
 * ring of float frames. Pushing advances write_pos; pulling reads at the fractional position
 * read_pos through a table of filter rows and adjusts its speed slightly so that the queue stays
 * near its target length. When input runs out, pulling can repeat a recent stretch of sound until
 * enough new input arrives. Nothing here takes a lock, and a push to a full ring moves read_pos as
 * well, so callers must keep push, pull and reset on one bridge from overlapping.
 */
#include "window/zeltra_audio.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace {

constexpr double kPi = 3.14159265358979323846;

// floor() without a library call on the audio thread's path.
inline double floor_fast(double x) {
  // The cast rounds toward zero, so -0.5 first becomes 0 and the next line lowers it to -1. The
  // value must fit in 64 bits.
  double i = static_cast<double>(static_cast<int64_t>(x));
  return x < i ? i - 1 : i;
}

// Checked ahead of the range tests because a NaN makes every ordered comparison false and would
// pass a test such as x < 0.
bool finite_all(const zab_config& c) {
  const double v[] = {c.in_rate,
                      c.out_rate,
                      c.target_ms,
                      c.capacity_ms,
                      c.gain,
                      c.max_correction,
                      c.smoothing,
                      c.slew,
                      c.deadband_ms,
                      c.spare_a,
                      c.spare_b,
                      c.prebuffer_ms,
                      c.conceal_window_ms,
                      c.conceal_max_period_ms,
                      c.conceal_limit_ms,
                      c.crossfade_ms};
  for (double x : v)
    if (!std::isfinite(x)) return false;
  return true;
}

bool reals_in_range(const zab_config& c) {
  if (!finite_all(c)) return false;
  // A correction limit below 1 keeps 1 + correction positive, so reading never stops or runs
  // backwards. The period search needs its window to be no longer than the longest period.
  if (!(c.target_ms > 0) || !(c.max_correction < 1) || c.conceal_window_ms > c.conceal_max_period_ms) return false;
  // conceal_limit_ms is absent on purpose of range: zero or less means no limit when pulling.
  const double non_negative[] = {c.capacity_ms,    c.prebuffer_ms,      c.gain,
                                 c.max_correction, c.smoothing,         c.slew,
                                 c.deadband_ms,    c.conceal_window_ms, c.crossfade_ms};
  for (double x : non_negative)
    if (x < 0) return false;
  return true;
}

// Builds one row of weights for each fractional position, a windowed sinc centred between the
// taps. When the output rate is lower, the cutoff falls with it to keep out frequencies the output
// cannot carry: 48000 to 44100 gives 0.92 * 0.91875, about 0.845.
void build_filter(zab_bridge* b) {
  const zab_config& c = b->config;
  const double half = b->half;
  const double cutoff = 0.92 * (c.in_rate > c.out_rate ? c.out_rate / c.in_rate : 1.0);
  for (int32_t k = 0; k < c.phases; ++k) {
    float* row = b->filter + static_cast<size_t>(k) * c.taps;
    double sum = 0;
    for (int32_t t = 0; t < c.taps; ++t) {
      // Distance from the read position to tap t, in input frames. It must agree with the first
      // frame chosen in sample_at.
      const double x = (t + 1 - half) - static_cast<double>(k) / c.phases;
      const double u = x / half;
      // A Blackman window, 1 at the centre and 0 at both ends. The sinc below needs its limit
      // value near 0 to avoid dividing by zero.
      const double w = std::fabs(u) < 1 ? 0.42 - 0.5 * std::cos(kPi * (u + 1)) + 0.08 * std::cos(2 * kPi * (u + 1)) : 0;
      const double s = std::fabs(cutoff * x) < 1e-9 ? cutoff : cutoff * std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
      row[t] = static_cast<float>(s * w);
      sum += row[t];
    }
    // Scaling each row to a sum of 1 gives every phase the same gain for a steady level; otherwise
    // the volume would ripple as the phase changes.
    if (sum > 1e-12)
      for (int32_t t = 0; t < c.taps; ++t) row[t] = static_cast<float>(row[t] / sum);
  }
}

// The input sampled at fractional frame position x; frame numbers below 0 read frame 0.
void sample_at(const zab_bridge* b, double x, float out[2]) {
  const zab_config& c = b->config;
  const double f = floor_fast(x);
  int32_t phase = static_cast<int32_t>((x - f) * c.phases);
  // For x just below 0 the difference x - f can round up to 1, which would select a row past the
  // table.
  if (phase > c.phases - 1) phase = c.phases - 1;
  const float* coef = b->filter + static_cast<size_t>(phase) * c.taps;
  // With 32 taps and 32 phases, x = 100.5 selects row 16 and frames 85 to 116. The newest frame
  // read is therefore floor(x) + half, which zab_pull checks against write_pos.
  const int64_t first = static_cast<int64_t>(f) - b->half + 1;
  const uint64_t ring = b->ring_frames;
  const int32_t ch = c.channels;
  float acc0 = 0, acc1 = 0;
  const uint64_t start = first >= 0 ? static_cast<uint64_t>(first) % ring : 0;
  if (first >= 0 && start + c.taps <= ring) {
    // The common case: one contiguous run of the ring. Four partial sums break the chain of
    // dependent additions.
    const float* in = b->ring + start * ch;
    if (ch == 1) {
      float s0 = 0, s1 = 0, s2 = 0, s3 = 0;
      int32_t t = 0;
      for (; t + 4 <= c.taps; t += 4) {
        s0 += coef[t] * in[t];
        s1 += coef[t + 1] * in[t + 1];
        s2 += coef[t + 2] * in[t + 2];
        s3 += coef[t + 3] * in[t + 3];
      }
      for (; t < c.taps; t += 2) {  // taps is even
        s0 += coef[t] * in[t];
        s1 += coef[t + 1] * in[t + 1];
      }
      acc0 = (s0 + s1) + (s2 + s3);
    } else {
      float l0 = 0, l1 = 0, r0 = 0, r1 = 0;
      for (int32_t t = 0; t < c.taps; t += 2) {
        l0 += coef[t] * in[2 * t];
        r0 += coef[t] * in[2 * t + 1];
        l1 += coef[t + 1] * in[2 * t + 2];
        r1 += coef[t + 1] * in[2 * t + 3];
      }
      acc0 = l0 + l1;
      acc1 = r0 + r1;
    }
  } else {
    // Taken when the run wraps round the end of the ring or starts before frame 0, so each index
    // is worked out separately.
    for (int32_t t = 0; t < c.taps; ++t) {
      const int64_t frame = first + t;
      const uint64_t at = frame < 0 ? 0 : static_cast<uint64_t>(frame) % ring;
      acc0 += coef[t] * b->ring[at * ch];
      if (ch == 2) acc1 += coef[t] * b->ring[at * ch + 1];
    }
  }
  out[0] = acc0;
  out[1] = acc1;
}

// Looks at the first channel only, so in stereo that channel alone decides the loop length.
float frame_value(const zab_bridge* b, uint64_t frame) {
  return b->ring[(frame % b->ring_frames) * b->config.channels];
}

// Compares the n frames ending at w with those p frames earlier. Dividing by the energy of both
// keeps loud passages from winning by volume, and the small constant makes silence score 0 instead
// of dividing by zero.
double correlation(const zab_bridge* b, uint64_t w, uint64_t n, uint64_t p, uint64_t stride) {
  double xy = 0, xx = 0, yy = 0;
  for (uint64_t i = 0; i < n; i += stride) {
    const double x = frame_value(b, w - i), y = frame_value(b, w - i - p);
    xy += x * y;
    xx += x * x;
    yy += y * y;
  }
  return xy / (std::sqrt(xx * yy) + 1e-9);
}

// Chooses the stretch of past sound to repeat: the period whose last window best matches the
// window one period before it. At 48000 Hz the default settings try periods from 240 to 1200
// frames.
void start_stall(zab_bridge* b) {
  const zab_config& c = b->config;
  const uint64_t half = static_cast<uint64_t>(b->half);
  uint64_t n = static_cast<uint64_t>(c.conceal_window_ms * c.in_rate / 1000);
  if (n < 1) n = 1;
  uint64_t p_max = static_cast<uint64_t>(c.conceal_max_period_ms * c.in_rate / 1000);
  if (p_max < n) p_max = n;
  // The newest position whose filter reads only written frames, since w + half is write_pos - 1.
  // The minimum write_pos that zab_pull demands keeps this subtraction from wrapping.
  uint64_t w = b->write_pos - half - 1;
  if (w <= half + 1) w = half + 2;
  // The earliest position whose filter taps are still in the ring. The test adds before it
  // subtracts because these values are unsigned.
  uint64_t oldest = half;
  if (b->write_pos + half + 2 > b->ring_frames && b->write_pos + half + 2 - b->ring_frames > oldest)
    oldest = b->write_pos + half + 2 - b->ring_frames;
  uint64_t period;
  if (w < oldest + 2 * n) {
    period = n;  // not even the shortest period fits: no search
  } else {
    // Shortens the longest period so that the comparison stays within kept sound; the second test
    // catches an unsigned wrap in the first. The branch above guarantees that at least n remains.
    if (w - n - p_max < oldest || w < n + p_max) p_max = w - n - oldest;
    uint64_t best = n;
    double best_score = -1e300;
    auto consider = [&](uint64_t p, uint64_t stride) {
      const double score = correlation(b, w, n, p, stride);
      if (score > best_score) {
        best_score = score;
        best = p;
      }
    };
    if (c.mode == 0) {
      // Mode 0 searches coarsely, testing every second period and sample at 48000 Hz, then tries
      // each period around the best one. The score is reset in between because thinned scores do
      // not compare with full ones.
      uint64_t a = static_cast<uint64_t>(std::ceil(c.in_rate / 24000));
      if (a < 1) a = 1;
      for (uint64_t p = n; p <= p_max; p += a) consider(p, a);
      const uint64_t lo = best > n + a ? best - a : n;
      const uint64_t hi = best + a < p_max ? best + a : p_max;
      best_score = -1e300;
      for (uint64_t p = lo; p <= hi; ++p) consider(p, 1);
    } else {
      for (uint64_t p = n; p <= p_max; ++p) consider(p, 1);
    }
    period = best;
  }
  b->loop_period = static_cast<double>(period);
  // The loop normally ends at w, the newest usable position, and starts one period before it.
  b->loop_start = static_cast<double>(w > half + period ? w - period : half);
  b->loop_pos = b->loop_start;
  b->stats.concealed_stalls++;
  b->concealing = 1;
}

}  // namespace

extern "C" {

// With these values the ring holds 7234 frames: 150 ms at 48000 Hz is 7200, plus 32 taps and 2.
void zab_config_defaults(zab_config* c) {
  if (!c) return;
  *c = {};
  c->mode = 0;
  c->channels = 2;
  c->in_rate = 48000;
  c->out_rate = 48000;
  c->taps = 32;
  c->phases = 32;
  c->target_ms = 50;
  c->capacity_ms = 150;
  c->gain = 0.02;
  c->max_correction = 0.005;
  c->smoothing = 75;
  c->slew = 0.75;
  c->deadband_ms = 1;
  c->spare_a = 12;
  c->spare_b = 105;
  c->prebuffer_ms = 0;
  c->conceal = 1;
  c->conceal_window_ms = 5;
  c->conceal_max_period_ms = 25;
  c->conceal_limit_ms = 80;
  c->crossfade_ms = 4;
}

// Returns 0 or a separate code for each kind of failure. The bridge is untouched until the
// settings pass, then cleared without freeing, so one already in use must go through zab_free
// first.
int zab_init(zab_bridge* b, const zab_config* config) {
  if (!b || !config) return 1;
  const zab_config& c = *config;
  if (c.mode > 2) return 8;
  if (!reals_in_range(c)) return 9;
  if (c.channels != 1 && c.channels != 2) return 2;
  // The pairwise loops in sample_at and the split into two halves rely on an even tap count.
  if (c.taps < 4 || c.taps % 2) return 3;
  if (c.phases < 16) return 4;
  if (!(c.in_rate > 0) || !(c.out_rate > 0)) return 5;
  // Leaves at least 40 ms of room above both the prebuffer and the target, so the fill that starts
  // playback can be reached even with a small capacity_ms.
  double span = 40 + c.prebuffer_ms;
  if (40 + c.target_ms > span) span = 40 + c.target_ms;
  if (c.capacity_ms > span) span = c.capacity_ms;
  const double frames = std::floor(span * c.in_rate / 1000) + c.taps + 2;
  // The ring must fit 64 bits and memory; the concealment period must fit 31 bits.
  if (!(frames < 18446744073709551616.0) || !(c.in_rate * c.conceal_max_period_ms / 1000 < 2147483647.0)) return 10;
  const uint64_t ring_frames = static_cast<uint64_t>(frames);
  std::memset(b, 0, sizeof *b);
  b->config = c;
  b->half = c.taps / 2;
  b->filter =
      static_cast<float*>(std::calloc(static_cast<size_t>(c.phases), static_cast<size_t>(c.taps) * sizeof(float)));
  if (!b->filter) return 6;
  if (ring_frames > SIZE_MAX / sizeof(float) / 2 ||
      !(b->ring = static_cast<float*>(std::calloc(ring_frames * c.channels, sizeof(float))))) {
    std::free(b->filter);
    b->filter = nullptr;
    return 7;
  }
  b->ring_frames = ring_frames;
  build_filter(b);
  zab_reset(b);
  return 0;
}

// Empties the queue and clears the statistics but keeps the settings and the filter. Playback then
// waits for the starting fill again and fades in from zero gain.
void zab_reset(zab_bridge* b) {
  if (!b || !b->ring) return;
  const zab_config& c = b->config;
  std::memset(b->ring, 0, b->ring_frames * c.channels * sizeof(float));
  b->write_pos = 0;
  // Places the first tap on frame 0. Until half - 1 frames have arrived write_pos is behind
  // read_pos, which is why fill calculations clamp at 0.
  b->read_pos = b->half - 1;
  b->ratio = c.in_rate / c.out_rate;
  b->error_smoothed = 0;
  b->correction = 0;
  b->gain_now = 0;
  b->started = 0;
  b->start_ms = c.prebuffer_ms > c.target_ms ? c.prebuffer_ms : c.target_ms;
  b->last[0] = b->last[1] = 0;
  b->concealing = 0;
  b->loop_start = b->loop_period = b->loop_pos = 0;
  b->stall_frames = 0;
  b->stats = {};
}

// Releases the buffers but not the bridge itself. The null pointers make a second call harmless
// and turn later pushes and pulls into no-ops.
void zab_free(zab_bridge* b) {
  if (!b) return;
  std::free(b->filter);
  std::free(b->ring);
  b->filter = nullptr;
  b->ring = nullptr;
}

void zab_push(zab_bridge* b, const int16_t* frames, uint64_t count) {
  if (!b || !b->ring || !frames) return;
  const int32_t ch = b->config.channels;
  const double full = static_cast<double>(b->ring_frames - 1);
  uint64_t slot = b->write_pos % b->ring_frames;
  for (uint64_t i = 0; i < count; ++i) {
    if (static_cast<double>(b->write_pos) - b->read_pos >= full) {
      b->read_pos += 1;  // a full ring drops the oldest input, never the newest
      b->stats.overflow_drops++;
    }
    float* frame = b->ring + slot * ch;
    for (int32_t k = 0; k < ch; ++k) frame[k] = frames[i * ch + k] * (1.0f / 32768.0f);
    b->write_pos++;
    if (++slot == b->ring_frames) slot = 0;
  }
  b->stats.pushed += count;
}

// Takes all the frames or none, and never drops queued input as zab_push does. The samples must
// already be floats on the ring's scale, where 1.0 stands for 32768.
int zab_try_push_prepared(zab_bridge* b, const float* frames, uint64_t count) {
  if (!b || !b->ring || !frames || count < 1 || count > b->ring_frames) return 0;
  // Up to 2^53 a double holds every whole frame number exactly, which the arithmetic with read_pos
  // depends on.
  if (b->write_pos + count > (1ull << 53)) return 0;
  const double unread = static_cast<double>(b->write_pos) - b->read_pos;
  if (unread + static_cast<double>(count) > static_cast<double>(b->ring_frames)) return 0;
  const int32_t ch = b->config.channels;
  for (uint64_t i = 0; i < count; ++i)
    std::memcpy(b->ring + ((b->write_pos + i) % b->ring_frames) * ch, frames + i * ch, ch * sizeof(float));
  b->write_pos += count;
  b->stats.pushed += count;
  return 1;
}

// Fills the whole output even when input is short, so the result equals count unless a pointer is
// null or the ring is absent. Fill and speed are worked out once per call, then applied to every
// frame in it.
uint64_t zab_pull(zab_bridge* b, int16_t* out, uint64_t count) {
  if (!b || !b->ring || !out) return 0;
  const zab_config& c = b->config;
  const int32_t ch = c.channels;
  const double half = b->half;
  const double fill_frames = std::fmax(static_cast<double>(b->write_pos) - b->read_pos, 0);
  const double fill = fill_frames * 1000 / c.in_rate;
  b->stats.fill_ms = fill;
  // Stays set until a reset, so a later shortage leads to concealment or a fade instead of a new
  // wait for the starting fill.
  if (!b->started && fill >= b->start_ms) b->started = 1;

  // Drift control: steer the ratio so that the queue stays at the target fill.
  double e = 0;
  // Inside the dead band the error counts as 0. With a 50 ms target, a steady fill of 60 ms gives
  // 0.2, and a gain of 0.02 then asks for reading 0.4 % faster.
  if (!(fill > c.target_ms - c.deadband_ms && fill < c.target_ms + c.deadband_ms))
    e = (fill - c.target_ms) / c.target_ms;
  b->error_smoothed += (e - b->error_smoothed) * (12 / (c.smoothing + 12));
  double wanted = c.gain * b->error_smoothed;
  if (wanted > c.max_correction) wanted = c.max_correction;
  if (wanted < -c.max_correction) wanted = -c.max_correction;
  // Limits the change per call so that pitch moves gradually: the default is 0.00009, so reaching
  // the full 0.005 takes 56 calls.
  const double step = c.slew / 100 * 0.012;
  if (wanted > b->correction + step)
    b->correction += step;
  else if (wanted < b->correction - step)
    b->correction -= step;
  else
    b->correction = wanted;
  b->ratio = (1 + b->correction) * c.in_rate / c.out_rate;
  b->stats.correction = b->correction;

  // In mode 0 a stall continues until the queue is back at its target. Resuming at the first new
  // frames would run dry again at once.
  const bool hold = c.mode == 0 && b->concealing && fill_frames < c.target_ms * c.in_rate / 1000;
  // A full fade takes 3 ms, or 144 output frames at 48000 Hz.
  const double gain_step = 1 / (0.003 * c.out_rate);
  // At least one frame, because the crossfade divides by it.
  const double h = std::fmax(1, c.crossfade_ms * c.in_rate / 1000);
  const double stall_limit = c.conceal_limit_ms * c.out_rate / 1000;
  const double wp = static_cast<double>(b->write_pos);

  for (uint64_t i = 0; i < count; ++i) {
    // When no branch below supplies sound, the last frame is held while the gain falls, which
    // avoids a click.
    float frame[2] = {b->last[0], b->last[1]};
    double goal = 0;
    if (b->started) {
      const double base = floor_fast(b->read_pos);
      // Both ends of the filter must lie on real frames: the newest before write_pos and the
      // oldest not below 0.
      if (!hold && base + half < wp && base - half >= -1) {
        sample_at(b, b->read_pos, frame);
        b->concealing = 0;
        b->stall_frames = 0;
        b->read_pos += b->ratio;
        goal = 1;
      } else if (c.conceal && (c.mode != 2 || c.conceal_limit_ms <= 0 || b->stall_frames < stall_limit) &&
                 b->write_pos > static_cast<uint64_t>(2 * b->half + 4)) {
        // The search runs once per stall. read_pos does not move while the loop plays, so real
        // input later resumes where it stopped.
        if (!b->concealing) start_stall(b);
        sample_at(b, b->loop_pos, frame);
        // Over the last h frames the loop blends into the sound one period earlier. At the end the
        // mix is entirely the sound at loop_start, so the jump back is seamless. Periods no longer
        // than h skip the blend.
        const double seam = b->loop_start + b->loop_period - h;
        if (b->loop_pos > seam && b->loop_period > h) {
          float earlier[2];
          sample_at(b, b->loop_pos - b->loop_period, earlier);
          const double m = std::fmin(1, (b->loop_pos - seam) / h);
          for (int k = 0; k < 2; ++k) frame[k] = static_cast<float>(frame[k] * (1 - m) + earlier[k] * m);
        }
        b->loop_pos += b->ratio;
        if (b->loop_pos >= b->loop_start + b->loop_period) b->loop_pos -= b->loop_period;
        b->stats.concealed_frames++;
        b->stall_frames++;
        goal = 1;
      } else if (base + half >= wp) {
        // Counts output frames, not separate gaps, and only after playback has started.
        b->stats.underruns++;
      }
    }
    // Stored before the gain is applied, so a held frame is not faded twice.
    b->last[0] = frame[0];
    b->last[1] = frame[1];
    if (goal > b->gain_now)
      b->gain_now = std::fmin(goal, b->gain_now + gain_step);
    else
      b->gain_now = std::fmax(goal, b->gain_now - gain_step);
    for (int32_t k = 0; k < ch; ++k) {
      double v = frame[k] * b->gain_now * 32768;
      // Filtering can overshoot full scale, and converting an out-of-range value to int16_t would
      // give a wrong sample.
      if (v > 32767) v = 32767;
      if (v < -32768) v = -32768;
      out[i * ch + k] = static_cast<int16_t>(v >= 0 ? v + 0.5 : v - 0.5);  // the nearest integer
    }
  }
  b->stats.pulled += count;
  return count;
}

double zab_fill_ms(const zab_bridge* b) {
  if (!b) return 0;
  return std::fmax(static_cast<double>(b->write_pos) - b->read_pos, 0) * 1000 / b->config.in_rate;
}

// fill_ms in the copy dates from the latest pull, whereas zab_fill_ms works out the present value.
void zab_get_stats(const zab_bridge* b, zab_stats* out) {
  if (b && out) *out = b->stats;
}

// The caller owns the result and releases it with zeltra_audio_destroy. Rejected settings and
// failed allocations both give null.
zab_bridge* zeltra_audio_create(const zab_config* config) {
  if (!config || config->mode > 2) return nullptr;
  zab_bridge* b = static_cast<zab_bridge*>(std::calloc(1, sizeof(zab_bridge)));
  if (!b) return nullptr;
  if (zab_init(b, config) != 0) {
    std::free(b);
    return nullptr;
  }
  return b;
}

void zeltra_audio_destroy(zab_bridge* b) {
  if (!b) return;
  zab_free(b);
  std::free(b);
}

void zeltra_audio_reset(zab_bridge* b) { zab_reset(b); }

void zeltra_audio_push(zab_bridge* b, const int16_t* frames, int64_t count) {
  // The sign is tested before the cast, since a negative count would become a huge unsigned one.
  if (b && frames && count > 0) zab_push(b, frames, static_cast<uint64_t>(count));
}

// With a null bridge or a count of 0 or less, out is not written, so the caller must supply any
// silence itself.
void zeltra_audio_pull(zab_bridge* b, int16_t* out, int64_t count) {
  if (b && out && count > 0) zab_pull(b, out, static_cast<uint64_t>(count));
}

double zeltra_audio_fill_ms(const zab_bridge* b) { return b ? zab_fill_ms(b) : 0; }

// Unlike zab_get_stats, this clears out when there is no bridge, so the caller never reads stale
// figures.
void zeltra_audio_stats(const zab_bridge* b, zab_stats* out) {
  if (!out) return;
  if (!b) {
    *out = {};
    return;
  }
  zab_get_stats(b, out);
}

}  // extern "C"
