// Output filters, band-limited kernel, latency, clipping and the sample ring.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "apu_harness.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// First-order sections at the output rate with the console's RC values.
double hp_k(double rc, double rate) { return rc / (rc + 1.0 / rate); }
double lp_k(double rc, double rate) { return (1.0 / rate) / (rc + 1.0 / rate); }
std::complex<double> hp(double k, double w) {
  const std::complex<double> z1 = std::polar(1.0, -w);
  return k * (1.0 - z1) / (1.0 - k * z1);
}
std::complex<double> lp(double k, double w) { return k / (1.0 - (1.0 - k) * std::polar(1.0, -w)); }

const double RC90 = 1 / (2 * kPi * 90), RC440 = 1 / (2 * kPi * 440), RC14K = 1 / (2 * kPi * 14000),
             RC37 = 1 / (2 * kPi * 37);

double closed_gain(int console, double f, double rate) {
  const double w = 2 * kPi * f / rate;
  if (console == 2) return std::abs(hp(hp_k(RC37, rate), w));
  return std::abs(hp(hp_k(RC90, rate), w) * hp(hp_k(RC440, rate), w) * lp(lp_k(RC14K, rate), w));
}

void start_output(int console, int rate, int synthesis) {
  ApuBus::power(false);
  synthesis_request = synthesis;
  apu_set_console(console);
  apu_audio_enable(true, rate);
}

// RMS gain of a sine through the chain, over one second after half a second of settling.
double measured_gain(int console, double f, int rate) {
  start_output(console, rate, 0);
  const double expected = closed_gain(console, f, rate);
  const double amplitude = 0.6 / expected;  // keep the steady output near 18000
  double sum = 0;
  size_t counted = 0;
  const int settle = rate / 2, total = settle + rate;
  for (int n = 0; n < total; ++n) {
    apu_debug_emit(amplitude * std::sin(2 * kPi * f * n / rate));
    if ((n & 8191) == 8191 || n == total - 1) {
      const std::vector<int16_t> s = drain_audio();
      const int first = n + 1 - static_cast<int>(s.size());
      for (size_t i = 0; i < s.size(); ++i)
        if (first + static_cast<int>(i) >= settle) {
          sum += double(s[i]) * s[i];
          ++counted;
        }
    }
  }
  EXPECT_EQ(counted, static_cast<size_t>(rate));
  const double rms = std::sqrt(sum / counted);
  return rms / (amplitude * 30000.0 / std::sqrt(2.0));
}

// Frequency where the closed-form chain falls to 1/sqrt(2), searched in [lo, hi].
double closed_corner(int console, double lo, double hi, double rate) {
  const double target = 1 / std::sqrt(2.0);
  const bool rising = closed_gain(console, lo, rate) < closed_gain(console, hi, rate);
  for (int i = 0; i < 100; ++i) {
    const double mid = 0.5 * (lo + hi);
    const bool below = closed_gain(console, mid, rate) < target;
    if (below == rising)
      lo = mid;
    else
      hi = mid;
  }
  return 0.5 * (lo + hi);
}

}  // namespace

TEST(AudioFilters, GainsMatchTheFirstOrderClosedForms) {
  const double freqs[] = {20, 90, 440, 1000, 10000, 14000};
  double worst = 0;
  for (int rate : {44100, 48000})
    for (int console : {1, 2})
      for (double f : freqs) {
        const double expected = closed_gain(console, f, rate);
        const double got = measured_gain(console, f, rate);
        worst = std::max(worst, std::fabs(got / expected - 1.0));
        EXPECT_NEAR(got / expected, 1.0, 0.005) << "rate " << rate << " console " << console << " f " << f;
      }
  RecordProperty("worst_relative_gain_error", std::to_string(worst));
  // The two chains differ audibly at the low end.
  EXPECT_LT(closed_gain(1, 20, 48000), 0.5 * closed_gain(2, 20, 48000));
}

TEST(AudioFilters, CornerFrequencies) {
  struct Row {
    int console;
    int rate;
    double lo, hi;              // search range of the corner
    double nominal, tolerance;  // the analogue corner the coefficient is built from
  };
  const Row rows[] = {{2, 48000, 5, 200, 37, 0.01},
                      {2, 44100, 5, 200, 37, 0.01},
                      {1, 48000, 3000, 20000, 0, 0},
                      {1, 44100, 3000, 20000, 0, 0}};
  for (const Row& r : rows) {
    const double corner = closed_corner(r.console, r.lo, r.hi, r.rate);
    if (r.nominal > 0) {
      EXPECT_NEAR(corner / r.nominal, 1.0, r.tolerance) << r.rate;
    }
    EXPECT_NEAR(measured_gain(r.console, corner, r.rate), 1 / std::sqrt(2.0), 0.005)
        << "console " << r.console << " rate " << r.rate << " corner " << corner;
  }
}

TEST(AudioFilters, CoefficientsFollowTheRate) {
  start_output(1, 48000, 0);
  EXPECT_DOUBLE_EQ(audio.k90, hp_k(RC90, 48000));
  EXPECT_DOUBLE_EQ(audio.k440, hp_k(RC440, 48000));
  EXPECT_DOUBLE_EQ(audio.k14k, lp_k(RC14K, 48000));
  EXPECT_DOUBLE_EQ(audio.k37, hp_k(RC37, 48000));
  EXPECT_DOUBLE_EQ(audio.cycles_per_sample, 1789772.6666666667 / 48000);
}

TEST(AudioFilters, ConstantLevelSettlesToSilence) {
  for (int console : {1, 2}) {
    start_output(console, 48000, 0);
    apu_debug_emit(0.4);
    const std::vector<int16_t> first = drain_audio();
    ASSERT_EQ(first.size(), 1u);
    EXPECT_GT(first[0], 1000) << console;
    for (int n = 0; n < 30000; ++n) apu_debug_emit(0.4);
    const std::vector<int16_t> s = drain_audio();
    EXPECT_EQ(s.back(), 0) << console;
  }
}

TEST(AudioOutput, ClipsAndTruncatesTowardZero) {
  start_output(2, 48000, 0);
  const double k = audio.k37;
  struct Row {
    double x;
    int16_t expected;
  };
  // With the Famicom chain the first sample is x * k37; later rows build on the filter state,
  // so each row is given from a fresh start.
  const Row rows[] = {{3.0, 32767}, {-3.0, -32768}, {1.7 / 30000 / k, 1}, {-1.7 / 30000 / k, -1}, {std::nan(""), 0}};
  for (const Row& r : rows) {
    start_output(2, 48000, 0);
    apu_debug_emit(r.x);
    const std::vector<int16_t> s = drain_audio();
    ASSERT_EQ(s.size(), 1u);
    EXPECT_EQ(s[0], r.expected) << r.x;
  }
  // A level that is not a number leaves the filters usable.
  start_output(2, 48000, 0);
  apu_debug_emit(std::nan(""));
  apu_debug_emit(0.5);
  const std::vector<int16_t> s = drain_audio();
  EXPECT_EQ(s[1], static_cast<int16_t>(0.5 * k * 30000));
}

TEST(AudioOutput, FullRingDropsTheOldestSample) {
  std::vector<int16_t> whole, tail;
  for (int pass = 0; pass < 2; ++pass) {
    start_output(2, 48000, 0);
    std::vector<int16_t>& out = pass ? tail : whole;
    for (int n = 0; n < 32768; ++n) {
      apu_debug_emit(0.9 * std::sin(n * 0.01));
      if (pass == 0 && n == 0) out = drain_audio();  // read the first one before the ring fills
    }
    const std::vector<int16_t> rest = drain_audio();
    out.insert(out.end(), rest.begin(), rest.end());
  }
  ASSERT_EQ(whole.size(), 32768u);
  ASSERT_EQ(tail.size(), 32767u);
  EXPECT_TRUE(std::equal(tail.begin(), tail.end(), whole.begin() + 1));
}

TEST(AudioBandLimited, KernelRowsAreNormalisedSymmetricWindows) {
  audio_build_band_kernel();
  for (int i = 0; i < AUDIO_BAND_PHASES; ++i) {
    double sum = 0;
    for (int j = 0; j < AUDIO_BAND_TAPS; ++j) sum += audio_band_kernel[i][j];
    EXPECT_NEAR(sum, 1.0, 1e-12) << i;
    EXPECT_EQ(audio_band_kernel[i][0], 0.0) << i;
    for (int j = 1; j < AUDIO_BAND_TAPS; ++j)
      EXPECT_NEAR(audio_band_kernel[i][j], audio_band_kernel[256 - i][65 - j], 1e-14) << i << " " << j;
  }
  // Phase 0 is a centred sinc: unit tap in the middle, zero at the other integers.
  EXPECT_NEAR(audio_band_kernel[0][32], 1.0, 1e-12);
  EXPECT_NEAR(audio_band_kernel[0][31], 0.0, 1e-15);
}

TEST(AudioBandLimited, StepAppearsAtItsTimeAfterFixedLatency) {
  // A step at cycle c0, through the Famicom chain so that only a slow decay follows.
  for (const uint64_t c0 : {400000ull, 400017ull, 400033ull}) {
    start_output(2, 48000, 1);
    const double cps = audio.cycles_per_sample;
    std::vector<int16_t> s;
    const uint64_t total = c0 + 300 * 40;
    for (uint64_t c = 0; c < total; ++c) {
      apu_debug_synthesis_level(c < c0 ? 0.0 : 0.5);
      if ((c & 0x3FFFF) == 0) {
        const std::vector<int16_t> part = drain_audio();
        s.insert(s.end(), part.begin(), part.end());
      }
    }
    const std::vector<int16_t> part = drain_audio();
    s.insert(s.end(), part.begin(), part.end());
    const double centre = c0 / cps;
    // Everything emitted so far lags the cycle counter by 32 samples.
    EXPECT_NEAR(static_cast<double>(s.size()), (total - 1) / cps - 31, 1.0);
    size_t half = 0;
    while (half < s.size() && s[half] < 0.5 * 0.5 * 30000) ++half;
    EXPECT_NEAR(static_cast<double>(half), centre, 1.0) << c0;
    // Nothing before the kernel's reach; most of the height within it.
    const size_t b = static_cast<size_t>(centre);
    for (size_t i = 0; i + 33 < b; ++i) ASSERT_EQ(s[i], 0) << i;
    EXPECT_GT(s[b + 33], 0.8 * 0.5 * 30000);
  }
}

TEST(AudioBandLimited, HoldsThirtyTwoFewerSamplesThanBoxAverage) {
  size_t count[2];
  for (int synthesis : {0, 1}) {
    start_output(1, 44100, synthesis);
    for (int c = 0; c < 200000; ++c) apu_debug_synthesis_level(0.25 * ((c / 3000) & 1));
    count[synthesis] = drain_audio().size();
  }
  EXPECT_NEAR(static_cast<double>(count[0]) - static_cast<double>(count[1]), 32.0, 1.0);
}
