// The audio bridge: configuration checks, ring size, start and ramp, drift control, overflow,
// clamping, resampling quality against the analytic sine, and under-run concealment.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "window/zeltra_audio.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

zab_config mono(double in_rate = 48000, double out_rate = 48000) {
  zab_config c;
  zab_config_defaults(&c);
  c.channels = 1;
  c.in_rate = in_rate;
  c.out_rate = out_rate;
  return c;
}

// Owns one bridge for a scope: a failed ASSERT returns from the test early, and the destructor
// still destroys b. Counts are in frames, and the vectors hold frames times channels. push_value
// and pull read b->config, so the configuration must be one that zeltra_audio_create accepts.
struct Bridge {
  zab_bridge* b;
  explicit Bridge(const zab_config& c) : b(zeltra_audio_create(&c)) {}
  ~Bridge() { zeltra_audio_destroy(b); }
  void push_value(int16_t v, size_t n) {
    std::vector<int16_t> f(n * b->config.channels, v);
    zeltra_audio_push(b, f.data(), static_cast<int64_t>(n));
  }
  // The buffer is filled with 12345 first, so a zero in the result is a sample the bridge wrote,
  // not one it left alone.
  std::vector<int16_t> pull(size_t n) {
    std::vector<int16_t> out(n * b->config.channels, 12345);
    zeltra_audio_pull(b, out.data(), static_cast<int64_t>(n));
    return out;
  }
  zab_stats stats() {
    zab_stats s;
    zeltra_audio_stats(b, &s);
    return s;
  }
};

// Rows with two bad fields fix the order of the checks: mode (8) comes before channels (2), a
// number that isn't finite (9) comes before channels, and channels come before taps (3). So an
// infinite in_rate gives 9, while a finite rate of zero gives 5.
TEST(AudioBridge, InitChecksInOrder) {
  zab_bridge b = {};
  EXPECT_EQ(zab_init(nullptr, nullptr), 1);
  EXPECT_EQ(zab_init(&b, nullptr), 1);
  const struct {
    void (*change)(zab_config&);
    int code;
  } cases[] = {
      {[](zab_config& c) { c.mode = 3; }, 8},
      {[](zab_config& c) {
         c.mode = 3;
         c.channels = 3;
       },
       8},
      {[](zab_config& c) { c.gain = NAN; }, 9},
      {[](zab_config& c) { c.spare_b = INFINITY; }, 9},
      {[](zab_config& c) { c.target_ms = 0; }, 9},
      {[](zab_config& c) { c.max_correction = 1; }, 9},
      {[](zab_config& c) { c.slew = -0.1; }, 9},
      {[](zab_config& c) { c.conceal_window_ms = 26; }, 9},
      {[](zab_config& c) {
         c.in_rate = INFINITY;
         c.channels = 3;
       },
       9},
      {[](zab_config& c) { c.channels = 0; }, 2},
      {[](zab_config& c) {
         c.channels = 3;
         c.taps = 3;
       },
       2},
      {[](zab_config& c) { c.taps = 2; }, 3},
      {[](zab_config& c) { c.taps = 33; }, 3},
      {[](zab_config& c) { c.phases = 15; }, 4},
      {[](zab_config& c) { c.in_rate = 0; }, 5},
      {[](zab_config& c) { c.out_rate = -1; }, 5},
      {[](zab_config& c) { c.capacity_ms = 1e300; }, 10},
      {[](zab_config& c) { c.conceal_max_period_ms = 1e12; }, 10},
      {[](zab_config&) {}, 0},
  };
  for (const auto& k : cases) {
    zab_config c;
    zab_config_defaults(&c);
    k.change(c);
    // x starts zeroed, so the null checks show that a refused configuration leaves no filter or
    // ring behind. For those rows zeltra_audio_destroy is called with null.
    zab_bridge x = {};
    EXPECT_EQ(zab_init(&x, &c), k.code);
    if (k.code) {
      EXPECT_EQ(x.filter, nullptr);
      EXPECT_EQ(x.ring, nullptr);
    }
    zab_free(&x);
    zab_bridge* made = zeltra_audio_create(&c);
    EXPECT_EQ(made != nullptr, k.code == 0);
    zeltra_audio_destroy(made);
  }
  EXPECT_EQ(zeltra_audio_create(nullptr), nullptr);
}

// The sizes are milliseconds times input frames per millisecond, plus 34. The defaults give 150 *
// 48 + 34 = 7234. A prebuffer of 200 ms or a target of 130 ms, with 40 ms added, exceeds those 150
// ms and decides the size instead: 240 ms and 170 ms.
TEST(AudioBridge, RingSize) {
  zab_config c;
  zab_config_defaults(&c);
  Bridge d(c);
  EXPECT_EQ(d.b->ring_frames, 7234u);
  c.prebuffer_ms = 200;
  Bridge p(c);
  EXPECT_EQ(p.b->ring_frames, 240u * 48 + 34);
  c = mono(44100);
  c.target_ms = 130;
  Bridge t(c);
  EXPECT_EQ(t.b->ring_frames, 170u * 441 / 10 + 34);
}

TEST(AudioBridge, FreshBridgeIsSilent) {
  Bridge br(mono());
  const std::vector<int16_t> out = br.pull(500);
  EXPECT_EQ(out, std::vector<int16_t>(500, 0));
  const zab_stats s = br.stats();
  EXPECT_EQ(s.pulled, 500u);
  EXPECT_EQ(s.underruns, 0u);
  EXPECT_EQ(s.concealed_stalls, 0u);
  // Just short of the start fill: still silent.
  br.push_value(16384, 2399 + 15);
  EXPECT_EQ(br.pull(10), std::vector<int16_t>(10, 0));
  EXPECT_EQ(br.stats().underruns, 0u);
}

TEST(AudioBridge, StartRampsUpOver3ms) {
  Bridge br(mono());
  br.push_value(16384, 2400 + 15);  // exactly 50 ms past the read position
  const std::vector<int16_t> out = br.pull(300);
  for (int k = 0; k < 300; ++k) {
    const double want = 16384.0 * std::fmin(1.0, (k + 1) / 144.0);
    EXPECT_NEAR(out[k], want, 1.0) << k;
  }
  // The ramp is 144 frames long, so sample 142 is 16384 * 143 / 144, about 16270. A ramp that
  // ended one sample early would fail here.
  EXPECT_LT(out[142], 16384 - 100);
  EXPECT_EQ(br.stats().underruns, 0u);
}

// Computes one filter tap independently of the bridge: a sinc at the given cutoff times a Blackman
// window. With half = 16, tap 15 has x = 0 and is the centre, where the window is 0.42 + 0.5 +
// 0.08 = 1; tap 31 has u = 1 and weighs 0. The caller divides by the sum of the taps.
double phase0_coefficient(int t, double cutoff, int half) {
  const double x = t + 1 - half;
  const double u = x / half;
  const double w = std::fabs(u) < 1 ? 0.42 - 0.5 * std::cos(kPi * (u + 1)) + 0.08 * std::cos(2 * kPi * (u + 1)) : 0;
  const double s = std::fabs(cutoff * x) < 1e-9 ? cutoff : cutoff * std::sin(kPi * cutoff * x) / (kPi * cutoff * x);
  return s * w;
}

TEST(AudioBridge, RatioStaysExactlyOneAtTheTarget) {
  Bridge br(mono());
  std::vector<int16_t> input;
  uint32_t seed = 1;
  for (int i = 0; i < 20000; ++i) {
    seed = seed * 1103515245u + 12345u;
    input.push_back(static_cast<int16_t>(static_cast<int32_t>(seed >> 16) % 20000 - 10000));
  }
  // Less the read start of 15, this is a fill of exactly 2400, the 50 ms target. Pulling and
  // pushing 256 by turns restores it before each pull, so the control has no error to act on and
  // the ratio must equal 1.0 exactly.
  zeltra_audio_push(br.b, input.data(), 2415);
  size_t pushed = 2415;
  std::vector<int16_t> out;
  while (pushed + 256 <= input.size()) {
    const std::vector<int16_t> got = br.pull(256);
    out.insert(out.end(), got.begin(), got.end());
    zeltra_audio_push(br.b, input.data() + pushed, 256);
    pushed += 256;
    ASSERT_EQ(br.b->ratio, 1.0);
    ASSERT_EQ(br.stats().correction, 0.0);
  }
  // The output is the input delayed by the read start and filtered by phase 0 of the table.
  double taps[32], sum = 0;
  for (int t = 0; t < 32; ++t) sum += taps[t] = phase0_coefficient(t, 0.92, 16);
  // The start ramp scales the first 144 outputs, so they are skipped. Output j reads inputs j to j
  // + 31 and is centred on j + 15, the place of tap 15.
  for (size_t j = 200; j < out.size(); ++j) {
    double want = 0;
    for (int t = 0; t < 32; ++t) want += taps[t] / sum * input[j + t];
    ASSERT_NEAR(out[j], want, 1.5) << j;
  }
}

TEST(AudioBridge, CorrectionSlewsAtMost0_00009PerPullUpTo0_005) {
  Bridge br(mono());
  br.push_value(0, 4800 + 15);  // twice the target
  double last = 0, pushed_frac = 0;
  for (int pull = 0; pull < 400; ++pull) {
    const double before = br.b->read_pos;
    br.pull(256);
    // Keep the fill where it was.
    pushed_frac += br.b->read_pos - before;
    const size_t n = static_cast<size_t>(pushed_frac);
    pushed_frac -= static_cast<double>(n);
    br.push_value(0, n);
    const double c = br.stats().correction;
    EXPECT_GE(c, last);
    EXPECT_LE(c - last, 0.00009 + 1e-15) << pull;
    last = c;
  }
  EXPECT_DOUBLE_EQ(last, 0.005);
  EXPECT_DOUBLE_EQ(br.b->ratio, 1.005);
}

TEST(AudioBridge, DriftControlFollowsAFastDevice) {
  // The device's clock runs 10 frames per second fast. Uncorrected, the queue would lose
  // 600 frames (12.5 ms) in the minute; the bridge steers the ratio so that it stays near
  // its target, at the edge of the dead band.
  Bridge br(mono());
  double device = 0, fill_lo = 1e9, fill_hi = 0, correction_sum = 0;
  int late = 0;
  br.push_value(0, 2415);
  for (int ms10 = 0; ms10 < 6000; ++ms10) {
    br.push_value(0, 480);
    device += 480.1;
    const size_t n = static_cast<size_t>(device);
    device -= static_cast<double>(n);
    br.pull(n);
    if (ms10 >= 3000) {
      fill_lo = std::min(fill_lo, br.stats().fill_ms);
      fill_hi = std::max(fill_hi, br.stats().fill_ms);
      correction_sum += br.stats().correction;
      ++late;
    }
  }
  EXPECT_GT(fill_lo, 47.0);
  EXPECT_LT(fill_hi, 60.0);
  // Making 480.1 outputs from 480 inputs needs a ratio of 480 / 480.1 = 1 - 0.1 / 480.1, a
  // correction of about -0.000208.
  EXPECT_NEAR(correction_sum / late, -0.1 / 480.1, 0.00003);
  EXPECT_EQ(br.stats().underruns, 0u);
}

TEST(AudioBridge, OverflowDropsTheOldest) {
  zab_config c = mono();
  Bridge br(c);
  std::vector<int16_t> ramp(7300);
  for (int i = 0; i < 7300; ++i) ramp[i] = static_cast<int16_t>(i);
  zeltra_audio_push(br.b, ramp.data(), 7300);
  const uint64_t ring = br.b->ring_frames;
  // At most ring - 1 frames stay unread past the read position. With 7234 slots and a read start
  // of 15, 7233 + 15 = 7248 frames fit, so 52 of the 7300 are dropped and read_pos moves from 15
  // to 67.
  EXPECT_EQ(br.stats().overflow_drops, 7300 - (ring - 1 + 15));
  EXPECT_EQ(br.stats().pushed, 7300u);
  EXPECT_DOUBLE_EQ(br.b->read_pos, 15.0 + (7300 - (ring - 1 + 15)));
  // The newest frame is in the ring, and the oldest one still unread was not overwritten.
  EXPECT_FLOAT_EQ(br.b->ring[7299 % ring], 7299 / 32768.0f);
  const uint64_t oldest = static_cast<uint64_t>(br.b->read_pos);
  EXPECT_FLOAT_EQ(br.b->ring[oldest % ring], static_cast<float>(oldest) / 32768.0f);
  EXPECT_NEAR(zeltra_audio_fill_ms(br.b), (ring - 1) / 48.0, 1e-9);
}

TEST(AudioBridge, FullScaleClampsNeverWraps) {
  Bridge br(mono());
  std::vector<int16_t> square(6000);
  for (size_t i = 0; i < square.size(); ++i) square[i] = (i / 64) % 2 ? -32768 : 32767;
  zeltra_audio_push(br.b, square.data(), static_cast<int64_t>(square.size()));
  const std::vector<int16_t> out = br.pull(3000);
  int16_t lo = 0, hi = 0;
  for (size_t j = 200; j < out.size(); ++j) {
    lo = std::min(lo, out[j]);
    hi = std::max(hi, out[j]);
    // Away from the edges every output has its plateau's sign.
    const size_t at = j + 15, phase = at % 64;
    // The filter reads inputs at - 15 to at + 16. From phase 17 to 47 that span stays inside one
    // 64-frame plateau (17 - 15 = 2, 47 + 16 = 63), so the sign is certain. Nearer the edges it
    // mixes both levels and overshoots, which is what makes the clamp act.
    if (phase > 16 && phase < 48) {
      EXPECT_EQ(out[j] > 0, square[at] > 0) << j;
    }
  }
  EXPECT_EQ(hi, 32767);
  EXPECT_EQ(lo, -32768);
}

// Returns signal power over error power in dB for a half-scale 1 kHz sine. x tracks the read
// position independently of the bridge, from 15 in steps of 48000 / 44100 input frames.
double sine_snr_db(int phases) {
  zab_config c = mono(48000, 44100);
  c.gain = 0;  // no drift correction: the positions are known exactly
  c.phases = phases;
  Bridge br(c);
  const double r = 48000.0 / 44100.0;
  auto input = [](double i) { return 0.5 * std::sin(2 * kPi * 1000 * i / 48000); };
  std::vector<int16_t> chunk(1024);
  size_t pushed = 0;
  auto push = [&](size_t n) {
    for (size_t i = 0; i < n; ++i) chunk[i] = static_cast<int16_t>(std::lround(input(pushed + i) * 32768));
    zeltra_audio_push(br.b, chunk.data(), static_cast<int64_t>(n));
    pushed += n;
  };
  push(1024);
  push(1024);
  push(1024);
  double x = 15, signal = 0, noise = 0;
  for (int block = 0; block < 200; ++block) {
    const std::vector<int16_t> out = br.pull(941);
    for (int16_t v : out) {
      // Block 0 holds the start ramp, which would count as noise, but x must still advance through
      // it.
      if (block > 0) {
        // The phase is the whole part of the fraction times the phase count: on average the
        // filter reads half a phase step early.
        const double want = input(x - 0.5 / phases);
        signal += want * want;
        noise += (v / 32768.0 - want) * (v / 32768.0 - want);
      }
      x += r;
    }
    while (static_cast<double>(pushed) - br.b->read_pos < 3000) push(1024);
  }
  EXPECT_EQ(br.stats().underruns, 0u);
  return 10 * std::log10(signal / noise);
}

TEST(AudioBridge, SineResampledTo44100MatchesTheAnalyticSine) {
  // 32 phases quantise the read position to 1/32 frame: the bound for a 1 kHz tone is
  // -20 log10(2 pi f / fs / (32 sqrt 12)) = 58.6 dB; 256 phases lift it to 76.6 dB.
  const double snr32 = sine_snr_db(32), snr256 = sine_snr_db(256);
  RecordProperty("snr_32_phases_db", std::to_string(snr32));
  RecordProperty("snr_256_phases_db", std::to_string(snr256));
  EXPECT_GT(snr32, 58.0);
  EXPECT_GT(snr256, 74.0);
}

std::vector<int16_t> tone(double period, size_t n, double amplitude = 12000) {
  std::vector<int16_t> f(n);
  for (size_t i = 0; i < n; ++i) f[i] = static_cast<int16_t>(std::lround(amplitude * std::sin(2 * kPi * i / period)));
  return f;
}

// Mean spacing of rising zero crossings.
double mean_period(const std::vector<int16_t>& s, size_t from, size_t to, double* worst, double period) {
  // The range must hold at least two rising crossings, as the mean divides by their number less
  // one. Linear interpolation places each between samples: -300 followed by 500 is crossed 300 /
  // 800 = 0.375 of the way on. The mean depends only on the first and last crossing, so worst is
  // needed to expose a single bad cycle.
  std::vector<double> crossings;
  for (size_t i = from + 1; i < to; ++i)
    if (s[i - 1] < 0 && s[i] >= 0) crossings.push_back(i - 1 + double(-s[i - 1]) / (s[i] - s[i - 1]));
  *worst = 0;
  for (size_t k = 1; k < crossings.size(); ++k)
    *worst = std::max(*worst, std::fabs(crossings[k] - crossings[k - 1] - period));
  return (crossings.back() - crossings.front()) / static_cast<double>(crossings.size() - 1);
}

TEST(AudioBridge, ConcealmentKeepsThePitch) {
  for (uint32_t mode : {0u, 1u, 2u}) {
    zab_config c = mono();
    c.mode = mode;
    Bridge br(c);
    const double period = 48000.0 / 441;  // 108.84 frames
    const std::vector<int16_t> t = tone(period, 4000);
    zeltra_audio_push(br.b, t.data(), 4000);
    // The queue runs dry after about 4000 frames; 2000 more are concealed (under 80 ms).
    std::vector<int16_t> out = br.pull(6000);
    const zab_stats s = br.stats();
    EXPECT_EQ(s.concealed_stalls, 1u) << mode;
    EXPECT_GT(s.concealed_frames, 1900u) << mode;
    EXPECT_EQ(s.underruns, 0u) << mode;
    // The loop is a whole number of periods to within a frame.
    const double cycles = br.b->loop_period / period;
    EXPECT_NEAR(br.b->loop_period, std::round(cycles) * period, 1.0) << mode;
    double worst;
    // Frame 4100 lies past the point where the queue ran dry, so only concealed output is
    // measured.
    const double mean = mean_period(out, 4100, 6000, &worst, period);
    EXPECT_NEAR(mean, period, 1.0) << mode;
    EXPECT_LT(worst, 4.0) << mode;
  }
}

TEST(AudioBridge, Mode0HoldsUntilTheTargetAndMode2LimitsTheStall) {
  {
    Bridge br(mono());
    const std::vector<int16_t> t = tone(100, 2415);
    zeltra_audio_push(br.b, t.data(), 2415);
    br.pull(3000);
    ASSERT_EQ(br.b->concealing, 1);
    zeltra_audio_push(br.b, t.data(), 1000);  // below the target: keeps concealing
    br.pull(100);
    EXPECT_EQ(br.b->concealing, 1);
    // The 3000 frames pushed since the stall make about 62 ms, past the 50 ms target; the first
    // 1000 made only about 21 ms.
    zeltra_audio_push(br.b, t.data(), 2000);
    br.pull(100);
    EXPECT_EQ(br.b->concealing, 0);
  }
  {
    zab_config c = mono();
    c.mode = 2;
    Bridge br(c);
    const std::vector<int16_t> t = tone(100, 2415);
    zeltra_audio_push(br.b, t.data(), 2415);
    br.pull(2400);  // the queue is nearly dry
    const zab_stats before = br.stats();
    const std::vector<int16_t> out = br.pull(6000);
    const zab_stats s = br.stats();
    EXPECT_EQ(s.concealed_frames, 3840u);  // 80 ms at 48 kHz
    EXPECT_GT(s.underruns, before.underruns + 2000);
    // Then the held frame fades to silence within 3 ms.
    for (size_t j = 4500; j < out.size(); ++j) ASSERT_EQ(out[j], 0) << j;
  }
}

TEST(AudioBridge, WrapperIgnoresMissingArguments) {
  Bridge br(mono());
  zeltra_audio_push(br.b, nullptr, 10);
  int16_t one = 5;
  zeltra_audio_push(br.b, &one, 0);
  zeltra_audio_push(nullptr, &one, 1);
  zeltra_audio_pull(br.b, nullptr, 10);
  zeltra_audio_pull(br.b, &one, -1);
  EXPECT_EQ(one, 5);
  EXPECT_EQ(br.stats().pushed, 0u);
  EXPECT_EQ(br.stats().pulled, 0u);
  zab_stats s;
  // Filled with ones first, so the zeros checked below must come from the call.
  std::memset(&s, 0xFF, sizeof s);
  zeltra_audio_stats(nullptr, &s);
  EXPECT_EQ(s.pushed, 0u);
  EXPECT_EQ(s.fill_ms, 0.0);
  EXPECT_EQ(zeltra_audio_fill_ms(nullptr), 0.0);
  br.push_value(100, 3000);
  br.pull(100);
  zeltra_audio_reset(br.b);
  EXPECT_EQ(br.stats().pushed, 0u);
  EXPECT_EQ(br.b->read_pos, 15.0);
  EXPECT_EQ(br.pull(4), std::vector<int16_t>(4, 0));
  // Prepared frames: all or none.
  std::vector<float> f(br.b->ring_frames + 1, 0.25f);
  // This call takes a block whole or refuses it, where zeltra_audio_push would drop the oldest
  // frames. With 3000 queued, 5000 more would make 8000, above the 7234 slots, so the last call
  // fails and pushed stays at 3000.
  EXPECT_EQ(zab_try_push_prepared(br.b, f.data(), f.size()), 0);
  EXPECT_EQ(zab_try_push_prepared(br.b, f.data(), 0), 0);
  EXPECT_EQ(zab_try_push_prepared(br.b, f.data(), 3000), 1);
  EXPECT_EQ(zab_try_push_prepared(br.b, f.data(), 5000), 0);
  EXPECT_EQ(br.stats().pushed, 3000u);
}

TEST(AudioBridge, StereoChannelsStaySeparate) {
  zab_config c;
  zab_config_defaults(&c);
  Bridge br(c);
  std::vector<int16_t> f(2 * 3000);
  for (size_t i = 0; i < 3000; ++i) {
    f[2 * i] = 8000;
    f[2 * i + 1] = -4000;
  }
  zeltra_audio_push(br.b, f.data(), 3000);
  const std::vector<int16_t> out = br.pull(400);
  // Frames are interleaved, so frame 300 starts at index 600, past the ramp. The levels differ in
  // sign and size, so swapped or mixed channels would show.
  EXPECT_NEAR(out[2 * 300], 8000, 1);
  EXPECT_NEAR(out[2 * 300 + 1], -4000, 1);
}

}  // namespace
